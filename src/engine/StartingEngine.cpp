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
    if (thread_.joinable()) {
        thread_.join();
    }
    if (engine_) {
        engine_->setPlaybackEndedHandler({});
        engine_->setInputArrivedHandler({});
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
    engine->setInputArrivedHandler([this] {
        std::function<void()> handler;
        {
            std::lock_guard lock(handlersMutex_);
            handler = arrivedHandler_;
            arrivedUnheard_ = !handler;
        }
        if (handler) {
            handler();
        }
    });
    engine->setOutputLostHandler(relayTo(&StartingEngine::lostHandler_));
    std::vector<std::string> outputs = engine->outputNames();
    std::vector<std::string> inputs = engine->inputNames();
    const int output = engine->currentOutput();
    const int input = engine->currentInput();
    const bool midiSystem = engine->midiSystemFound();
    MidiEngine* made = engine.get();
    {
        std::lock_guard lock(mutex_);
        engine_ = std::move(engine);
        outputNames_ = std::move(outputs);
        inputNames_ = std::move(inputs);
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
        std::lock_guard lock(mutex_);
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
            std::lock_guard lock(handlersMutex_);
            call = this->*handler;
        }
        if (call) {
            call();
        }
    };
}

void StartingEngine::waitFor(Stage stage)
{
    std::unique_lock lock(mutex_);
    reached_.wait(lock, [&] { return stage_ >= stage; });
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
    if (!earlyResultTaken_ && queueSize == earlyQueueSize_) {
        earlyResultTaken_ = true;
        return earlyResult_;
    }
    earlyResultTaken_ = true;
    return engine.beginMidi(queueSize);
}

int16_t StartingEngine::cmdMidi(int16_t status, int16_t data1, int16_t data2)
{
    return opened().cmdMidi(status, data1, data2);
}

int16_t StartingEngine::addMidi(int32_t time, int32_t msg) { return opened().addMidi(time, msg); }

void StartingEngine::setSilentChannels(uint16_t channels) { opened().setSilentChannels(channels); }

int16_t StartingEngine::playMidi() { return opened().playMidi(); }

int16_t StartingEngine::playMidiLooped(int32_t passLength) { return opened().playMidiLooped(passLength); }

int16_t StartingEngine::midiPlaying() { return opened().midiPlaying(); }

int32_t StartingEngine::getMidiTimer() { return opened().getMidiTimer(); }

int16_t StartingEngine::stopMidi() { return opened().stopMidi(); }

int16_t StartingEngine::exitMidi() { return opened().exitMidi(); }

void StartingEngine::setPlaybackEndedHandler(std::function<void()> handler)
{
    std::lock_guard lock(handlersMutex_);
    endedHandler_ = std::move(handler);
}

std::vector<std::string> StartingEngine::outputNames()
{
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

std::string StartingEngine::soundfont() { return opened().soundfont(); }

RefusedSoundfont StartingEngine::refusedSoundfont() { return opened().refusedSoundfont(); }

void StartingEngine::loadSoundfont(const std::string& path, std::function<void(const std::string& error)> done)
{
    opened().loadSoundfont(path, std::move(done));
}

void StartingEngine::setOutputLostHandler(std::function<void()> handler)
{
    std::lock_guard lock(handlersMutex_);
    lostHandler_ = std::move(handler);
}

void StartingEngine::refreshPorts() { opened().refreshPorts(); }

std::vector<std::string> StartingEngine::inputNames()
{
    if (opened_.load(std::memory_order_acquire)) {
        return engine_->inputNames();
    }
    waitFor(Stage::Made);
    return inputNames_;
}

int StartingEngine::currentInput()
{
    if (opened_.load(std::memory_order_acquire)) {
        return engine_->currentInput();
    }
    waitFor(Stage::Made);
    return currentInput_;
}

bool StartingEngine::selectInput(int index) { return opened().selectInput(index); }

void StartingEngine::setInputChannel(int channel) { opened().setInputChannel(channel); }

void StartingEngine::setInputArrivedHandler(std::function<void()> handler)
{
    bool unheard = false;
    {
        std::lock_guard lock(handlersMutex_);
        arrivedHandler_ = handler;
        unheard = handler && std::exchange(arrivedUnheard_, false);
    }
    // Input that came while nobody listened waits for takeInput: the new listener hears of it.
    if (unheard) {
        handler();
    }
}

std::vector<InputMessage> StartingEngine::takeInput() { return opened().takeInput(); }

} // namespace qw
