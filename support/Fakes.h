#pragma once

// Test doubles for the engine and the windows, and a fixture that ties them with the modal
// questions into a Context: for the tests of the commands and the layers above them. The
// layers below build their own part only (StateFixture.h, RollFixture.h).

#include "commands/Context.h"
#include "commands/Program.h"
#include "model/ProgramState.h"
#include "model/Questions.h"
#include "model/Shell.h"
#include "engine/InputHost.h"
#include "engine/MidiEngine.h"
#include "engine/SoundfontHost.h"
#include "roll/PianoRoll.h"
#include "support/RollFixture.h"
#include "support/ScriptedQuestions.h"
#include "support/StateFixture.h"

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qw::test {

struct Sent {
    int status, data1, data2;
    friend bool operator==(const Sent&, const Sent&) = default;
};

/// Records every call; the test sets the clock and whether the queue plays. It has a built-in
/// synthesizer and an input unless the test takes them away.
class FakeEngine : public MidiEngine, public SoundfontHost, public InputHost {
public:
    int16_t beginResult = 1;
    std::vector<Sent> sent;                         ///< cmdMidi calls, in order
    std::vector<std::pair<int32_t, int32_t>> queue; ///< addMidi calls of the current queue
    std::vector<std::string> calls;                 ///< names of every call, in order
    int32_t timer = 0;                              ///< what getMidiTimer returns
    int32_t passLength = 0;                         ///< of the last playMidiLooped; 0 after playMidi
    bool playing = false;
    bool newQueueNext = true;
    /// Runs inside the first midiPlaying() question of a take, standing in for the user.
    std::function<void()> onPlay;
    std::function<void()> endedHandler;
    std::vector<std::string> outputs{"Built-in synthesizer"}; ///< what outputNames lists
    std::vector<int> unopenable;                              ///< outputs that selectOutput cannot open
    int current = 0;
    bool midiSystem = true; ///< what midiSystemFound answers

    int16_t beginMidi(int32_t) override
    {
        calls.push_back("beginMidi");
        return beginResult;
    }
    void cmdMidi(int16_t s, int16_t d1, int16_t d2) override
    {
        calls.push_back("cmdMidi");
        sent.push_back({s, d1, d2});
    }
    void addMidi(int32_t time, int32_t msg) override
    {
        if (newQueueNext) {
            queue.clear();
            newQueueNext = false;
        }
        queue.emplace_back(time, msg);
    }
    int32_t playMidi() override
    {
        calls.push_back("playMidi");
        playing = true;
        timer = 0;
        passLength = 0;
        newQueueNext = true;
        return static_cast<int32_t>(queue.size());
    }
    int32_t playMidiLooped(int32_t length) override
    {
        if (newQueueNext) {
            queue.clear();
        }
        if (length > 0) {
            std::erase_if(queue, [&](const std::pair<int32_t, int32_t>& e) { return e.first > length; });
        }
        const int32_t n = playMidi();
        calls.back() = "playMidiLooped";
        passLength = std::max<int32_t>(length, 0);
        return n;
    }
    int16_t midiPlaying() override { return playing ? 1 : 0; }
    int32_t getMidiTimer() override { return timer; }
    uint16_t silentChannels = 0; ///< of the last setSilentChannels
    void setSilentChannels(uint16_t channels) override { silentChannels = channels; }
    void stopMidi() override
    {
        calls.push_back("stopMidi");
        const bool was = playing;
        playing = false;
        newQueueNext = true;
        if (was && endedHandler) {
            endedHandler();
        }
    }
    void exitMidi() override { calls.push_back("exitMidi"); }

    bool hasSynthesizer = true; ///< whether soundfontHost() answers this
    bool hasInput = true;       ///< whether inputHost() answers this
    SoundfontHost* soundfontHost() override { return hasSynthesizer ? this : nullptr; }
    InputHost* inputHost() override { return hasInput ? this : nullptr; }
    void setPlaybackEndedHandler(std::function<void()> h) override { endedHandler = std::move(h); }
    std::vector<std::string> outputNames() override { return outputs; }
    int currentOutput() override { return current; }
    bool midiSystemFound() override { return midiSystem; }
    bool selectOutput(int index) override
    {
        calls.push_back("selectOutput");
        if (index < 0 || index >= static_cast<int>(outputs.size()) ||
            std::find(unopenable.begin(), unopenable.end(), index) != unopenable.end()) {
            return false;
        }
        current = index;
        return true;
    }

    /// What refreshPorts finds, when set; the ports in use stay chosen by name, else 0.
    std::optional<std::vector<std::string>> outputsAfterRefresh;
    std::optional<std::vector<std::string>> inputsAfterRefresh;
    std::function<void()> outputLost;
    void setOutputLostHandler(std::function<void()> h) override { outputLost = std::move(h); }
    void refreshPorts() override
    {
        calls.push_back("refreshPorts");
        const auto keep = [](std::vector<std::string>& names, int& current, const std::vector<std::string>& now) {
            const std::string inUse = current >= 0 && current < static_cast<int>(names.size()) ? names[current] : "";
            const auto it = std::find(now.begin(), now.end(), inUse);
            current = it == now.end() ? 0 : static_cast<int>(it - now.begin());
            names = now;
        };
        if (outputsAfterRefresh) {
            keep(outputs, current, *outputsAfterRefresh);
        }
        if (inputsAfterRefresh) {
            keep(inputPorts, currentInputPort, *inputsAfterRefresh);
        }
    }

    std::vector<InputMessage> input; ///< what the next takeInput hands out
    int inputChannel = 0;
    std::function<void()> inputArrived;
    std::vector<std::string> inputPorts{"None"}; ///< what inputNames offers
    int currentInputPort = 0;
    std::vector<std::string> inputNames() override { return inputPorts; }
    int currentInput() override { return currentInputPort; }
    bool selectInput(int index) override
    {
        calls.push_back("selectInput");
        if (index < 0 || index >= static_cast<int>(inputPorts.size())) {
            return false;
        }
        currentInputPort = index;
        return true;
    }
    void setInputChannel(int channel) override { inputChannel = channel; }
    void setInputArrivedHandler(std::function<void()> h) override { inputArrived = std::move(h); }
    std::vector<InputMessage> takeInput() override { return std::exchange(input, {}); }

    std::string soundfontPath; ///< what soundfont() answers
    /// One loadSoundfont call; the test ends it by calling `done`, from any thread.
    struct SoundfontRequest {
        std::string path;
        std::function<void(const std::string&)> done;
    };
    std::vector<SoundfontRequest> soundfontRequests;
    std::string soundfont() override { return soundfontPath; }
    RefusedSoundfont refused; ///< what refusedSoundfont() answers
    RefusedSoundfont refusedSoundfont() override { return refused; }
    void loadSoundfont(const std::string& path, std::function<void(const std::string&)> done) override
    {
        calls.push_back("loadSoundfont");
        soundfontRequests.push_back({path, std::move(done)});
    }

    /// Playback runs out on its own.
    void finishPlayback()
    {
        playing = false;
        newQueueNext = true;
        if (endedHandler) {
            endedHandler();
        }
    }
};

/// Records what the logic shows; the wait of a take runs a script step.
class FakeShell : public Shell, public RollViewRecord {
public:
    std::string status;
    std::vector<std::string> statusHistory;
    std::string caption;
    int focusCount = 0;
    int processEventsCount = 0;
    int drumWindowShown = 0;
    int meterChangedCount = 0;
    int patchChangedCount = 0;
    int tracksChangedCount = 0;
    std::string undoCaption = "Undo";
    std::string redoCaption = "Redo";
    bool canUndo = false;
    bool canRedo = false;
    bool modified = false; ///< the caption's mark
    int tempoChangedCount = 0;
    bool following = false; ///< the last followPlayback
    int followStarts = 0;   ///< followPlayback(true) calls
    bool exited = false;
    std::vector<std::string> songFilesUsed;
    /// Steps run one per waitForPlayback call; when none is left the wait ends playback.
    std::deque<std::function<void()>> waitSteps;
    /// What the drum window does while it is shown (the user's clicks).
    std::function<void()> onDrumWindow;
    /// What the window system dispatches when the logic lets pending events run once.
    std::function<void()> onProcessEvents;
    FakeEngine* engine = nullptr;

    void setStatus(const std::string& t) override
    {
        status = t;
        statusHistory.push_back(t);
    }
    void setCaption(const std::string& t) override { caption = t; }
    void setEnabled(Control c, bool on) override { enabled[c] = on; }
    void focusKeyboard() override { ++focusCount; }
    void rollChanged() override { ++rollChangedCount; }
    void setRollLeft(int left) override { rollLeft = left; }
    int innerWidth() override { return width; }
    void followPlayback(bool running) override
    {
        following = running;
        followStarts += running ? 1 : 0;
    }
    void processEvents() override
    {
        ++processEventsCount;
        if (onProcessEvents) {
            onProcessEvents();
        }
    }
    void waitForPlayback() override
    {
        if (!waitSteps.empty()) {
            auto step = std::move(waitSteps.front());
            waitSteps.pop_front();
            step();
            return;
        }
        if (engine != nullptr && engine->playing) {
            engine->finishPlayback();
        }
    }
    void showDrumWindow() override
    {
        ++drumWindowShown;
        if (onDrumWindow) {
            onDrumWindow();
        }
    }
    void meterChanged() override { ++meterChangedCount; }
    void showUndoRedo(const std::string& undo, bool undoOn, const std::string& redo, bool redoOn) override
    {
        undoCaption = undo;
        canUndo = undoOn;
        redoCaption = redo;
        canRedo = redoOn;
    }
    void showModified(bool m) override { modified = m; }
    void patchChanged() override { ++patchChangedCount; }
    void tracksChanged() override { ++tracksChangedCount; }
    void tempoChanged() override { ++tempoChangedCount; }
    void exitProgram() override { exited = true; }
    void songFileUsed(const std::string& path) override { songFilesUsed.push_back(path); }
};

/// The state at its start-up values, the fakes around it and the Context that ties them to the
/// commands.
struct Fixture : StateFixture {
    FakeEngine engine;
    FakeShell shell;
    ScriptedQuestions questions;
    PianoRoll roll{state, shell};
    Session session;
    Context ctx{state, engine, shell, questions, roll, session};

    Fixture()
    {
        shell.engine = &engine;
        applyStartupDefaults(state);
    }
};

} // namespace qw::test
