#pragma once
// A PulseAudio server of the tests' own, whose only sink is a null sink that takes float stereo
// at 48 kHz, and a recorder of that sink's monitor: what the sink played, sample for sample, and
// when each fragment of it arrived.

#include "support/ChildProgram.h"

#include <pulse/simple.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace qw::test {

/// Runs `pulseaudio` with a null sink "null" and a socket in a folder of its own, until destroyed.
class PulseServer {
public:
    PulseServer()
    {
        char pattern[] = "/tmp/qwertone-pulse-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            return;
        }
        dir_ = pattern;
        const std::string socket = dir_ + "/native";
        std::vector<std::string> env = environmentWithout({"XDG_RUNTIME_DIR=", "HOME=", "PULSE_SERVER="});
        env.push_back("XDG_RUNTIME_DIR=" + dir_);
        env.push_back("HOME=" + dir_);
        pid_ = startProgram("/usr/bin/pulseaudio",
                            {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                             "--load=module-null-sink sink_name=null format=float32le rate=48000 channels=2",
                             "--load=module-native-protocol-unix socket=" + socket},
                            env, dir_ + "/out.log", dir_ + "/err.log");
        for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (std::filesystem::exists(socket)) {
            address_ = "unix:" + socket;
        }
    }
    ~PulseServer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (!dir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
    }
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    static bool installed() { return std::filesystem::exists("/usr/bin/pulseaudio"); }
    /// The server's address ("unix:…"); empty when it did not start.
    const std::string& address() const { return address_; }
    pid_t pid() const { return pid_; }

    /// Whether the server holds a playback stream and it is corked, as `pactl` tells it.
    std::optional<bool> streamCorked() const
    {
        const std::string command = "pactl --server='" + address_ + "' list sink-inputs 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            return std::nullopt;
        }
        std::string out;
        std::array<char, 512> buffer{};
        while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
            out += buffer.data();
        }
        pclose(pipe);
        if (out.find("Corked: yes") != std::string::npos) {
            return true;
        }
        if (out.find("Corked: no") != std::string::npos) {
            return false;
        }
        return std::nullopt;
    }

private:
    std::string dir_;
    std::string address_;
    pid_t pid_ = -1;
};

/// Records the null sink's monitor, float stereo at 48 kHz, on a thread of its own, into room
/// made beforehand for `seconds` of sound.
class MonitorRecorder {
public:
    static constexpr int kFragment = 64;

    /// `server`: empty for the user's (PULSE_SERVER).
    explicit MonitorRecorder(const std::string& server, double seconds)
        : samples_(static_cast<size_t>(seconds * 48000) / kFragment * kFragment * 2),
          arrivals_(samples_.size() / 2 / kFragment)
    {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, 48000, 2};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.fragsize = kFragment * 2 * sizeof(float);
        int error = 0;
        simple_ = pa_simple_new(server.empty() ? nullptr : server.c_str(), "qwertone-monitor", PA_STREAM_RECORD,
                                "null.monitor", "monitor", &spec, nullptr, &attr, &error);
        if (simple_ != nullptr) {
            thread_ = std::thread([this] { run(); });
        }
    }
    ~MonitorRecorder()
    {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (simple_ != nullptr) {
            pa_simple_free(simple_);
        }
    }
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    bool ok() const { return simple_ != nullptr; }
    /// Frames recorded so far; the samples of those frames stay as they are.
    size_t frames() const { return fragments() * kFragment; }
    size_t fragments() const { return count_.load(std::memory_order_acquire); }
    float sample(size_t frame, int channel) const { return samples_[frame * 2 + static_cast<size_t>(channel)]; }
    std::chrono::steady_clock::time_point arrival(size_t fragment) const { return arrivals_[fragment]; }

    /// The first frame of [from, to) whose left or right sample exceeds `level`, looking at what
    /// has been recorded; none yet.
    std::optional<size_t> firstAbove(float level, size_t from = 0, size_t to = SIZE_MAX) const
    {
        const size_t n = std::min(to, frames());
        for (size_t f = from; f < n; ++f) {
            if (std::abs(sample(f, 0)) > level || std::abs(sample(f, 1)) > level) {
                return f;
            }
        }
        return std::nullopt;
    }

    /// Waits until `frames` frames are recorded, at most `patience`.
    bool waitForFrames(size_t frames, std::chrono::seconds patience) const
    {
        const auto until = std::chrono::steady_clock::now() + patience;
        while (this->frames() < frames && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return this->frames() >= frames;
    }

private:
    void run()
    {
        int error = 0;
        while (!stop_ && count_.load() < arrivals_.size()) {
            const size_t i = count_.load(std::memory_order_relaxed);
            if (pa_simple_read(simple_, &samples_[i * kFragment * 2], kFragment * 2 * sizeof(float), &error) < 0) {
                return;
            }
            arrivals_[i] = std::chrono::steady_clock::now();
            count_.store(i + 1, std::memory_order_release);
        }
    }

    pa_simple* simple_ = nullptr;
    std::vector<float> samples_;
    std::vector<std::chrono::steady_clock::time_point> arrivals_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> count_{0};
};

} // namespace qw::test
