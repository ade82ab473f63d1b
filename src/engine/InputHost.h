#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qw {

/// A message that came in at the MIDI input, as the engine sent it to the output: on the input
/// channel, a note off as a note on with velocity 0.
struct InputMessage {
    /// The engine's clock when the message arrived, in milliseconds since the last playMidi as
    /// getMidiTimer counts them; negative when it arrived before that playMidi.
    int32_t time;
    int16_t status;
    int16_t data1;
    int16_t data2;
    friend bool operator==(const InputMessage&, const InputMessage&) = default;
};

/// The MIDI input an engine listens to (see MidiEngine::inputHost): one chosen from a list, whose
/// messages the engine sends to its output at once and keeps for takeInput.
class InputHost {
public:
    virtual ~InputHost() = default;

    /// Names of the MIDI inputs that can be chosen; index 0 is "None", listening to nothing.
    virtual std::vector<std::string> inputNames() = 0;
    /// Index into inputNames() of the input listened to.
    virtual int currentInput() = 0;
    /// Switches to another input at once and releases the notes the old one held; false
    /// (keeping the old one) when it cannot be opened.
    virtual bool selectInput(int index) = 0;
    /// The channel (0..15) that input messages are moved to from now on.
    virtual void setInputChannel(int channel) = 0;
    /// Called when messages wait for takeInput: once when the first of them comes in, then again
    /// only after takeInput has taken them. It comes from the input's thread, or from the caller's
    /// when stopMidi, selectInput or exitMidi release held notes; so it must not block, and a
    /// window posts itself a call that takes them.
    virtual void setInputArrivedHandler(std::function<void()> handler) = 0;
    /// The messages that came in since the last call, in the order they arrived.
    virtual std::vector<InputMessage> takeInput() = 0;
};

} // namespace qw
