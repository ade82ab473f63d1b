#include "render/SongRenderer.h"

#include "model/PackedMsg.h"
#include "ports/FluidSynthOutput.h"
#include "ports/FluidSynthMessage.h"
#include "ports/FluidSynthSettings.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace qw {

namespace {

/// Frames rendered between two looks at the cancel flag; 93 ms of sound at 44.1 kHz.
constexpr int kBlockFrames = 4096;
/// Below half the smallest step of 16-bit sound a sample is written as 0.
constexpr float kSilenceLevel = 0.5f / 32768.0f;


struct Synth {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;

    Synth() = default;
    Synth(const Synth&) = delete;
    Synth& operator=(const Synth&) = delete;
    ~Synth()
    {
        if (synth != nullptr) {
            delete_fluid_synth(synth);
        }
        if (settings != nullptr) {
            delete_fluid_settings(settings);
        }
    }
};

/// FluidSynth set up as the live built-in synthesizer is, at `sampleRate`; the loaded soundfont
/// in `loaded`, or the reason in `error`.
std::unique_ptr<Synth> makeSynth(const RenderOptions& options, std::string& loaded, std::string& error)
{
    quietenFluidSynth();
    // The live synthesizer's settings, at the export's sample rate.
    FluidSynthOptions live;
    live.sampleRate = options.sampleRate;
    auto s = std::make_unique<Synth>();
    s->settings = newFluidSynthSettings(live);
    if (s->settings == nullptr) {
        error = "FluidSynth settings could not be made";
        return nullptr;
    }
    s->synth = new_fluid_synth(s->settings);
    if (s->synth == nullptr) {
        error = "the FluidSynth synthesizer could not be made";
        return nullptr;
    }
    const std::vector<std::string> soundfonts = renderSoundfonts(options.soundfont);
    for (const auto& path : soundfonts) {
        if (FluidSynthOutput::soundfontFileProblem(path).empty() &&
            fluid_synth_sfload(s->synth, path.c_str(), 1) != FLUID_FAILED) {
            loaded = path;
            return s;
        }
    }
    error = soundfonts.empty() ? "no soundfont was found" : "no soundfont could be loaded";
    return nullptr;
}

/// Plays one song event as the live engine would send it: channel messages only, data bytes
/// above 127 taken as 127, no notes on the silent channels.
void play(fluid_synth_t* synth, packedMsg packed, uint16_t silentChannels)
{
    const ShortMessage m = unpackMessage(packed);
    if (m.status < kNoteOff || m.status >= kSystemMessage) {
        return;
    }
    if (isNoteMessage(m.status) && ((silentChannels >> (m.status & 0x0F)) & 1u) != 0) {
        return;
    }
    applyToSynth(synth, m.status, std::min<int>(m.data1, kMaxDataByte), std::min<int>(m.data2, kMaxDataByte));
}

/// Reports the fraction done when it moved on by a thousandth, and always at the end.
class Progress {
public:
    Progress(const std::function<void(double)>& report, int64_t total) : report_(report), total_(total) {}

    void at(int64_t frames)
    {
        if (!report_) {
            return;
        }
        const double f = std::min(1.0, static_cast<double>(frames) / static_cast<double>(total_));
        if (f >= last_ + 0.001 || (f == 1.0 && last_ < 1.0)) {
            last_ = f;
            report_(f);
        }
    }

private:
    const std::function<void(double)>& report_;
    int64_t total_;
    double last_ = -1.0;
};

} // namespace

std::vector<std::string> renderSoundfonts(const std::string& soundfont)
{
    return soundfont.empty() ? FluidSynthOutput::findSoundfonts() : std::vector<std::string>{soundfont};
}

int64_t frameAt(int32_t timeMs, int sampleRate)
{
    return (static_cast<int64_t>(std::max(timeMs, 0)) * sampleRate + 500) / 1000;
}

RenderResult renderSong(const SongSnapshot& song, const RenderOptions& options, const SoundSink& sink)
{
    RenderResult result;
    const std::unique_ptr<Synth> s = makeSynth(options, result.soundfont, result.error);
    if (!s) {
        return result;
    }
    fluid_synth_t* synth = s->synth;
    for (int c = 0; c < 16; ++c) {
        fluid_synth_program_change(synth, c, std::clamp<int>(song.patches[static_cast<size_t>(c)], 0, 127));
    }

    int64_t lastEvent = 0;
    for (const SongEvent& e : song.events) {
        lastEvent = std::max(lastEvent, frameAt(e.time, options.sampleRate));
    }
    const int64_t silenceNeeded = frameAt(kSilenceBeforeEndMs, options.sampleRate);
    const int64_t end = lastEvent + frameAt(kMaxTailMs, options.sampleRate);
    Progress progress(options.progress, end);
    progress.at(0);

    std::vector<float> buffer(static_cast<size_t>(kBlockFrames) * 2);
    std::size_t next = 0;
    int64_t pos = 0;
    int64_t silentRun = 0;
    bool silentLongEnough = false;
    while (pos < end && !silentLongEnough) {
        // Events go in before the frame they fall on; one that is out of order plays at once.
        while (next < song.events.size() && frameAt(song.events[next].time, options.sampleRate) <= pos) {
            play(synth, song.events[next].msg, options.silentChannels);
            ++next;
        }
        if (options.cancel != nullptr && options.cancel->load(std::memory_order_relaxed)) {
            result.outcome = RenderOutcome::Cancelled;
            return result;
        }
        const int64_t until = next < song.events.size() ? frameAt(song.events[next].time, options.sampleRate) : end;
        int frames = static_cast<int>(std::min<int64_t>(until - pos, kBlockFrames));
        fluid_synth_write_float(synth, frames, buffer.data(), 0, 2, buffer.data(), 1, 2);
        if (next >= song.events.size()) {
            // The tail: it ends with the frame that completes the silence.
            for (int i = 0; i < frames; ++i) {
                const float l = std::abs(buffer[2 * static_cast<size_t>(i)]);
                const float r = std::abs(buffer[2 * static_cast<size_t>(i) + 1]);
                silentRun = (l < kSilenceLevel && r < kSilenceLevel) ? silentRun + 1 : 0;
                if (silentRun >= silenceNeeded) {
                    frames = i + 1;
                    silentLongEnough = true;
                    break;
                }
            }
        }
        if (!sink(buffer.data(), frames)) {
            result.outcome = RenderOutcome::SinkStopped;
            return result;
        }
        pos += frames;
        result.frames = pos;
        progress.at(silentLongEnough ? end : pos);
    }
    result.outcome = RenderOutcome::Done;
    return result;
}

} // namespace qw
