// The kept settings in a real settings file in a folder of the test's own.

#include "ui/SettingsStore.h"

#include "support/SpecialFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qw {
namespace {

// Opening for writing alone empties the file, so a second call on the same path replaces what
// stood there. The bytes are on the disk on return, since `f` closes as it goes. A failed ASSERT
// ends this helper only, not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(SettingsStore, WhatIsSetIsThereInTheNextRun)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qwertone.conf"));
    using namespace std::string_literals;
    // The `s` suffix keeps the full 17 bytes. As a plain C string the value would end before its
    // fifth byte, which is zero, and the test would no longer show that binary text comes back
    // whole.
    const std::string geometry = "\x01\xd9\xd0\xcb\x00\x03\x00\x00 and more"s;
    // A comma is what separates list entries in a settings file, so the first path has to come
    // back as one entry and not as two. The second holds UTF-8 bytes beyond ASCII. The order
    // counts as well, since whole vectors are compared.
    const std::vector<std::string> recent{"/songs/with, comma.mid", "/songs/\xc3\xa9t\xc3\xa9.mid", "/b.mid"};
    {
        SettingsStore store(path);
        store.setText(Setting::Output, "Synth:1");
        store.setFlag(Setting::PitchWheel, true);
        store.setText(Setting::BrowserFolder, "/home/someone/songs");
        store.setList(Setting::RecentSongs, recent);
        store.setNumber(Setting::RollZoom, 4);
        store.setText(Setting::WindowGeometry, geometry);
        // Written when they change: another reader sees them before this store goes.
        store.flush();
        SettingsStore meanwhile(path);
        EXPECT_EQ(meanwhile.values().text(Setting::Output), "Synth:1");
    }
    // The store that wrote is gone by now, so these values can only come from the file.
    const SettingsStore next(path);
    const KeptSettings& v = next.values();
    EXPECT_EQ(v.text(Setting::Output), "Synth:1");
    EXPECT_TRUE(v.flag(Setting::PitchWheel));
    EXPECT_EQ(v.text(Setting::BrowserFolder), "/home/someone/songs");
    EXPECT_EQ(v.list(Setting::RecentSongs), recent);
    EXPECT_EQ(v.number(Setting::RollZoom), 4);
    EXPECT_EQ(v.text(Setting::WindowGeometry), geometry);

    // A store of this run only keeps nothing.
    SettingsStore memory;
    // Without a path there is no file, and `fileName()` is empty, but a value that was set can
    // still be read from the store itself.
    memory.setFlag(Setting::PitchWheel, true);
    EXPECT_TRUE(memory.values().flag(Setting::PitchWheel));
    EXPECT_TRUE(memory.fileName().isEmpty());
}

TEST(SettingsStore, DamagedValuesGiveTheirDefaultsAndTheRestStays)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qwertone.conf"));
    // Sound and damaged values stand side by side, in one group even: `output` has to survive next
    // to a `pitchWheel` that is no flag. A value may be well formed and still refused:
    // `rollZoom=3` is a number but gives 1, while 4 and 2 are kept in the other tests.
    writeFile(path, "[midi]\n"
                    "output=Synth:1\n"
                    "pitchWheel=banana\n"
                    "[view]\n"
                    "rollZoom=3\n"
                    "[browser]\n"
                    "folder=relative/folder\n"
                    "[recent]\n"
                    "songs=/a.mid, b.mid, /a.mid, /c.mid\n"
                    "[window]\n"
                    "geometry=not bytes\n");
    SettingsStore store(path);
    const KeptSettings& v = store.values();
    EXPECT_EQ(v.text(Setting::Output), "Synth:1");
    EXPECT_FALSE(v.flag(Setting::PitchWheel));
    EXPECT_EQ(v.number(Setting::RollZoom), 1);
    EXPECT_EQ(v.text(Setting::BrowserFolder), "");
    // Of the four entries `b.mid` goes because it is no full path and the second `/a.mid` because
    // it is a repeat. The others keep their order.
    EXPECT_EQ(v.list(Setting::RecentSongs), (std::vector<std::string>{"/a.mid", "/c.mid"}));
    EXPECT_EQ(v.text(Setting::WindowGeometry), "");

    // A value of the wrong kind: a list where one text belongs, bytes where a list belongs.
    writeFile(path, "[midi]\noutput=a, b\n[recent]\nsongs=@ByteArray(/x.mid)\n");
    // The unquoted comma makes `a, b` a list of two, which is not joined back into one text. The
    // `@ByteArray` entry holds a full path but is still no list, so it gives an empty one.
    const SettingsStore wrongKinds(path);
    EXPECT_EQ(wrongKinds.values().text(Setting::Output), "");
    EXPECT_TRUE(wrongKinds.values().list(Setting::RecentSongs).empty());
}

TEST(SettingsStore, AFileThatIsNotASettingsFileGivesDefaultsAndIsWrittenAnew)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qwertone.conf"));
    // The first junk needs its length of 14 given, since it holds zero bytes that would end it
    // early. The second is a group heading that is never closed. Each pass writes over the good
    // file the pass before left behind.
    for (const QByteArray& junk : {QByteArray("\xff\xfe\x00\x01garbage\n\x00\x00", 14), QByteArray("[midi\npitchWheel"),
                                   QByteArray(5000, '\x7f')}) {
        writeFile(path, junk);
        {
            // No `flush()` is called here: the end of the scope has to be enough for the new value
            // to reach the file.
            SettingsStore store(path);
            EXPECT_FALSE(store.values().flag(Setting::PitchWheel));
            EXPECT_TRUE(store.values().list(Setting::RecentSongs).empty());
            store.setNumber(Setting::RollZoom, 2);
        }
        EXPECT_EQ(SettingsStore(path).values().number(Setting::RollZoom), 2);
    }
    // A settings file that cannot be read at all (a folder stands there) is no worse.
    const QString folder = dir.filePath(QStringLiteral("folder.conf"));
    ASSERT_TRUE(QDir().mkpath(folder));
    SettingsStore unreadable(folder);
    unreadable.setFlag(Setting::PitchWheel, true);
    unreadable.flush();
    EXPECT_TRUE(unreadable.values().flag(Setting::PitchWheel));
}

TEST(SettingsStore, TheUserSettingsLiveInTheUsersConfigurationFolder)
{
    QTemporaryDir dir;
    // The path holds for the whole process and only for settings opened afterwards, so it has to
    // be set before the store is opened.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    {
        const auto store = SettingsStore::openUserSettings();
        EXPECT_EQ(store->fileName(), dir.filePath(QStringLiteral("qwertone/qwertone.conf")));
        store->setFlag(Setting::PitchWheel, true);
    }
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("qwertone/qwertone.conf"))));
    EXPECT_TRUE(SettingsStore::openUserSettings()->values().flag(Setting::PitchWheel));
}

TEST(SettingsStore, AFifoInTheSettingsFilesPlaceIsNeitherReadNorWritten)
{
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    // Making a FIFO does not make the folders above it.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("qwertone"))));
    const std::string pipe = dir.filePath(QStringLiteral("qwertone/qwertone.conf")).toStdString();
    ASSERT_TRUE(test::makeFifo(pipe));
    // Both ways to a store are tried on the same FIFO: by its name, and through the user's
    // settings, whose folder was redirected above. Each has to fall back to a store without a
    // file.
    const auto useThePipe = [&pipe] {
        for (bool user : {false, true}) {
            SCOPED_TRACE(user ? "the user's settings" : "named settings");
            const std::unique_ptr<SettingsStore> store =
                user ? SettingsStore::openUserSettings()
                     : std::make_unique<SettingsStore>(QString::fromStdString(pipe));
            // The settings of this run only.
            EXPECT_EQ(store->fileName(), QString());
            store->setFlag(Setting::PitchWheel, true);
            store->flush();
            EXPECT_TRUE(store->values().flag(Setting::PitchWheel));
        }
    };
    // Opening a FIFO normally waits for somebody at its other end, so a store that tried it could
    // hang the program. The check after this one shows that no ordinary file was put in the FIFO's
    // place.
    EXPECT_TRUE(test::endsWithoutWaitingOn(pipe, useThePipe));
    EXPECT_TRUE(test::isFifo(pipe));
}

} // namespace
} // namespace qw
