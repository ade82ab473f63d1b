/*
 * Lets callers use a MIDI engine while another thread is still making and opening it. start runs
 * on that thread and moves stage_ from Starting through Made to Opened; callers block in waitFor
 * until the stage they need, and once opened_ is true they reach the engine without the lock.
 * Handlers take a separate route: they stay in this object under handlersMutex_, and the relays
 * given to the engine look them up at each call.
 */
#include "engine/StartingEngine.h"

#include <malloc.h>
#include <pthread.h>

#include <utility>

namespace qw {

StartingEngine::StartingEngine(Maker make, int32_t queueSize) : earlyQueueSize_(queueSize)
{
    thread_ = std::thread([this, make = std::move(make), queueSize] { start(make, queueSize); });
}

StartingEngine::~StartingEngine()
{
    // The join comes first: the thread may still be inside make or beginMidi, and it writes to
    // this object until it ends.
    if (thread_.joinable()) {
        thread_.join();
    }
    // The relays hold `this`, so they are taken out of the engine before it goes. Without the
    // reset here, handlersMutex_ and the handlers, declared after engine_, would be destroyed
    // before it.
    if (engine_) {
        engine_->setPlaybackEndedHandler({});
        if (InputHost* input = engine_->inputHost()) {
            input->setInputArrivedHandler({});
        }
        engine_->setOutputLostHandler({});
        engine_.reset();
    }
}

void StartingEngine::start(const Maker& make, int32_t queueSize)
{
    pthread_setname_np(pthread_self(), "qw-engine-start");
    std::unique_ptr<MidiEngine> engine = make();
    // The handlers go through this object, so that they can be set before the engine is there.
    engine->setPlaybackEndedHandler(relayTo(&StartingEngine::endedHandler_));
    InputHost* inputs = engine->inputHost();
    if (inputs != nullptr) {
        inputs->setInputArrivedHandler([this] {
            std::function<void()> handler;
            {
                // The handler is copied under the lock and called outside it, so it may set a
                // handler itself without blocking on handlersMutex_. An arrival that finds no
                // handler is noted for setInputArrivedHandler; one that finds a handler clears the
                // note.
                MutexLock lock(handlersMutex_);
                handler = arrivedHandler_;
                arrivedUnheard_ = !handler;
            }
            if (handler) {
                handler();
            }
        });
    }
    engine->setOutputLostHandler(relayTo(&StartingEngine::lostHandler_));
    std::vector<std::string> outputs = engine->outputNames();
    std::vector<std::string> inputNames = inputs != nullptr ? inputs->inputNames() : std::vector<std::string>{"None"};
    const int output = engine->currentOutput();
    const int input = inputs != nullptr ? inputs->currentInput() : 0;
    const bool midiSystem = engine->midiSystemFound();
    // engine_ takes the ownership below; this pointer lets beginMidi run without the lock, so that
    // the lists can be asked for while the soundfont loads.
    MidiEngine* made = engine.get();
    {
        // The lists are written before stage_ changes, under the same lock, and not again
        // afterwards, so a caller that has waited for Made can read them without it.
        MutexLock lock(mutex_);
        engine_ = std::move(engine);
        outputNames_ = std::move(outputs);
        inputNames_ = std::move(inputNames);
        currentOutput_ = output;
        currentInput_ = input;
        midiSystemFound_ = midiSystem;
        stage_ = Stage::Made;
    }
    reached_.notify_all();

    const int16_t result = made->beginMidi(queueSize);
    // Loading the soundfont leaves much freed memory behind in this thread's own heap; it goes
    // back to the system rather than staying with the program for the rest of its run.
    malloc_trim(0);
    {
        MutexLock lock(mutex_);
        // The result goes in before opened_ is set: a thread that reads opened_ as true, without
        // taking the mutex, then sees earlyResult_ and engine_ too.
        earlyResult_ = result;
        stage_ = Stage::Opened;
        opened_ = true;
    }
    reached_.notify_all();
}

std::function<void()> StartingEngine::relayTo(std::function<void()> StartingEngine::*handler)
{
    return [this, handler] {
        std::function<void()> call;
        {
            MutexLock lock(handlersMutex_);
            call = this->*handler;
        }
        if (call) {
            call();
        }
    };
}

void StartingEngine::waitFor(Stage stage)
{
    UniqueLock lock(mutex_);
    // The loop covers wake-ups without cause and the notice of Made reaching a thread that waits
    // for Opened. The comparison relies on the order of the enum: a waiter for Made also passes at
    // Opened.
    while (stage_ < stage) {
        reached_.wait(lock.waitable());
    }
}

MidiEngine& StartingEngine::opened()
{
    if (!opened_.load(std::memory_order_acquire)) {
        waitFor(Stage::Opened);
    }
    return *engine_;
}

int16_t StartingEngine::beginMidi(int32_t queueSize)
{
    MidiEngine& engine = opened();
    // The first call settles it, whatever its size. After an early opening with 512, a first
    // beginMidi(512) returns the stored result and a second opens again; a first beginMidi(256)
    // goes to the engine, and the stored result is not used after that.
    if (!earlyResultTaken_ && queueSize == earlyQueueSize_) {
        earlyResultTaken_ = true;
        return earlyResult_;
    }
    earlyResultTaken_ = true;
    return engine.beginMidi(queueSize);
}

void StartingEngine::cmdMidi(int16_t status, int16_t data1, int16_t data2)
{
    opened().cmdMidi(status, data1, data2);
}

void StartingEngine::addMidi(int32_t time, int32_t msg) { opened().addMidi(time, msg); }

void StartingEngine::setSilentChannels(uint16_t channels) { opened().setSilentChannels(channels); }

int32_t StartingEngine::playMidi() { return opened().playMidi(); }

int32_t StartingEngine::playMidiLooped(int32_t passLength) { return opened().playMidiLooped(passLength); }

int16_t StartingEngine::midiPlaying() { return opened().midiPlaying(); }

int32_t StartingEngine::getMidiTimer() { return opened().getMidiTimer(); }

void StartingEngine::stopMidi() { opened().stopMidi(); }

void StartingEngine::exitMidi() { opened().exitMidi(); }

void StartingEngine::setPlaybackEndedHandler(std::function<void()> handler)
{
    MutexLock lock(handlersMutex_);
    endedHandler_ = std::move(handler);
}

std::vector<std::string> StartingEngine::outputNames()
{
    // Once open, the engine is asked each time, as selectOutput and refreshPorts may have changed
    // what it would answer.
    if (opened_.load(std::memory_order_acquire)) {
        return engine_->outputNames();
    }
    waitFor(Stage::Made);
    // The lists cannot change before the engine is open: nothing can select another output.
    return outputNames_;
}

int StartingEngine::currentOutput()
{
    if (opened_.load(std::memory_order_acquire)) {
        return engine_->currentOutput();
    }
    waitFor(Stage::Made);
    return currentOutput_;
}

bool StartingEngine::selectOutput(int index) { return opened().selectOutput(index); }

bool StartingEngine::midiSystemFound()
{
    // Once open, refreshPorts may have found the system changed.
    if (opened_.load(std::memory_order_acquire)) {
        return engine_->midiSystemFound();
    }
    waitFor(Stage::Made);
    return midiSystemFound_;
}

SoundfontHost* StartingEngine::soundfontHost() { return opened().soundfontHost(); }

void StartingEngine::setOutputLostHandler(std::function<void()> handler)
{
    MutexLock lock(handlersMutex_);
    lostHandler_ = std::move(handler);
}

void StartingEngine::refreshPorts() { opened().refreshPorts(); }

std::vector<std::string> StartingEngine::inputNames()
{
    if (opened_.load(std::memory_order_acquire)) {
        InputHost* input = engine_->inputHost();
        return input != nullptr ? input->inputNames() : std::vector<std::string>{"None"};
    }
    waitFor(Stage::Made);
    return inputNames_;
}

int StartingEngine::currentInput()
{
    if (opened_.load(std::memory_order_acquire)) {
        InputHost* input = engine_->inputHost();
        return input != nullptr ? input->currentInput() : 0;
    }
    waitFor(Stage::Made);
    return currentInput_;
}

bool StartingEngine::selectInput(int index)
{
    InputHost* input = openedInput();
    // Without an input the only entry is "None" at index 0, so choosing 0 succeeds and any other
    // index fails.
    return input != nullptr ? input->selectInput(index) : index == 0;
}

void StartingEngine::setInputChannel(int channel)
{
    if (InputHost* input = openedInput()) {
        input->setInputChannel(channel);
    }
}

void StartingEngine::setInputArrivedHandler(std::function<void()> handler)
{
    bool unheard = false;
    {
        MutexLock lock(handlersMutex_);
        arrivedHandler_ = handler;
        // The note is cleared only when a real handler is set; setting an empty one leaves it for
        // the next listener. The handler is then called on the caller's thread, after the lock is
        // released.
        unheard = handler && std::exchange(arrivedUnheard_, false);
    }
    // Input that came while nobody listened waits for takeInput: the new listener hears of it.
    if (unheard) {
        handler();
    }
}

std::vector<InputMessage> StartingEngine::takeInput()
{
    InputHost* input = openedInput();
    return input != nullptr ? input->takeInput() : std::vector<InputMessage>{};
}

} // namespace qw
