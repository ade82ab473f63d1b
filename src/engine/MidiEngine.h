#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qw {

class InputHost;
class SoundfontHost;

/// The MIDI engine: opens an output, sends messages at once and plays a queue of time-stamped
/// messages against a millisecond clock that restarts with each playback. An engine with a
/// built-in synthesizer or a MIDI input offers them through soundfontHost() and inputHost().
/// The window thread makes the calls, but for the start-up thread that opens the engine before
/// there is a window and the MIDI input threads that send what comes in with cmdMidi, which any
/// thread may call (see docs/threads.md). The engine calls its handlers from threads of its own.
class MidiEngine {
public:
    virtual ~MidiEngine() = default;

    /// Opens the current output with room for `queueSize` queued messages; 0 on failure.
    /// After a failure the queue and the clock still work, silently.
    virtual int16_t beginMidi(int32_t queueSize) = 0;
    /// Sends one short message at once, also while the queue plays.
    virtual void cmdMidi(int16_t status, int16_t data1, int16_t data2) = 0;
    /// Adds a message at `time` ms to the queue. The first call after start-up,
    /// after stopMidi or after playback ended begins a new queue. While a queue plays,
    /// the calls build a new pending queue and leave the playing one alone. Messages past the room
    /// that beginMidi made are dropped.
    virtual void addMidi(int32_t time, int32_t msg) = 0;
    /// Starts playback of the queue and restarts the clock at 0; returns the number of queued messages.
    /// While a queue plays, it replaces the playing queue by the pending one: midiPlaying stays 1
    /// across the switch and no end is reported for the replaced queue.
    virtual int32_t playMidi() = 0;
    /// Starts playback as playMidi does, but plays the queue again and again until stopMidi: pass k
    /// plays each entry at k × passLength + its time, and the clock runs on across the passes. At
    /// each loop point the notes and the sustain pedal that the pass left on are released, before
    /// the next pass starts. Entries later than passLength are dropped. A passLength below 1 plays
    /// the queue once, as playMidi. Returns the number of messages in one pass.
    virtual int32_t playMidiLooped(int32_t passLength) = 0;
    /// 1 while the queue plays, 0 otherwise.
    virtual int16_t midiPlaying() = 0;
    /// Milliseconds since the last playMidi, on the clock that the queue plays against: for an
    /// output with its own sample clock, that clock, so that a message sent at once when the timer
    /// reads t sounds where a queued message of time t sounds.
    virtual int32_t getMidiTimer() = 0;
    /// Ends playback at once; harmless when nothing plays. Also releases the notes that the MIDI
    /// input still holds.
    virtual void stopMidi() = 0;
    /// Closes the MIDI input, silences what is still sounding and closes the output.
    virtual void exitMidi() = 0;

    /// The channels, one bit each, whose queued notes are not heard from now on, in this
    /// playback and the next ones: the queue's notes on them are not sent, and the notes the
    /// queue holds on a channel that falls silent are released at once. Messages sent at once
    /// (the keys played live) always sound, and the queue's other messages (controllers,
    /// programs, the pitch wheel) go out as ever, so that a channel comes back in at its next
    /// note sounding as it would have.
    virtual void setSilentChannels([[maybe_unused]] uint16_t channels) {}

    /// Called (from any thread) each time playback ends, by running out or by stopMidi,
    /// once per ending; not for a stopMidi while nothing plays. The call may come after a
    /// new playMidi has started again, so whoever acts on it asks midiPlaying() then.
    virtual void setPlaybackEndedHandler(std::function<void()> handler) = 0;
    /// Names of the outputs that can be chosen; index 0 is the built-in synthesizer.
    virtual std::vector<std::string> outputNames() = 0;
    /// Index into outputNames() of the output in use.
    virtual int currentOutput() = 0;
    /// Switches to another output at once; false (keeping the old one) when it cannot be opened.
    virtual bool selectOutput(int index) = 0;
    /// Called (from any thread, which it must not block) when the output in use can no longer be
    /// used: its MIDI server went away. The engine goes on with it silently until refreshPorts.
    virtual void setOutputLostHandler([[maybe_unused]] std::function<void()> handler) {}
    /// Lists the system's MIDI ports again: ports that went away (with their server) leave the
    /// output and input lists and new ones join them. An output in use that went away gives way
    /// to output 0, the built-in synthesizer, which plays on from the same place; an input in use
    /// that went away gives way to "None".
    virtual void refreshPorts() {}
    /// Whether the system has MIDI at all, as the last listing of the ports found it: the ALSA
    /// sequencer or a JACK server. Without either the outputs are the built-in synthesizer alone
    /// and the inputs "None" alone.
    virtual bool midiSystemFound() { return true; }

    /// The built-in synthesizer's soundfont, or null for an engine without a synthesizer.
    virtual SoundfontHost* soundfontHost() { return nullptr; }
    /// The MIDI input, or null for an engine that listens to none.
    virtual InputHost* inputHost() { return nullptr; }
};

} // namespace qw
