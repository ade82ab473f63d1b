#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <pulse/def.h>

struct pa_mainloop;
struct pa_context;
struct pa_stream;


namespace qw {

/// What a PulseAudioStream plays. Every call comes from the stream's own thread.
class PulseAudioSource {
public:
    virtual ~PulseAudioSource() = default;
    /// Makes the next `frames` frames of sound into `out`, interleaved stereo.
    virtual void render(float* out, int frames) = 0;
    /// After a period: true when nothing sounds and nothing is due soon, so that the stream may
    /// pause; the source's time then goes on with the real clock until resume(). False leaves
    /// everything as it was.
    virtual bool pause(int periodFrames) = 0;
    /// While paused: true when sound is to be made again (a message came, one is due soon, the
    /// output closes); else when to ask again at the latest (none: only when woken).
    virtual bool mustResume(int periodFrames, std::optional<std::chrono::steady_clock::time_point>& askAgainAt) = 0;
    /// Ends the pause: the source's time takes up from the real clock.
    virtual void resume() = 0;
};

struct PulseAudioStreamOptions {
    /// The server to connect to; empty: the user's (PULSE_SERVER, else the default one).
    std::string server{};
    std::string clientName = "Qwertone";
    int sampleRate = 48000;
    /// The frames made and written at each wake-up.
    int periodFrames = 128;
    /// The periods the server holds for the stream beyond the one the sink plays.
    int periods = 2;
};

/// A playback stream on a PulseAudio server, float stereo, run by a main loop on a thread of its
/// own: each time the server has room for a period, that thread makes one period from the
/// source and writes it, so that one wake-up of the program makes and writes one period. No other
/// thread of the sound library runs.
///
/// While the source pauses, the stream is corked and what it holds (silence) is dropped: the
/// server then stops asking for sound and its sink may rest. wake() resumes it: the stream is
/// filled with newly made periods and uncorked, so the next sound plays as soon as the server
/// can take it, from its first frame.
class PulseAudioStream {
public:
    /// Connects to the server and starts playing; null with `error` set when it cannot.
    static std::unique_ptr<PulseAudioStream> open(const PulseAudioStreamOptions& options, PulseAudioSource& source,
                                                  std::string& error);
    ~PulseAudioStream();

    PulseAudioStream(const PulseAudioStream&) = delete;
    PulseAudioStream& operator=(const PulseAudioStream&) = delete;

    /// Makes a paused stream ask its source whether to resume. Any thread; cheap while not paused.
    void wake();
    /// Whether the stream is corked now.
    bool corked() const { return corked_.load(std::memory_order_acquire); }
    /// The latency the server gave the stream's buffer, in ms.
    double latencyMs() const { return latencyMs_; }
    /// How often the server ran dry while the stream played (a period came too late).
    int64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }

private:
    PulseAudioStream(const PulseAudioStreamOptions& options, PulseAudioSource& source);
    bool connect(std::string& error);
    void run();
    void fill();
    void cork(bool on);
    static void onWritable(pa_stream* stream, size_t bytes, void* self);
    static void onUnderrun(pa_stream* stream, void* self);

    PulseAudioStreamOptions options_;
    PulseAudioSource& source_;
    size_t periodBytes_ = 0;
    pa_buffer_attr playing_{};
    pa_buffer_attr resting_{};
    // The stream's thread only: the period being made.
    std::vector<float> period_;
    double latencyMs_ = 0.0;
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    std::thread thread_;
    std::atomic<bool> corked_{false};
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> underruns_{0};
    // The stream's thread only: set while running a pause, so that writes wait for its end.
    bool pausing_ = false;
};

} // namespace qw
