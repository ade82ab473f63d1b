// File > Export Audio…: what is refused before anything renders, how the end is told, and the
// export on a thread of its own through the real synthesizer.

#include "commands/ExportAudio.h"
#include "commands/BackgroundExport.h"
#include "model/PackedMsg.h"
#include "smf/SmfTestSupport.h"
#include "support/Fakes.h"
#include "support/Sound.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace qw {
namespace {

using test::Bytes;
using test::Fixture;
using test::TempDir;

// One note of 400 ms, enough for the song not to count as empty.
const std::vector<SongEvent> kSong{{0, packMessage(0x90, 60, 100)}, {400, packMessage(0x80, 60, 0)}};

/// A song that is not empty, its file in a folder of its own, which is the current directory.
struct Export : Fixture {
    // Declared before soundfont, whose initializer takes a path from it; members are set up in the
    // order of their declaration.
    TempDir dir;
    // Read before the constructor's body changes the current directory, so the destructor can go
    // back to it.
    std::filesystem::path before = std::filesystem::current_path();
    std::string soundfont = dir.path("font.sf2"); ///< what the sound is made with

    Export()
    {
        setSong(kSong);
        // Just the name is set. No song file is written, so the folder stays empty until a test
        // puts something in it.
        state.songFileName = dir.path("song.mid");
        std::filesystem::current_path(dir.dir());
    }
    // The destructor's body runs before the members are destroyed, so the process has left the
    // folder when dir goes.
    ~Export() { std::filesystem::current_path(before); }

    // Sets the one answer the fake file browser will give, then runs the real checks on it.
    std::optional<AudioExportRequest> choose(const std::string& answer)
    {
        questions.browseAnswers = {answer};
        return chooseAudioExport(ctx, soundfont);
    }
};

TEST(ChooseAudioExport, AnEmptySongSaysSoWithoutOpeningTheBrowser)
{
    Export f;
    f.state.songEvents.clear();
    EXPECT_FALSE(chooseAudioExport(f.ctx, f.soundfont));
    // The fake records browser calls in the same list, so a single entry of kind "message" shows
    // that the browser was not opened.
    ASSERT_EQ(f.questions.asked.size(), 1U);
    EXPECT_EQ(f.questions.asked[0].kind, "message");
    EXPECT_EQ(f.questions.asked[0].text, "There is nothing to export.");
    EXPECT_EQ(f.questions.asked[0].icon, Icon::None);
}

TEST(ChooseAudioExport, AsksForAWavFileAndTakesTheSongAsItIsThen)
{
    Export f;
    // Differs from the suggested song.wav on purpose: the path in the request must be the user's
    // answer.
    const std::string path = f.dir.path("song.flac");
    const std::optional<AudioExportRequest> request = f.choose(path);
    ASSERT_EQ(f.questions.asked.size(), 1U);
    EXPECT_EQ(f.questions.asked[0].kind, "browse");
    EXPECT_EQ(f.questions.asked[0].text, "Export Audio");
    // For a browser call the fake keeps the first pattern in the title field.
    EXPECT_EQ(f.questions.asked[0].title, "*.wav"); // the pattern
    ASSERT_EQ(f.questions.browsed.size(), 1U);
    EXPECT_EQ(f.questions.browsed[0].patterns, (std::vector<std::string>{"*.wav", "*.flac"}));
    EXPECT_EQ(f.questions.browsed[0].purpose, BrowsePurpose::AudioExport);
    EXPECT_EQ(f.questions.browsed[0].suggestion, f.dir.path("song.wav")) << "the song's name, in its folder";
    ASSERT_TRUE(request);
    EXPECT_EQ(request->path, path);
    // The request owns a snapshot of the song, which lets the export run on its own thread while
    // the user goes on editing.
    EXPECT_EQ(request->song, takeSnapshot(f.state));
    // Edits after the start do not reach the export.
    f.state.songEvents.clear();
    EXPECT_EQ(request->song.events, kSong);
    EXPECT_TRUE(f.dir.entries().empty()) << "choosing writes nothing";
}

TEST(ChooseAudioExport, SuggestsTheSongsNameWithWavInTheSongsFolder)
{
    Export f;
    // Asked from the system and not taken from dir, because the current path can come back with
    // links resolved and would then differ in spelling.
    const std::string here = std::filesystem::current_path().string();
    // Only the last extension is replaced, whatever its case, so two.dots.mid becomes
    // two.dots.wav. A name without one, like take, gets .wav added, and ".." is folded away.
    const struct {
        std::string song, suggested;
    } cases[] = {
        {"/songs/My Song.MID", "/songs/My Song.wav"},
        {"/songs/drums/../take", "/songs/take.wav"},
        {"/songs/two.dots.mid", "/songs/two.dots.wav"},
        {"noname.mid", here + "/noname.wav"}, // never saved: the current folder, where Save puts it
        {"sub/a.mid", here + "/sub/a.wav"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(suggestedAudioFile(c.song), c.suggested) << c.song;
    }
}

TEST(ChooseAudioExport, RefusesTheSoundfontInUseHoweverItIsNamed)
{
    Export f;
    // The file must exist for the link to lead somewhere; its three bytes show afterwards that it
    // was not overwritten.
    test::writeFileBytes(f.soundfont, {1, 2, 3});
    std::filesystem::create_symlink(f.soundfont, f.dir.dir() / "link.sf2");
    // The absolute path, the name relative to the current directory and a link to the file must
    // all be recognised as the same file.
    for (const std::string& answer : {f.soundfont, std::string("font.sf2"), f.dir.path("link.sf2")}) {
        SCOPED_TRACE(answer);
        // The fixture is shared by the loop, so the earlier answer's boxes have to go first.
        f.questions.asked.clear();
        EXPECT_FALSE(f.choose(answer));
        EXPECT_EQ(f.questions.messages(), std::vector<std::string>{"The song could not be exported as " + answer +
                                                                   ": that is the soundfont in use."});
        EXPECT_EQ(f.questions.asked.back().icon, Icon::Error);
    }
    EXPECT_EQ(test::readFileBytes(f.soundfont), (Bytes{1, 2, 3}));

    // Rendered with the system's soundfont, none of the system's can be the target.
    const std::vector<std::string> system = renderSoundfonts("");
    if (!system.empty()) {
        f.soundfont = "";
        f.questions.asked.clear();
        // The last candidate is chosen to show that the whole list is refused as a target, not
        // just its first entry.
        EXPECT_FALSE(f.choose(system.back()));
        EXPECT_EQ(f.questions.messages(), std::vector<std::string>{"The song could not be exported as " +
                                                                   system.back() + ": that is the soundfont in use."});
    }
}

TEST(ChooseAudioExport, CancelInTheBrowserDoesNothing)
{
    Export f;
    f.shell.status = "unchanged";
    EXPECT_FALSE(f.choose(""));
    // The browser is the single question; no message box follows it.
    EXPECT_EQ(f.questions.asked.size(), 1U);
    EXPECT_EQ(f.shell.status, "unchanged");
}

TEST(ChooseAudioExport, RefusesTheSongsOwnFileHoweverItIsNamed)
{
    // Without a saved file there is nothing on disk to compare, so those cases must be settled by
    // the path alone. The saved ones also cover names that match only once ".." or a link is
    // resolved.
    const struct {
        const char* what;
        std::string songName; ///< relative to the song's folder, or absolute there when it starts with "/"
        std::string answer;
        bool saved; ///< whether the song file exists
    } cases[] = {
        {"the same name, not saved yet", "noname.mid", "noname.mid", false},
        {"relative and absolute", "song.mid", "/song.mid", true},
        {"through a folder and back", "song.mid", "sub/../song.mid", true},
        {"through a link", "song.mid", "link.mid", true},
        {"absolute name, relative answer, not saved yet", "/new.mid", "new.mid", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Export f;
        // A leading "/" stands for the fixture's folder, so "/song.mid" becomes an absolute path
        // there. Other names stay relative and are resolved through the current directory, which
        // is the same folder.
        auto inDir = [&f](const std::string& name) { return name[0] == '/' ? f.dir.path(name.substr(1)) : name; };
        // sub has to exist, or "sub/../song.mid" would not lead to the song on disk.
        std::filesystem::create_directory(f.dir.dir() / "sub");
        f.state.songFileName = inDir(c.songName);
        if (c.saved) {
            test::writeFileBytes(f.state.songFileName, {1, 2, 3});
            // The target may be the relative name song.mid. A link's relative target is looked up
            // from the link's own folder, which here is also the song's.
            std::filesystem::create_symlink(f.state.songFileName, f.dir.dir() / "link.mid");
        }
        const std::string answer = inDir(c.answer);
        EXPECT_FALSE(f.choose(answer));
        ASSERT_EQ(f.questions.messages().size(), 1U);
        EXPECT_EQ(f.questions.messages()[0],
                  "The song could not be exported as " + answer + ": that is the song file itself.");
        EXPECT_EQ(f.questions.asked.back().icon, Icon::Error);
        if (c.saved) {
            EXPECT_EQ(test::readFileBytes(f.state.songFileName), (Bytes{1, 2, 3}));
        }
    }
}

TEST(ChooseAudioExport, AnExistingFileIsReplacedOnlyWhenTheUserAgrees)
{
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace);
        Export f;
        const std::string path = f.dir.path("old.wav");
        test::writeFileBytes(path, {1, 2, 3});
        // Prepares the answer to the replace question, which comes after the browser.
        f.questions.yesNoAnswers = {replace};
        const std::optional<AudioExportRequest> request = f.choose(path);
        ASSERT_EQ(f.questions.asked.size(), 2U);
        EXPECT_EQ(f.questions.asked[1].kind, "yesno");
        EXPECT_EQ(f.questions.asked[1].text, path + " already exists. Do you want to replace it?");
        EXPECT_EQ(f.questions.asked[1].icon, Icon::Warning);
        EXPECT_EQ(request.has_value(), replace);
        // Agreeing merely lets the request through; the old bytes remain until an export runs.
        EXPECT_EQ(test::readFileBytes(path), (Bytes{1, 2, 3})) << "nothing is written before the export";
    }
    // A folder or a FIFO is not a file to replace: the export itself says why it cannot go there.
    Export f;
    std::filesystem::create_directory(f.dir.dir() / "folder");
    // A FIFO exists under a .wav name, so a check for existence alone would ask whether to replace
    // it.
    ASSERT_EQ(::mkfifo(f.dir.path("pipe.wav").c_str(), 0600), 0);
    for (const char* name : {"folder", "pipe.wav"}) {
        SCOPED_TRACE(name);
        f.questions.asked.clear();
        // Both targets are accepted at this stage, and the browser remains the only question
        // asked.
        EXPECT_TRUE(f.choose(f.dir.path(name)));
        EXPECT_EQ(f.questions.asked.size(), 1U);
    }
}

TEST(ReportAudioExport, SuccessAndCancelInTheStatusLineAFailureInAnErrorBox)
{
    const std::string path = "/music/song.wav";
    // An outcome shows either in the status line or in a message box, not in both. An empty song
    // is told without an icon, while a failure gets the error icon.
    const struct {
        ExportResult result;
        std::string status;  ///< empty: the status line stays
        std::string message; ///< empty: no message box
        Icon icon;
    } cases[] = {
        {{ExportOutcome::Done, "", 4.5}, "Exported /music/song.wav.", "", Icon::None},
        {{ExportOutcome::Cancelled, "", 0}, "Export cancelled; nothing was written.", "", Icon::None},
        {{ExportOutcome::Failed, "The song could not be exported as /music/song.wav: No space left on device.", 0},
         "",
         "The song could not be exported as /music/song.wav: No space left on device.",
         Icon::Error},
        {{ExportOutcome::NothingToExport, "There is nothing to export.", 0},
         "",
         "There is nothing to export.",
         Icon::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status + c.message);
        Fixture f;
        // A known text in the status line makes it visible when a report leaves the line alone.
        f.shell.status = "before";
        reportAudioExport(f.ctx, path, c.result);
        EXPECT_EQ(f.shell.status, c.status.empty() ? "before" : c.status);
        if (c.message.empty()) {
            EXPECT_TRUE(f.questions.asked.empty());
        } else {
            ASSERT_EQ(f.questions.asked.size(), 1U);
            EXPECT_EQ(f.questions.asked[0].text, c.message);
            EXPECT_EQ(f.questions.asked[0].title, "qwertone");
            EXPECT_EQ(f.questions.asked[0].icon, c.icon);
        }
    }
}

/// What the export's thread reported.
struct Reports {
    // Guards the lists, the count and finishedThread, which the export's thread writes and the
    // test reads.
    std::mutex mutex;
    std::vector<double> fractions;
    std::vector<std::thread::id> progressThreads;
    int finishedCount = 0;
    std::promise<ExportResult> finished;
    std::thread::id finishedThread;

    BackgroundExport::Progress progress()
    {
        // The callbacks keep a pointer to this object, so a Reports must be declared before its
        // job and thereby outlive it.
        return [this](double f) {
            std::lock_guard g(mutex);
            fractions.push_back(f);
            progressThreads.push_back(std::this_thread::get_id());
        };
    }
    BackgroundExport::Finished end()
    {
        // The count and the thread are stored before the promise is set, so a test woken by the
        // future finds them filled in. The inner scope gives the lock back before that wake-up.
        return [this](const ExportResult& r) {
            {
                std::lock_guard g(mutex);
                ++finishedCount;
                finishedThread = std::this_thread::get_id();
            }
            // A promise takes one value; a second report would throw std::future_error here and
            // could not go unnoticed.
            finished.set_value(r);
        };
    }
};

// Gives each test a new folder and render options with a small soundfont that has to be installed
// on the machine.
class BackgroundExportTest : public ::testing::Test {
protected:
    TempDir dir;
    RenderOptions options{.soundfont = test::kSmallSoundfont};

    void SetUp() override
    {
        if (!std::filesystem::exists(test::kSmallSoundfont)) {
            // Skipping in SetUp keeps the test's body from running, so a machine without the
            // soundfont reports a skip and not a failure.
            GTEST_SKIP() << test::kSmallSoundfont << " is not installed";
        }
    }
    /// The short song, made ten minutes long by a last event: only a cancel ends it this soon.
    static SongSnapshot longSong()
    {
        SongSnapshot song = test::shortSong();
        // The extra event is a note off at 600000 ms. It adds no sound, but it moves the song's
        // end out to ten minutes.
        song.events.push_back({600000, packMessage(0x80, 60, 0)});
        return song;
    }
};

TEST_F(BackgroundExportTest, RendersOnAThreadOfItsOwnAndEndsWithOneReport)
{
    const std::string path = dir.path("song.wav");
    Reports reports;
    // Rendering starts with the construction; there is no separate call to start it.
    BackgroundExport job({test::shortSong(), path}, options, reports.progress(), reports.end());
    EXPECT_EQ(job.path(), path);
    // Blocks until the finished callback has run, after which no more progress is expected.
    const ExportResult result = reports.finished.get_future().get();
    EXPECT_EQ(result.outcome, ExportOutcome::Done) << result.message;
    EXPECT_GT(result.seconds, 3.4);

    std::lock_guard g(reports.mutex);
    EXPECT_EQ(reports.finishedCount, 1);
    EXPECT_NE(reports.finishedThread, std::this_thread::get_id());
    ASSERT_FALSE(reports.fractions.empty());
    // Progress must not fall back, and it has to end at exactly 1.0.
    EXPECT_TRUE(std::is_sorted(reports.fractions.begin(), reports.fractions.end()));
    EXPECT_EQ(reports.fractions.back(), 1.0);
    // Progress and the final report come from one and the same thread, which the check above shows
    // is not the test's.
    for (std::thread::id t : reports.progressThreads) {
        EXPECT_EQ(t, reports.finishedThread);
    }
    // No temporary file may stay beside the finished one.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"song.wav"});
    EXPECT_EQ(test::readSoundFile(path).info.channels, 2);
}

TEST_F(BackgroundExportTest, CancelOrDestroyingItMidwayLeavesNoFileAndTheOldOneAsItWas)
{
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "cancelled");
        const std::string path = dir.path("song.wav");
        // Written anew in each round, so both ways of stopping face an existing file that has to
        // survive.
        test::writeFileBytes(path, {1, 2, 3});
        Reports reports;
        // Set at the first progress above 0, so the stop comes while rendering is under way and
        // not before it has begun.
        std::promise<void> started;
        // Progress is reported repeatedly, but setting the promise a second time would throw.
        std::once_flag once;
        auto progress = reports.progress();
        // Held by a pointer so the test can destroy the job at a chosen moment. The callback
        // refers to local variables, which are declared earlier and therefore outlive the job.
        auto job = std::make_unique<BackgroundExport>(
            AudioExportRequest{longSong(), path}, options,
            [&](double f) {
                progress(f);
                if (f > 0.0) {
                    std::call_once(once, [&] { started.set_value(); });
                }
            },
            reports.end());
        started.get_future().wait();
        if (destroy) {
            // Destruction has to stop the render and wait for the thread's clean-up, because the
            // folder is looked at straight afterwards.
            job.reset();
            EXPECT_EQ(dir.entries(), std::vector<std::string>{"song.wav"}) << "gone by the time it is destroyed";
        } else {
            job->cancel();
        }
        // Destroying the job reports a cancel too, so the finished callback runs in both rounds.
        EXPECT_EQ(reports.finished.get_future().get().outcome, ExportOutcome::Cancelled);
        // After a cancel this waits for the job to be gone before the folder is checked; in the
        // destroy round the pointer is already empty and nothing happens.
        job.reset();
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"song.wav"});
        EXPECT_EQ(test::readFileBytes(path), (Bytes{1, 2, 3}));
    }
}

TEST_F(BackgroundExportTest, AFailureIsReportedWithItsReason)
{
    // The folder "missing" is not created, so the output file cannot be opened.
    const std::string path = dir.path("missing/song.wav");
    Reports reports;
    BackgroundExport job({test::shortSong(), path}, {.soundfont = test::kSmallSoundfont}, reports.progress(),
                         reports.end());
    const ExportResult result = reports.finished.get_future().get();
    EXPECT_EQ(result.outcome, ExportOutcome::Failed);
    // The message names the chosen path and gives the system's own reason.
    EXPECT_EQ(result.message, "The song could not be exported as " + path + ": No such file or directory.");
    // The failed export must not create the missing folder or leave a partial file.
    EXPECT_TRUE(dir.entries().empty());
}

} // namespace
} // namespace qw
