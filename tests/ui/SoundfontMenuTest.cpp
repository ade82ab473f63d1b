// Midi > Soundfont…: the load runs on the engine's thread while the window goes on, its end is
// reported on the window's thread, a loaded soundfont is remembered and a failed one is not.

#include "MainWindowHarness.h"

#include "ui/SoundfontSetting.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace qw {
namespace {

using namespace test;

/// The harness with settings of its own and the built-in synthesizer's soundfont known.
struct SoundfontMenu : ::testing::Test {
    // Declared before the harness and so destroyed after it: the folder is still there while the
    // window closes.
    QTemporaryDir settingsDir;
    MainWindowHarness m;

    SoundfontMenu()
    {
        // The harness is already built when this body runs. The paths count for settings opened
        // from here on.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        m.engine.soundfontPath = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    }
    /// Chooses `path` in the browser from Midi > Soundfont….
    void choose(const std::string& path)
    {
        m.questions.browseAnswers = {path};
        m.action("mnumidisoundfont")->trigger();
    }
    /// Ends the engine's load as its own thread does.
    void finishLoad(const std::string& error)
    {
        ASSERT_EQ(m.engine.soundfontRequests.size(), 1U);
        std::thread([done = m.engine.soundfontRequests[0].done, error] { done(error); }).join();
    }
};

TEST_F(SoundfontMenu, AChosenSoundfontLoadsWhileTheWindowGoesOnAndIsRemembered)
{
    choose("/fonts/Grand Piano.sf2");
    ASSERT_EQ(m.engine.soundfontRequests.size(), 1U);
    EXPECT_EQ(m.engine.soundfontRequests[0].path, "/fonts/Grand Piano.sf2");
    EXPECT_EQ(m.status(), "Loading soundfont Grand Piano.sf2…");
    EXPECT_FALSE(m.action("mnumidisoundfont")->isEnabled()) << "one load at a time";
    EXPECT_EQ(QApplication::focusWidget(), m.picture());

    // The keys play on meanwhile.
    const std::size_t before = m.engine.sent.size();
    press({Qt::Key_Z});
    // One key gives one message to the engine although the load has not ended.
    EXPECT_EQ(m.sentFrom(before).size(), 1U);

    finishLoad("");
    EXPECT_EQ(m.status(), "Loading soundfont Grand Piano.sf2…") << "reported on the window's thread";
    settle();
    EXPECT_EQ(m.status(), "Soundfont Grand Piano.sf2 loaded.");
    EXPECT_TRUE(m.action("mnumidisoundfont")->isEnabled());
    EXPECT_EQ(rememberedSoundfont(), "/fonts/Grand Piano.sf2");
    // The browser was the only question: a load that succeeds shows no message box.
    EXPECT_TRUE(m.questions.asked.size() == 1U && m.questions.asked[0].kind == "browse");
}

TEST_F(SoundfontMenu, ASoundfontThatCannotBeUsedIsReportedAndNotRemembered)
{
    // An older choice is remembered first, so that the test can tell a setting left alone from one
    // that was emptied or overwritten by the failed path.
    rememberSoundfont("/fonts/Old.sf2");
    choose("/fonts/notes.sf2");
    finishLoad("it is not a SoundFont file (SF2 or SF3)");
    settle();
    ASSERT_EQ(m.questions.messages().size(), 1U);
    // The soundfont the program goes on with is the engine's `soundfontPath` from the fixture, not
    // the remembered `/fonts/Old.sf2`.
    EXPECT_EQ(m.questions.messages()[0],
              "The soundfont \"/fonts/notes.sf2\" could not be loaded: it is not a SoundFont file (SF2 or SF3). The "
              "program goes on with \"/usr/share/sounds/sf2/TimGM6mb.sf2\".");
    EXPECT_EQ(m.status(), "Soundfont notes.sf2 not loaded.");
    EXPECT_EQ(rememberedSoundfont(), "/fonts/Old.sf2");
    EXPECT_TRUE(m.action("mnumidisoundfont")->isEnabled());
}

TEST_F(SoundfontMenu, TheBrowserStartsAtTheSoundfontInUseAndAFolderChosenIsNamed)
{
    // The status names the last part of the path, and the closing slash must not make that part
    // empty: `/fonts/Piano/` gives `Piano`. The bare `/` further down has no such part and is
    // shown as it is.
    choose("/fonts/Piano/");
    ASSERT_EQ(m.questions.browsed.size(), 1U);
    EXPECT_EQ(m.questions.browsed[0].purpose, BrowsePurpose::Soundfont);
    // Both endings belong to one pattern, separated by a semicolon, so the browser offers them
    // together.
    EXPECT_EQ(m.questions.browsed[0].patterns, std::vector<std::string>{"*.sf2;*.sf3"});
    EXPECT_EQ(m.questions.browsed[0].suggestion, "/usr/share/sounds/sf2/TimGM6mb.sf2");
    EXPECT_EQ(m.status(), "Loading soundfont Piano…");
    finishLoad("it is not a file");
    settle();
    EXPECT_EQ(m.status(), "Soundfont Piano not loaded.");

    // The ended request stays on the list, and `finishLoad` accepts one request only.
    m.engine.soundfontRequests.clear();
    choose("/");
    finishLoad("it is not a file");
    settle();
    EXPECT_EQ(m.status(), "Soundfont / not loaded.");
}

// The engine's synthesizer could not start with the soundfont of the run.
TEST(SoundfontAtStartUp, ASoundfontThatCouldNotBeUsedIsToldWithTheOneThatPlays)
{
    // With `false` the start-up waits for `startUp()`, which leaves time to give the engine its
    // refused soundfont. That is a pair of the path and the reason, and both appear in the status.
    MainWindowHarness m(false);
    m.engine.soundfontPath = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    m.engine.refused = {"/home/me/fonts/Gone.sf2", "the file does not exist"};
    m.startUp();
    EXPECT_EQ(m.status(), "Soundfont Gone.sf2 not loaded: the file does not exist. Playing TimGM6mb.sf2 instead.");
    EXPECT_TRUE(m.questions.asked.empty()) << "the window starts as usual";

    // One that plays says nothing of itself.
    MainWindowHarness fine(false);
    fine.engine.soundfontPath = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    fine.startUp();
    // With nothing refused the usual start-up text stays in the status.
    EXPECT_EQ(fine.status(), "Selected new instrument.");
}

TEST_F(SoundfontMenu, CancelAsksTheEngineNothing)
{
    // Taken beforehand, because the status already holds a text from the start-up.
    const std::string status = m.status();
    choose("");
    EXPECT_TRUE(m.engine.soundfontRequests.empty());
    EXPECT_EQ(m.status(), status);
    EXPECT_TRUE(m.action("mnumidisoundfont")->isEnabled());
}

TEST_F(SoundfontMenu, AnEndReportedOnceTheWindowIsGoneIsDropped)
{
    choose("/fonts/Grand Piano.sf2");
    ASSERT_EQ(m.engine.soundfontRequests.size(), 1U);
    // A copy of the callback, to be called after the window it reports to has been destroyed. It
    // reports success, which would be remembered if the window were still there. `settle()` then
    // gives a report left in the queue its chance to do harm.
    const auto done = m.engine.soundfontRequests[0].done;
    m.window.reset();
    std::thread([done] { done(""); }).join();
    settle();
    EXPECT_EQ(rememberedSoundfont(), "");
}

} // namespace
} // namespace qw
