#include "ports/FluidSynthOutput.h"

#include "files/RegularFile.h"
#include "ports/FluidSynthMessage.h"
#include "ports/FluidSynthSettings.h"
#include "ports/PulseAudioStream.h"

#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace qw {

namespace {

constexpr const char* kName = "Built-in synthesizer";

// Where General MIDI soundfonts usually are when the default one is missing.
constexpr const char* kUsualSoundfonts[] = {
    "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/soundfonts/default.sf2",
    "/usr/share/soundfonts/FluidR3_GM.sf2", "/usr/share/sounds/sf2/default.sf2",  "/usr/share/soundfonts/TimGM6mb.sf2",
};
constexpr const char* kDefaultSoundfont = "/usr/share/sounds/sf2/default-GM.sf2";

/// Why a file that looks like a soundfont still could not be loaded.
constexpr const char* kUnreadableSoundfont = "FluidSynth could not read it; the file may be damaged";

bool isFile(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// FluidSynth makes sound in blocks of this many frames; a message takes effect at the start of a block.
constexpr int kBlock = 64;
// Below this level (-96 dBFS, half the last bit of 16-bit sound) the synthesizer counts as silent.
constexpr float kSilence = 1.0f / 65536;
// How long the synthesizer must have been silent with no voice before it rests: longer than the
// reverb's and the chorus's delay lines, so that nothing is left in them to come out.
constexpr double kRestAfterSeconds = 0.2;
// What the lead adds to two audio periods: room for the player thread's wake-up delays.
constexpr std::chrono::milliseconds kLeadMargin{40};

/// A synthesizer that does not play yet, with the settings made for it alone.
struct SpareSynth {
    fluid_synth_t* synth = nullptr;
    fluid_settings_t* settings = nullptr;

    SpareSynth() = default;
    SpareSynth(const SpareSynth&) = delete;
    SpareSynth& operator=(const SpareSynth&) = delete;
    SpareSynth(SpareSynth&& o) noexcept
        : synth(std::exchange(o.synth, nullptr)), settings(std::exchange(o.settings, nullptr))
    {
    }
    SpareSynth& operator=(SpareSynth&& o) noexcept
    {
        std::swap(synth, o.synth);
        std::swap(settings, o.settings);
        return *this;
    }
    ~SpareSynth()
    {
        if (synth != nullptr) {
            delete_fluid_synth(synth);
        }
        if (settings != nullptr) {
            delete_fluid_settings(settings);
        }
    }
};

/// A channel's bank and program as the synthesizer keeps them.
struct Program {
    int bank = 0;
    int program = 0;
    friend bool operator==(const Program&, const Program&) = default;
};
constexpr int kChannels = 16;
using Programs = std::array<Program, kChannels>;

Programs programsOf(fluid_synth_t* synth)
{
    Programs out{};
    for (int ch = 0; ch < kChannels; ++ch) {
        int sfont = 0;
        fluid_synth_get_program(synth, ch, &sfont, &out[ch].bank, &out[ch].program);
    }
    return out;
}

/// Selects the programs on `synth` as MIDI would (bank, then program change), so that a
/// program missing from its soundfont falls back as it would on any other channel. Channels
/// whose program equals the one in `unless` are left alone.
void selectPrograms(fluid_synth_t* synth, const Programs& programs, const Programs* unless = nullptr)
{
    for (int ch = 0; ch < kChannels; ++ch) {
        if (unless != nullptr && (*unless)[ch] == programs[ch]) {
            continue;
        }
        fluid_synth_bank_select(synth, ch, static_cast<unsigned>(programs[ch].bank));
        fluid_synth_program_change(synth, ch, programs[ch].program);
    }
}

// The controllers that a change of soundfont keeps: modulation, volume, pan, expression,
// sustain, reverb and chorus sends.
constexpr int kKeptControllers[] = {1, 7, 10, 11, 64, 91, 93};

/// Gives `to` the pitch bend, its range and the kept controllers of `from` on every channel.
void copyControllers(fluid_synth_t* from, fluid_synth_t* to)
{
    for (int ch = 0; ch < kChannels; ++ch) {
        for (int cc : kKeptControllers) {
            int value = 0;
            int now = 0;
            if (fluid_synth_get_cc(from, ch, cc, &value) == FLUID_OK &&
                fluid_synth_get_cc(to, ch, cc, &now) == FLUID_OK && value != now) {
                fluid_synth_cc(to, ch, cc, value);
            }
        }
        int bend = 0;
        if (fluid_synth_get_pitch_bend(from, ch, &bend) == FLUID_OK) {
            fluid_synth_pitch_bend(to, ch, bend);
        }
        int range = 0;
        if (fluid_synth_get_pitch_wheel_sens(from, ch, &range) == FLUID_OK) {
            fluid_synth_pitch_wheel_sens(to, ch, range);
        }
    }
}

} // namespace

/// Where a period of sound goes: `left[i * step]` and `right[i * step]` for frame i.
struct PeriodOut {
    float* left;
    float* right;
    int step;
};

struct FluidSynthOutput::Impl final : OutputTimeline, PulseAudioSource {
    // The settings the output opened with; the audio driver keeps them, and so does the first
    // synthesizer. A synthesizer that took over from another owns its own (synthSettings).
    fluid_settings_t* settings = nullptr;
    // The synthesizer that plays. Read by the audio callback under timedMutex and by sendNow under
    // sendMutex; replaced (takeOver) only with both held.
    fluid_synth_t* synth = nullptr;
    fluid_settings_t* synthSettings = nullptr;
    Mutex sendMutex;
    fluid_audio_driver_t* driver = nullptr;
    // The program's own PulseAudio stream, which takes the place of FluidSynth's audio driver
    // where a PulseAudio server runs: it pauses while nothing sounds.
    std::unique_ptr<PulseAudioStream> stream;
    double rate = 48000;
    int configuredPeriod = 128;

    // The output's time: frames made so far, silence included. Written by the audio callback.
    std::atomic<int64_t> frames{0};
    std::atomic<int> periodFrames{0}; // length of the last audio period
    std::atomic<int64_t> synthesized{0};
    std::atomic<bool> resting{false};
    // Set after a message sent at once reached the synthesizer, so that a resting callback runs it again.
    std::atomic<bool> woken{false};

    // While resting, the stream may pause (see PulseAudioSource): it is corked, nothing is made
    // and the output's time goes on with the real clock, until a message is sent at once, or the
    // next timed message is near. `pausing` is set before the stream looks for a reason not to
    // pause and senders set theirs before they look at it, so that one of them sees the other.
    std::atomic<bool> pausing{false};
    // Guards the output's time while a pause holds it: the time then counts from pausedAt.
    Mutex clockMutex;
    bool paused QW_GUARDED_BY(clockMutex) = false;
    std::chrono::steady_clock::time_point pausedAt QW_GUARDED_BY(clockMutex);
    int64_t pausedFrame QW_GUARDED_BY(clockMutex) = 0;

    struct Timed {
        int64_t frame;
        uint8_t status, data1, data2;
    };
    // Held by the audio callback while it makes a period, so that a message is either applied
    // there or dropped, and a release sent after a drop cannot come before the dropped note.
    Mutex timedMutex QW_ACQUIRED_BEFORE(sendMutex);
    std::deque<Timed> timed QW_GUARDED_BY(timedMutex); // in time order

    // Set when an audio driver plays the sound, whose periods follow the real clock.
    bool paced = false;
    // Audio callback only.
    bool anchored = false;
    std::chrono::steady_clock::time_point anchorAt;
    int64_t anchorFrames = 0;
    // Frames taken from the synthesizer: its position within its block. Also set by takeOver,
    // under timedMutex, for the synthesizer that takes over.
    int64_t synthFrames = 0;
    int64_t silentFrames = 0;

    ~Impl() override
    {
        // The stream's or the driver's thread renders the synth, so they go first.
        stream.reset();
        if (driver != nullptr) {
            delete_fluid_audio_driver(driver);
        }
        if (synth != nullptr) {
            delete_fluid_synth(synth);
        }
        if (synthSettings != nullptr) {
            delete_fluid_settings(synthSettings);
        }
        if (settings != nullptr) {
            delete_fluid_settings(settings);
        }
    }

    /// The programs of the channels of the synthesizer that plays. Called with the output's
    /// life guarded, so that the synthesizer stays.
    Programs programs() { return programsOf(synth); }

    /// Makes `spare` the synthesizer that plays, between two periods of sound, with the channels'
    /// state of the old one. Returns the old one, to be deleted without any lock held.
    SpareSynth takeOver(SpareSynth spare)
    {
        const MutexLock timedLock(timedMutex);
        const MutexLock sendLock(sendMutex);
        // Programs are best selected on the spare beforehand: a selection may load samples. Only
        // those changed since then are selected here.
        const Programs selected = programsOf(spare.synth);
        selectPrograms(spare.synth, programsOf(synth), &selected);
        copyControllers(synth, spare.synth);
        SpareSynth old;
        old.synth = std::exchange(synth, std::exchange(spare.synth, nullptr));
        // Null for the first synthesizer, whose settings stay with the audio driver.
        old.settings = std::exchange(synthSettings, std::exchange(spare.settings, nullptr));
        // The new synthesizer starts a block with its first frame.
        synthFrames = 0;
        return old;
    }

    Time toTime(int64_t f) const
    {
        return Time(static_cast<int64_t>(std::llround(static_cast<double>(f) * 1e9 / rate)));
    }
    int64_t toFrames(Time t) const { return std::llround(static_cast<double>(t.count()) * rate / 1e9); }

    Time now() override
    {
        MutexLock g(clockMutex);
        const Time t = toTime(frames.load(std::memory_order_acquire));
        if (!paused) {
            return t;
        }
        return t + std::chrono::duration_cast<Time>(std::chrono::steady_clock::now() - pausedAt);
    }

    void sendAt(Time at, uint8_t status, uint8_t data1, uint8_t data2) override
    {
        const Timed t{toFrames(at), status, data1, data2};
        {
            MutexLock g(timedMutex);
            const auto pos = std::upper_bound(timed.begin(), timed.end(), t.frame,
                                              [](int64_t f, const Timed& e) { return f < e.frame; });
            timed.insert(pos, t);
        }
        wakeStream();
    }

    void wakeStream()
    {
        if (pausing.load() && stream) {
            stream->wake();
        }
    }

    /// The frame of the next timed message, or none.
    std::optional<int64_t> nextTimedFrame()
    {
        MutexLock g(timedMutex);
        if (timed.empty()) {
            return std::nullopt;
        }
        return timed.front().frame;
    }

    /// How long before the next timed message a pause ends, so that its period is made in time.
    int64_t resumeMargin(int len) const
    {
        return 2 * static_cast<int64_t>(len) + toFrames(std::chrono::milliseconds(5));
    }

    void render(float* out, int frames) override { makePeriod(frames, {out, out + 1, 2}); }

    bool pause(int len) override
    {
        if (!resting.load(std::memory_order_relaxed)) {
            return false;
        }
        pausing.store(true);
        const int64_t start = frames.load(std::memory_order_relaxed);
        const auto next = nextTimedFrame();
        if (woken.load() || (next && *next < start + resumeMargin(len))) {
            pausing.store(false);
            return false;
        }
        MutexLock c(clockMutex);
        paused = true;
        pausedAt = std::chrono::steady_clock::now();
        pausedFrame = start;
        return true;
    }

    bool mustResume(int len, std::optional<std::chrono::steady_clock::time_point>& askAgainAt) override
    {
        if (woken.load()) {
            return true;
        }
        const auto next = nextTimedFrame();
        if (!next) {
            return false;
        }
        std::chrono::steady_clock::time_point at;
        int64_t frame = 0;
        {
            const MutexLock c(clockMutex);
            at = pausedAt;
            frame = pausedFrame;
        }
        const int64_t nowFrame =
            frame + toFrames(std::chrono::duration_cast<Time>(std::chrono::steady_clock::now() - at));
        if (*next < nowFrame + resumeMargin(len)) {
            return true;
        }
        askAgainAt = at + toTime(*next - resumeMargin(len) - frame);
        return false;
    }

    void resume() override
    {
        {
            MutexLock c(clockMutex);
            const auto elapsed = std::chrono::steady_clock::now() - pausedAt;
            frames.store(pausedFrame + toFrames(std::chrono::duration_cast<Time>(elapsed)), std::memory_order_release);
            paused = false;
        }
        pausing.store(false);
    }

    std::vector<Pending> dropPending() override
    {
        MutexLock g(timedMutex);
        std::vector<Pending> out;
        out.reserve(timed.size());
        for (const Timed& t : timed) {
            out.push_back({toTime(t.frame), t.status, t.data1, t.data2});
        }
        timed.clear();
        return out;
    }

    Time lead() override
    {
        const int period = std::max(configuredPeriod, periodFrames.load(std::memory_order_relaxed));
        return toTime(2 * static_cast<int64_t>(period)) + kLeadMargin;
    }

    void sendNow(uint8_t status, uint8_t data1, uint8_t data2)
    {
        {
            MutexLock g(sendMutex);
            applyToSynth(synth, status, data1, data2);
        }
        woken.store(true);
        wakeStream();
    }

    /// When the audio server ran dry (it played silence while this callback was late), the frames
    /// made fall behind the time that has passed: the output's time then jumps to the real
    /// clock, so that the song goes on in time instead of running late by every dropout.
    void keepUpWithTheRealClock(int len)
    {
        const auto now = std::chrono::steady_clock::now();
        const int64_t made = frames.load(std::memory_order_relaxed);
        if (!anchored) {
            anchored = true;
            anchorAt = now;
            anchorFrames = made;
            return;
        }
        const int64_t passed = anchorFrames + toFrames(std::chrono::duration_cast<Time>(now - anchorAt));
        const int64_t slack = len + toFrames(std::chrono::milliseconds(1));
        if (made < passed - slack) {
            frames.store(passed, std::memory_order_release);
        }
    }

    /// Makes one audio period of `len` frames into `out`.
    void makePeriod(int len, PeriodOut out)
    {
        float* const left = out.left;
        float* const right = out.right;
        const int step = out.step;
        if (paced) {
            keepUpWithTheRealClock(len);
        }
        MutexLock g(timedMutex);
        const int64_t start = frames.load(std::memory_order_relaxed);
        periodFrames.store(len, std::memory_order_relaxed);
        bool rest = resting.load(std::memory_order_relaxed);
        if (woken.exchange(false, std::memory_order_acq_rel) ||
            (!timed.empty() && timed.front().frame < start + len + kBlock)) {
            rest = false;
            silentFrames = 0;
        }
        if (rest) {
            for (int i = 0; i < len; ++i) {
                left[i * step] = 0.0f;
                right[i * step] = 0.0f;
            }
            frames.store(start + len, std::memory_order_release);
            return;
        }
        resting.store(false, std::memory_order_relaxed);

        float peak = 0.0f;
        int done = 0;
        while (done < len) {
            const int64_t cur = start + done;
            const int inBlock = static_cast<int>(synthFrames % kBlock);
            // Where the synthesizer's next block starts: a message applied now takes effect there.
            const int64_t boundary = cur + (inBlock == 0 ? 0 : kBlock - inBlock);
            if (boundary == cur) {
                while (!timed.empty() && timed.front().frame < cur + kBlock / 2) {
                    const Timed& t = timed.front();
                    applyToSynth(synth, t.status, t.data1, t.data2);
                    timed.pop_front();
                }
            }
            int64_t n = len - done;
            if (!timed.empty()) {
                // The block start nearest to the next message's time.
                const int64_t at = timed.front().frame;
                int64_t b = boundary;
                if (at >= b + kBlock / 2) {
                    b += ((at - b - kBlock / 2) / kBlock + 1) * kBlock;
                }
                n = std::min(n, b - cur);
            }
            const int count = static_cast<int>(n);
            fluid_synth_write_float(synth, count, left, done * step, step, right, done * step, step);
            for (int i = done; i < done + count; ++i) {
                peak = std::max({peak, std::abs(left[i * step]), std::abs(right[i * step])});
            }
            synthFrames += count;
            done += count;
        }
        synthesized.fetch_add(len, std::memory_order_relaxed);

        if (peak < kSilence && fluid_synth_get_active_voice_count(synth) == 0) {
            silentFrames += len;
            if (static_cast<double>(silentFrames) >= kRestAfterSeconds * rate) {
                resting.store(true, std::memory_order_relaxed);
            }
        } else {
            silentFrames = 0;
        }
        frames.store(start + len, std::memory_order_release);
    }

    static int audioCallback(void* data, int len, int nfx, float* fx[], int nout, float* out[])
    {
        auto* impl = static_cast<Impl*>(data);
        for (int i = 0; i < nfx; ++i) {
            std::fill(fx[i], fx[i] + len, 0.0f);
        }
        if (nout < 2) {
            for (int i = 0; i < nout; ++i) {
                std::fill(out[i], out[i] + len, 0.0f);
            }
            return FLUID_OK;
        }
        impl->makePeriod(len, {out[0], out[1], 1});
        for (int i = 2; i < nout; ++i) {
            std::fill(out[i], out[i] + len, 0.0f);
        }
        return FLUID_OK;
    }
};

FluidSynthOutput::FluidSynthOutput(FluidSynthOptions options) : options_(std::move(options)) {}

FluidSynthOutput::~FluidSynthOutput() = default;

std::vector<std::string> FluidSynthOutput::findSoundfonts()
{
    std::vector<std::string> candidates{kDefaultSoundfont};
    if (fluid_settings_t* settings = new_fluid_settings()) {
        char* configured = nullptr;
        if (fluid_settings_dupstr(settings, "synth.default-soundfont", &configured) == FLUID_OK &&
            configured != nullptr) {
            candidates.emplace_back(configured);
        }
        fluid_free(configured);
        delete_fluid_settings(settings);
    }
    candidates.insert(candidates.end(), std::begin(kUsualSoundfonts), std::end(kUsualSoundfonts));

    // The default names are links (to the same file, often): each file is tried once.
    std::vector<std::string> found;
    std::vector<std::filesystem::path> targets;
    for (const auto& c : candidates) {
        if (!isFile(c)) {
            continue;
        }
        std::error_code ec;
        const auto target = std::filesystem::canonical(c, ec);
        if (ec || std::find(targets.begin(), targets.end(), target) == targets.end()) {
            found.push_back(c);
            targets.push_back(target);
        }
    }
    return found;
}

bool FluidSynthOutput::open()
{
    const MutexLock life(lifeMutex_);
    if (impl_) {
        return true;
    }
    lastError_.clear();
    auto impl = std::make_unique<Impl>();
    impl->settings = newFluidSynthSettings(options_);
    if (impl->settings == nullptr) {
        lastError_ = "FluidSynth settings could not be made";
        return false;
    }
    fluid_settings_t* s = impl->settings;
    impl->rate = options_.sampleRate;
    impl->configuredPeriod = options_.periodSize;
    impl->synth = new_fluid_synth(s);
    if (impl->synth == nullptr) {
        lastError_ = "the FluidSynth synthesizer could not be made";
        return false;
    }

    std::string loaded;
    bool tried = false;
    const auto load = [&](const std::string& path) {
        tried = true;
        if (soundfontFileProblem(path).empty() && fluid_synth_sfload(impl->synth, path.c_str(), 1) != FLUID_FAILED) {
            loaded = path;
        }
        return !loaded.empty();
    };
    // Why the soundfont it was set to open with does not play, told once another one does:
    // FluidSynth itself says nothing of why it failed.
    std::string refusal;
    if (!options_.soundfont.empty() && !load(options_.soundfont)) {
        refusal = soundfontFileProblem(options_.soundfont);
        if (refusal.empty()) {
            refusal = kUnreadableSoundfont;
        }
    }
    // The system's soundfonts are looked for only when they are needed.
    if (loaded.empty() && (options_.soundfont.empty() || options_.fallBackToSystemSoundfonts)) {
        for (const auto& path : findSoundfonts()) {
            if (load(path)) {
                break;
            }
        }
    }
    if (loaded.empty()) {
        lastError_ = tried ? "no soundfont could be loaded" : "no soundfont was found";
        return false;
    }

    // The audio driver comes after the soundfont: its thread starts rendering at once and
    // would contend with the load for the synthesizer's lock.
    std::string driverName;
    if (options_.audioDriver) {
        impl->paced = true;
        for (const auto& d : options_.drivers) {
            if (d == "pulseaudio") {
                // The program's own stream, which pauses while nothing sounds. FluidSynth's
                // drivers cannot: ALSA reports an underrun to recover from and JACK drops a
                // client whose callback blocks.
                // Its buffer holds one audio period, as FluidSynth's PulseAudio driver asks for,
                // made and written in `periods` parts: the server asks for more each time one
                // part has room, and that room must be less than the buffer.
                std::string why;
                impl->stream = PulseAudioStream::open(
                    {.server = options_.pulseServer,
                     .sampleRate = options_.sampleRate,
                     .periodFrames = std::max(kBlock, options_.periodSize / std::max(1, options_.periods)),
                     .periods = std::max(1, options_.periods)},
                    *impl, why);
                if (impl->stream) {
                    driverName = d;
                    break;
                }
                continue;
            }
            if (fluid_settings_setstr(s, "audio.driver", d.c_str()) != FLUID_OK) {
                continue;
            }
            impl->driver = new_fluid_audio_driver2(s, &Impl::audioCallback, impl.get());
            if (impl->driver != nullptr) {
                driverName = d;
                break;
            }
        }
        if (impl->driver == nullptr && !impl->stream) {
            lastError_ = "no audio device could be opened";
            return false;
        }
    }

    impl_ = std::move(impl);
    soundfontPath_ = loaded;
    refused_ = refusal.empty() ? RefusedSoundfont{} : RefusedSoundfont{options_.soundfont, refusal};
    driverName_ = driverName;
    return true;
}

void FluidSynthOutput::send(uint8_t status, uint8_t data1, uint8_t data2)
{
    if (impl_) {
        impl_->sendNow(status, data1, data2);
    }
}

void FluidSynthOutput::close()
{
    const MutexLock life(lifeMutex_);
    impl_.reset();
    soundfontPath_.clear();
    refused_ = {};
    driverName_.clear();
}

std::string FluidSynthOutput::soundfont() const
{
    const MutexLock life(lifeMutex_);
    return impl_ ? soundfontPath_ : options_.soundfont;
}

RefusedSoundfont FluidSynthOutput::refusedSoundfont() const
{
    const MutexLock life(lifeMutex_);
    return refused_;
}

std::string FluidSynthOutput::replaceSoundfont(const std::string& path)
{
    if (std::string problem = soundfontFileProblem(path); !problem.empty()) {
        return problem;
    }
    FluidSynthOptions options;
    std::optional<Programs> programs;
    {
        const MutexLock life(lifeMutex_);
        options = options_;
        if (impl_) {
            programs = impl_->programs();
        }
    }
    // The load and the samples of the channels' programs, with no lock held: the sound and the
    // senders go on with the old synthesizer meanwhile.
    SpareSynth spare;
    spare.settings = newFluidSynthSettings(options);
    if (spare.settings == nullptr) {
        return "FluidSynth settings could not be made";
    }
    spare.synth = new_fluid_synth(spare.settings);
    if (spare.synth == nullptr) {
        return "the FluidSynth synthesizer could not be made";
    }
    if (fluid_synth_sfload(spare.synth, path.c_str(), 1) == FLUID_FAILED) {
        return kUnreadableSoundfont;
    }
    if (programs) {
        selectPrograms(spare.synth, *programs);
    }

    SpareSynth old;
    {
        const MutexLock life(lifeMutex_);
        if (impl_) {
            old = impl_->takeOver(std::move(spare));
            soundfontPath_ = path;
        }
        options_.soundfont = path;
        refused_ = {};
    }
    // The old synthesizer (or the unused new one, while closed) goes here, with no lock held.
    return {};
}

std::string FluidSynthOutput::soundfontFileProblem(const std::string& path)
{
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (path.empty() || !std::filesystem::exists(status)) {
        return "the file does not exist";
    }
    if (!std::filesystem::is_regular_file(status)) {
        return "it is not a file";
    }
    // FluidSynth opens the file as it stands: this look, which never waits on a FIFO put in its
    // place, comes before every load.
    std::string why;
    const int fd = openRegularFile(path, why);
    if (fd < 0) {
        return why == kNotRegularFile ? "it is not a file" : "it cannot be read (" + why + ")";
    }
    // SF2 and SF3 files alike are RIFF files of the form "sfbk".
    char head[12] = {};
    ssize_t got = 0;
    do {
        got = ::pread(fd, head, sizeof head, 0);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    if (got != static_cast<ssize_t>(sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "sfbk", 4) != 0) {
        return "it is not a SoundFont file (SF2 or SF3)";
    }
    return {};
}

std::string FluidSynthOutput::name() const { return kName; }

OutputTimeline* FluidSynthOutput::timeline() { return impl_.get(); }

std::vector<float> FluidSynthOutput::render(int frames)
{
    if (!impl_ || impl_->driver != nullptr || impl_->stream || frames <= 0) {
        return {};
    }
    std::vector<float> left(static_cast<size_t>(frames));
    std::vector<float> right(static_cast<size_t>(frames));
    impl_->makePeriod(frames, {left.data(), right.data(), 1});
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    for (size_t i = 0; i < left.size(); ++i) {
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
    return out;
}

int64_t FluidSynthOutput::synthesizedFrames() const { return impl_ ? impl_->synthesized.load() : 0; }

bool FluidSynthOutput::resting() const { return impl_ && impl_->resting.load(); }

std::string FluidSynthOutput::soundfontPath() const
{
    const MutexLock life(lifeMutex_);
    return soundfontPath_;
}

std::string FluidSynthOutput::driverName() const { return driverName_; }

double FluidSynthOutput::latencyMs() const
{
    if (!impl_) {
        return 0.0;
    }
    if (impl_->stream) {
        return impl_->stream->latencyMs();
    }
    if (impl_->driver == nullptr) {
        return 0.0;
    }
    // ALSA is asked for all of its periods; JACK plays what one of its own periods makes.
    double frames = options_.periodSize;
    if (driverName_ == "alsa") {
        frames *= options_.periods;
    } else if (driverName_ == "jack") {
        frames = impl_->periodFrames.load();
    }
    return 1000.0 * frames / options_.sampleRate;
}

bool FluidSynthOutput::streamPaused() const { return impl_ && impl_->stream && impl_->stream->corked(); }

int64_t FluidSynthOutput::underruns() const { return impl_ && impl_->stream ? impl_->stream->underruns() : 0; }

std::string FluidSynthOutput::lastError() const { return lastError_; }

} // namespace qw
