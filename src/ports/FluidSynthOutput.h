#pragma once

#include "ports/MidiOutput.h"
#include "threads/Mutex.h"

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
    /// When `soundfont` does not load, the system's soundfonts are tried after it instead of the
    /// open failing (a remembered soundfont that has gone away).
    bool fallBackToSystemSoundfonts = false;
    /// Load a preset's samples only when a channel selects it: a much faster start and far
    /// less memory with a large soundfont.
    bool dynamicSampleLoading = true;
    int sampleRate = 48000;
    /// Output level. FluidSynth's own 0.2 leaves a single General MIDI piano note near -30 dBFS;
    /// 0.4 is twice as loud and still leaves a full chord with drums below full scale.
    double gain = 0.4;
    /// Reverb and chorus; without them a note ends in true silence (for measuring the sound).
    bool effects = true;
    /// Audio buffer: the frames of one audio period (128 frames at 48 kHz is 2.7 ms). ALSA's
    /// buffer holds `periods` of them; PulseAudio's holds one, made and written in `periods`
    /// parts (the server asks for more whenever a part has room); JACK uses its server's own period.
    int periodSize = 128;
    int periods = 2;
    /// The audio drivers tried in turn: "pulseaudio" is the program's own stream (see
    /// PulseAudioStream), the others FluidSynth's drivers of those names.
    std::vector<std::string> drivers{"pulseaudio", "alsa", "jack"};
    /// The PulseAudio server to play to; empty: the user's.
    std::string pulseServer{};
};

/// The built-in synthesizer: FluidSynth with a General MIDI soundfont, played through
/// FluidSynth's audio driver, or rendered offline. Channel 9 is the percussion channel.
///
/// The sound is made in its own audio callback, which keeps the output's clock in frames and
/// applies the messages handed over through timeline() at the start of the synthesizer's
/// 64-frame block nearest to their time (within 0.67 ms at 48 kHz, whatever the audio period).
/// Once no voice sounds and the reverb and chorus tails have died away the callback stops
/// running the synthesizer and writes silence, until the next message arrives; the message
/// takes effect as soon as it would have while the synthesizer ran. On PulseAudio the stream
/// is then paused (corked) as well, so that neither the program nor the server wakes until the
/// next message, which resumes it with its first period.
///
/// Another soundfont is loaded into a synthesizer of its own, which then takes the place of the
/// one in use between two periods of sound (see replaceSoundfont()): FluidSynth holds its lock for
/// the whole of a load, which would stall the audio callback and every sender if the soundfont
/// were loaded into the synthesizer that plays.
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
    OutputTimeline* timeline() override;
    bool usesSoundfont() const override { return true; }
    /// While open the soundfont loaded, else the one the next open loads first ("" for the
    /// system's).
    std::string soundfont() const override;
    RefusedSoundfont refusedSoundfont() const override;
    /// Loads `path` into a new synthesizer, outside every lock that the sound or the senders take.
    /// While open, the new synthesizer then takes over between two periods, with each channel's
    /// bank and program, pitch bend, pitch-bend range and main controllers (modulation, volume,
    /// pan, expression, sustain, reverb and chorus sends); the notes that sounded end with the old
    /// one, and messages handed over for later go to the new one. While closed, the next open
    /// loads `path`. "" on success; else why the file could not be used, and nothing changes.
    /// May run on any thread, also while other threads send, open or close.
    std::string replaceSoundfont(const std::string& path) override;

    /// Without an audio driver: the next `frames` frames of sound, interleaved stereo, made as the
    /// audio callback makes one period of that length. Empty when the output is not open or an
    /// audio driver plays it.
    std::vector<float> render(int frames);
    /// Frames the synthesizer itself has made since the output opened (silence written while it
    /// rests does not count).
    int64_t synthesizedFrames() const;
    /// Whether the synthesizer rests: nothing sounds and it is not being run.
    bool resting() const;

    /// After a successful open: the soundfont loaded, the audio driver used ("" offline)
    /// and the latency of the audio buffer that driver asks for, in milliseconds (0 offline; for
    /// PulseAudio what its server gave; for JACK one period of its server, known once the first
    /// period has been made).
    std::string soundfontPath() const;
    std::string driverName() const;
    double latencyMs() const;
    /// Whether the sound stream is paused now (only the PulseAudio stream pauses).
    bool streamPaused() const;
    /// How often the PulseAudio server ran dry while the stream played.
    int64_t underruns() const;
    /// Why the last open failed ("" after a success).
    std::string lastError() const;

    /// Why `path` cannot be loaded as a soundfont before FluidSynth tries it: "" when it is a
    /// readable file that starts as a SoundFont does, else the reason ("the file does not exist", ...).
    static std::string soundfontFileProblem(const std::string& path);

    /// The soundfonts to try, in order: the system's default General MIDI soundfont, then
    /// FluidSynth's synth.default-soundfont setting, then other usual places; only existing files.
    static std::vector<std::string> findSoundfonts();

private:
    struct Impl;
    // Guards impl_ being made or released, options_.soundfont, soundfontPath_ and refused_ against a
    // soundfont replaced from another thread. send() needs no part of it: the engine never sends
    // while it opens or closes the output.
    mutable Mutex lifeMutex_;
    FluidSynthOptions options_;
    std::unique_ptr<Impl> impl_;
    std::string soundfontPath_ QW_GUARDED_BY(lifeMutex_);
    RefusedSoundfont refused_ QW_GUARDED_BY(lifeMutex_);
    std::string driverName_;
    std::string lastError_;
};

} // namespace qw
