// Changing the built-in synthesizer's soundfont: the real synthesizer rendered offline, switched
// to a soundfont that sounds unlike the first, to files that are no soundfonts, while closed,
// and while the player plays a song into it and notes are played at once.

#include "ports/FluidSynthOutput.h"
#include "engine/QueuePlayer.h"
#include "engine/SystemEngine.h"
#include "support/FakeClock.h"
#include "support/OfflineSynth.h"
#include "support/Soundfonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace qw {
namespace {

using namespace test;

constexpr int kRate = 48000;

float peak(const std::vector<float>& samples, size_t from = 0, size_t to = SIZE_MAX)
{
    float p = 0.0f;
    for (size_t i = from; i < std::min(to, samples.size()); ++i) {
        p = std::max(p, std::abs(samples[i]));
    }
    return p;
}

float largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    EXPECT_EQ(a.size(), b.size());
    float d = 0.0f;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        d = std::max(d, std::abs(a[i] - b[i]));
    }
    return d;
}

FluidSynthOptions offline(const std::string& soundfont)
{
    return {.audioDriver = false, .soundfont = soundfont, .sampleRate = kRate, .effects = false};
}

class SoundfontSwitch : public ::testing::Test {
protected:
    std::filesystem::path dir;
    std::string mirrored;

    void SetUp() override
    {
        if (!std::filesystem::exists(kSmallSoundfont)) {
            GTEST_SKIP() << kSmallSoundfont << " is not installed";
        }
        dir = std::filesystem::temp_directory_path() /
              ("qwertone-soundfonts-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(dir);
        mirrored = (dir / "Mirrored.sf2").string();
        ASSERT_TRUE(writeMirroredSoundfont(kSmallSoundfont, mirrored));
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    /// A violin a little quieter and bent up on channel 1, the drums as they start on channel 10.
    static void setUpChannels(FluidSynthOutput& synth)
    {
        synth.send(0xC0, 40, 0);
        synth.send(0xB0, 7, 90);
        synth.send(0xE0, 0, 80);
        synth.render(kRate / 5);
    }
    /// A note on each of the two channels, 0.3 s of it.
    static std::vector<float> playNotes(FluidSynthOutput& synth)
    {
        synth.send(0x90, 64, 100);
        synth.send(0x99, 38, 100);
        return synth.render(kRate * 3 / 10);
    }
    /// What a synthesizer that opened with `soundfont` plays with the channels set up.
    static std::vector<float> freshSound(const std::string& soundfont)
    {
        FluidSynthOutput synth(offline(soundfont));
        EXPECT_TRUE(synth.open()) << synth.lastError();
        setUpChannels(synth);
        return playNotes(synth);
    }
};

TEST_F(SoundfontSwitch, TheNewSoundfontPlaysEachChannelsProgramAndControllersAsIfItHadOpenedWithThem)
{
    FluidSynthOutput synth(offline(kSmallSoundfont));
    ASSERT_TRUE(synth.open()) << synth.lastError();
    setUpChannels(synth);

    EXPECT_EQ(synth.replaceSoundfont(mirrored), "");
    EXPECT_EQ(synth.soundfontPath(), mirrored);
    EXPECT_EQ(synth.soundfont(), mirrored);
    const std::vector<float> switched = playNotes(synth);

    EXPECT_GT(peak(switched), 0.02f);
    // The same program, volume, bend and drums as a synthesizer that opened with the new one...
    EXPECT_LT(largestDifference(switched, freshSound(mirrored)), 1e-6f);
    // ... which sounds unlike the old one.
    EXPECT_GT(largestDifference(switched, freshSound(kSmallSoundfont)), 0.02f);
}

TEST_F(SoundfontSwitch, AFileThatCannotBeUsedKeepsTheSoundfontAndSaysWhy)
{
    writeFile(dir / "notes.sf2", "just some text");
    writeFile(dir / "broken.sf2", std::string("RIFF\x10\0\0\0sfbkLIST", 16) + std::string(40, '\x7f'));
    const struct {
        std::string path, reason;
    } cases[] = {
        {(dir / "missing.sf2").string(), "the file does not exist"},
        {"", "the file does not exist"},
        {dir.string(), "it is not a file"},
        {(dir / "notes.sf2").string(), "it is not a SoundFont file (SF2 or SF3)"},
        {(dir / "broken.sf2").string(), "FluidSynth could not read it; the file may be damaged"},
    };
    FluidSynthOutput synth(offline(kSmallSoundfont));
    ASSERT_TRUE(synth.open()) << synth.lastError();
    setUpChannels(synth);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(synth.replaceSoundfont(c.path), c.reason);
        EXPECT_EQ(synth.soundfontPath(), kSmallSoundfont);
    }
    EXPECT_LT(largestDifference(playNotes(synth), freshSound(kSmallSoundfont)), 1e-6f)
        << "the old soundfont and the channels' programs stay";
}

TEST_F(SoundfontSwitch, WhileClosedTheNextOpenLoadsTheNewSoundfont)
{
    FluidSynthOutput synth(offline(kSmallSoundfont));
    EXPECT_EQ(synth.replaceSoundfont(mirrored), "");
    EXPECT_EQ(synth.soundfont(), mirrored);
    ASSERT_TRUE(synth.open()) << synth.lastError();
    EXPECT_EQ(synth.soundfontPath(), mirrored);

    synth.close();
    EXPECT_EQ(synth.replaceSoundfont(kSmallSoundfont), "");
    ASSERT_TRUE(synth.open());
    EXPECT_EQ(synth.soundfontPath(), kSmallSoundfont);
}

TEST_F(SoundfontSwitch, ASoundfontThatCannotBeUsedGivesTheSystemsWhenAllowedAndSaysWhy)
{
    if (FluidSynthOutput::findSoundfonts().empty()) {
        GTEST_SKIP() << "the system has no General MIDI soundfont";
    }
    writeFile(dir / "notes.sf2", "just some text");
    writeFile(dir / "broken.sf2", std::string("RIFF\x10\0\0\0sfbkLIST", 16) + std::string(40, '\x7f'));
    const struct {
        std::string path, reason;
    } cases[] = {
        {(dir / "gone.sf2").string(), "the file does not exist"},
        {dir.string(), "it is not a file"},
        {(dir / "notes.sf2").string(), "it is not a SoundFont file (SF2 or SF3)"},
        {(dir / "broken.sf2").string(), "FluidSynth could not read it; the file may be damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        FluidSynthOptions options = offline(c.path);
        options.fallBackToSystemSoundfonts = true;
        // Through the engine's player, which tells what its synthesizer says.
        std::vector<std::unique_ptr<MidiOutput>> outputs;
        outputs.push_back(std::make_unique<FluidSynthOutput>(options));
        auto* synth = static_cast<FluidSynthOutput*>(outputs.front().get());
        QueuePlayer engine(std::move(outputs), std::make_shared<FakeClock>());
        ASSERT_NE(engine.beginMidi(16), 0) << synth->lastError();
        EXPECT_EQ(synth->soundfontPath(), FluidSynthOutput::findSoundfonts().front());
        EXPECT_EQ(engine.soundfont(), FluidSynthOutput::findSoundfonts().front());
        EXPECT_EQ(engine.refusedSoundfont(), (RefusedSoundfont{c.path, c.reason}));
        engine.exitMidi();
    }

    // One that loads is refused by nothing, nor is the system's; once another one is chosen the
    // refusal is over.
    for (const std::string& soundfont : {mirrored, std::string()}) {
        FluidSynthOptions options = offline(soundfont);
        options.fallBackToSystemSoundfonts = true;
        FluidSynthOutput synth(options);
        ASSERT_TRUE(synth.open()) << synth.lastError();
        EXPECT_EQ(synth.refusedSoundfont(), RefusedSoundfont{});
    }
    FluidSynthOptions options = offline((dir / "gone.sf2").string());
    options.fallBackToSystemSoundfonts = true;
    FluidSynthOutput synth(options);
    ASSERT_TRUE(synth.open());
    EXPECT_EQ(synth.replaceSoundfont(mirrored), "");
    EXPECT_EQ(synth.refusedSoundfont(), RefusedSoundfont{});

    // The program's engine is given the soundfont to open with.
    const auto engine = makeSystemEngine(mirrored);
    ASSERT_NE(engine->soundfontHost(), nullptr);
    EXPECT_EQ(engine->soundfontHost()->soundfont(), mirrored);
}

TEST_F(SoundfontSwitch, ASwitchWhileASongPlaysAndKeysSoundLetsBothGoOn)
{
    OfflineSynthRun run(true, 128, false);
    ASSERT_TRUE(run.open());
    // A note every 150 ms on channel 1, over and over, however long the load takes.
    constexpr int kPassMs = 1500;
    constexpr int kNoteMs = 150;
    for (int t = 0; t < kPassMs; t += kNoteMs) {
        run.player().addMidi(t, packMessage(0x90, 60, 100));
        run.player().addMidi(t + 100, packMessage(0x80, 60, 0));
    }
    run.player().playMidiLooped(kPassMs);
    std::vector<float> sound = run.run(kRate / 2);

    std::mutex mutex;
    std::string error = "not done";
    std::atomic<bool> done{false};
    run.player().loadSoundfont(mirrored, [&](const std::string& e) {
        std::lock_guard g(mutex);
        error = e;
        done = true;
    });
    // The sound and the keys go on while the soundfont loads.
    int periods = 0;
    while (!done && periods < kRate / 128 * 60) {
        run.player().cmdMidi(static_cast<int16_t>(periods % 2 == 0 ? 0x91 : 0x81), 72, 100);
        const auto more = run.run(128);
        sound.insert(sound.end(), more.begin(), more.end());
        ++periods;
    }
    ASSERT_TRUE(done) << "the load did not end within a minute of sound";
    {
        std::lock_guard g(mutex);
        EXPECT_EQ(error, "");
    }
    EXPECT_EQ(run.synth().soundfontPath(), mirrored);
    run.player().cmdMidi(0x81, 72, 0);

    // Every note of the song after the switch sounds, and the song goes on to its Stop.
    const size_t switchedAt = sound.size();
    const auto rest = run.run(kRate * kPassMs / 1000 * 2);
    sound.insert(sound.end(), rest.begin(), rest.end());
    int heard = 0;
    for (size_t ms = (switchedAt * 1000 / kRate / kNoteMs + 1) * kNoteMs; (ms + 100) * kRate / 1000 < sound.size();
         ms += kNoteMs) {
        const size_t start = ms * kRate / 1000;
        EXPECT_GT(peak(sound, start, start + kRate / 10), 0.01f) << "the note at " << ms << " ms";
        ++heard;
    }
    EXPECT_GE(heard, 15);
    EXPECT_EQ(run.player().midiPlaying(), 1);
    run.player().stopMidi();
}

TEST(SoundfontLoad, AnEngineWithoutASynthesizerSaysSoAtOnce)
{
    QueuePlayer player({}, std::make_shared<FakeClock>());
    std::string error;
    player.loadSoundfont("/any.sf2", [&](const std::string& e) { error = e; });
    EXPECT_EQ(error, "there is no built-in synthesizer");
    EXPECT_EQ(player.soundfont(), "");
    EXPECT_EQ(player.refusedSoundfont(), RefusedSoundfont{});
}

} // namespace
} // namespace qw
