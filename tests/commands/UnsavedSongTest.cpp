// A changed song is never lost: New, Open and Exit ask whether to save it first,
// and its recovery copy is kept, offered at the next start and removed once the
// song is saved or given up.

#include "commands/Controls.h"
#include "commands/EditCommands.h"
#include "commands/FileCommands.h"
#include "commands/History.h"
#include "commands/Playing.h"
#include "commands/Program.h"
#include "commands/Recovery.h"
#include "commands/RecentSongs.h"
#include "commands/Takes.h"
#include "model/PackedMsg.h"
#include "live/Keyboard.h"
#include "smf/SmfTestSupport.h"
#include "smf/SmfWriter.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qw {
namespace {

using test::Bytes;
using test::Fixture;
using test::TempDir;
using namespace std::chrono_literals;
using Found = RecoveryCheck::Found;

// Two notes on two channels: the first pair carries channel nibble 0, the second 9. deleteTrack
// takes out the first pair, so tests that expect the changed song compare with kSong.begin() + 2
// to the end.
const std::vector<SongEvent> kSong{{0, packMessage(0x90, 60, 100)},
                                   {400, packMessage(0x80, 60, 0)},
                                   {1600, packMessage(0x99, 36, 100)},
                                   {1800, packMessage(0x89, 36, 0)}};
// What the track bytes 05 92 40 50 in other.mid decode to: delta time 5, status 0x92, note 0x40,
// velocity 0x50. The file bytes and this vector must change together.
const std::vector<SongEvent> kOtherSong{{5, packMessage(0x92, 0x40, 0x50)}};

// A fixed time in whole seconds, handed to keepRecoveryCopy so that a copy's stored time can be
// compared exactly; offsets such as + 30s play the later ticks of the timer.
const std::chrono::system_clock::time_point kNow = std::chrono::sys_seconds(1714745109s);

/// A song saved as dir/song.mid, then changed by a Delete Whole Track (track 1),
/// with its recovery copy kept in dir/state.
struct Changed : Fixture {
    // Must stay declared before path, whose initializer calls dir.path().
    TempDir dir;
    std::string path = dir.path("song.mid");
    // The song encoded right after the deletion: what a successful save must write, and what the
    // song must still encode to when a command is called off.
    Bytes changedBytes;

    // The order matters: the save comes before the deletion, so that the file holds the old song
    // and the program a modified one, and the recovery file is set before the first copy is kept.
    // The status and question logs are cleared last, so a test sees only what it caused itself.
    Changed()
    {
        setSong(kSong);
        ctx.session.recovery.file = RecoveryFile(dir.path("state"));
        state.songFileName = path;
        saveSong(ctx);
        deleteTrack(ctx);
        changedBytes = encodeSong(state);
        keepRecoveryCopy(ctx, kNow);
        test::writeFileBytes(dir.path("other.mid"), test::cat({test::header(), test::track({0x05, 0x92, 0x40, 0x50})}));
        shell.statusHistory.clear();
        questions.asked.clear();
    }
    bool recoveryKept() const { return std::filesystem::exists(ctx.session.recovery.file.path()); }
};

// Runs each of the three commands against each of the six answers, 18 cases in all, with a new
// Changed for each, so that no file, queue or undo step carries over from one case to the next.
TEST(SaveQuestion, NewOpenAndExitAskForAChangedSongAndGoOnOnlyWhenItIsSafe)
{
    struct Command {
        const char* name;
        std::function<void(Changed&)> run;
        /// What the command did when it went on.
        std::function<bool(const Changed&)> wentOn;
    };
    const std::vector<Command> commands{
        {"New", [](Changed& f) { newSong(f.ctx); },
         [](const Changed& f) { return f.song().empty() && f.state.songFileName == "noname.mid"; }},
        {"Open",
         [](Changed& f) {
             // Joins the queue behind any answer meant for Save as, because that browser opens
             // during the save question and Open's own browser only after it.
             f.questions.browseAnswers.push_back(f.dir.path("other.mid"));
             openSong(f.ctx);
         },
         [](const Changed& f) { return f.song() == kOtherSong; }},
        {"Exit", [](Changed& f) { exitProgram(f.ctx); }, [](const Changed& f) { return f.shell.exited; }},
    };
    struct Answer {
        const char* name;
        SaveChoice choice;
        std::string songName;            ///< the changed song's name: "" keeps dir/song.mid
        std::vector<std::string> saveAs; ///< the browser's answers to Save as
        bool goesOn;
        std::string savedTo; ///< where the changed song is saved, "" when nowhere
    };
    // A command goes on in three of the rows: after a save that worked, under the old name or a
    // new one, and after Discard. The failing row names a folder that does not exist, so the write
    // cannot succeed.
    const std::vector<Answer> answers{
        {"Save", SaveChoice::Save, "", {}, true, "song.mid"},
        {"Save of a song never saved", SaveChoice::Save, "noname.mid", {"as.mid"}, true, "as.mid"},
        {"Save as cancelled", SaveChoice::Save, "noname.mid", {""}, false, ""},
        {"Save failing", SaveChoice::Save, "missing/song.mid", {}, false, ""},
        {"Discard", SaveChoice::Discard, "", {}, true, ""},
        {"Cancel", SaveChoice::Cancel, "", {}, false, ""},
    };
    for (const Command& c : commands) {
        for (const Answer& a : answers) {
            SCOPED_TRACE(std::string(c.name) + ", " + a.name);
            Changed f;
            // "noname.mid" stays without a folder, as that is the name of a song never saved and
            // makes Save ask for a file name. Other names are put in the temporary folder:
            // "missing/song.mid" becomes a path in a folder that is not there.
            const std::string name = a.songName.empty()           ? f.path
                                     : a.songName == "noname.mid" ? a.songName
                                                                  : f.dir.path(a.songName);
            f.state.songFileName = name;
            // An empty string stays empty instead of becoming a path, since it stands for a
            // browser that was cancelled.
            for (const std::string& as : a.saveAs) {
                f.questions.browseAnswers.push_back(as.empty() ? "" : f.dir.path(as));
            }
            f.questions.saveAnswers = {a.choice};
            c.run(f);

            ASSERT_FALSE(f.questions.asked.empty());
            EXPECT_EQ(f.questions.asked[0].kind, "save");
            EXPECT_EQ(f.questions.asked[0].text, "Do you want to save the changes to " + name + " first?");
            EXPECT_EQ(f.questions.saveAnswers.size(), 0u);
            if (a.saveAs.empty()) {
                EXPECT_TRUE(f.questions.browseAnswers.size() <= 1u) << "no Save as";
            }
            // song.mid already existed with the song before the deletion, so comparing bytes
            // proves that the changed song was written, where a check that the file exists would
            // prove nothing.
            if (!a.savedTo.empty()) {
                EXPECT_EQ(test::readFileBytes(f.dir.path(a.savedTo)), f.changedBytes);
            }
            // Picks out the "Save failing" row alone. A cancelled Save as has no savedTo either,
            // but its saveAs holds one empty answer, and the user's own cancel needs no message.
            if (a.choice == SaveChoice::Save && a.savedTo.empty() && a.saveAs.empty()) {
                EXPECT_EQ(f.questions.messages().size(), 1u) << "the failed save is explained";
            }
            EXPECT_EQ(c.wentOn(f), a.goesOn);
            // The copy lives exactly as long as the changed song is neither saved nor given up, so
            // it must still be there when the command was called off.
            EXPECT_EQ(f.recoveryKept(), !a.goesOn);
            if (!a.goesOn) {
                // Everything as it was: the song, its name, its mark, the program running.
                EXPECT_EQ(encodeSong(f.state), f.changedBytes);
                EXPECT_EQ(f.state.songFileName, name);
                EXPECT_TRUE(f.shell.modified);
                EXPECT_TRUE(f.ctx.session.history.canUndo());
                EXPECT_FALSE(f.shell.exited);
                EXPECT_FALSE(f.state.ending);
                // Covers the set-up as well, as Changed does not clear the engine's calls: a
                // command that is called off must not have touched playback.
                EXPECT_TRUE(f.engine.calls.empty());
            }
        }
    }
}

// Opens, replaces and leaves a song that was not changed. The count of one at the end covers all
// four commands together: Open's browser is the only thing that may be asked.
TEST(SaveQuestion, AnUnchangedSongAsksNothing)
{
    TempDir dir;
    Fixture f;
    test::writeFileBytes(dir.path("other.mid"), test::cat({test::header(), test::track({0x05, 0x92, 0x40, 0x50})}));
    // The song named on the command line, opened and not changed.
    openNamedSong(f.ctx, dir.path("other.mid"));
    EXPECT_EQ(f.song(), kOtherSong);
    f.questions.browseAnswers = {dir.path("other.mid")};
    openSong(f.ctx);
    newSong(f.ctx);
    exitProgram(f.ctx);
    EXPECT_EQ(f.questions.asked.size(), 1u) << "only the browser";
    EXPECT_TRUE(f.shell.exited);

    // A changed one asks before the command-line song replaces it.
    Fixture g;
    // The opposite case: with a track deleted, the same call must ask first, and Cancel must leave
    // the current song in place.
    g.setSong(kSong);
    deleteTrack(g.ctx);
    g.questions.saveAnswers = {SaveChoice::Cancel};
    openNamedSong(g.ctx, dir.path("other.mid"));
    EXPECT_EQ(g.questions.asked.size(), 1u);
    EXPECT_NE(g.song(), kOtherSong);
}

// The wait step runs inside recordTake, so exitProgram is called while the take is still on the
// call stack. Cancel must return to that wait and let the take end normally; Discard must make
// recordTake return without its keep question.
TEST(SaveQuestion, ClosingDuringATakeAsksAndCancelGoesOnRecording)
{
    for (const SaveChoice choice : {SaveChoice::Cancel, SaveChoice::Discard}) {
        SCOPED_TRACE(choice == SaveChoice::Cancel ? "Cancel" : "Discard");
        Changed f;
        f.questions.saveAnswers = {choice};
        f.shell.waitSteps.push_back([&f] {
            f.engine.timer = 100;
            // Puts a captured note straight into the take's buffer, without a keyboard. The event
            // and captureCount go up together, as for one recorded event.
            f.state.clipEvents.push({100, packMessage(0x90, 64, 90)});
            ++f.state.captureCount;
            exitProgram(f.ctx); // the close box
        });
        // Only the cancelled close gets as far as the keep question, so only that case needs an
        // answer for it.
        if (choice == SaveChoice::Cancel) {
            f.questions.yesNoAnswers = {true};
        }
        recordTake(f.ctx);
        if (choice == SaveChoice::Cancel) {
            // The take ran to its end and was kept.
            EXPECT_FALSE(f.shell.exited);
            EXPECT_EQ(f.questions.asked.back().text, "Do you wish to keep the recording?");
            // Four events, less the two of the deleted track, plus the one recorded: 4 - 2 + 1 =
            // 3.
            EXPECT_EQ(f.song().size(), kSong.size() - 2 + 1);
            EXPECT_EQ(f.shell.undoCaption, "Undo Recording");
        } else {
            // The program ended at once; the take is lost, the saved file is not.
            EXPECT_TRUE(f.shell.exited);
            EXPECT_FALSE(f.recoveryKept());
            // The one question is the save question; a second would mean that the take still asked
            // whether to keep it after the program had ended.
            EXPECT_EQ(f.questions.asked.size(), 1u);
        }
    }
}

/// New, Open and a recent song, each replacing the song with its own.
struct Replacing {
    const char* name;
    std::function<void(Changed&)> run;
    std::vector<SongEvent> newSong;
};
// Open alone goes through the file browser; a recent song already has its path. The tests that use
// this table therefore expect a "browse" question for Open only.
const std::vector<Replacing> kReplacing{
    {"New", [](Changed& f) { newSong(f.ctx); }, {}},
    {"Open",
     [](Changed& f) {
         f.questions.browseAnswers.push_back(f.dir.path("other.mid"));
         openSong(f.ctx);
     },
     kOtherSong},
    {"a recent song", [](Changed& f) { openRecentSong(f.ctx, f.dir.path("other.mid")); }, kOtherSong},
};

TEST(ReplacingTheSong, PlayStopsFirst)
{
    for (const Replacing& c : kReplacing) {
        SCOPED_TRACE(c.name);
        Changed f;
        f.questions.saveAnswers = {SaveChoice::Discard};
        playSong(f.ctx);
        // A precondition, hence ASSERT: if nothing played, the checks below that playing has
        // stopped would pass without proving anything.
        ASSERT_TRUE(f.state.listening);
        c.run(f);
        EXPECT_EQ(f.song(), c.newSong);
        EXPECT_FALSE(f.state.listening);
        EXPECT_FALSE(f.engine.playing) << "the old song goes on playing";
        EXPECT_TRUE(f.shell.enabled[Control::PlayButton]);
        EXPECT_FALSE(f.shell.enabled[Control::StopButton]);
        EXPECT_FALSE(f.shell.following);
    }
}

// Each command is called from inside the take's wait, for 12 cases in all. The command must end
// the take and settle its keep question before it asks about saving, because the answer decides
// what the song to be saved contains. The save question comes even when the take is dropped, since
// the track deletion is still unsaved.
TEST(ReplacingTheSong, ATakeEndsFirstWithItsQuestionThenTheSaveQuestionDecides)
{
    struct Answer {
        const char* name;
        bool keep;
        SaveChoice save;
    };
    const Answer answers[] = {
        {"keep, then discard", true, SaveChoice::Discard},
        {"keep, then cancel", true, SaveChoice::Cancel},
        {"drop, then discard", false, SaveChoice::Discard},
        {"drop, then cancel", false, SaveChoice::Cancel},
    };
    constexpr int kVkQ = 81; // 60
    for (const Replacing& c : kReplacing) {
        for (const Answer& a : answers) {
            SCOPED_TRACE(std::string(c.name) + ", " + a.name);
            Changed f;
            fillKeyMap(f.state);
            const std::vector<SongEvent> before = f.song();
            // The step captures c, a and f by reference, which is sound because recordTake runs it
            // within the same turn of the loop.
            f.shell.waitSteps.push_back([&] {
                f.engine.timer = 100;
                pressKey(f.ctx, kVkQ);
                f.engine.timer = 300;
                releaseKey(f.ctx, kVkQ);
                c.run(f); // the menu, inside the take's wait
                // Checked while still inside the wait: the command itself has to stop the engine,
                // and not leave it to recordTake after the step returns.
                EXPECT_FALSE(f.engine.playing);
            });
            f.questions.yesNoAnswers = {a.keep};
            f.questions.saveAnswers = {a.save};
            recordTake(f.ctx);

            // One keep question, then the save question, and nothing asked twice.
            std::vector<std::string> kinds;
            for (const auto& q : f.questions.asked) {
                kinds.push_back(q.kind);
            }
            const bool goesOn = a.save == SaveChoice::Discard;
            // The browser is expected last and only after Discard, because Open must not ask for a
            // file while the save question can still call it off.
            std::vector<std::string> want{"yesno", "save"};
            if (goesOn && std::string(c.name) == "Open") {
                want.push_back("browse");
            }
            EXPECT_EQ(kinds, want);
            EXPECT_TRUE(f.questions.yesNoAnswers.empty());
            EXPECT_TRUE(f.questions.saveAnswers.empty());

            std::vector<SongEvent> kept = before;
            if (a.keep) {
                // The take goes in front because its times, 100 and 300, come before the first
                // remaining event at 1600. The release is stored as a note-on with velocity 0, not
                // as a note-off.
                kept.insert(kept.begin(), {{100, packMessage(144, 60, 96)}, {300, packMessage(144, 60, 0)}});
            }
            // The take joined the song it was played over, or nothing; the new song has none of it.
            EXPECT_EQ(f.song(), goesOn ? c.newSong : kept);
            // An empty newSong marks the New command, whose song gets the default name; the other
            // two take the name of the opened file. After Cancel the old name must stand.
            EXPECT_EQ(f.state.songFileName, goesOn ? (c.newSong.empty() ? "noname.mid" : f.dir.path("other.mid"))
                                                   : f.path);
            EXPECT_EQ(f.shell.status, goesOn ? "Filename: " + f.state.songFileName
                                    : a.keep ? " 1 note recorded in track  1."
                                             : "The old information was saved.");
            EXPECT_FALSE(f.state.recording);
            // 191 is 176 + 15, a control change on the last of the 16 channels, and controller 123
            // is All Notes Off. A count of one shows that the notes were silenced, and not a
            // second time when recordTake finished after the command.
            EXPECT_EQ(std::count(f.engine.sent.begin(), f.engine.sent.end(), test::Sent{191, 123, 0}), 1);
            EXPECT_TRUE(f.shell.enabled[Control::RecordButton]);
            EXPECT_FALSE(f.shell.enabled[Control::StopButton]);
        }
    }
}

// Follows one copy through its life: none for an unchanged song, one after a change, no second
// write without news, and removal once undo reaches the saved state.
TEST(RecoveryCopy, IsWrittenWhileTheSongIsChangedAndGoesWhenItIsNot)
{
    TempDir dir;
    Fixture f;
    f.setSong(kSong);
    f.state.songFileName = dir.path("song.mid");
    f.ctx.session.recovery.file = RecoveryFile(dir.path("state"));
    const std::string copy = f.ctx.session.recovery.file.path();

    keepRecoveryCopy(f.ctx, kNow);
    EXPECT_FALSE(std::filesystem::exists(copy)) << "an unchanged song has no copy";

    deleteTrack(f.ctx);
    keepRecoveryCopy(f.ctx, kNow);
    RecoveryCheck found = checkRecoveryCopy(f.ctx.session.recovery.file);
    ASSERT_EQ(found.found, Found::Song);
    EXPECT_EQ(found.song.songFileName, dir.path("song.mid"));
    // The copy stores whole seconds, so the expected time is rounded down before comparing.
    EXPECT_EQ(found.song.time, std::chrono::floor<std::chrono::seconds>(kNow));
    EXPECT_EQ(found.song.contents.events, (std::vector<SongEvent>(kSong.begin() + 2, kSong.end())));

    // Nothing new: no write (the copy removed by hand stays away).
    std::filesystem::remove(copy);
    keepRecoveryCopy(f.ctx, kNow + 30s);
    EXPECT_FALSE(std::filesystem::exists(copy));
    // Undo and redo end on the same events as before, yet the next call must write a copy again.
    undoStep(f.ctx);
    redoStep(f.ctx);
    keepRecoveryCopy(f.ctx, kNow + 60s);
    EXPECT_TRUE(std::filesystem::exists(copy));

    // Undo back to what the file holds: the copy goes at once.
    undoStep(f.ctx);
    EXPECT_FALSE(f.shell.modified);
    EXPECT_FALSE(std::filesystem::exists(copy));
}

TEST(RecoveryCopy, ATakeWritesItAtItsStartAndNeverWhileItRecords)
{
    Changed f;
    std::filesystem::remove(f.ctx.session.recovery.file.path());
    // Tells the tracker that the copy is gone. Without this it would take the song as already
    // kept, and the start of the take would have nothing to write.
    f.ctx.session.recovery.tracker.removed();
    bool writtenBeforePlaying = false;
    f.shell.waitSteps.push_back([&f, &writtenBeforePlaying] {
        // Noted first, because the next line deletes the copy so that any write during the take
        // would show.
        writtenBeforePlaying = f.recoveryKept();
        std::filesystem::remove(f.ctx.session.recovery.file.path());
        // Gives the timer something new to write, so that the missing file below is due to the
        // recording and not to an unchanged song.
        changePatch(f.ctx, 20);
        keepRecoveryCopy(f.ctx, kNow + 30s); // the timer during the take
        EXPECT_FALSE(f.recoveryKept());
    });
    recordTake(f.ctx);
    EXPECT_TRUE(writtenBeforePlaying);
    keepRecoveryCopy(f.ctx, kNow + 60s); // the timer after it
    EXPECT_TRUE(f.recoveryKept());
}

TEST(RecoveryCopy, AFailureIsShownOnceUntilTheNextSuccess)
{
    TempDir dir;
    test::writeFileBytes(dir.path("plain-file"), {1});
    Fixture f;
    f.setSong(kSong);
    // plain-file is an ordinary file, so no folder can exist below it and each write fails with
    // the system's "Not a directory", whatever rights the test runs with.
    f.ctx.session.recovery.file = RecoveryFile(dir.path("plain-file/qwertone"));
    deleteTrack(f.ctx);
    f.shell.statusHistory.clear();
    keepRecoveryCopy(f.ctx, kNow);
    // Fails in the same way as the call before, but must add no second line to the status history.
    keepRecoveryCopy(f.ctx, kNow + 30s);
    EXPECT_EQ(f.shell.statusHistory,
              std::vector<std::string>{"The changed song could not be kept for recovery: Not a directory."});

    // A success in between arms the message again. The patch change after it is needed too:
    // without a new change there would be no write to fail. It leaves its own status line between
    // the two messages.
    f.ctx.session.recovery.file = RecoveryFile(dir.path("state"));
    keepRecoveryCopy(f.ctx, kNow + 60s);
    EXPECT_TRUE(std::filesystem::exists(f.ctx.session.recovery.file.path()));
    f.ctx.session.recovery.file = RecoveryFile(dir.path("plain-file/qwertone"));
    changePatch(f.ctx, 7);
    keepRecoveryCopy(f.ctx, kNow + 90s);
    keepRecoveryCopy(f.ctx, kNow + 120s);
    EXPECT_EQ(f.shell.statusHistory,
              (std::vector<std::string>{"The changed song could not be kept for recovery: Not a directory.",
                                        "Selected new instrument.",
                                        "The changed song could not be kept for recovery: Not a directory."}));
}

TEST(RecoveryCopy, EndingWithoutQuestionsKeepsTheChangedSongsLatestCopy)
{
    Changed f;
    // Not yet in any copy, so finding patch 20 and the later time below proves that
    // endWithoutQuestions wrote a last copy itself.
    changePatch(f.ctx, 20); // after the last copy
    f.engine.calls.clear();
    endWithoutQuestions(f.ctx, kNow + 5s);
    EXPECT_TRUE(f.questions.asked.empty());
    EXPECT_TRUE(f.state.ending);
    EXPECT_TRUE(f.shell.exited);
    EXPECT_EQ(f.engine.calls, (std::vector<std::string>{"stopMidi", "exitMidi"}));
    const RecoveryCheck kept = checkRecoveryCopy(f.ctx.session.recovery.file);
    ASSERT_EQ(kept.found, Found::Song);
    EXPECT_EQ(kept.song.contents.patches[0], 20);
    EXPECT_EQ(kept.song.time, std::chrono::floor<std::chrono::seconds>(kNow + 5s));
}

TEST(RecoveryOffer, YesRestoresTheSongChangedUnderItsOwnNameAndNoDeletesTheCopy)
{
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        TempDir dir;
        std::string copy;
        {
            Changed before; // a run that ended without a save: its copy stays
            copy = dir.path("state/" + std::filesystem::path(before.ctx.session.recovery.file.path()).filename().string());
            // Moves the copy out of the folder owned by before, so that it outlives that run.
            // Leaving the scope then ends the run, which makes its copy one that can be offered.
            std::filesystem::rename(before.dir.path("state"), dir.path("state"));
        }
        std::string problem;
        // Read directly from the file, to learn the name and time the offer must show before
        // offerRecovery removes the copy.
        const std::optional<RecoveredSong> look = decodeRecovery(test::readFileBytes(copy), problem);
        ASSERT_TRUE(look.has_value()) << problem;
        Fixture f;
        f.ctx.session.recovery.file = RecoveryFile(dir.path("state"));
        // Each run keeps its copy under a file name of its own, so own and copy are different
        // files in the same folder.
        const std::string own = f.ctx.session.recovery.file.path();
        f.questions.yesNoAnswers = {yes};
        EXPECT_EQ(offerRecovery(f.ctx), yes);
        ASSERT_EQ(f.questions.asked.size(), 1u);
        const std::string name = yes ? look->songFileName : "";
        EXPECT_NE(f.questions.asked[0].text.find("were not saved when the program last ended"), std::string::npos);
        EXPECT_NE(f.questions.asked[0].text.find(recoveryTimeText(std::chrono::floor<std::chrono::seconds>(kNow))),
                  std::string::npos);
        if (!yes) {
            EXPECT_FALSE(std::filesystem::exists(copy));
            EXPECT_TRUE(f.song().empty());
            EXPECT_EQ(f.state.songFileName, "noname.mid");
            EXPECT_FALSE(f.shell.modified);
            continue;
        }
        EXPECT_NE(f.questions.asked[0].text.find(name), std::string::npos);
        EXPECT_EQ(f.song(), (std::vector<SongEvent>(kSong.begin() + 2, kSong.end())));
        EXPECT_EQ(f.state.songFileName, name);
        EXPECT_EQ(f.shell.caption, "qwertone: " + name);
        EXPECT_TRUE(f.shell.modified);
        // Modified but with nothing to undo: the restore is not a step in the history, so the user
        // cannot undo back to the empty song.
        EXPECT_FALSE(f.shell.canUndo);
        // This run's own copy takes the song over, with its time, until the song is saved.
        EXPECT_FALSE(std::filesystem::exists(copy));
        EXPECT_EQ(checkRecoveryCopy(f.ctx.session.recovery.file).song.time, look->time);
        // Would store kNow + 30s if it wrote. The time staying the same shows that taking the song
        // over already counts as having kept it.
        keepRecoveryCopy(f.ctx, kNow + 30s);
        EXPECT_EQ(checkRecoveryCopy(f.ctx.session.recovery.file).song.time, look->time) << "nothing new to write";
        // The restored name points into the folder of the ended run, so the song is given a name
        // in this test's folder before the save.
        f.state.songFileName = dir.path("saved.mid");
        saveSong(f.ctx);
        EXPECT_FALSE(f.shell.modified);
        EXPECT_FALSE(std::filesystem::exists(own));
    }
}

TEST(RecoveryOffer, TheRestoredSongKeepsItsTracksNamesAndMuteAndSolo)
{
    TempDir dir;
    TrackNames names{};
    names[2] = "Bass";
    names[9] = "Drums";
    TrackSwitches switches{};
    switches.muted[9] = true;
    switches.soloed[2] = true;
    {
        // A run that ended without a save: its copy stays, its lock is free.
        Fixture before;
        before.setSong({{0, packMessage(0x92, 40, 90)}, {200, packMessage(0x82, 40, 0)}});
        before.state.trackNames = names;
        before.state.trackSwitches = switches;
        RecoveryFile copy(dir.path("state"));
        std::string error;
        ASSERT_TRUE(writeRecoveryCopy(copy, before.state, kNow, &error)) << error;
    }
    Fixture f;
    // Must not survive the restore: names[5] is empty, so the comparison below fails if the names
    // are merged with the old ones instead of replaced.
    f.state.trackNames[5] = "From the song before";
    f.ctx.session.recovery.file = RecoveryFile(dir.path("state"));
    f.questions.yesNoAnswers = {true};
    ASSERT_TRUE(offerRecovery(f.ctx));
    EXPECT_EQ(f.state.trackNames, names);
    EXPECT_EQ(f.state.trackSwitches, switches);
}

// Sets up two copies of ended runs and one of a run still alive, then answers the offers in four
// ways. Offers come oldest first, and a Yes to the second must pass the save question for the song
// restored by the first.
TEST(RecoveryOffer, EachEndedProgramsCopyIsOfferedOnceAndARunningOnesNever)
{
    struct Case {
        const char* name;
        std::vector<bool> answers;
        std::vector<SaveChoice> saveAnswers;
        // Counts questions of both kinds: two offers, plus the save question when both are
        // answered Yes, which makes 3.
        std::size_t asked;
        std::vector<SongEvent> song; ///< what the program then holds
    };
    const std::vector<SongEvent> changed(kSong.begin() + 2, kSong.end());
    const std::vector<Case> cases{
        {"No to both", {false, false}, {}, 2, {}},
        {"Yes to the older", {true, false}, {}, 2, changed},
        // The song restored first is given up before the next comes.
        {"Yes to both", {true, true}, {SaveChoice::Discard}, 3, kOtherSong},
        // Cancel in that question keeps the first song, and the second copy for the next start.
        {"Yes, then Cancel", {true, true}, {SaveChoice::Cancel}, 3, changed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string folder = dir.path("state");
        std::vector<std::string> ended;
        for (const auto& song : {kSong, kOtherSong}) {
            Fixture before; // a run that ended without a save: its copy stays
            before.setSong(song);
            before.ctx.session.recovery.file = RecoveryFile(folder);
            // The second song is changed through a patch instead, so that its events stay equal to
            // kOtherSong for the comparison with c.song.
            if (song == kSong) {
                deleteTrack(before.ctx);
            } else {
                changePatch(before.ctx, 3);
            }
            keepRecoveryCopy(before.ctx, kNow);
            ended.push_back(before.ctx.session.recovery.file.path());
        }
        // Both files were written almost at the same moment, so the first is set an hour back to
        // fix which one is offered first.
        std::filesystem::last_write_time(ended[0], std::filesystem::last_write_time(ended[1]) - 1h);
        // Has to stay alive until the end of the case, since its lock is what keeps its copy from
        // being offered. The bytes read below prove later that the copy was not rewritten either.
        Fixture running; // a program that runs beside: its copy is locked
        running.setSong(kSong);
        running.ctx.session.recovery.file = RecoveryFile(folder);
        changePatch(running.ctx, 9);
        keepRecoveryCopy(running.ctx, kNow);
        const Bytes runningCopy = test::readFileBytes(running.ctx.session.recovery.file.path());

        Fixture f;
        f.ctx.session.recovery.file = RecoveryFile(folder);
        f.questions.yesNoAnswers.assign(c.answers.begin(), c.answers.end());
        f.questions.saveAnswers.assign(c.saveAnswers.begin(), c.saveAnswers.end());
        const bool restored = offerRecovery(f.ctx);
        // One Yes is enough. In the Cancel row the first song was restored and stays, so the
        // result is true there as well.
        EXPECT_EQ(restored, c.answers[0] || c.answers[1]);
        EXPECT_EQ(f.questions.asked.size(), c.asked);
        EXPECT_EQ(f.song(), c.song);
        EXPECT_EQ(test::readFileBytes(running.ctx.session.recovery.file.path()), runningCopy);
        // Cancel is the one answer that leaves the second copy in the folder; No deletes it, and a
        // completed restore moves the song to this run's copy.
        const bool secondKept = c.saveAnswers == std::vector<SaveChoice>{SaveChoice::Cancel};
        EXPECT_FALSE(std::filesystem::exists(ended[0]));
        EXPECT_EQ(std::filesystem::exists(ended[1]), secondKept);
        EXPECT_EQ(std::filesystem::exists(f.ctx.session.recovery.file.path()), restored);
        if (restored) {
            EXPECT_EQ(checkRecoveryCopy(f.ctx.session.recovery.file).song.contents.events, c.song) << "this run's copy holds it";
        }
    }
}

TEST(RecoveryOffer, EndingWhileItAsksKeepsEveryCopy)
{
    TempDir dir;
    const std::string folder = dir.path("state");
    std::vector<std::string> ended;
    for (int patch : {3, 4}) {
        Fixture before;
        before.setSong(kSong);
        before.ctx.session.recovery.file = RecoveryFile(folder);
        changePatch(before.ctx, patch);
        keepRecoveryCopy(before.ctx, kNow);
        ended.push_back(before.ctx.session.recovery.file.path());
    }
    Fixture f;
    f.ctx.session.recovery.file = RecoveryFile(folder);
    // A signal ends the program while the box is shown; the box then answers No.
    f.questions.whileAsked = [&f] { endWithoutQuestions(f.ctx, kNow); };
    f.questions.yesNoAnswers = {false};
    EXPECT_FALSE(offerRecovery(f.ctx));
    EXPECT_EQ(f.questions.asked.size(), 1U);
    for (const std::string& copy : ended) {
        EXPECT_TRUE(std::filesystem::exists(copy)) << copy;
    }
}

TEST(RecoveryOffer, NothingToOfferAsksNothingAndADamagedCopyIsKeptAndReported)
{
    TempDir dir;
    Fixture f;
    f.ctx.session.recovery.file = RecoveryFile(dir.path("state"));
    EXPECT_FALSE(offerRecovery(f.ctx));
    EXPECT_TRUE(f.questions.asked.empty());

    // The single copy of earlier versions is read as one whose program has ended.
    std::filesystem::create_directory(dir.path("state"));
    const std::string copy = dir.path("state/recovery.mid");
    // Two bytes cannot hold even the four-letter MThd tag that opens a MIDI file, so decoding must
    // fail.
    test::writeFileBytes(copy, {'M', 'T'});
    EXPECT_FALSE(offerRecovery(f.ctx));
    ASSERT_EQ(f.questions.asked.size(), 1u);
    EXPECT_EQ(f.questions.asked[0].kind, "message");
    EXPECT_EQ(f.questions.asked[0].icon, Icon::Warning);
    EXPECT_EQ(f.questions.asked[0].text, "The unsaved song kept in " + copy +
                                             " could not be restored: it is not a song file. The file was kept as " +
                                             copy + ".damaged.");
    // The damaged file is kept under a new name with its bytes unchanged, so its contents are
    // still there to be examined.
    EXPECT_EQ(test::readFileBytes(copy + ".damaged"), (Bytes{'M', 'T'}));
    EXPECT_TRUE(f.song().empty());
}

TEST(RecoveryOffer, TheTimeIsTheLocalDateAndTime)
{
    const char* tz = std::getenv("TZ");
    // Copied into a string because setenv may invalidate the pointer that getenv returned; after
    // that, tz is only compared with null.
    const std::string oldTz = tz != nullptr ? tz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(recoveryTimeText(std::chrono::sys_seconds(1714745109s)), "2024-05-03 14:05:09");
    // In this POSIX form CET is one hour ahead of UTC, and summer time runs from the last Sunday
    // in March to the last in October. The tested moment falls in summer time, two hours ahead, so
    // 14:05:09 becomes 16:05:09.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    EXPECT_EQ(recoveryTimeText(std::chrono::sys_seconds(1714745109s)), "2024-05-03 16:05:09");
    if (tz != nullptr) {
        setenv("TZ", oldTz.c_str(), 1);
    } else {
        // A variable that was not set is removed again and not set to an empty string, because the
        // C library treats the two differently.
        unsetenv("TZ");
    }
    // Makes the C library read the restored zone, so that tests that run later in this process do
    // not inherit the one set here.
    tzset();
}

} // namespace
} // namespace qw
