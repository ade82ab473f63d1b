#pragma once

#include <chrono>

namespace qw {

struct Context;
struct ProgramState;

/// The values every run starts with: the song's (applySongDefaults) and the key map.
void applyStartupDefaults(ProgramState& state);

/// Starts the program: the start-up values, the empty roll, the caption, and the engine
/// opened with room for the queue ("Unable to open the midimapper." when that fails; the
/// program goes on silently then), its MIDI input playing on the current track. The window
/// then fills its patch list and shows itself.
void startUp(Context& ctx);

/// Closing the main window and File > Exit: a changed song asks first whether to save
/// it (Cancel, or a save that fails, leaves the program running, a take too); then
/// the recovery copy is removed, playback stopped, the engine closed and the program ended.
void exitProgram(Context& ctx);

/// Ending asked for from outside the window (SIGTERM, SIGINT): the program ends at once without
/// any question, also during a take. A changed song's recovery copy is brought up to date at
/// `now` and kept for the next start; playback stops, the notes still sounding are released
/// and the engine closed.
void endWithoutQuestions(Context& ctx, std::chrono::system_clock::time_point now);

} // namespace qw
