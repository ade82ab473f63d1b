#pragma once

#include "perform/MidiOutput.h"

#include <memory>
#include <string>
#include <vector>

namespace qw {

/// How the built-in synthesizer is set up.
struct FluidSynthOptions {
    /// false: no audio device is opened and the sound is taken with render() (for tests).
    bool audioDriver = true;
    /// The soundfont to load; empty: the system's General MIDI soundfont (see findSoundfonts()).
    std::string soundfont;
    /// Load a preset's samples only when a channel selects it: a much faster start and far
    /// less memory with a large soundfont.
    bool dynamicSampleLoading = true;
    int sampleRate = 48000;
    /// Output level. FluidSynth's own 0.2 leaves a single General MIDI piano note near -30 dBFS;
    /// 0.4 is twice as loud and still leaves a full chord with drums below full scale.
    double gain = 0.4;
    /// Audio buffer: periods × periodSize frames (2 × 128 at 48 kHz is 5.3 ms).
    int periodSize = 128;
    int periods = 2;
    /// The audio drivers tried in turn.
    std::vector<std::string> drivers{"pulseaudio", "alsa", "jack"};
};

/// The built-in synthesizer: FluidSynth with a General MIDI soundfont, played through
/// FluidSynth's own audio driver, or rendered offline. Channel 9 is the percussion channel.
class FluidSynthOutput final : public MidiOutput {
public:
    explicit FluidSynthOutput(FluidSynthOptions options = {});
    ~FluidSynthOutput() override;

    FluidSynthOutput(const FluidSynthOutput&) = delete;
    FluidSynthOutput& operator=(const FluidSynthOutput&) = delete;

    /// Creates the synthesizer, loads the first soundfont that loads, then opens the first
    /// audio driver that works; false (and nothing kept) when either fails.
    bool open() override;
    void send(uint8_t status, uint8_t data1, uint8_t data2) override;
    void close() override;
    std::string name() const override;

    /// Without an audio driver: the next `frames` frames of sound, interleaved stereo.
    /// Empty when the output is not open or an audio driver plays it.
    std::vector<float> render(int frames);

    /// After a successful open: the soundfont loaded, the audio driver used ("" offline)
    /// and the latency of the configured audio buffer in milliseconds (0 offline).
    std::string soundfontPath() const;
    std::string driverName() const;
    double latencyMs() const;
    /// Why the last open failed ("" after a success).
    std::string lastError() const;

    /// The soundfonts to try, in order: the system's default General MIDI soundfont, then
    /// FluidSynth's synth.default-soundfont setting, then other usual places; only existing files.
    static std::vector<std::string> findSoundfonts();

private:
    struct Impl;
    FluidSynthOptions options_;
    std::unique_ptr<Impl> impl_;
    std::string soundfontPath_;
    std::string driverName_;
    std::string lastError_;
};

} // namespace qw
