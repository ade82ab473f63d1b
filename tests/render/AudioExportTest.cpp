/*
 * Exports short songs into a temporary folder and judges each export by its result and by what is
 * on disk afterwards: the sound read back, the folder's listing and the bytes of a file that was
 * there before. The fixture gives each test a fresh folder, so a listing can be compared as a
 * whole. A full disk and a read-only folder are made real in a child process with a mount of its
 * own, which sends its findings back as text through a pipe.
 */
#include "render/AudioExport.h"

#include "files/RegularFile.h"
#include "smf/SmfTestSupport.h"
#include "support/Sound.h"
#include "support/SpecialFiles.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qw {
namespace {

using test::Bytes;
using test::msToFrames;
using test::Sound;
using test::TempDir;

// The reason goes in without a full stop, as one is added here: "/t/a.wav" and "Is a directory"
// give "The song could not be exported as /t/a.wav: Is a directory."
std::string failure(const std::string& path, const std::string& reason)
{
    return "The song could not be exported as " + path + ": " + reason + ".";
}

RenderOptions small() { return {.soundfont = test::kSmallSoundfont}; }

class AudioExportTest : public ::testing::Test {
protected:
    TempDir dir;

    void SetUp() override
    {
        if (!std::filesystem::exists(test::kSmallSoundfont)) {
            GTEST_SKIP() << test::kSmallSoundfont << " is not installed";
        }
    }
};

TEST(AudioFormat, FlacOnlyForNamesEndingInFlac)
{
    // Upper and lower case count the same, and only the last ending matters: "song.flac.wav" is
    // WAV, and so is "flac", which has no dot.
    const std::pair<const char*, AudioFormat> cases[] = {
        {"song.flac", AudioFormat::Flac},    {"/a/b/SONG.FLAC", AudioFormat::Flac},
        {"song.Flac", AudioFormat::Flac},    {"song.wav", AudioFormat::Wav},
        {"song.flac.wav", AudioFormat::Wav}, {"flac", AudioFormat::Wav},
        {"song", AudioFormat::Wav},          {"", AudioFormat::Wav},
    };
    for (const auto& [path, format] : cases) {
        EXPECT_EQ(audioFormatFor(path), format) << path;
    }
}

// The sound test: the length, the onsets, the drum channel, in both formats, which hold the same sound.
TEST_F(AudioExportTest, WritesTheSongAs16BitStereoWavOrFlacWhereTheSongSaysItsNotes)
{
    const struct {
        const char* name;
        int format;
    } cases[] = {{"song.wav", SF_FORMAT_WAV}, {"song.FLAC", SF_FORMAT_FLAC}, {"song.mid.audio", SF_FORMAT_WAV}};
    std::vector<Sound> sounds;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path(c.name);
        const ExportResult result = exportAudio(test::shortSong(), path, small());
        ASSERT_EQ(result.outcome, ExportOutcome::Done) << result.message;
        EXPECT_EQ(result.message, "");
        EXPECT_EQ(dir.entries(), std::vector<std::string>{c.name}) << "nothing else is left in the folder";

        const Sound sound = test::readSoundFile(path);
        EXPECT_EQ(sound.info.format, c.format | SF_FORMAT_PCM_16);
        EXPECT_EQ(sound.info.samplerate, 44100);
        ASSERT_EQ(sound.info.channels, 2);
        const int64_t n = sound.frames();
        EXPECT_EQ(n, std::llround(result.seconds * 44100));
        // The last event is at 3 s; the tail is at least the half second of silence, at most 3 s.
        EXPECT_GE(n, msToFrames(3500));
        EXPECT_LE(n, msToFrames(6000));
        EXPECT_EQ(sound.peak(n - msToFrames(500), n), 0.0f);

        // For the onset at 1500 ms the sound must stay under 0.005 from 1400 to 1490 ms, first
        // reach it within 10 ms (441 frames) of 1500, and pass 0.05 before 1600.
        for (int32_t onset : {200, 1500, 2800}) {
            SCOPED_TRACE(onset);
            const float level = 0.005f;
            EXPECT_LT(sound.peak(msToFrames(onset - 100), msToFrames(onset - 10)), level) << "quiet before";
            const int64_t heard = sound.firstAtLeast(msToFrames(onset - 100), level);
            EXPECT_NEAR(static_cast<double>(heard), static_cast<double>(msToFrames(onset)), msToFrames(10));
            EXPECT_GT(sound.peak(msToFrames(onset), msToFrames(onset + 100)), 0.05f);
        }
        std::filesystem::remove(path);
        sounds.push_back(sound);
    }
    EXPECT_EQ(sounds[0].samples, sounds[1].samples);
}

TEST_F(AudioExportTest, AnEmptySongIsRefusedBeforeAnythingIsMade)
{
    int reports = 0;
    RenderOptions options = small();
    // A rendering reports 0.0 at its start, so no report at all means that none was begun.
    options.progress = [&reports](double) { ++reports; };
    const ExportResult result = exportAudio(SongSnapshot{}, dir.path("song.wav"), options);
    EXPECT_EQ(result.outcome, ExportOutcome::NothingToExport);
    EXPECT_EQ(result.message, "There is nothing to export.");
    EXPECT_EQ(reports, 0);
    EXPECT_TRUE(dir.entries().empty());
}

TEST_F(AudioExportTest, CancelFromAnotherThreadLeavesNoFileAndTheOldOneAsItWas)
{
    const std::string path = dir.path("song.wav");
    test::writeFileBytes(path, {1, 2, 3});
    std::atomic<bool> cancel{false};
    std::promise<void> started;
    // Later reports also exceed 0.1, and a second set_value on the same promise would throw.
    bool told = false;
    RenderOptions options = small();
    options.cancel = &cancel;
    options.progress = [&](double f) {
        if (f > 0.1 && !told) {
            told = true;
            started.set_value();
        }
    };
    // A long song: only the Cancel can end it this soon.
    SongSnapshot song = test::shortSong();
    song.events.push_back({600000, packMessage(0x80, 60, 0)});
    // With std::launch::async the export runs in a thread of its own; a deferred one would start
    // only in get(), and the wait below would never end. The lambda borrows song, path and
    // options, so they must outlive it.
    std::future<ExportResult> result = std::async(std::launch::async, [&] { return exportAudio(song, path, options); });
    started.get_future().wait();
    cancel = true;
    const ExportResult r = result.get();
    EXPECT_EQ(r.outcome, ExportOutcome::Cancelled);
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"song.wav"});
    EXPECT_EQ(test::readFileBytes(path), (Bytes{1, 2, 3}));
}

TEST_F(AudioExportTest, FailuresSayWhyAndLeaveNothingBehind)
{
    std::filesystem::create_directory(dir.dir() / "folder");
    test::writeFileBytes(dir.dir() / "old.wav", {1, 2, 3});
    SongSnapshot tooLongForWav = test::shortSong();
    // WAV counts its bytes in 32 bits: at 44100 frames of 4 bytes a second, 2^32 bytes last about
    // 24348 s, or 6 h 45 min. Seven hours need 4445280000 bytes, which is over that limit.
    tooLongForWav.events.push_back({7 * 3600 * 1000, packMessage(0x80, 60, 0)});
    const std::string gone = (dir.dir() / "gone").string();
    struct Case {
        std::string what, path;
        SongSnapshot song;
        RenderOptions options;
        std::string reason;
    };
    std::vector<Case> cases{
        {"folder missing", dir.path("missing/song.wav"), test::shortSong(), small(), "No such file or directory"},
        {"a folder", dir.path("folder"), test::shortSong(), small(), "Is a directory"},
        {"no soundfont",
         dir.path("old.wav"),
         test::shortSong(),
         {.soundfont = "/nonexistent/none.sf2"},
         "no soundfont could be loaded"},
        {"too long", dir.path("old.wav"), tooLongForWav, small(),
         "a WAV file holds at most 6 hours 45 minutes of sound (a .flac file can hold more)"},
        {"folder removed while rendering", gone + "/song.flac", test::shortSong(), small(),
         "No such file or directory"},
    };
    // This reaches the case by its place, so the one whose folder disappears must stay last in the
    // list.
    cases.back().options.progress = [gone](double f) {
        if (f > 0.5) {
            std::filesystem::remove_all(gone);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case and removed after it, whether or not the progress callback did
        // so already; the listing below can then be the same for all cases.
        std::filesystem::create_directory(gone);
        const ExportResult result = exportAudio(c.song, c.path, c.options);
        EXPECT_EQ(result.outcome, ExportOutcome::Failed);
        EXPECT_EQ(result.message, failure(c.path, c.reason));
        std::filesystem::remove_all(gone);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"folder", "old.wav"}));
        EXPECT_TRUE(std::filesystem::is_empty(dir.dir() / "folder"));
        EXPECT_EQ(test::readFileBytes(dir.dir() / "old.wav"), (Bytes{1, 2, 3}));
    }
}

TEST_F(AudioExportTest, NothingButARegularFileIsExportedOnto)
{
    // Opening a FIFO for writing waits for a reader, so an export that simply opened its target
    // would hang here.
    ASSERT_TRUE(test::makeFifo(dir.path("pipe.wav")));
    const std::string device = test::nullDeviceAt(dir.path("null.wav"));
    // The link's own name looks like an ordinary FLAC file; only following it leads to the device.
    ASSERT_EQ(symlink(device.c_str(), dir.path("to-device.flac").c_str()), 0);
    const std::vector<std::string> before = dir.entries();
    for (const std::string& path : {dir.path("pipe.wav"), dir.path("to-device.flac"), device}) {
        SCOPED_TRACE(path);
        const ExportResult result = exportAudio(test::shortSong(), path, small());
        EXPECT_EQ(result.outcome, ExportOutcome::Failed);
        EXPECT_EQ(result.message, failure(path, kNotRegularFile));
    }
    EXPECT_TRUE(test::isFifo(dir.path("pipe.wav")));
    EXPECT_TRUE(test::isDevice(device));
    EXPECT_EQ(dir.entries(), before);
}

TEST_F(AudioExportTest, AnExportRemovesWhatKilledExportsLeftInItsFolder)
{
    // Named after another file than the one exported below: leftovers are found by folder, not by
    // target name.
    const std::string killed = ".other.wav.abc12345.tmp";
    test::writeFileBytes(dir.path(killed), {1});
    ASSERT_TRUE(test::makeOlder(dir.path(killed), 120));
    const ExportResult result = exportAudio(test::shortSong(), dir.path("take.wav"), small());
    EXPECT_EQ(result.outcome, ExportOutcome::Done) << result.message;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"take.wav"});
}

/// Runs `body` in a child process with a mount namespace of its own, in which `folder` is a fresh
/// memory file system mounted with `flags` and `options`: a real full disk or read-only folder,
/// also for root, gone with the child. What the body returns comes back (or what went wrong with
/// the child); nothing when this system lets no test mount.
std::optional<std::string> inOwnMount(const std::string& folder, unsigned long flags, const char* options,
                                      const std::function<std::string()>& body)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return std::nullopt;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // Status 3 tells the parent that no mount could be made, 4 that the answer was not written
        // whole, 0 that it was.
        int status = 3;
        // The mounts are made private first, as a shared root would pass the new one on to the
        // parent's namespace.
        if (unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            mount("tmpfs", folder.c_str(), "tmpfs", flags, options) == 0) {
            const std::string answer = body();
            status = write(fds[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size()) ? 0 : 4;
        }
        // Leaves without returning into the copied test or running exit handlers; the test's
        // TempDir, for one, is the parent's to clean up.
        _exit(status);
    }
    // The read loop ends only when every write end is closed, the parent's own included.
    close(fds[1]);
    std::string answer;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
        answer.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    // Waiting comes after reading: a child whose answer overfills the pipe would block in write
    // and never exit.
    waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
        return std::nullopt;
    }
    // The raw wait status is shown, so exit code 4 appears as 1024.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "the child process failed with status " + std::to_string(status);
    }
    return answer;
}

TEST_F(AudioExportTest, AFullDiskOrAReadOnlyFolderFailsAndLeavesNothing)
{
    const std::string folder = (dir.dir() / "disk").string();
    std::filesystem::create_directory(folder);
    // 64k is 65536 bytes, about 0.37 s of 16-bit stereo at 44100 Hz, so the WAV of a song of three
    // seconds cannot fit.
    const struct {
        const char* what;
        const char* name;
        unsigned long flags;
        const char* options;
        const char* reason;
    } cases[] = {
        {"full, WAV", "song.wav", 0, "size=64k", "No space left on device"},
        {"full, FLAC", "song.flac", 0, "size=64k", "No space left on device"},
        {"read-only", "song.wav", MS_RDONLY, "size=64k", "Read-only file system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder + "/" + c.name;
        // A failed EXPECT in the child would be lost with it, so the body returns text. It also
        // lists the folder, as the mount is seen only there; a file left behind lengthens the text
        // and breaks the comparison.
        const std::optional<std::string> answer = inOwnMount(folder, c.flags, c.options, [&] {
            const ExportResult result = exportAudio(test::shortSong(), path, small());
            std::string seen = result.message;
            for (const auto& e : std::filesystem::directory_iterator(folder)) {
                seen += " left: " + e.path().filename().string();
            }
            return seen;
        });
        if (!answer) {
            GTEST_SKIP() << "this system lets no test mount a file system of its own";
        }
        EXPECT_EQ(*answer, failure(path, c.reason));
    }
}

} // namespace
} // namespace qw
