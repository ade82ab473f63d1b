// Midi > Soundfont…: what the browser is asked, what the status line says while the soundfont
// loads and after, and the message when it could not be used.

#include "commands/Soundfont.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qw {
namespace {

using namespace test;

TEST(SoundfontCommand, AChosenFileIsAnnouncedAndCancelChangesNothing)
{
    Fixture f;
    f.shell.setStatus("Ready to play.");
    // Answers are used up in order: the first, empty, is a cancelled browser and the second a
    // chosen file.
    f.questions.browseAnswers = {"", "/fonts/Grand Piano.sf3"};

    // Cancelling gives back an empty path and leaves the status line as it was, so the caller can
    // tell that there is nothing to load.
    EXPECT_EQ(chooseSoundfont(f.ctx), "");
    EXPECT_EQ(f.shell.status, "Ready to play.");
    EXPECT_EQ(chooseSoundfont(f.ctx), "/fonts/Grand Piano.sf3");
    EXPECT_EQ(f.shell.status, "Loading soundfont Grand Piano.sf3…");

    ASSERT_EQ(f.questions.asked.size(), 2U);
    for (const auto& asked : f.questions.asked) {
        EXPECT_EQ(asked.kind, "browse");
        EXPECT_EQ(asked.text, "Soundfont");
        EXPECT_EQ(asked.title, "*.sf2;*.sf3"); // the pattern
    }
    EXPECT_TRUE(f.engine.soundfontRequests.empty()) << "the window hands the file to the engine";
}

TEST(SoundfontCommand, TheBrowserStartsAtTheSoundfontInUse)
{
    Fixture f;
    // The whole path in use is handed to the browser as its suggestion, not just the folder.
    f.engine.soundfontPath = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    f.questions.browseAnswers = {""};
    chooseSoundfont(f.ctx);
    ASSERT_EQ(f.questions.browsed.size(), 1U);
    EXPECT_EQ(f.questions.browsed[0].purpose, BrowsePurpose::Soundfont);
    EXPECT_EQ(f.questions.browsed[0].suggestion, "/usr/share/sounds/sf2/TimGM6mb.sf2");
}

TEST(SoundfontCommand, ARefusedStartingSoundfontIsToldWithTheOneThatPlays)
{
    Fixture f;
    f.shell.setStatus("Ready.");
    reportRefusedSoundfont(f.ctx);
    EXPECT_EQ(f.shell.status, "Ready.") << "nothing refused, nothing said";

    // The refused file and the reason. The message names the file without its folder and takes
    // over the reason word for word.
    f.engine.refused = {"/home/me/Grand Piano.sf2", "it is not a SoundFont file (SF2 or SF3)"};
    f.engine.soundfontPath = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    reportRefusedSoundfont(f.ctx);
    EXPECT_EQ(f.shell.status, "Soundfont Grand Piano.sf2 not loaded: it is not a SoundFont file (SF2 or SF3). Playing "
                              "TimGM6mb.sf2 instead.");
    // With no soundfont playing, the sentence about the one used instead is left out and not
    // filled with an empty name.
    f.engine.soundfontPath = "";
    reportRefusedSoundfont(f.ctx);
    EXPECT_EQ(f.shell.status, "Soundfont Grand Piano.sf2 not loaded: it is not a SoundFont file (SF2 or SF3).");
    // This goes to the status line alone; no message box opens over it.
    EXPECT_TRUE(f.questions.asked.empty());
}

TEST(SoundfontCommand, WithoutASynthesizerNothingIsSuggestedOrRefused)
{
    Fixture f;
    // The path and the refusal below are filled in on purpose: without a synthesizer both must be
    // ignored.
    f.engine.hasSynthesizer = false;
    f.engine.soundfontPath = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    f.engine.refused = {"/home/me/Grand Piano.sf2", "it is not a SoundFont file (SF2 or SF3)"};
    f.shell.setStatus("Ready.");
    reportRefusedSoundfont(f.ctx);
    EXPECT_EQ(f.shell.status, "Ready.");

    f.questions.browseAnswers = {""};
    chooseSoundfont(f.ctx);
    ASSERT_EQ(f.questions.browsed.size(), 1U);
    EXPECT_EQ(f.questions.browsed[0].suggestion, "");

    // An outright load still gets its message here, but without the sentence about going on with
    // another soundfont, although a path is set.
    reportSoundfontLoad(f.ctx, "/fonts/notes.sf2", "there is no built-in synthesizer");
    EXPECT_EQ(f.questions.messages().back(),
              "The soundfont \"/fonts/notes.sf2\" could not be loaded: there is no built-in synthesizer.");
}

TEST(SoundfontCommand, TheEndOfALoadIsReported)
{
    Fixture f;
    // An empty reason means that the load succeeded, which is told in the status line without a
    // question or message box.
    reportSoundfontLoad(f.ctx, "/fonts/Grand Piano.sf2", "");
    EXPECT_EQ(f.shell.status, "Soundfont Grand Piano.sf2 loaded.");
    EXPECT_TRUE(f.questions.asked.empty());

    f.engine.soundfontPath = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    // A failure is told twice: the message box gives both paths in full, the status line just the
    // file's name.
    reportSoundfontLoad(f.ctx, "/fonts/notes.sf2", "it is not a SoundFont file (SF2 or SF3)");
    ASSERT_EQ(f.questions.asked.size(), 1U);
    EXPECT_EQ(f.questions.asked[0].text,
              "The soundfont \"/fonts/notes.sf2\" could not be loaded: it is not a SoundFont file (SF2 or SF3). The "
              "program goes on with \"/usr/share/sounds/sf2/TimGM6mb.sf2\".");
    EXPECT_EQ(f.questions.asked[0].title, "qwertone");
    EXPECT_EQ(f.questions.asked[0].icon, Icon::Error);
    EXPECT_EQ(f.shell.status, "Soundfont notes.sf2 not loaded.");

    // Without a soundfont to go on with (the synthesizer is closed), the message says only why.
    f.engine.soundfontPath = "";
    reportSoundfontLoad(f.ctx, "/fonts/gone.sf2", "the file does not exist");
    EXPECT_EQ(f.questions.messages().back(),
              "The soundfont \"/fonts/gone.sf2\" could not be loaded: the file does not exist.");

    // A folder is named by its own name, the root by itself.
    for (const auto& [path, name] : {std::pair{"/fonts/Piano/", "Piano"}, std::pair{"/fonts//Piano//", "Piano"},
                                     std::pair{"/", "/"}, std::pair{"Piano.sf2", "Piano.sf2"}}) {
        // The filename of a path that ends in a slash is empty in std::filesystem, so trailing
        // slashes have to be dealt with first: "/fonts//Piano//" must give "Piano", and "/" must
        // not shrink to nothing.
        reportSoundfontLoad(f.ctx, path, "it is not a file");
        EXPECT_EQ(f.shell.status, std::string("Soundfont ") + name + " not loaded.");
    }
}

} // namespace
} // namespace qw
