/*
 * Tests saving a song to disk and reading it back, and what happens to the files and the program
 * state when either fails. The helpers at the top run the save, read and apply steps on a Fixture,
 * which records shown messages and counts changes of meter. A read yields either a song or a
 * refusal text, and the state is handed over for change only when there is a song. The disk tests
 * work in a TempDir and compare its sorted listing, so a stray temporary file makes them fail.
 */
#include "smf/SongFile.h"
#include "model/PackedMsg.h"
#include "files/RegularFile.h"
#include "smf/SmfTestSupport.h"
#include "support/ScriptedQuestions.h"
#include "support/StateFixture.h"
#include "support/SpecialFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace qw {
namespace {

using test::Bytes;
using test::TempDir;

/// The state and what opening a song may show: a refusal's message, a new meter.
struct Fixture : test::StateFixture {
    // Collects the messages that would be shown, so a test can check their number, text, title and
    // icon.
    test::ScriptedQuestions questions;
    // Counts the loads for which applySongFile returned true, in place of telling the drum window.
    int meterChangedCount = 0;
};

// The program's own way of saving and opening, without the window side: the
// refusal shown as a message, a meter read reported to the drum window.
bool saveSong(Fixture& f, const std::string& path, std::string* error = nullptr)
{
    return writeSongFile(f.state, path, error);
}

// Shared second half of both loaders. The read is complete before this runs, which is how a
// refused file can leave the state as it was.
bool apply(Fixture& f, const SongFileRead& read)
{
    if (!read.song) {
        f.questions.message(read.refusal, kTitle, Icon::None);
        return false;
    }
    if (applySongFile(f.state, *read.song)) {
        ++f.meterChangedCount;
    }
    return true;
}

// The current settings go into the read along with the path. A test can pass a tiny `fillSize` to
// make the reader's buffer end in the middle of fields.
bool loadSong(Fixture& f, const std::string& path, std::size_t fillSize = kFileFillSize)
{
    return apply(f, readSongFile(path, currentSongSettings(f.state), fillSize));
}

// Same path as loadSong but from memory, so hand-made bytes need no file and can serve as the
// reference for a file read.
bool loadSongBytes(Fixture& f, const uint8_t* data, std::size_t size)
{
    return apply(f, readSongBytes(data, size, currentSongSettings(f.state)));
}

// First part of a refusal's message. The tests add a line break and the particular reason, and
// compare the whole text exactly, so any change of wording in the program has to be made here too.
const std::string kNotCompatible = "This file is not compatable with qwertone. Qwertone works with single "
                                   "multichannel tracks with a metrical based time code only.";

/// A song of `n` events over all sixteen tracks: notes, pitch wheel and equal times.
std::vector<SongEvent> busySong(int n)
{
    std::vector<SongEvent> events;
    int32_t time = 0;
    for (int i = 0; i < n; ++i) {
        // 16 and 3 share no factor, so 48 events in a row pair every channel with every kind.
        // Event 17, for example, has channel 1 and kind 2, which gives status 0xE1.
        const int channel = i % 16;
        const int kind = i % 3;
        const int status = (kind == 0 ? 0x90 : kind == 1 ? 0x80 : 0xE0) + channel;
        // Times never go back: events 0 to 5 fall at 0, 37, 111, 222, 370 and 370. Each step is
        // below 400, so even 200000 events stay under 80 million, well inside int32_t.
        time += (i % 5 == 0) ? 0 : (i * 37) % 400; // every fifth event at the time before it
        events.push_back({time, packMessage(status, i % 128, (i * 7) % 128)});
    }
    // This makes the result `n` + 1 events long, so `n` = 0 still gives one event. It is a note-on
    // with velocity 0, which must come back as such and not as a note-off.
    events.push_back({time + 100000, packMessage(0x99, 35, 0)}); // a long pause before the last
    return events;
}

// Uses EXPECT throughout, so one run reports every difference. The file name is not compared,
// since loading leaves it to the caller.
void expectSameSong(const Fixture& got, const Fixture& want)
{
    EXPECT_EQ(got.song(), want.song());
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(got.state.patches[c], want.state.patches[c]) << "track " << c;
    }
    EXPECT_EQ(got.state.quarterMs, want.state.quarterMs);
    EXPECT_EQ(got.state.stepsPerMeasure, want.state.stepsPerMeasure);
    EXPECT_EQ(got.state.stepsPerBeat, want.state.stepsPerBeat);
}

TEST(SongFile, RoundTrips)
{
    // The program's own tempos (quarters of 8 x tempo), and the grids of other programs' songs:
    // 120 beats a minute in 6/8, 180 in 12/8, 160 in 2/4.
    struct Case {
        int32_t quarterMs;
        int16_t steps, beat;
        int events;
    };
    // 8 * 2097 is 16776 ms, or 16776000 microseconds, just below the 16777215 that the three bytes
    // of a set-tempo event can hold. The 200000 events of that case also make a file far larger
    // than the reader's buffer.
    for (const Case& c : std::vector<Case>{{8 * 50, 32, 8, 0},
                                           {8 * 1, 24, 8, 1},
                                           {8 * 199, 32, 8, 300},
                                           {8 * 2097, 24, 8, 200000},
                                           {500, 24, 4, 50},
                                           {333, 48, 4, 10},
                                           {375, 16, 8, 5}}) {
        SCOPED_TRACE(c.quarterMs);
        TempDir dir;
        Fixture a;
        a.state.quarterMs = c.quarterMs;
        a.state.stepsPerMeasure = c.steps;
        a.state.stepsPerBeat = c.beat;
        for (int t = 0; t < 16; ++t) {
            // Gives the tracks 127, 119 and so on down to 7: all different and all valid program
            // numbers, so swapped tracks would show.
            a.state.patches[t] = static_cast<int16_t>(127 - 8 * t);
        }
        a.setSong(busySong(c.events));
        ASSERT_EQ(a.state.songEvents.count(), c.events + 1);
        std::string error;
        ASSERT_TRUE(saveSong(a, dir.path("song.mid"), &error)) << error;

        Fixture b;
        // The receiving state starts with another tempo, another measure and a song of its own, so
        // a value that the load failed to replace cannot pass as a match. 616 ms is the quarter of
        // none of the cases.
        b.state.quarterMs = 8 * 77;
        // Differs from the saved measure in every case (32, 48 and 16 become 24, and 24 becomes
        // 32), which is why exactly one change of meter is expected below.
        b.state.stepsPerMeasure = c.steps == 24 ? 32 : 24;
        b.setSong({{5, packMessage(0x90, 1, 1)}});
        ASSERT_TRUE(loadSong(b, dir.path("song.mid")));
        expectSameSong(b, a);
        EXPECT_EQ(b.meterChangedCount, 1);
        EXPECT_TRUE(b.questions.asked.empty());
        EXPECT_EQ(b.state.songFileName, "noname.mid"); // the caller records the name
    }
}

// Every controller of a take from a MIDI keyboard comes back at its time, with
// the notes around it, and the next save writes the same bytes.
TEST(SongFile, ControllersProgramChangesAndPressureComeBackAndSaveAgainByteForByte)
{
    // Includes both ends of the range and 120 to 127, the channel mode messages, which must be
    // kept as events like any other controller.
    const int controllers[] = {0, 1, 7, 10, 11, 31, 32, 63, 64, 65, 66, 67, 91, 93, 119,
                               120, 121, 122, 123, 124, 125, 126, 127};
    for (const bool withNotes : {false, true}) {
        SCOPED_TRACE(withNotes ? "with notes" : "controllers only");
        std::vector<SongEvent> events;
        int32_t time = 0;
        for (const int cc : controllers) {
            const int channel = cc % 16;
            if (withNotes) {
                events.push_back({time, packMessage(0x90 + channel, 60, 90)});
            }
            // The value here always differs from the one sent for the same controller 3 ms later.
            // Controller 64 gets 63 and then 0, controller 7 gets 120 and then 127.
            events.push_back({time, packMessage(0xB0 + channel, cc, 127 - cc)});
            // Program changes (one at time 0 too, after the patches at the head of
            // the track), key and channel pressure stay events as well.
            events.push_back({time, packMessage(0xC0 + channel, cc, 0)});
            events.push_back({time + 1, packMessage(0xA0 + channel, 60, cc)});
            events.push_back({time + 2, packMessage(0xD0 + channel, cc, 0)});
            events.push_back({time + 3, packMessage(0xB0 + channel, cc, cc % 2 == 0 ? 0 : 127)});
            if (withNotes) {
                // The note ends at 200 and the next group starts at 250, so the list stays in time
                // order, as the comparison after loading needs.
                events.push_back({time + 200, packMessage(0x80 + channel, 60, 0)});
            }
            time += 250;
        }
        TempDir dir;
        Fixture a;
        a.state.quarterMs = 8 * 61;
        a.state.stepsPerMeasure = 32;
        for (int c = 0; c < 16; ++c) {
            a.state.patches[c] = static_cast<int16_t>(40 + c);
        }
        a.setSong(events);
        ASSERT_TRUE(saveSong(a, dir.path("take.mid")));
        const Bytes first = test::readFileBytes(dir.path("take.mid"));

        Fixture b;
        // 3 is none of the saved patches (40 to 55), so a match below shows that the patches came
        // from the file.
        b.state.patches.fill(3);
        ASSERT_TRUE(loadSong(b, dir.path("take.mid")));
        EXPECT_EQ(b.song(), events);
        // Controller 0 also puts a program change to 0 on channel 0 at time 0. Patch 0 must still
        // be 40: the program changes at the head of the track set the patches, and the later one
        // remains an event.
        for (int c = 0; c < 16; ++c) {
            EXPECT_EQ(b.state.patches[c], a.state.patches[c]) << "track " << c;
        }
        // Saves what was loaded, not the original, so equal bytes cover tempo, meter, patches,
        // event order and times at once.
        ASSERT_TRUE(saveSong(b, dir.path("again.mid")));
        EXPECT_EQ(test::readFileBytes(dir.path("again.mid")), first);
    }
}

TEST(SongFile, SavingReplacesTheOldFileWholeAndAgainGivesTheSameBytes)
{
    TempDir dir;
    const std::string path = dir.path("song.mid");
    // Longer than the new song, so a save that wrote over the old bytes without dropping the rest
    // would leave a tail and the wrong size.
    test::writeFileBytes(path, Bytes(5000, 0xEE));
    Fixture f;
    f.setSong({{0, packMessage(0x90, 60, 100)}, {500, packMessage(0x80, 60, 0)}});
    ASSERT_TRUE(saveSong(f, path));
    const Bytes first = test::readFileBytes(path);
    // 89 bytes for an empty song, 4 for the first event (a one-byte delta and three message bytes)
    // and 5 for the second, whose delta of 500 takes two bytes, 0x83 0x74.
    EXPECT_EQ(first.size(), 89u + 4u + 5u);
    ASSERT_TRUE(saveSong(f, path));
    EXPECT_EQ(test::readFileBytes(path), first);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"song.mid"});
}

TEST(SongFile, SavingThroughASymbolicLinkReplacesItsTargetAndKeepsTheLink)
{
    TempDir dir;
    const std::string target = dir.path("real.mid");
    const std::string link = dir.path("link.mid");
    test::writeFileBytes(target, {1, 2, 3});
    // The link holds a relative name, which counts from the link's own folder and not from the
    // working directory, so the save has to resolve it that way.
    ASSERT_EQ(symlink("real.mid", link.c_str()), 0);
    Fixture f;
    f.setSong({{0, packMessage(0x90, 60, 100)}, {500, packMessage(0x80, 60, 0)}});
    ASSERT_TRUE(saveSong(f, link));
    struct stat st {};
    // lstat looks at the link itself. With stat the check would see the target and could not tell
    // whether the link had been replaced by a plain file.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(test::readFileBytes(target).size(), 89u + 4u + 5u);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"link.mid", "real.mid"}));
}

TEST(SongFile, SavingKeepsTheOldPermissionsAndGivesNewFilesTheUmasksOnes)
{
    TempDir dir;
    Fixture f;
    const std::string old = dir.path("old.mid");
    test::writeFileBytes(old, {1, 2, 3});
    // Not what a usual umask of 022 gives a new file (0644), so finding 0640 afterwards means that
    // the old bits were carried over.
    ASSERT_EQ(chmod(old.c_str(), 0640), 0);
    ASSERT_TRUE(saveSong(f, old));
    struct stat st {};
    ASSERT_EQ(stat(old.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // The umask belongs to the whole process, so it is put back before the ASSERT, which would
    // leave the test at once on failure. With 027 a new file gets 0666 less those bits, that is
    // 0640.
    const mode_t before = umask(027);
    const bool saved = saveSong(f, dir.path("new.mid"));
    umask(before);
    ASSERT_TRUE(saved);
    ASSERT_EQ(stat(dir.path("new.mid").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(SongFile, AFileTheUserMayNotWriteIsNotReplacedAlsoThroughALink)
{
    for (const bool throughLink : {false, true}) {
        SCOPED_TRACE(throughLink ? "through a link" : "the file itself");
        TempDir dir;
        const std::string target = dir.path("song.mid");
        test::writeFileBytes(target, {1, 2, 3});
        ASSERT_EQ(chmod(target.c_str(), 0444), 0);
        // A leftover of a killed save, which only a successful save removes.
        const std::string leftover = dir.path(".song.mid.abcd1234.tmp");
        test::writeFileBytes(leftover, {9});
        // Old enough to be cleared away, so that its survival below is due to the refused save and
        // not to its age.
        ASSERT_TRUE(test::makeOlder(leftover, 120));
        std::string path = target;
        std::vector<std::string> entries{".song.mid.abcd1234.tmp", "song.mid"};
        if (throughLink) {
            path = dir.path("link.mid");
            ASSERT_EQ(symlink("song.mid", path.c_str()), 0);
            // Keeps the expected names in the order that entries() sorts them: the dot comes
            // before "link.mid", and that before "song.mid".
            entries.insert(entries.begin() + 1, "link.mid");
        }
        Fixture f;
        f.setSong({{0, packMessage(0x90, 60, 100)}, {500, packMessage(0x80, 60, 0)}});
        // May run in a child process, where a failed check would be lost, so it reports the
        // outcome as text. Only changes on disk reach the checks that follow.
        const auto save = [&] {
            std::string error;
            return saveSong(f, path, &error) ? std::string("saved") : error;
        };

        // The folder lets the user write; the song's bits do not.
        EXPECT_EQ(test::asOrdinaryUser(dir.dir(), save), "Permission denied");
        EXPECT_EQ(test::readFileBytes(target), (Bytes{1, 2, 3}));
        struct stat st {};
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u);
        // The leftover is still in the list here, as a refused save must not tidy up.
        EXPECT_EQ(dir.entries(), entries);

        // Once the user may write it, the same user's save replaces it.
        ASSERT_EQ(chmod(target.c_str(), 0644), 0);
        EXPECT_EQ(test::asOrdinaryUser(dir.dir(), save), "saved");
        EXPECT_EQ(test::readFileBytes(target).size(), 89u + 4u + 5u);
        // The leftover's name sorts first, so this drops it from the expected names. The link,
        // where there is one, has to remain.
        entries.erase(entries.begin());
        EXPECT_EQ(dir.entries(), entries);
    }
}

TEST(SongFile, ASuccessfulSaveRemovesItsOwnOldLeftoversAndNothingElse)
{
    TempDir dir;
    // The names that count as leftovers are a dot, the song's file name, a dot, eight lower-case
    // letters or digits, and ".tmp". Each name in `kept` breaks one part of this.
    const std::vector<std::string> removed{".song.mid.abc12345.tmp", ".song.mid.0z9y8x7w.tmp"};
    const std::vector<std::string> kept{
        ".other.mid.abc12345.tmp", // another song's
        ".song.mid.ABC12345.tmp",  // names that the program never gives
        ".song.mid.abc1234.tmp",   ".song.mid.abc123456.tmp", ".song.mid.abc12345.tm", "song.mid.abc12345.tmp",
    };
    for (const auto* list : {&removed, &kept}) {
        for (const std::string& name : *list) {
            test::writeFileBytes(dir.path(name), {9});
            ASSERT_TRUE(test::makeOlder(dir.path(name), 120)) << name;
        }
    }
    const std::string young = ".song.mid.young123.tmp"; // may be a save still running
    test::writeFileBytes(dir.path(young), {9});
    // With the 120 seconds of the others, this puts the age limit somewhere between 10 and 120
    // seconds.
    ASSERT_TRUE(test::makeOlder(dir.path(young), 10));
    // Both names fit the pattern and both entries are made old, so it is their kind alone that
    // must keep them from being removed.
    const std::string folder = ".song.mid.dir12345.tmp";
    const std::string link = ".song.mid.lnk12345.tmp";
    std::filesystem::create_directory(dir.path(folder));
    // Points to an old regular file, so a check that followed the link would take it for a
    // leftover.
    ASSERT_EQ(symlink(".other.mid.abc12345.tmp", dir.path(link).c_str()), 0);
    ASSERT_TRUE(test::makeOlder(dir.path(folder), 120));
    ASSERT_TRUE(test::makeOlder(dir.path(link), 120));

    Fixture f;
    ASSERT_TRUE(saveSong(f, dir.path("song.mid")));
    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), {young, folder, link, "song.mid"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.entries(), expected);
}

TEST(SongFile, FailedSavesSayWhyAndLeaveNothingBehind)
{
    TempDir dir;
    std::filesystem::create_directory(dir.dir() / "folder");
    // A file inside shows that a save onto the folder neither replaces nor empties it.
    test::writeFileBytes(dir.dir() / "folder" / "inside", {1});
    Fixture f;
    struct Case {
        std::string path, reason;
    };
    for (const Case& c : std::vector<Case>{{dir.path("missing/song.mid"), "No such file or directory"},
                                           {dir.path("folder"), "Is a directory"},
                                           {dir.path("folder") + "/", "Is a directory"}}) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_FALSE(saveSong(f, c.path, &error));
        EXPECT_EQ(error, c.reason);
        // The default null `error` has to work on the failing path too.
        EXPECT_FALSE(saveSong(f, c.path)); // no error text wanted
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"folder"});
    EXPECT_EQ(test::readFileBytes(dir.dir() / "folder" / "inside"), Bytes{1});
}

TEST(SongFile, NothingButARegularFileIsSavedOnto)
{
    TempDir dir;
    ASSERT_TRUE(test::makeFifo(dir.path("pipe.mid")));
    // The device's path is taken from the helper's result, and the link and the later check use
    // it, so nothing here depends on the device being at null.mid.
    const std::string device = test::nullDeviceAt(dir.path("null.mid"));
    ASSERT_EQ(symlink("pipe.mid", dir.path("to-pipe.mid").c_str()), 0);
    ASSERT_EQ(symlink(device.c_str(), dir.path("to-device.mid").c_str()), 0);
    // Taken from the disk and not written out by hand, so it holds whatever the helpers created.
    const std::vector<std::string> before = dir.entries();
    Fixture f;
    f.setSong({{0, packMessage(0x90, 60, 100)}, {500, packMessage(0x80, 60, 0)}});
    for (const char* name : {"pipe.mid", "to-pipe.mid", "to-device.mid"}) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_FALSE(saveSong(f, dir.path(name), &error));
        EXPECT_EQ(error, kNotRegularFile);
    }
    // A save that renamed a finished file over the pipe would leave a regular file under this
    // name.
    EXPECT_TRUE(test::isFifo(dir.path("pipe.mid")));
    EXPECT_TRUE(test::isDevice(device));
    EXPECT_EQ(dir.entries(), before);
    // A user who may not write /dev learns the same, not that the folder is closed to him.
    EXPECT_EQ(test::asOrdinaryUser(dir.dir(),
                                   [&f] {
                                       std::string error;
                                       return saveSong(f, "/dev/null", &error) ? "saved" : error;
                                   }),
              kNotRegularFile);
    EXPECT_TRUE(test::isDevice("/dev/null"));
}

TEST(SongFile, AFifoOrADeviceIsRefusedWithoutWaiting)
{
    TempDir dir;
    ASSERT_TRUE(test::makeFifo(dir.path("pipe.mid")));
    ASSERT_EQ(symlink("pipe.mid", dir.path("to-pipe.mid").c_str()), 0);
    for (const std::string& path : {dir.path("pipe.mid"), dir.path("to-pipe.mid"), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        Fixture f;
        // Starts as true, so the check below can pass only if the load really ran and was refused.
        bool loaded = true;
        // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
        // does here, so a plain open would hang the program.
        EXPECT_TRUE(test::endsWithoutWaitingOn(dir.path("pipe.mid"), [&] { loaded = loadSong(f, path); }));
        EXPECT_FALSE(loaded);
        ASSERT_EQ(f.questions.asked.size(), 1u);
        EXPECT_EQ(f.questions.asked[0].text, kNotCompatible + "\nThe file cannot be opened: it is not a regular file.");
    }
}

TEST(SongFile, AFailedReadChangesNothing)
{
    TempDir dir;
    // Tempo, meter, patches and events first, then a chunk cut short.
    Fixture writer;
    // These settings differ from those of the state that later opens the file, so any part of them
    // applied before the error was found would show.
    writer.state.quarterMs = 8 * 120;
    writer.state.stepsPerMeasure = 24;
    writer.state.patches.fill(33);
    writer.setSong(busySong(50));
    ASSERT_TRUE(saveSong(writer, dir.path("whole.mid")));
    Bytes cut = test::readFileBytes(dir.path("whole.mid"));
    // Takes away FF 2F 00, the end-of-track event without its delta, while the chunk's length
    // still counts it. All the settings and events come before the gap, so the reader has met them
    // by the time it must refuse.
    cut.resize(cut.size() - 3);
    test::writeFileBytes(dir.path("cut.mid"), cut);
    std::filesystem::create_directory(dir.dir() / "folder.mid");

    const std::pair<const char*, std::string> cases[] = {
        {"cut.mid", "The file ends inside a track chunk."},
        {"missing.mid", "The file cannot be opened: No such file or directory."},
        {"folder.mid", "The file cannot be opened: Is a directory."},
    };
    for (const auto& [name, why] : cases) {
        SCOPED_TRACE(name);
        Fixture f;
        f.state.quarterMs = 8 * 66;
        f.state.patches[4] = 9;
        f.setSong({{10, packMessage(0x90, 60, 100)}, {20, packMessage(0x80, 60, 0)}});
        // A twin built from the same values before the load, as the reference for an unchanged
        // state.
        Fixture before;
        before.state.quarterMs = 8 * 66;
        before.state.patches[4] = 9;
        before.setSong(f.song());

        EXPECT_FALSE(loadSong(f, dir.path(name)));
        expectSameSong(f, before);
        EXPECT_EQ(f.meterChangedCount, 0);
        ASSERT_EQ(f.questions.asked.size(), 1u);
        EXPECT_EQ(f.questions.asked[0].kind, "message");
        EXPECT_EQ(f.questions.asked[0].text, kNotCompatible + "\n" + why);
        EXPECT_EQ(f.questions.asked[0].title, "qwertone");
        EXPECT_EQ(f.questions.asked[0].icon, Icon::None);
    }
}

TEST(SongFile, WhatAFileDoesNotSetStays)
{
    // A track with one note and no tempo, meter or program changes; then a file
    // with no track at all. The tempo is the one a file has until it sets one:
    // half a second a quarter note, 62.5 ms a step.
    Fixture f;
    f.state.quarterMs = 8 * 66;
    f.state.stepsPerMeasure = 24;
    f.state.patches[4] = 9;
    f.setSong({{10, packMessage(0x90, 60, 100)}});
    // At 500 ticks per quarter a tick is 1 ms, so the delta of 7 becomes time 7. The track has no
    // end-of-track event and is accepted all the same.
    const Bytes oneNote = test::cat({test::header(), test::track({0x07, 0x91, 0x40, 0x50})});
    ASSERT_TRUE(loadSongBytes(f, oneNote.data(), oneNote.size()));
    EXPECT_EQ(f.song(), (std::vector<SongEvent>{{7, packMessage(0x91, 0x40, 0x50)}}));
    // The exception among the settings: the old 528 ms must not stay, because a file without a
    // tempo has a defined one.
    EXPECT_EQ(f.state.quarterMs, 500);
    EXPECT_EQ(f.state.stepsPerMeasure, 24);
    EXPECT_EQ(f.state.patches[4], 9);
    EXPECT_EQ(f.meterChangedCount, 0);

    // The header announces one track but no chunk follows. That counts as an empty song, not a
    // refusal, and the old events go.
    const Bytes noTrack = test::header();
    ASSERT_TRUE(loadSongBytes(f, noTrack.data(), noTrack.size()));
    EXPECT_TRUE(f.song().empty());
}

TEST(SongFile, ReadingFromAFileCrossesItsBufferAnywhere)
{
    // Larger than the reader's 64 KiB buffer, with running status on every
    // event, shifted by one byte at a time so that a buffer ends at every place of an event.
    TempDir dir;
    for (int pad = 0; pad < 3; ++pad) {
        SCOPED_TRACE(pad);
        Bytes data;
        // Text events as filler. The length takes two bytes, 16000 being 0xFD 0x00, and `pad`
        // lengthens the last text to shift all the notes behind it by 0, 1 or 2 bytes.
        for (const int textLength : {16000, 16000, 16000 + pad}) {
            data.insert(data.end(), {0x00, 0xFF, 0x01, static_cast<uint8_t>(0x80 | (textLength >> 7)),
                                     static_cast<uint8_t>(textLength & 0x7F)});
            data.resize(data.size() + textLength, 'x');
        }
        data.insert(data.end(), {0x00, 0x90, 0x3C, 0x40});
        constexpr int kEvents = 12000;
        for (int i = 1; i < kEvents; ++i) {
            // Delta, key and velocity without a status byte. The 12000 events have few enough
            // numbers for each key and velocity pair after the first event to be unique, so a lost
            // or doubled byte shows.
            data.insert(data.end(), {0x01, static_cast<uint8_t>(i % 128), static_cast<uint8_t>((i / 128) % 128)});
        }
        const Bytes file = test::cat({test::header(), test::track(data)});
        // Makes sure that the 64 KiB mark falls inside the file. It lies among the three-byte
        // events, so the three shifts put it at each of their places.
        ASSERT_GT(file.size(), 65536u + 3u);
        test::writeFileBytes(dir.path("big.mid"), file);
        Fixture fromFile;
        Fixture fromMemory;
        ASSERT_TRUE(loadSong(fromFile, dir.path("big.mid")));
        ASSERT_TRUE(loadSongBytes(fromMemory, file.data(), file.size()));
        ASSERT_EQ(fromFile.state.songEvents.count(), kEvents);
        EXPECT_EQ(fromFile.song(), fromMemory.song());
        // Each event after the first adds 1 ms, so the last is at 11999, with key 95 and velocity
        // 93 (93 * 128 + 95 = 11999).
        EXPECT_EQ(fromFile.song().back(), (SongEvent{kEvents - 1, packMessage(0x90, 11999 % 128, 11999 / 128)}));
        // Small fills end inside every kind of field.
        if (pad == 0) {
            // With 2 or 3 bytes at a time even a four-byte tag or length needs more than one fill.
            for (const std::size_t fill : {2, 3, 5}) {
                Fixture inSmallFills;
                ASSERT_TRUE(loadSong(inSmallFills, dir.path("big.mid"), fill)) << fill;
                EXPECT_EQ(inSmallFills.song(), fromMemory.song()) << fill;
            }
        }
    }
}

} // namespace
} // namespace qw
