// A JACK server of the test's own (the dummy audio driver, under a name nobody else uses) that
// ends while the engine plays to one of its ports, and then starts again.

#include "model/PackedMsg.h"
#include "ports/JackMidiInput.h"
#include "ports/JackMidiOutput.h"
#include "ports/JackServer.h"
#include "engine/LiveEngine.h"
#include "support/ChildProgram.h"
#include "support/FakeClock.h"
#include "support/FakeOutput.h"
#include "support/JackPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qw {
namespace {

using namespace std::chrono_literals;
using test::FakeClock;
using test::FakeOutput;
using test::JackPeer;
using test::Msg;

constexpr const char* kJackd = "/usr/bin/jackd";

/// jackd with the dummy driver under `name`, until stop().
class OwnJackServer {
public:
    explicit OwnJackServer(std::string name) : name_(std::move(name)) {}
    ~OwnJackServer()
    {
        stop();
        std::filesystem::remove(log_);
    }

    /// Starts the server and waits until clients can open; false when it does not come up.
    bool start()
    {
        log_ = (std::filesystem::temp_directory_path() / (name_ + ".log")).string();
        std::vector<std::string> env = test::environmentWithout({"JACK_DEFAULT_SERVER="});
        env.push_back("JACK_NO_AUDIO_RESERVATION=1");
        pid_ = test::startProgram(kJackd, {"--no-realtime", "-n", name_, "-d", "dummy", "-r", "48000", "-p", "1024"},
                                  env, log_, log_);
        for (int i = 0; i < 500; ++i) {
            if (jackServerRunning()) {
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    /// Ends the server as `kill` does. (Not SIGKILL: a server killed so stays in libjack's registry
    /// of servers, which holds eight of them machine-wide, until one of its name starts again.)
    void stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    std::string name_;
    std::string log_;
    pid_t pid_ = -1;
};

/// The server's MIDI ports as the program lists them: every port that receives as an output, every
/// port that sends as an input, and the program's own port.
LiveEngine::Ports listJackPorts()
{
    LiveEngine::Ports ports;
    if (const std::optional<JackMidiPorts> jack = findJackMidiPorts()) {
        for (const auto& port : jack->destinations) {
            ports.outputs.push_back(std::make_unique<JackMidiOutput>(port));
        }
        for (const auto& port : jack->sources) {
            ports.inputs.push_back(std::make_unique<JackMidiInput>(port));
        }
        ports.inputs.push_back(JackMidiInput::ownPort());
    }
    return ports;
}

std::vector<std::string> namesWith(const std::string& first, const LiveEngine::Ports& ports)
{
    std::vector<std::string> names{first};
    for (const auto& output : ports.outputs) {
        names.push_back(output->name());
    }
    return names;
}

TEST(JackServerGone, TheSynthesizerPlaysOnAndTheServersPortsComeBackWithIt)
{
    keepJackFromStartingServers();
    quietenJack();
    const std::string name = "qw-gone-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    OwnJackServer server(name);
    ASSERT_TRUE(server.start()) << "jackd did not start";

    auto receiver = std::make_unique<JackPeer>("qw-receiver", JackPeer::Kind::Receiver);
    ASSERT_TRUE(receiver->ok());
    auto clock = std::make_shared<FakeClock>();
    LiveEngine::Ports listed = listJackPorts();
    std::vector<std::unique_ptr<MidiOutput>> outputs;
    outputs.push_back(std::make_unique<FakeOutput>("Synth"));
    auto* synth = static_cast<FakeOutput*>(outputs[0].get());
    for (auto& output : listed.outputs) {
        outputs.push_back(std::move(output));
    }
    const int ownInput = static_cast<int>(listed.inputs.size());
    LiveEngine engine(std::make_unique<QueuePlayer>(std::move(outputs), clock), std::move(listed.inputs), ownInput,
                      clock, &listJackPorts);
    std::mutex mutex;
    std::condition_variable told;
    int losses = 0;
    engine.setOutputLostHandler([&] {
        std::lock_guard lock(mutex);
        ++losses;
        told.notify_all();
    });
    ASSERT_EQ(engine.beginMidi(100), 1);
    const std::vector<std::string> names = engine.outputNames();
    const auto port = std::find(names.begin(), names.end(), receiver->portName());
    ASSERT_NE(port, names.end());
    ASSERT_TRUE(engine.selectOutput(static_cast<int>(port - names.begin())));
    ASSERT_EQ(engine.inputNames().back(), "Qwertone");
    ASSERT_TRUE(receiver->settle());

    engine.addMidi(0, packMessage(0x90, 60, 90));
    engine.addMidi(1000, packMessage(0x90, 60, 0));
    engine.playMidi();
    ASSERT_TRUE(receiver->waitForCount(1));

    server.stop();
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(told.wait_for(lock, 10s, [&] { return losses > 0; })) << "the loss was not reported";
    }
    // The test's own client of the ended server goes first, as another program's would.
    receiver.reset();
    const size_t before = synth->count();
    engine.refreshPorts();
    EXPECT_TRUE(synth->isOpen());
    EXPECT_EQ(engine.currentOutput(), 0);
    EXPECT_EQ(engine.outputNames(), std::vector<std::string>{"Synth"});
    EXPECT_EQ(engine.inputNames(), std::vector<std::string>{"None"});
    EXPECT_EQ(engine.currentInput(), 0);
    // The song goes on from where it was, on the synthesizer.
    EXPECT_EQ(engine.midiPlaying(), 1);
    clock->advance(1000ms);
    ASSERT_TRUE(synth->waitForCount(before + 1));
    EXPECT_EQ(synth->messages().back(), (Msg{0x90, 60, 0}));
    engine.cmdMidi(0x90, 64, 80);
    ASSERT_TRUE(synth->waitForCount(before + 2));

    // The server comes back: its ports can be chosen again, the program's own input port too.
    ASSERT_TRUE(server.start()) << "jackd did not start again";
    JackPeer again("qw-receiver", JackPeer::Kind::Receiver);
    ASSERT_TRUE(again.ok());
    engine.refreshPorts();
    const std::vector<std::string> back = engine.outputNames();
    EXPECT_EQ(back, namesWith("Synth", listJackPorts()));
    const auto found = std::find(back.begin(), back.end(), again.portName());
    ASSERT_NE(found, back.end());
    ASSERT_TRUE(engine.selectOutput(static_cast<int>(found - back.begin())));
    ASSERT_TRUE(again.settle());
    engine.cmdMidi(0x91, 62, 70);
    ASSERT_TRUE(again.waitForCount(1));
    EXPECT_EQ(again.received()[0].bytes, (std::array<uint8_t, 3>{0x91, 62, 70}));
    const std::vector<std::string> inputs = engine.inputNames();
    EXPECT_EQ(inputs.back(), "Qwertone");
    EXPECT_TRUE(engine.selectInput(static_cast<int>(inputs.size()) - 1));
    engine.exitMidi();
}

} // namespace
} // namespace qw
