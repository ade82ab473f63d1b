#include "engine/LiveEngine.h"

#include <algorithm>

namespace qw {

/// Hands what one input delivers to the router under that input's index.
class LiveEngine::Listener final : public MidiInput::Listener {
public:
    Listener(InputRouter& router, int source) : router_(router), source_(source) {}
    int source() const { return source_; }
    void received(const uint8_t* bytes, size_t size) override { router_.receive(source_, bytes, size); }
    void lost() override { router_.sourceLost(source_); }

private:
    InputRouter& router_;
    int source_;
};

LiveEngine::LiveEngine(std::unique_ptr<QueuePlayer> player, std::vector<std::unique_ptr<MidiInput>> inputs,
                       int chosenInput, std::shared_ptr<Clock> clock, ListPorts listPorts, bool midiSystemFound)
    : player_(std::move(player)), clock_(clock),
      // The player serialises every send with its own lock, so the input's thread sends through it too.
      router_(
          [p = player_.get()](int s, int d1, int d2) {
              p->cmdMidi(static_cast<int16_t>(s), static_cast<int16_t>(d1), static_cast<int16_t>(d2));
          },
          std::move(clock)),
      listPorts_(std::move(listPorts)),
      chosen_(chosenInput >= 0 && static_cast<size_t>(chosenInput) <= inputs.size() ? chosenInput : 0),
      midiSystemFound_(midiSystemFound)
{
    for (auto& input : inputs) {
        addInput(std::move(input));
    }
}

void LiveEngine::addInput(std::unique_ptr<MidiInput> input)
{
    inputs_.push_back(std::move(input));
    listeners_.push_back(std::make_unique<Listener>(router_, nextSource_++));
}

int LiveEngine::sourceOf(int index) const
{
    return index > 0 ? listeners_[static_cast<size_t>(index - 1)]->source() : 0;
}

LiveEngine::~LiveEngine()
{
    // The owner may be half gone by now: nobody is told of arrivals any more.
    router_.setArrivedHandler({});
    exitMidi();
}

int16_t LiveEngine::beginMidi(int32_t queueSize)
{
    const int16_t result = player_->beginMidi(queueSize);
    begun_ = true;
    if (!inputOpen_ && chosen_ > 0) {
        const auto i = static_cast<size_t>(chosen_ - 1);
        if (inputs_[i]->open(*listeners_[i])) {
            router_.switchSource(sourceOf(chosen_));
            inputOpen_ = true;
        } else {
            chosen_ = 0;
        }
    }
    return result;
}

void LiveEngine::cmdMidi(int16_t status, int16_t data1, int16_t data2) { player_->cmdMidi(status, data1, data2); }

void LiveEngine::addMidi(int32_t time, int32_t msg) { player_->addMidi(time, msg); }

void LiveEngine::setSilentChannels(uint16_t channels) { player_->setSilentChannels(channels); }

int32_t LiveEngine::playMidi() { return player_->playMidi(); }

int32_t LiveEngine::playMidiLooped(int32_t passLength) { return player_->playMidiLooped(passLength); }

int16_t LiveEngine::midiPlaying() { return player_->midiPlaying(); }

int32_t LiveEngine::getMidiTimer() { return player_->getMidiTimer(); }

void LiveEngine::stopMidi()
{
    player_->stopMidi();
    router_.releaseHeld();
}

void LiveEngine::exitMidi()
{
    closeInput();
    router_.releaseHeld();
    begun_ = false;
    player_->exitMidi();
}

void LiveEngine::setPlaybackEndedHandler(std::function<void()> handler)
{
    player_->setPlaybackEndedHandler(std::move(handler));
}

std::vector<std::string> LiveEngine::outputNames() { return player_->outputNames(); }

int LiveEngine::currentOutput() { return player_->currentOutput(); }

bool LiveEngine::selectOutput(int index) { return player_->selectOutput(index); }

void LiveEngine::setOutputLostHandler(std::function<void()> handler)
{
    player_->setOutputLostHandler(std::move(handler));
}

void LiveEngine::refreshPorts()
{
    if (!listPorts_) {
        return;
    }
    // Lost ones are closed before the listing opens a client of its own: libjack does not survive
    // a client of a server that ended staying open while another tries to open.
    player_->leaveLostOutput();
    if (chosen_ > 0 && inputOpen_ && inputs_[static_cast<size_t>(chosen_ - 1)]->lost()) {
        router_.switchSource(0);
        closeInput();
        chosen_ = 0;
    }
    Ports ports = listPorts_();
    midiSystemFound_ = ports.midiSystemFound;
    player_->replaceOutputs(std::move(ports.outputs));

    std::unique_ptr<MidiInput> inUse;
    std::unique_ptr<Listener> inUseListener;
    if (chosen_ > 0) {
        const auto i = static_cast<size_t>(chosen_ - 1);
        const bool listed = std::any_of(ports.inputs.begin(), ports.inputs.end(),
                                        [&](const auto& input) { return input->name() == inputs_[i]->name(); });
        if (listed) {
            inUse = std::move(inputs_[i]);
            inUseListener = std::move(listeners_[i]);
        } else {
            // Gone with its server: nothing is listened to, and what it held is released.
            router_.switchSource(0);
            closeInput();
        }
    }
    // The old inputs are closed, but for the one in use, which moves to its place in the new list.
    std::vector<std::unique_ptr<MidiInput>> old = std::move(inputs_);
    inputs_.clear();
    listeners_.clear();
    const std::string inUseName = inUse ? inUse->name() : std::string();
    chosen_ = 0;
    for (auto& input : ports.inputs) {
        if (inUse && input->name() == inUseName) {
            inputs_.push_back(std::move(inUse));
            listeners_.push_back(std::move(inUseListener));
            chosen_ = static_cast<int>(inputs_.size());
        } else {
            addInput(std::move(input));
        }
    }
}

std::vector<std::string> LiveEngine::inputNames()
{
    std::vector<std::string> names{"None"};
    for (const auto& input : inputs_) {
        names.push_back(input->name());
    }
    return names;
}

int LiveEngine::currentInput() { return chosen_; }

bool LiveEngine::selectInput(int index)
{
    if (index < 0 || static_cast<size_t>(index) > inputs_.size()) {
        return false;
    }
    if (index == chosen_ && (inputOpen_ || index == 0 || !begun_)) {
        return true;
    }
    if (!begun_) {
        // Opened by beginMidi, with the output.
        chosen_ = index;
        return true;
    }
    if (index > 0) {
        const auto i = static_cast<size_t>(index - 1);
        // Opened before the old one is touched, so a failure keeps the old one as it was. Until
        // the switch the router drops what the new one delivers.
        if (!inputs_[i]->open(*listeners_[i])) {
            return false;
        }
    }
    const int old = chosen_;
    const bool oldOpen = inputOpen_;
    router_.switchSource(sourceOf(index));
    if (oldOpen && old > 0) {
        inputs_[static_cast<size_t>(old - 1)]->close();
    }
    chosen_ = index;
    inputOpen_ = index > 0;
    return true;
}

void LiveEngine::setInputChannel(int channel) { router_.setChannel(channel); }

void LiveEngine::setInputArrivedHandler(std::function<void()> handler)
{
    router_.setArrivedHandler(std::move(handler));
}

std::vector<InputMessage> LiveEngine::takeInput()
{
    const Clock::time_point now = clock_->now();
    return router_.take(now, player_->getMidiTimer());
}

void LiveEngine::closeInput()
{
    if (inputOpen_ && chosen_ > 0) {
        inputs_[static_cast<size_t>(chosen_ - 1)]->close();
    }
    inputOpen_ = false;
}

} // namespace qw
