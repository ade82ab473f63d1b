/*
 * Puts the recovery copy of an unsaved song through its whole life: written, looked for, restored,
 * set aside when damaged, removed, and found again after its program ended. The tests that compare
 * whole songs fill a ProgramState, write it with writeRecoveryCopy, read it back with
 * checkRecoveryCopy and compare what encodeSong makes of the state before and after. Files live in
 * a TempDir, so tests share nothing on disk. Two tests fork real processes and kill them, because
 * a write cut short and a lock whose owner has gone cannot be shown within one process. The
 * tracker test at the end uses no files.
 */
#include "commands/Recovery.h"
#include "model/PackedMsg.h"
#include "files/RegularFile.h"
#include "smf/SmfTestSupport.h"
#include "smf/SmfWriter.h"
#include "smf/SongFile.h"
#include "support/Fakes.h"
#include "support/ScopedEnv.h"
#include "support/SpecialFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qw {
namespace {

using test::Bytes;
using test::Fixture;
using test::ScopedEnv;
using test::TempDir;
using Found = RecoveryCheck::Found;
using std::chrono::sys_seconds;

/// Names of the entries of a folder, sorted.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        out.push_back(e.path().filename().string());
    }
    // A directory iterator gives entries in no particular order, and the tests compare the result
    // with fixed lists.
    std::sort(out.begin(), out.end());
    return out;
}

/// Song number k: its size, events, patches, tempo, meter and name all follow from k.
void fillSong(ProgramState& state, int k)
{
    state.songEvents.clear();
    // Between 1 and 12000 events, jumping up and down with k: song 0 has 1 event, song 12 has
    // 11965 and song 13 has 962. Neighbouring songs thus differ greatly in size, so one written
    // over another cannot pass for it.
    const int n = 1 + (k * 997) % 12000;
    for (int i = 0; i < n; ++i) {
        // The pitch bend test comes first and wins over the even and odd test. For k = 0 the
        // status bytes run 0x90, 0x81, 0xE2, 0x83, 0x94, so the channel moves on by one with each
        // event.
        const int status = (i % 3 == 2 ? 0xE0 : i % 2 == 0 ? 0x90 : 0x80) + (i + k) % 16;
        // The times grow by 13 from event to event, so the song is in time order as it is pushed.
        // The remainders keep both data bytes within 0 to 127.
        state.songEvents.push({i * 13 + k, packMessage(status, (i + k) % 128, (i * 7 + k) % 128)});
    }
    for (int c = 0; c < 16; ++c) {
        state.patches[c] = static_cast<int16_t>((k + 9 * c) % 128);
    }
    // A multiple of 8 between 8 and 1592: song 12 gets 8 * 13 = 104.
    state.quarterMs = 8 * static_cast<int16_t>(1 + k % 199);
    state.stepsPerMeasure = k % 2 == 0 ? 32 : 24;
    state.songFileName = "/home/someone/song-" + std::to_string(k) + ".mid";
}

// The inverse of the file name that fillSong gives. A name of another form yields no number, which
// lets a test tell a foreign or garbled name from a song of its own.
std::optional<int> songNumber(const std::string& name)
{
    const std::string prefix = "/home/someone/song-";
    if (!name.starts_with(prefix) || !name.ends_with(".mid")) {
        return std::nullopt;
    }
    // stoi stops at the first character that is not a digit, so "12.mid" gives 12 and the ending
    // need not be cut off. It throws if no digit follows the prefix.
    return std::stoi(name.substr(prefix.size()));
}

/// The song that restoring `found` gives, as the bytes its save would write.
Bytes restoredBytes(const RecoveredSong& found)
{
    // A fresh state, not the one that was written, so that something the copy failed to carry
    // shows up as a difference in the bytes.
    Fixture f;
    applySongFile(f.state, found.contents);
    return encodeSong(f.state);
}

TEST(RecoveryFile, KeepsTheSongItsFileNameAndTimeInAFolderItCreates)
{
    TempDir dir;
    // Set before the RecoveryFile is made without a folder, because its folder is expected below
    // this one. Neither "missing" nor "state" exists yet, so the first write has several levels to
    // create.
    ScopedEnv stateHome("XDG_STATE_HOME", dir.path("missing/state"));
    RecoveryFile file;
    const std::string name = std::filesystem::path(file.path()).filename().string();
    // Takes off the four characters of ".mid": the copy and its lock share the rest of the name.
    const std::string lock = name.substr(0, name.size() - 4) + ".lock";
    EXPECT_EQ(file.folder(), dir.path("missing/state/qwertone"));
    EXPECT_EQ(file.path(), file.folder() + "/" + name);
    EXPECT_TRUE(name.starts_with("recovery-" + std::to_string(::getpid()) + "-") && name.ends_with(".mid")) << name;
    // The process number is the same in both names, so they have to differ in the part after it.
    EXPECT_NE(RecoveryFile().path(), file.path()) << "each copy has a name of its own";
    // Looking does not create the folder.
    EXPECT_EQ(checkRecoveryCopy(file).found, Found::Nothing);
    EXPECT_FALSE(std::filesystem::exists(dir.path("missing")));

    Fixture song;
    fillSong(song.state, 12);
    // The recovery text in the file is made of lines, one of them for the file name, so a line
    // break within the name is the case that could tear it apart.
    song.state.songFileName = "/home/someone/My song\nwith a line break.mid";
    const sys_seconds time{std::chrono::seconds(1718000000)};
    std::string error;
    // The copy keeps whole seconds. The extra 900 ms show that the time is cut down to the second
    // and not rounded up to the next.
    ASSERT_TRUE(writeRecoveryCopy(file, song.state, time + std::chrono::milliseconds(900), &error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat(file.folder().c_str(), &st), 0);
    // The mask drops the file type bits of st_mode. What remains must give access to the owner
    // alone, as the folder holds the user's unsaved work.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The list is sorted, and ".lock" comes before ".mid". A temporary file left over from the
    // write would show up here as a third name.
    EXPECT_EQ(namesIn(file.folder()), (std::vector<std::string>{lock, name}));

    RecoveryCheck found = checkRecoveryCopy(file);
    ASSERT_EQ(found.found, Found::Song) << found.problem;
    EXPECT_EQ(found.path, file.path());
    EXPECT_EQ(found.song.songFileName, song.state.songFileName);
    EXPECT_EQ(found.song.time, time);
    EXPECT_EQ(restoredBytes(found.song), encodeSong(song.state));
    // Looking leaves the file for the next start until a save or a clean exit.
    EXPECT_EQ(checkRecoveryCopy(file).found, Found::Song);

    // A plain song file too: opened by hand it gives the same song.
    Fixture byHand;
    const SongFileRead read = readSongFile(file.path(), currentSongSettings(byHand.state));
    ASSERT_TRUE(read.song);
    applySongFile(byHand.state, *read.song);
    EXPECT_EQ(encodeSong(byHand.state), encodeSong(song.state));

    // Song 13 has 962 events where song 12 had 11965, so a tail of the longer file left behind by
    // the second write would be noticed.
    fillSong(song.state, 13);
    ASSERT_TRUE(writeRecoveryCopy(file, song.state, time, &error)) << error;
    EXPECT_EQ(restoredBytes(checkRecoveryCopy(file).song), encodeSong(song.state));

    EXPECT_TRUE(file.remove(&error)) << error;
    EXPECT_EQ(checkRecoveryCopy(file).found, Found::Nothing);
    // Removing a copy that is already gone counts as success, so a caller need not check first.
    EXPECT_TRUE(file.remove(&error)) << error;
    // The lock stays while the program runs and goes with it.
    EXPECT_EQ(namesIn(file.folder()), std::vector<std::string>{lock});
    const std::string folder = file.folder();
    // The assignment ends the old object and with it the lock. The new one leaves no file in the
    // folder until something is written through it, hence the empty listing.
    file = RecoveryFile(folder);
    EXPECT_TRUE(namesIn(folder).empty());
}

TEST(RecoveryFile, KeepsTheControllersOfATake)
{
    TempDir dir;
    RecoveryFile file(dir.path("state"));
    Fixture song;
    song.state.quarterMs = 8 * 50;
    song.state.stepsPerMeasure = 32;
    song.state.songFileName = "/home/someone/take.mid";
    // Two events share time 0 and two share time 700. The list is compared as a whole below, so
    // events of equal time must also come back in their order, across channels.
    const std::vector<SongEvent> take{{0, packMessage(0xB0, 64, 127)},   {0, packMessage(0x90, 60, 96)},
                                      {40, packMessage(0xB1, 1, 20)},    {90, packMessage(0xB0, 11, 100)},
                                      {500, packMessage(0x80, 60, 0)},   {700, packMessage(0xB0, 64, 0)},
                                      {700, packMessage(0xBF, 121, 0)},  {701, packMessage(0xB9, 7, 90)}};
    song.setSong(take);
    ASSERT_TRUE(writeRecoveryCopy(file, song.state, std::chrono::system_clock::now()));
    const RecoveryCheck found = checkRecoveryCopy(file);
    ASSERT_EQ(found.found, Found::Song) << found.problem;
    // Compares the events themselves as well as the encoded bytes. If the encoder dropped
    // controllers, it would drop them on both sides of the byte comparison, which would still
    // agree.
    EXPECT_EQ(found.song.contents.events, take);
    EXPECT_EQ(restoredBytes(found.song), encodeSong(song.state));
}

TEST(RecoveryFile, KeepsASongOfAMillionEvents)
{
    TempDir dir;
    RecoveryFile file(dir.path("state"));
    Fixture song;
    song.state.songEvents.reserve(1000000);
    for (int i = 0; i < 1000000; ++i) {
        // Odd events are note ons of velocity 0, which end notes. The times rise by 2, so the last
        // event falls at 1999998.
        song.state.songEvents.push({i * 2, packMessage(0x90 + i % 16, i % 128, i % 2 == 0 ? 90 : 0)});
    }
    std::string error;
    ASSERT_TRUE(writeRecoveryCopy(file, song.state, std::chrono::system_clock::now(), &error)) << error;
    const RecoveryCheck found = checkRecoveryCopy(file);
    ASSERT_EQ(found.found, Found::Song) << found.problem;
    EXPECT_EQ(found.song.contents.events, song.song());
}

TEST(RecoveryFile, AFailedWriteSaysWhyAndKeepsThePreviousFile)
{
    TempDir dir;
    // A plain file stands where a parent folder is needed, so creating the folder below it fails
    // with the system's own reason, which must reach the caller unchanged.
    test::writeFileBytes(dir.path("plain-file"), {1, 2, 3});
    Fixture song;
    fillSong(song.state, 3);
    std::string error;
    RecoveryFile inAFile(dir.path("plain-file/qwertone"));
    EXPECT_FALSE(writeRecoveryCopy(inAFile, song.state, {}, &error));
    EXPECT_EQ(error, "Not a directory");
    RecoveryFile nowhere("");
    EXPECT_FALSE(writeRecoveryCopy(nowhere, song.state, {}, &error));
    EXPECT_EQ(error, "no home folder is known to keep it in");

    RecoveryFile file(dir.path("qwertone"));
    ASSERT_TRUE(writeRecoveryCopy(file, song.state, {}, &error)) << error;
    const Bytes previous = test::readFileBytes(file.path());
    // A name the writer refuses. The refusal has to come without touching the copy already there,
    // which the byte comparison below confirms.
    song.state.songFileName = std::string(20000, 'x');
    EXPECT_FALSE(writeRecoveryCopy(file, song.state, {}, &error));
    EXPECT_EQ(error, "the name of the song's file is too long");
    EXPECT_EQ(test::readFileBytes(file.path()), previous);
}

TEST(RecoveryFile, ADamagedFileIsKeptAsideAndReported)
{
    Fixture song;
    fillSong(song.state, 5);
    const Bytes good = encodeRecovery(song.state, sys_seconds{});
    // A track with the recovery text whose next event the reader refuses: a meta
    // event longer than any it passes over.
    const std::string t = "qwertone recovery\ntime 5\nfile a.mid";
    // The text is 35 bytes long. A length below 128 fits in a single byte of the file format, so
    // writing the size as it is works; a longer text would need more bytes here.
    Bytes text{0x00, 0xFF, 0x01, static_cast<uint8_t>(t.size())};
    text.insert(text.end(), t.begin(), t.end());
    text.insert(text.end(), {0x00, 0xFF, 0x05, 0x83, 0xFF, 0xFF, 0x7F, 0x00, 0xFF, 0x2F, 0x00});

    struct Case {
        const char* name;
        Bytes bytes;
        std::string problem;
    };
    // The two cuts differ in where they fall. Ten bytes off the end leave the headers whole, so
    // the file is known as a song that stops early. The first 20 bytes are the 14 of the file
    // header and 6 of the 8 that open a track, so no track can be made out.
    const std::vector<Case> cases{
        {"empty", {}, "it is empty"},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, "it is not a song file"},
        {"cut short", Bytes(good.begin(), good.end() - 10), "it is cut short"},
        {"cut in its header", Bytes(good.begin(), good.begin() + 20), "it is not a song file"},
        {"no end of track",
         [&] {
             Bytes b = good;
             // The last byte of the file is the zero length that closes the end of track event.
             // With 1 in its place the track no longer ends properly, though the file size is
             // unchanged.
             b.back() = 0x01;
             return b;
         }(),
         "its song has no end"},
        {"bytes after the end", test::cat({good, {0x00}}), "it holds more than its song"},
        {"a song file of its own", encodeSong(song.state), "it does not name the song it belongs to"},
        {"unreadable song", test::cat({test::header(), test::track(text)}), "its song cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        RecoveryFile file(dir.path("qwertone"));
        // The damaged bytes are put in place by hand, without writeRecoveryCopy, so nothing else
        // creates the folder. No lock is made either, which is why the listing below holds one
        // name.
        std::filesystem::create_directory(file.folder());
        test::writeFileBytes(file.path(), c.bytes);
        const RecoveryCheck found = checkRecoveryCopy(file);
        ASSERT_EQ(found.found, Found::Damaged);
        EXPECT_EQ(found.problem, c.problem);
        EXPECT_EQ(found.keptAs, file.path() + ".damaged");
        EXPECT_EQ(test::readFileBytes(found.keptAs), c.bytes);
        EXPECT_EQ(namesIn(file.folder()),
                  std::vector<std::string>{std::filesystem::path(file.path()).filename().string() + ".damaged"});
        EXPECT_EQ(damagedRecoveryMessage(found), "The unsaved song kept in " + file.path() +
                                                     " could not be restored: " + c.problem +
                                                     ". The file was kept as " + found.keptAs + ".");
        // The first look moved the file out of the way, so the damage is reported once and not
        // again at the next look.
        EXPECT_EQ(checkRecoveryCopy(file).found, Found::Nothing);
    }
}

TEST(RecoveryFile, AnotherDamagedFileNeverReplacesOneKeptEarlier)
{
    TempDir dir;
    RecoveryFile file(dir.path("qwertone"));
    std::filesystem::create_directory(file.folder());
    test::writeFileBytes(file.path(), {1});
    ASSERT_EQ(checkRecoveryCopy(file).keptAs, file.path() + ".damaged");
    test::writeFileBytes(file.path(), {2});
    ASSERT_EQ(checkRecoveryCopy(file).keptAs, file.path() + ".damaged-2");
    // Even a folder in the file's place is moved, not removed.
    std::filesystem::create_directory(file.path());
    const RecoveryCheck found = checkRecoveryCopy(file);
    EXPECT_EQ(found.found, Found::Damaged);
    EXPECT_EQ(found.problem, "it cannot be read (Is a directory)");
    EXPECT_EQ(found.keptAs, file.path() + ".damaged-3");
    // The two files set aside earlier must still hold their own bytes after the third move.
    EXPECT_EQ(test::readFileBytes(file.path() + ".damaged"), Bytes{1});
    EXPECT_EQ(test::readFileBytes(file.path() + ".damaged-2"), Bytes{2});
}

TEST(RecoveryFile, AFifoInItsPlaceIsMovedAsideWithoutWaiting)
{
    TempDir dir;
    RecoveryFile file(dir.path("qwertone"));
    std::filesystem::create_directory(file.folder());
    ASSERT_TRUE(test::makeFifo(file.path()));
    RecoveryCheck found;
    // Opening a FIFO for reading normally blocks until some writer opens it, which would hang the
    // program at its start. The check must find out what it is without such an open.
    EXPECT_TRUE(test::endsWithoutWaitingOn(file.path(), [&] { found = checkRecoveryCopy(file); }));
    EXPECT_EQ(found.found, Found::Damaged);
    EXPECT_EQ(found.problem, kNotRegularFile);
    EXPECT_EQ(found.keptAs, file.path() + ".damaged");
    // Still a FIFO under the new name: it was renamed, not read and copied.
    EXPECT_TRUE(test::isFifo(file.path() + ".damaged"));
}

// A child process writes songs 1, 2, 3, ... into the recovery file as fast as it
// can and is killed at a random moment; the file must then be a whole song, the
// one found before the kill or a later one.
TEST(RecoveryFile, AWriterKilledAtAnyMomentLeavesThePreviousOrANewFileWhole)
{
    TempDir dir;
    RecoveryFile file(dir.path("state/qwertone"));
    auto state = std::make_unique<ProgramState>();
    // Song 0 is in place before the first round, so a child killed before it finishes a write
    // still leaves a whole copy to find.
    fillSong(*state, 0);
    ASSERT_TRUE(writeRecoveryCopy(file, *state, sys_seconds{}));

    // A fixed seed repeats the same delays from run to run, though where in a write the kill lands
    // still depends on the machine.
    std::mt19937 pick(20240611);
    int last = 0;
    int advanced = 0;
    for (int round = 0; round < 40; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves this block by the kill or by _exit after a failed write. Neither runs
        // destructors, so the child does not clean up files that the parent still uses.
        if (child == 0) {
            for (int k = last + 1;; ++k) {
                fillSong(*state, k);
                // Song k is stamped with second k, so name, time and content can be checked
                // against one another. A mix of two writes would make them disagree.
                if (!writeRecoveryCopy(file, *state, sys_seconds{std::chrono::seconds(k)})) {
                    ::_exit(1);
                }
            }
        }
        ::usleep(std::uniform_int_distribution<useconds_t>(0, 15000)(pick));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child whose write failed ends through _exit and not by a signal. Without this check
        // such a round would look like an early kill.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own";

        const RecoveryCheck found = checkRecoveryCopy(file);
        ASSERT_EQ(found.found, Found::Song) << "round " << round << ": " << found.problem;
        const std::optional<int> k = songNumber(found.song.songFileName);
        ASSERT_TRUE(k.has_value()) << found.song.songFileName;
        // Equal to the last song when the kill came before the child's first write was done, and
        // greater otherwise. A smaller number would mean that an older copy had come back.
        ASSERT_GE(*k, last);
        EXPECT_EQ(found.song.time, sys_seconds{std::chrono::seconds(*k)});
        Fixture want;
        fillSong(want.state, *k);
        ASSERT_EQ(restoredBytes(found.song), encodeSong(want.state)) << "song " << *k;
        // A write that was cut off must not leave its temporary file in the folder once the copy
        // has been checked.
        EXPECT_EQ(namesIn(file.folder()).size(), 2U) << "the copy and its lock";
        advanced += *k > last ? 1 : 0;
        last = *k;
    }
    // Keeps the test from passing idly: if no child ever got a write done, each round would find
    // song 0 and the checks above would hold all the same.
    EXPECT_GT(advanced, 0) << "no write ever finished before the kill";
}

/// A program of its own that keeps song `k` in a recovery copy of its own in `folder` and runs
/// until it is killed; its copy's path, once written.
struct CopyKeeper {
    pid_t pid = -1;
    std::string path;

    CopyKeeper(const std::string& folder, int k)
    {
        // The pipe brings the path from child to parent and also tells the parent that the copy is
        // on disk, since the child writes to it after the copy is done.
        int ready[2];
        if (::pipe(ready) != 0) {
            return;
        }
        pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            // Made in the child, so the name carries the child's process number and the lock ends
            // with the child.
            RecoveryFile file(folder);
            auto state = std::make_unique<ProgramState>();
            fillSong(*state, k);
            // On failure the child ends without a word. Its end of the pipe closes, the parent
            // reads 0 bytes and path stays empty, which the test asserts against.
            if (!writeRecoveryCopy(file, *state, sys_seconds{std::chrono::seconds(k)})) {
                ::_exit(1);
            }
            // The line break marks the end of the path. The child keeps its end of the pipe open
            // while it runs, so the parent could not wait for the end of the stream.
            const std::string said = file.path() + "\n";
            static_cast<void>(::write(ready[1], said.data(), said.size()));
            for (;;) {
                ::pause();
            }
        }
        ::close(ready[1]);
        char buffer[4096];
        // A read may deliver part of the path, so the pieces are joined until the line break
        // arrives. End of stream or an error also ends the loop.
        for (ssize_t got = 0; (got = ::read(ready[0], buffer, sizeof buffer)) > 0;) {
            path.append(buffer, static_cast<std::size_t>(got));
            if (path.ends_with('\n')) {
                path.pop_back();
                break;
            }
        }
        ::close(ready[0]);
    }
    ~CopyKeeper() { kill(); }
    // Two objects with the same pid would both kill and wait for one child.
    CopyKeeper(const CopyKeeper&) = delete;
    CopyKeeper& operator=(const CopyKeeper&) = delete;

    void kill()
    {
        // The test matters beyond skipping work: kill with a pid of -1 signals every process the
        // user may signal. pid is -1 when the pipe or the fork failed and after an earlier kill.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            // Makes a second call harmless, such as the destructor's after a test has killed the
            // child itself.
            pid = -1;
        }
    }
};

std::vector<std::string> pathsOf(const std::vector<RecoveryFile>& files)
{
    std::vector<std::string> out;
    for (const RecoveryFile& f : files) {
        out.push_back(f.path());
    }
    return out;
}

TEST(RecoveryFile, OnlyTheCopiesOfProgramsThatEndedAreFoundAndEachByOneLookerAtATime)
{
    TempDir dir;
    const std::string folder = dir.path("qwertone");
    CopyKeeper first(folder, 1), second(folder, 2);
    ASSERT_FALSE(first.path.empty());
    ASSERT_FALSE(second.path.empty());
    ASSERT_NE(first.path, second.path);
    // What ended programs left: the single copy of an earlier version, the lock of a program
    // that never wrote and the temporary file of a write that was cut off.
    Fixture old;
    fillSong(old.state, 7);
    test::writeFileBytes(folder + "/recovery.mid", encodeRecovery(old.state, sys_seconds{std::chrono::seconds(7)}));
    // An hour older than the first keeper's copy, to settle the order of the list below, where
    // recovery.mid comes first. By name it would come second, as "-" sorts before ".".
    std::filesystem::last_write_time(folder + "/recovery.mid",
                                     std::filesystem::last_write_time(first.path) - std::chrono::hours(1));
    for (const char* name : {"recovery-1-gone.lock", ".recovery-1-gone.mid.k3j5h2a9.tmp"}) {
        test::writeFileBytes(folder + "/" + name, {});
    }
    // And a temporary file of a running program, whose write is under way.
    const std::string running = folder + "/." + std::filesystem::path(second.path).filename().string() + ".x0x0x0x0.tmp";
    test::writeFileBytes(running, {1});
    // Eight names: a copy and a lock for each of the two keepers, recovery.mid, the two leftovers
    // and the running program's temporary file. After the search there are 8 - 2 + 1 = 7.
    const std::vector<std::string> before = namesIn(folder);

    EXPECT_EQ(pathsOf(orphanedRecoveryFiles(folder)), std::vector<std::string>{folder + "/recovery.mid"});
    EXPECT_EQ(namesIn(folder).size(), before.size() - 2 + 1) << "the leftovers went, recovery.lock came";
    EXPECT_TRUE(std::filesystem::exists(running));

    first.kill();
    {
        // The vector holds on to the files it found until the block ends, and that hold is what
        // makes the second search inside the block come back empty.
        std::vector<RecoveryFile> found = orphanedRecoveryFiles(folder);
        ASSERT_EQ(pathsOf(found), (std::vector<std::string>{folder + "/recovery.mid", first.path}));
        const RecoveryCheck copy = checkRecoveryCopy(found[1]);
        ASSERT_EQ(copy.found, Found::Song) << copy.problem;
        EXPECT_EQ(songNumber(copy.song.songFileName), 1);
        // Another program that starts meanwhile does not find them: they are being offered.
        EXPECT_TRUE(orphanedRecoveryFiles(folder).empty());
        EXPECT_TRUE(found[0].remove());
    }
    // Kept, not removed: the next start offers the rest again.
    EXPECT_EQ(pathsOf(orphanedRecoveryFiles(folder)), std::vector<std::string>{first.path});
    // The lock of a copy goes once the copy is removed. After the first search, which left
    // recovery.mid in place, recovery.lock had stayed.
    EXPECT_FALSE(std::filesystem::exists(folder + "/recovery.lock"));

    second.kill();
    // The first keeper's copy and now the second's. With its program ended, the temporary file
    // counts as a leftover too and is cleared away.
    EXPECT_EQ(orphanedRecoveryFiles(folder).size(), 2U);
    EXPECT_FALSE(std::filesystem::exists(running));
}

TEST(RecoveryTracker, WritesWhatIsNewAndRemovesOnceTheSongIsClean)
{
    RecoveryTracker tracker;
    EXPECT_EQ(tracker.due(false, 1), RecoveryAction::Nothing); // nothing to keep
    EXPECT_EQ(tracker.due(true, 2), RecoveryAction::Write);
    // The tracker learns what became of its advice through written and removed. Without this call
    // it would go on asking for change 2 to be written.
    tracker.written(2);
    EXPECT_EQ(tracker.due(true, 2), RecoveryAction::Nothing); // the file holds it already
    EXPECT_EQ(tracker.due(true, 3), RecoveryAction::Write);
    // Change 3 was due but not reported as written, yet a copy of change 2 is still on disk, so
    // there is something to remove.
    EXPECT_EQ(tracker.due(false, 4), RecoveryAction::Remove); // undone back to the saved song
    tracker.removed();
    EXPECT_EQ(tracker.due(false, 4), RecoveryAction::Nothing);
}

} // namespace
} // namespace qw
