#include "ports/PulseAudioStream.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <climits>
#include <pthread.h>
#include <sched.h>

namespace qw {

namespace {

// The priority FluidSynth's own audio drivers ask for; refused without real-time rights.
constexpr int kAudioPriority = 60;

void forget(pa_operation* op)
{
    if (op != nullptr) {
        pa_operation_unref(op);
    }
}

bool isGood(pa_context_state_t s) { return PA_CONTEXT_IS_GOOD(s); }
bool isGood(pa_stream_state_t s) { return PA_STREAM_IS_GOOD(s); }

/// Runs `loop` until `state()` is `ready`; false once it has failed instead.
template <typename State, typename Read> bool runUntil(pa_mainloop* loop, Read state, State ready)
{
    for (State s = state(); s != ready; s = state()) {
        if (!isGood(s) || pa_mainloop_iterate(loop, 1, nullptr) < 0) {
            return false;
        }
    }
    return true;
}

} // namespace

PulseAudioStream::PulseAudioStream(const PulseAudioStreamOptions& options, PulseAudioSource& source)
    : options_(options), source_(source),
      periodBytes_(static_cast<size_t>(options.periodFrames) * 2 * sizeof(float)),
      period_(static_cast<size_t>(options.periodFrames) * 2)
{
}

std::unique_ptr<PulseAudioStream> PulseAudioStream::open(const PulseAudioStreamOptions& options,
                                                         PulseAudioSource& source, std::string& error)
{
    std::unique_ptr<PulseAudioStream> stream(new PulseAudioStream(options, source));
    if (!stream->connect(error)) {
        return nullptr;
    }
    stream->thread_ = std::thread([s = stream.get()] { s->run(); });
    return stream;
}

bool PulseAudioStream::connect(std::string& error)
{
    loop_ = pa_mainloop_new();
    if (loop_ == nullptr) {
        error = "the PulseAudio main loop could not be made";
        return false;
    }
    context_ = pa_context_new(pa_mainloop_get_api(loop_), options_.clientName.c_str());
    if (context_ == nullptr) {
        error = "the PulseAudio context could not be made";
        return false;
    }
    const auto failed = [&](const char* what) {
        error = std::string(what) + ": " + pa_strerror(pa_context_errno(context_));
        return false;
    };
    if (pa_context_connect(context_, options_.server.empty() ? nullptr : options_.server.c_str(), PA_CONTEXT_NOFLAGS,
                           nullptr) < 0) {
        return failed("no PulseAudio server");
    }
    if (!runUntil(loop_, [&] { return pa_context_get_state(context_); }, PA_CONTEXT_READY)) {
        return failed("no PulseAudio server");
    }

    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(options_.sampleRate), 2};
    stream_ = pa_stream_new(context_, "Built-in synthesizer", &spec, nullptr);
    if (stream_ == nullptr) {
        return failed("the PulseAudio stream could not be made");
    }
    // The server asks for one period at a time and holds `periods` of them; it starts to play,
    // also after running dry, as soon as one period is there. With the latency adjusted, the
    // sink plays what it takes at once instead of keeping a buffer of its own on top.
    playing_.maxlength = static_cast<uint32_t>(-1);
    playing_.tlength = static_cast<uint32_t>(periodBytes_ * static_cast<size_t>(options_.periods));
    playing_.prebuf = static_cast<uint32_t>(periodBytes_);
    playing_.minreq = static_cast<uint32_t>(periodBytes_);
    playing_.fragsize = static_cast<uint32_t>(-1);
    // While corked the stream asks for a long latency, or the sink would go on waking as often as
    // the stream asked for while it played.
    resting_ = playing_;
    resting_.tlength = static_cast<uint32_t>(pa_usec_to_bytes(2 * PA_USEC_PER_SEC, &spec));
    if (pa_stream_connect_playback(stream_, nullptr, &playing_, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0) {
        return failed("the PulseAudio stream could not be connected");
    }
    if (!runUntil(loop_, [&] { return pa_stream_get_state(stream_); }, PA_STREAM_READY)) {
        return failed("the PulseAudio stream could not be connected");
    }
    if (const pa_buffer_attr* got = pa_stream_get_buffer_attr(stream_)) {
        latencyMs_ = static_cast<double>(pa_bytes_to_usec(got->tlength, &spec)) / 1000.0;
    }
    pa_stream_set_write_callback(stream_, &PulseAudioStream::onWritable, this);
    pa_stream_set_underflow_callback(stream_, &PulseAudioStream::onUnderrun, this);
    return true;
}

PulseAudioStream::~PulseAudioStream()
{
    if (thread_.joinable()) {
        stop_.store(true);
        pa_mainloop_wakeup(loop_);
        thread_.join();
    }
    if (stream_ != nullptr) {
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
    }
    if (context_ != nullptr) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (loop_ != nullptr) {
        pa_mainloop_free(loop_);
    }
}

void PulseAudioStream::wake() { pa_mainloop_wakeup(loop_); }

void PulseAudioStream::onWritable(pa_stream*, size_t, void* self)
{
    auto* s = static_cast<PulseAudioStream*>(self);
    if (!s->pausing_) {
        s->fill();
    }
}

void PulseAudioStream::onUnderrun(pa_stream*, void* self)
{
    auto* s = static_cast<PulseAudioStream*>(self);
    if (!s->pausing_) {
        s->underruns_.fetch_add(1, std::memory_order_relaxed);
    }
}

void PulseAudioStream::fill()
{
    // Right after a pause the server may not yet have said that the dropped room is free again:
    // the first period goes out all the same.
    bool first = corked_.load(std::memory_order_relaxed);
    while (first || pa_stream_writable_size(stream_) >= periodBytes_) {
        first = false;
        source_.render(period_.data(), options_.periodFrames);
        if (pa_stream_write(stream_, period_.data(), periodBytes_, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            return;
        }
        if (source_.pause(options_.periodFrames)) {
            pausing_ = true;
            cork(true);
            return;
        }
    }
}

void PulseAudioStream::cork(bool on)
{
    if (on) {
        forget(pa_stream_cork(stream_, 1, nullptr, nullptr));
        // What the stream still holds is silence (the source pauses only after a while of it):
        // dropped, so that the next sound does not wait behind it.
        forget(pa_stream_flush(stream_, nullptr, nullptr));
        forget(pa_stream_set_buffer_attr(stream_, &resting_, nullptr, nullptr));
    } else {
        forget(pa_stream_cork(stream_, 0, nullptr, nullptr));
    }
    corked_.store(on, std::memory_order_release);
}

void PulseAudioStream::run()
{
    pthread_setname_np(pthread_self(), "qw-sound");
    sched_param param{};
    param.sched_priority = kAudioPriority;
    // Refused without the right to real-time scheduling; the sound is then made at normal priority.
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);

    fill();
    while (!stop_.load()) {
        std::optional<std::chrono::steady_clock::time_point> askAgainAt;
        if (pausing_) {
            if (source_.mustResume(options_.periodFrames, askAgainAt)) {
                source_.resume();
                pausing_ = false;
                forget(pa_stream_set_buffer_attr(stream_, &playing_, nullptr, nullptr));
                // The first periods go into the stream before it plays, so that it starts with them.
                fill();
                if (!pausing_) {
                    cork(false);
                }
                continue;
            }
        }
        int timeoutUs = -1;
        if (askAgainAt) {
            const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(
                *askAgainAt - std::chrono::steady_clock::now());
            timeoutUs = static_cast<int>(std::clamp<int64_t>(wait.count(), 0, INT_MAX));
        }
        if (pa_mainloop_prepare(loop_, timeoutUs) < 0 || pa_mainloop_poll(loop_) < 0 ||
            pa_mainloop_dispatch(loop_) < 0) {
            break;
        }
    }
}

} // namespace qw
