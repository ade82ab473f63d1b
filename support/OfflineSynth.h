#pragma once

// The queue player driving the built-in synthesizer rendered offline, one audio period at a
// time in step with a clock the caller controls, as an audio driver would: so that where each
// queued note lands in the sound can be measured to the frame.

#include "model/EventList.h"
#include "model/PackedMsg.h"
#include "ports/FluidSynthOutput.h"
#include "engine/QueuePlayer.h"
#include "support/FakeClock.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace qw::test {

inline constexpr const char* kSmallSoundfont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

/// Hands every message to a synthesizer as it arrives, hiding the synthesizer's own clock: the
/// player then sends each queued message when its clock reaches the message's time, and the
/// synthesizer applies it when it makes its next period.
class UntimedSynth final : public MidiOutput {
public:
    explicit UntimedSynth(FluidSynthOutput& synth) : synth_(synth) {}
    bool open() override { return synth_.open(); }
    void send(uint8_t s, uint8_t d1, uint8_t d2) override { synth_.send(s, d1, d2); }
    void close() override {}
    std::string name() const override { return synth_.name(); }

private:
    FluidSynthOutput& synth_;
};

/// Plays a queue into an offline synthesizer, `periodFrames` at a time, and keeps the sound.
class OfflineSynthRun {
public:
    static constexpr int kRate = 48000;

    /// `timed`: the synthesizer's own clock times the queue; otherwise the player's clock does.
    OfflineSynthRun(bool timed, int periodFrames, bool effects = true)
        : synth_(FluidSynthOptions{
              .audioDriver = false, .soundfont = kSmallSoundfont, .sampleRate = kRate, .effects = effects}),
          period_(periodFrames)
    {
        std::vector<std::unique_ptr<MidiOutput>> outputs;
        if (timed) {
            outputs.push_back(std::make_unique<SynthRef>(synth_));
        } else {
            outputs.push_back(std::make_unique<UntimedSynth>(synth_));
        }
        player_ = std::make_unique<QueuePlayer>(std::move(outputs), clock_);
        start_ = clock_->now();
    }
    ~OfflineSynthRun() { player_->exitMidi(); }

    bool open() { return player_->beginMidi(100000) == 1; }
    QueuePlayer& player() { return *player_; }
    FluidSynthOutput& synth() { return synth_; }

    /// Makes `frames` more frames (whole periods), moving the clock on with the sound and letting
    /// the player do what is due after each period; returns the left channel.
    std::vector<float> run(int64_t frames)
    {
        std::vector<float> left;
        left.reserve(static_cast<size_t>(frames));
        settle();
        for (int64_t made = 0; made < frames; made += period_) {
            const auto sound = synth_.render(period_);
            for (size_t i = 0; i < sound.size(); i += 2) {
                left.push_back(sound[i]);
            }
            frames_ += period_;
            clock_->advance(std::chrono::nanoseconds(framesToNs(frames_)) - (clock_->now() - start_));
            settle();
        }
        return left;
    }

private:
    /// The synthesizer itself, with its own clock, not owned.
    class SynthRef final : public MidiOutput {
    public:
        explicit SynthRef(FluidSynthOutput& synth) : synth_(synth) {}
        bool open() override { return synth_.open(); }
        void send(uint8_t s, uint8_t d1, uint8_t d2) override { synth_.send(s, d1, d2); }
        void close() override {}
        std::string name() const override { return synth_.name(); }
        OutputTimeline* timeline() override { return synth_.timeline(); }
        bool usesSoundfont() const override { return true; }
        std::string soundfont() const override { return synth_.soundfont(); }
        std::string replaceSoundfont(const std::string& path) override { return synth_.replaceSoundfont(path); }

    private:
        FluidSynthOutput& synth_;
    };

    static int64_t framesToNs(int64_t frames) { return std::llround(static_cast<double>(frames) * 1e9 / kRate); }

    /// Waits until the player has done everything due by now and waits for a later time.
    void settle()
    {
        clock_->waitForWaiterSince(clock_->now(), [&] { return player_->midiPlaying() == 0; });
    }

    FluidSynthOutput synth_;
    int period_;
    std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
    std::unique_ptr<QueuePlayer> player_;
    Clock::time_point start_;
    int64_t frames_ = 0;
};

/// The frames at which a sound starts after at least `gapFrames` below `threshold`.
inline std::vector<int64_t> findOnsets(const std::vector<float>& sound, float threshold, int gapFrames)
{
    std::vector<int64_t> onsets;
    int64_t quiet = gapFrames;
    for (size_t i = 0; i < sound.size(); ++i) {
        if (std::abs(sound[i]) > threshold) {
            if (quiet >= gapFrames) {
                onsets.push_back(static_cast<int64_t>(i));
            }
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return onsets;
}

inline constexpr float kOnsetLevel = 1e-4f;
inline constexpr int kGap = OfflineSynthRun::kRate / 50; // 20 ms of quiet before an onset

inline constexpr int kHitNote = 76; // hi wood block: a sharp attack

/// Wood block hits on the drum channel, 203 ms apart, so that their times fall on every phase of
/// the synthesizer's blocks and of the periods; played without reverb and chorus, each dies
/// away to silence before the next.
inline std::vector<SongEvent> hits(int count)
{
    std::vector<SongEvent> q;
    for (int i = 0; i < count; ++i) {
        const int32_t t = 100 + i * 203;
        q.push_back({t, packMessage(0x99, kHitNote, 100)});
        q.push_back({t + 50, packMessage(0x89, kHitNote, 0)});
    }
    return q;
}

/// Frames from the block a hit starts in to its detected onset: the sound's own attack. A voice
/// the synthesizer has used before starts a few frames sooner than its very first, so the
/// attack is taken from a second hit.
inline int64_t attackFrames()
{
    FluidSynthOutput synth(FluidSynthOptions{
        .audioDriver = false, .soundfont = kSmallSoundfont, .sampleRate = OfflineSynthRun::kRate, .effects = false});
    if (!synth.open()) {
        return 0;
    }
    constexpr int kBlocks = 150; // 200 ms
    for (int hit = 0; hit < 2; ++hit) {
        synth.send(0x99, kHitNote, 100); // takes effect at the start of the next block
        std::vector<float> left;
        for (int b = 0; b < kBlocks; ++b) {
            if (b == kBlocks / 4) {
                synth.send(0x89, kHitNote, 0);
            }
            const auto s = synth.render(64);
            for (size_t i = 0; i < s.size(); i += 2) {
                left.push_back(s[i]);
            }
        }
        const auto onsets = findOnsets(left, kOnsetLevel, kGap);
        if (hit == 1 && !onsets.empty()) {
            return onsets.front();
        }
    }
    return 0;
}

/// Plays `count` hits through the player and the synthesizer made `periodFrames` at a time,
/// timed by the synthesizer's clock or by the player's; each detected onset minus its hit's
/// song time, in ms.
inline std::vector<double> onsetErrors(bool timed, int periodFrames, int count)
{
    OfflineSynthRun run(timed, periodFrames, false);
    if (!run.open()) {
        return {};
    }
    const auto queue = hits(count);
    for (const auto& e : queue) {
        run.player().addMidi(e.time, e.msg);
    }
    run.player().playMidi();
    const auto sound = run.run(static_cast<int64_t>(OfflineSynthRun::kRate) * (queue.back().time + 300) / 1000);
    const auto onsets = findOnsets(sound, kOnsetLevel, kGap);
    const int64_t attack = attackFrames();
    std::vector<double> errors;
    for (size_t i = 0; i < onsets.size() && i < static_cast<size_t>(count); ++i) {
        const int64_t due = static_cast<int64_t>(100 + 203 * static_cast<int>(i)) * OfflineSynthRun::kRate / 1000;
        errors.push_back(1000.0 * static_cast<double>(onsets[i] - attack - due) / OfflineSynthRun::kRate);
    }
    return errors;
}

} // namespace qw::test
