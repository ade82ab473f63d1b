// The remembered soundfont: written and read back, damaged settings giving none, and
// QWERTONE_SOUNDFONT taking its place for one run.

#include "ui/SoundfontSetting.h"

#include "support/SpecialFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace qw {
namespace {

/// The user's settings in a folder of the test's own, with the settings file holding `text`
/// when it is given.
class OwnSettings {
public:
    // Without `text` no file is made, which differs from an empty text, where an empty file is.
    // The text is written up to its first zero byte. The object has to live as long as the
    // settings are used, since its folder is removed with it.
    explicit OwnSettings(const char* text = nullptr)
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
        if (text != nullptr) {
            QDir(dir_.path()).mkpath(QStringLiteral("qwertone"));
            QFile file(dir_.path() + QStringLiteral("/qwertone/qwertone.conf"));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
    }
    QString file() const { return dir_.path() + QStringLiteral("/qwertone/qwertone.conf"); }

private:
    QTemporaryDir dir_;
};

TEST(SoundfontSetting, ARememberedSoundfontIsReadBackInTheUsersSettings)
{
    const OwnSettings settings;
    EXPECT_EQ(rememberedSoundfont(), "");
    rememberSoundfont("/home/me/fonts/Grand Piano ä.sf2");
    EXPECT_EQ(rememberedSoundfont(), "/home/me/fonts/Grand Piano ä.sf2");
    // `rememberSoundfont` has written the file by the time it returns; the caller has nothing to
    // flush.
    EXPECT_TRUE(QFile::exists(settings.file()));
}

TEST(SoundfontSetting, DamagedSettingsGiveNoSoundfont)
{
    // The backslashes are doubled so that the file itself holds the escapes. That entry is a
    // stored value of another kind than text, and it has to be refused without being turned into a
    // path.
    for (const char* text : {
             "[General]\nsoundfont=fonts/relative.sf2\n", // not a full path
             "[General]\nsoundfont=/a.sf2, /b.sf2\n",     // a list
             "[General]\nsoundfont=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n",
             "[General]\nsoundfont=\n",
             "\x01\x02 not a settings file \xff\n",
         }) {
        SCOPED_TRACE(text);
        // A new folder for each text, so nothing of the case before can be read.
        const OwnSettings settings(text);
        EXPECT_EQ(rememberedSoundfont(), "");
    }
    // The same group and key with a full path are accepted, so the empty results above come from
    // the values and not from a misspelt key.
    const OwnSettings good("[General]\nsoundfont=/usr/share/sounds/sf2/TimGM6mb.sf2\n");
    EXPECT_EQ(rememberedSoundfont(), "/usr/share/sounds/sf2/TimGM6mb.sf2");
}

TEST(SoundfontSetting, TheEnvironmentChoosesTheSoundfontForOneRunAndLeavesTheSettingAlone)
{
    const OwnSettings settings;
    rememberSoundfont("/remembered.sf2");
    setenv("QWERTONE_SOUNDFONT", "/from/the/environment.sf2", 1);
    EXPECT_EQ(soundfontForThisRun(), "/from/the/environment.sf2");
    EXPECT_EQ(rememberedSoundfont(), "/remembered.sf2");
    // A variable that is set but empty counts as not set, so the remembered soundfont is used.
    setenv("QWERTONE_SOUNDFONT", "", 1);
    EXPECT_EQ(soundfontForThisRun(), "/remembered.sf2");
    // The environment belongs to the whole process, and the variable would otherwise reach the
    // tests that run later.
    unsetenv("QWERTONE_SOUNDFONT");
    EXPECT_EQ(soundfontForThisRun(), "/remembered.sf2");
}

TEST(SoundfontSetting, AFifoInTheSettingsFilesPlaceRemembersNoSoundfont)
{
    const OwnSettings settings;
    // `file()` only names the settings file; its folder has to exist before a FIFO can be made in
    // it.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settings.file()).path()));
    const std::string pipe = settings.file().toStdString();
    ASSERT_TRUE(test::makeFifo(pipe));
    // Reading, writing and reading again must each end without waiting. The second read is still
    // empty: what could not be written is not kept in memory either.
    const auto useThePipe = [] {
        EXPECT_EQ(rememberedSoundfont(), "");
        rememberSoundfont("/home/me/fonts/piano.sf2");
        EXPECT_EQ(rememberedSoundfont(), "");
    };
    EXPECT_TRUE(test::endsWithoutWaitingOn(pipe, useThePipe));
    // Writing must not have replaced the FIFO with an ordinary file.
    EXPECT_TRUE(test::isFifo(pipe));
}

} // namespace
} // namespace qw
