#pragma once

#include "engine/Clock.h"
#include "engine/InputHost.h"
#include "engine/InputRouter.h"
#include "engine/MidiEngine.h"
#include "ports/MidiInput.h"
#include "engine/QueuePlayer.h"

#include <memory>
#include <string>
#include <vector>

namespace qw {

/// The MIDI engine for live playing: the queue player with its outputs, and one MIDI input chosen
/// from a fixed list whose messages the player sends at once (see InputRouter).
///
/// - The chosen input opens with beginMidi, or at once when chosen after it; an input that
///   cannot be opened then leaves "None" chosen.
/// - stopMidi releases what the input holds; selectInput opens the new input before it closes
///   the old one and releases the old one's notes; exitMidi closes the input, releases its
///   notes, then closes the output.
/// - takeInput gives the arrival times on the timer of getMidiTimer: the timer now less the age
///   of each message on the clock, which also holds when the timer reads the output's own clock.
class LiveEngine final : public MidiEngine, public InputHost {
public:
    /// The system's ports as they are now: every output but the first (the player's output 0) and
    /// every input, none of them open.
    struct Ports {
        std::vector<std::unique_ptr<MidiOutput>> outputs;
        std::vector<std::unique_ptr<MidiInput>> inputs;
        /// False when neither the ALSA sequencer nor a JACK server was there to list ports on.
        bool midiSystemFound = true;
    };
    using ListPorts = std::function<Ports()>;

    /// `inputs` are offered as inputNames() 1, 2, ...; `chosenInput` is the index chosen until
    /// selectInput (0: none). `clock` is the player's. `listPorts` lists the ports again for
    /// refreshPorts; without it the lists stay as they are. `midiSystemFound`: whether the
    /// first listing found a MIDI system.
    LiveEngine(std::unique_ptr<QueuePlayer> player, std::vector<std::unique_ptr<MidiInput>> inputs, int chosenInput,
               std::shared_ptr<Clock> clock, ListPorts listPorts = {}, bool midiSystemFound = true);
    ~LiveEngine() override;

    LiveEngine(const LiveEngine&) = delete;
    LiveEngine& operator=(const LiveEngine&) = delete;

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
    /// The outputs as QueuePlayer::replaceOutputs keeps them; the input in use stays when the new
    /// listing holds one of its name and it is not lost, else "None" is chosen and what it held
    /// is released.
    void refreshPorts() override;
    bool midiSystemFound() override { return midiSystemFound_; }
    /// The player's built-in synthesizer.
    SoundfontHost* soundfontHost() override { return player_->soundfontHost(); }
    InputHost* inputHost() override { return this; }

    std::vector<std::string> inputNames() override;
    int currentInput() override;
    bool selectInput(int index) override;
    void setInputChannel(int channel) override;
    void setInputArrivedHandler(std::function<void()> handler) override;
    std::vector<InputMessage> takeInput() override;

    /// The player behind the engine.
    QueuePlayer& player() { return *player_; }

private:
    class Listener;

    void closeInput();
    /// The router's source number of input `index` (0: none).
    int sourceOf(int index) const;
    void addInput(std::unique_ptr<MidiInput> input);

    std::unique_ptr<QueuePlayer> player_;
    std::shared_ptr<Clock> clock_;
    InputRouter router_;
    std::vector<std::unique_ptr<MidiInput>> inputs_;
    // Each input's listener carries a source number of its own, which stays when the list changes.
    std::vector<std::unique_ptr<Listener>> listeners_;
    int nextSource_ = 1;
    ListPorts listPorts_;
    int chosen_;
    bool inputOpen_ = false;
    bool begun_ = false;
    bool midiSystemFound_;
};

} // namespace qw
