#pragma once

#include <cstdint>

namespace qw {

struct Context;
struct Playback;
struct ProgramState;
class MidiEngine;

/// Play (button and Midi > Play): plays the song with the tracks' patches from its start, or from
/// the first selected measure when a selection is shown; with Loop Selection on and a selection
/// shown, the selected measures again and again until Stop. Returns at once: the engine's end of
/// playback finishes it (playbackEnded). Captures nothing and leaves the song as it is. Does
/// nothing while a take or Play runs.
void playSong(Context& ctx);

/// Stop (button and Midi > Stop): ends Play when it runs, otherwise the take's Stop.
void stopPlayback(Context& ctx);

/// Space on the keyboard picture: Stop while Play or a take runs, Play otherwise.
void togglePlay(Context& ctx);

/// The engine reported the end of a playback: when Play's song has run out, Play is over.
void finishEndedPlay(Context& ctx);

/// Ends Play at once, if it runs; the engine releases what the song left sounding.
void stopPlay(Context& ctx);

/// The song time, in ms, that the running Play or take sounds now.
int32_t playbackPosition(const ProgramState& state, MidiEngine& engine);

} // namespace qw
