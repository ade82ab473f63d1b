// File > Export Audio… through the main window: the progress dialog while the song renders on
// its own thread through the real synthesizer, Cancel, failures, and closing the window midway.

#include "MainWindowHarness.h"

#include "model/PackedMsg.h"
#include "smf/SmfTestSupport.h"
#include "support/Sound.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qw {
namespace {

using namespace test;

/// Long enough to wait for an export, which takes a fraction of a second; only a hang reaches it.
constexpr int kExportTimeoutMs = 60000;

/// The main window with the short song of the sound tests, the small soundfont, and a folder.
struct ExportWindow : MainWindowHarness {
    TempDir dir;

    ExportWindow()
    {
        const SongSnapshot song = shortSong();
        setSong(song.events);
        std::copy(song.patches.begin(), song.patches.end(), state.patches.begin());
        window->setExportSoundfont(kSmallSoundfont);
    }
    /// Makes the song ten minutes long: only a cancel ends its export this soon.
    void makeLong() { state.songEvents.push({600000, packMessage(0x80, 60, 0)}); }

    QProgressDialog* dialog() const { return window->findChild<QProgressDialog*>("DlgExportAudio"); }
    QAction* item() const { return action("mnufileexportaudio"); }

    /// Chooses `path` in the browser and starts the export.
    void exportTo(const std::string& path)
    {
        questions.browseAnswers = {path};
        item()->trigger();
    }
    /// Makes the song long and exports it into `path` until its sound is being written; false
    /// when it never gets under way.
    bool exportLongSongUnderWay(const std::string& path)
    {
        makeLong();
        exportTo(path);
        QProgressDialog* d = dialog();
        if (d == nullptr) {
            return false;
        }
        QSignalSpy moved(d->findChild<QProgressBar*>(), &QProgressBar::valueChanged);
        return moved.wait(kExportTimeoutMs);
    }
    /// Waits in the event loop until the export's dialog is gone; false when it never goes.
    bool waitForEnd()
    {
        QProgressDialog* d = dialog();
        if (d == nullptr) {
            return true;
        }
        QSignalSpy gone(d, &QObject::destroyed);
        return gone.wait(kExportTimeoutMs);
    }
};

class ExportAudioMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(kSmallSoundfont)) {
            GTEST_SKIP() << kSmallSoundfont << " is not installed";
        }
    }
};

TEST_F(ExportAudioMenu, RendersBehindAProgressDialogIntoWavOrFlac)
{
    for (const auto& [name, format] : {std::pair{"song.wav", SF_FORMAT_WAV}, std::pair{"song.flac", SF_FORMAT_FLAC}}) {
        SCOPED_TRACE(name);
        ExportWindow m;
        const std::string path = m.dir.path(name);
        m.window->setStatus("before");
        m.exportTo(path);
        ASSERT_EQ(m.questions.asked.size(), 1U);
        EXPECT_EQ(m.questions.asked[0].text, "Export Audio");
        EXPECT_EQ(m.questions.asked[0].title, "*.wav");

        // The handler has returned with the dialog shown: the window's own loop runs the export.
        QProgressDialog* d = m.dialog();
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(QGuiApplication::modalWindow(), nullptr) << "the window's close box must reach it";
        EXPECT_EQ(d->windowTitle().toStdString(), "Export Audio");
        EXPECT_EQ(d->findChild<QLabel*>()->text().toStdString(), "Exporting " + path + "…");
        EXPECT_EQ(d->findChild<QPushButton*>()->text().toStdString(), "Cancel");
        EXPECT_FALSE(m.item()->isEnabled()) << "one export at a time";
        EXPECT_EQ(m.status(), "before");

        std::vector<int> values;
        bool onWindowThread = true;
        QObject::connect(d->findChild<QProgressBar*>(), &QProgressBar::valueChanged, [&](int v) {
            values.push_back(v);
            onWindowThread = onWindowThread && QThread::currentThread() == qApp->thread();
        });
        ASSERT_TRUE(m.waitForEnd());

        EXPECT_EQ(m.status(), "Exported " + path + ".");
        EXPECT_TRUE(m.questions.messages().empty());
        EXPECT_TRUE(m.item()->isEnabled());
        ASSERT_FALSE(values.empty());
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
        EXPECT_EQ(values.back(), 1000);
        EXPECT_TRUE(onWindowThread);
        EXPECT_EQ(m.dir.entries(), std::vector<std::string>{name});
        const Sound sound = readSoundFile(path);
        EXPECT_EQ(sound.info.format, format | SF_FORMAT_PCM_16);
        EXPECT_EQ(sound.info.samplerate, 44100);
        EXPECT_EQ(sound.info.channels, 2);
        EXPECT_GE(sound.frames(), msToFrames(3500));
        EXPECT_EQ(QApplication::focusWidget(), m.picture()) << "the keys play again";
    }
}

TEST_F(ExportAudioMenu, AnEmptySongSaysSoWithoutTheBrowser)
{
    ExportWindow m;
    m.state.songEvents.clear();
    m.item()->trigger();
    EXPECT_EQ(m.questions.messages(), std::vector<std::string>{"There is nothing to export."});
    EXPECT_EQ(m.questions.asked.size(), 1U);
    EXPECT_EQ(m.dialog(), nullptr);
}

TEST_F(ExportAudioMenu, CancelLeavesNoFileAndTheOldOneAsItWas)
{
    ExportWindow m;
    m.makeLong();
    const std::string path = m.dir.path("old.wav");
    writeFileBytes(path, {1, 2, 3});
    m.questions.yesNoAnswers = {true}; // replace it
    m.exportTo(path);
    QProgressDialog* d = m.dialog();
    ASSERT_NE(d, nullptr);
    d->findChild<QPushButton*>()->click();
    EXPECT_FALSE(d->isVisible()) << "Cancel hides the dialog at once";
    ASSERT_TRUE(m.waitForEnd());
    EXPECT_EQ(m.status(), "Export cancelled; nothing was written.");
    EXPECT_TRUE(m.item()->isEnabled());
    EXPECT_EQ(m.dir.entries(), std::vector<std::string>{"old.wav"});
    EXPECT_EQ(readFileBytes(path), (Bytes{1, 2, 3}));
}

TEST_F(ExportAudioMenu, FailuresSayWhyInAnErrorBoxAndLeaveNothing)
{
    const struct {
        const char* what;
        std::string name, soundfont, reason;
        std::string synthSoundfont = {};
    } cases[] = {
        {"folder gone", "gone/song.wav", kSmallSoundfont, "No such file or directory"},
        {"no soundfont", "song.wav", "/nonexistent/none.sf2", "no soundfont could be loaded"},
        // Without one of its own the export renders with the built-in synthesizer's soundfont.
        {"the synthesizer's soundfont gone", "song.wav", "", "no soundfont could be loaded", "/nonexistent/synth.sf2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExportWindow m;
        m.window->setExportSoundfont(c.soundfont);
        m.engine.soundfontPath = c.synthSoundfont;
        const std::string path = m.dir.path(c.name);
        m.window->setStatus("before");
        m.exportTo(path);
        ASSERT_TRUE(m.waitForEnd());
        ASSERT_EQ(m.questions.messages().size(), 1U);
        EXPECT_EQ(m.questions.messages()[0], "The song could not be exported as " + path + ": " + c.reason + ".");
        EXPECT_EQ(m.questions.asked.back().icon, Icon::Error);
        EXPECT_EQ(m.status(), "before");
        EXPECT_EQ(m.dialog(), nullptr);
        EXPECT_TRUE(m.item()->isEnabled());
        EXPECT_TRUE(m.dir.entries().empty());
    }
}

TEST_F(ExportAudioMenu, DuringATakeTheSongAsItWasThenIsRendered)
{
    ExportWindow m;
    const std::string path = m.dir.path("take.wav");
    // A key played in the take where the song itself is quiet, between the snare and the guitar.
    constexpr int32_t kTakeOn = 2000;
    constexpr int32_t kTakeOff = 2300;
    bool ended = false;
    m.questions.yesNoAnswers = {false};
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(m.state.recording);
        m.engine.timer = kTakeOn;
        press({Qt::Key_Z});
        m.engine.timer = kTakeOff;
        release({Qt::Key_Z});
        m.exportTo(path);
        ended = m.waitForEnd();
        m.find<QPushButton>("CmdStop")->click();
    });
    m.find<QPushButton>("CmdRecord")->click();
    EXPECT_TRUE(ended);
    ASSERT_EQ(m.questions.asked.back().text, "Do you wish to keep the recording?") << "the key was taken";
    EXPECT_EQ(m.status(), "The old information was saved.") << "the take ends as usual";
    EXPECT_EQ(m.dir.entries(), std::vector<std::string>{"take.wav"});
    const Sound exported = readSoundFile(path);
    EXPECT_GE(exported.frames(), msToFrames(3500));

    // The same song with the take's note, rendered alone: where that note sounds loudly, the
    // export stays as quiet as the song without it.
    SongSnapshot withTake = shortSong();
    withTake.events.push_back({kTakeOn, packMessage(0x90, 48, m.state.velocity)});
    withTake.events.push_back({kTakeOff, packMessage(0x80, 48, 0)});
    std::stable_sort(withTake.events.begin(), withTake.events.end(),
                     [](const SongEvent& a, const SongEvent& b) { return a.time < b.time; });
    Sound reference;
    ASSERT_EQ(renderToMemory(withTake, reference).outcome, RenderOutcome::Done);
    const int64_t from = msToFrames(kTakeOn + 20);
    const int64_t to = msToFrames(kTakeOff);
    ASSERT_GT(reference.peak(from, to), 0.02f) << "the take's note is loud enough to be heard";
    EXPECT_LT(exported.peak(from, to), reference.peak(from, to) / 4) << "the take's note is not in the export";
}

TEST_F(ExportAudioMenu, ClosingTheWindowMidwayCancelsAndLeavesNoFile)
{
    ExportWindow m;
    // Under way: the temporary file is being written.
    ASSERT_TRUE(m.exportLongSongUnderWay(m.dir.path("song.wav")));
    m.window->close();
    EXPECT_TRUE(m.state.ending);
    EXPECT_TRUE(m.dir.entries().empty()) << "nothing is left once the window has closed";
    settle();
    EXPECT_TRUE(m.questions.messages().empty());
    resetAfterExit();
}

TEST_F(ExportAudioMenu, TheCloseBoxMidwayCancelsAndRemovesTheFileThenAsksAsExitDoes)
{
    for (const SaveChoice answer : {SaveChoice::Discard, SaveChoice::Cancel}) {
        const bool closes = answer == SaveChoice::Discard;
        SCOPED_TRACE(closes ? "Don't save" : "Cancel");
        ExportWindow m;
        m.window->context().session.history.markChanged();
        ASSERT_TRUE(m.exportLongSongUnderWay(m.dir.path("song.wav")));
        ASSERT_FALSE(m.dir.entries().empty()) << "under way: the temporary file is being written";
        ASSERT_EQ(QGuiApplication::modalWindow(), nullptr) << "the window system's close box would not reach it";

        // The close box: the window system's close event, to the window itself.
        m.questions.saveAnswers = {answer};
        QCloseEvent close;
        QSpontaneKeyEvent::setSpontaneous(&close);
        QCoreApplication::sendEvent(m.window->windowHandle(), &close);
        EXPECT_EQ(close.isAccepted(), closes);
        EXPECT_EQ(m.state.ending, closes);
        EXPECT_TRUE(m.dir.entries().empty()) << "the export's file was left";
        ASSERT_EQ(m.questions.asked.size(), 2U) << "the browser, then the unsaved-changes question";
        EXPECT_EQ(m.questions.asked[1].kind, "save");
        // Cancel keeps the program, not the export: the user asked for both to stop.
        EXPECT_EQ(m.status(), "Export cancelled; nothing was written.");
        EXPECT_TRUE(m.item()->isEnabled());
        settle();
        EXPECT_EQ(m.dialog(), nullptr);
        EXPECT_TRUE(m.questions.messages().empty());
        if (closes) {
            resetAfterExit();
        }
    }
}

} // namespace
} // namespace qw
