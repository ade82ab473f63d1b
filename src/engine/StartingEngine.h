#pragma once

#include "engine/InputHost.h"
#include "engine/MidiEngine.h"
#include "threads/Mutex.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <thread>

namespace qw {

/// An engine made and opened on a thread of its own, so that the program's start goes on while
/// the outputs are listed and the synthesizer loads its soundfont. Each call waits only for what
/// it needs:
/// - the handlers are kept and passed on at once, and an input that arrived before there was a
///   handler calls the handler as soon as there is one;
/// - outputNames, currentOutput, inputNames and currentInput wait until the engine is made;
/// - every other call waits until it is opened too. The first beginMidi with the early queue size
///   returns what the early opening gave instead of opening again.
/// Whether the engine has an input is known only once it is made, so this one always offers
/// one: while the engine it made has none, it offers only "None" and never delivers anything.
class StartingEngine final : public MidiEngine, public InputHost {
public:
    using Maker = std::function<std::unique_ptr<MidiEngine>()>;

    /// Starts `make` and then beginMidi(`queueSize`) on the engine it made, on a thread of its own.
    StartingEngine(Maker make, int32_t queueSize);
    /// Waits for the thread, then the engine goes.
    ~StartingEngine() override;

    StartingEngine(const StartingEngine&) = delete;
    StartingEngine& operator=(const StartingEngine&) = delete;

    int16_t beginMidi(int32_t queueSize) override;
    void cmdMidi(int16_t status, int16_t data1, int16_t data2) override;
    void addMidi(int32_t time, int32_t msg) override;
    int32_t playMidi() override;
    int32_t playMidiLooped(int32_t passLength) override;
    int16_t midiPlaying() override;
    int32_t getMidiTimer() override;
    void stopMidi() override;
    void exitMidi() override;
    void setSilentChannels(uint16_t channels) override;

    void setPlaybackEndedHandler(std::function<void()> handler) override;
    std::vector<std::string> outputNames() override;
    int currentOutput() override;
    bool selectOutput(int index) override;
    void setOutputLostHandler(std::function<void()> handler) override;
    void refreshPorts() override;
    bool midiSystemFound() override;
    /// Waits until the engine is open, then the engine's own.
    SoundfontHost* soundfontHost() override;
    InputHost* inputHost() override { return this; }

    std::vector<std::string> inputNames() override;
    int currentInput() override;
    bool selectInput(int index) override;
    void setInputChannel(int channel) override;
    void setInputArrivedHandler(std::function<void()> handler) override;
    std::vector<InputMessage> takeInput() override;

    /// Whether the engine has been made and opened (for tests: nothing waits to ask).
    bool ready() const { return opened_.load(); }

private:
    enum class Stage { Starting, Made, Opened };
    void start(const Maker& make, int32_t queueSize);
    /// A handler for the engine that calls the one this object holds in `handler` at the time.
    std::function<void()> relayTo(std::function<void()> StartingEngine::*handler);
    /// Waits until the thread has got to `stage`.
    void waitFor(Stage stage);
    /// The engine, once it is open.
    MidiEngine& opened();
    /// The engine's input once it is open, or null when it has none.
    InputHost* openedInput() { return opened().inputHost(); }

    Mutex mutex_;
    std::condition_variable reached_;
    Stage stage_ QW_GUARDED_BY(mutex_) = Stage::Starting;
    std::atomic<bool> opened_{false};
    std::unique_ptr<MidiEngine> engine_;
    const int32_t earlyQueueSize_;
    int16_t earlyResult_ = 0;
    bool earlyResultTaken_ = false;
    // What the lists were when the engine was made; answered from here until it is open.
    std::vector<std::string> outputNames_;
    std::vector<std::string> inputNames_;
    int currentOutput_ = 0;
    int currentInput_ = 0;
    bool midiSystemFound_ = true;

    Mutex handlersMutex_;
    std::function<void()> endedHandler_ QW_GUARDED_BY(handlersMutex_);
    std::function<void()> arrivedHandler_ QW_GUARDED_BY(handlersMutex_);
    std::function<void()> lostHandler_ QW_GUARDED_BY(handlersMutex_);
    bool arrivedUnheard_ QW_GUARDED_BY(handlersMutex_) = false;

    std::thread thread_;
};

} // namespace qw
