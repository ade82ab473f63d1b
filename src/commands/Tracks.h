#pragma once

#include <cstdint>
#include <string>

namespace qw {

struct Context;
struct ProgramState;
class RollNotes;

/// The tracks' names, Mute and Solo, volume and pan, as the tracks window changes them.
/// Volume and pan are the control changes 7 and 10 at time 0 of the track's channel; a track at
/// 100 and 64 has none.

/// A new name for track `track` (0..15), cut after 64 characters; one undo step. An empty name
/// takes the track's name away.
void renameTrack(Context& ctx, int track, const std::string& name);
/// Mute and Solo: what sounds follows at once; neither is an undo step.
void setTrackMuted(Context& ctx, int track, bool muted);
void setTrackSoloed(Context& ctx, int track, bool soloed);
/// The track's volume (controller 7) or pan (controller 10) as the slider moves: sent at once on
/// its channel, the song not yet changed.
void tryTrackSetting(Context& ctx, int track, int controller, int value);
/// The slider was let go at `value`: sent at once and made the song's, one undo step when it
/// changed. False when memory has no room for it (the user is told).
bool setTrackSettingOfSong(Context& ctx, int track, int controller, int value);
/// The engine and the tracks window follow the song's tracks: after a song was read, made new,
/// changed or moved through its history.
void showTracks(Context& ctx);

/// Which tracks sound at song time `position` during Play or a take: one bit per channel with a
/// note of the song (as `notes`, the roll's notes of it, hold them) on then and not kept silent by Mute or Solo, and the current track while a
/// key is held on it.
uint16_t soundingTracks(const ProgramState& state, const RollNotes& notes, int32_t position, bool playing);
/// "" while the current track is heard, else what a take on it should be told: "Track 3 is
/// muted: the take records all the same." or "... is not soloed: ...".
std::string silentTakeNote(const ProgramState& state);

} // namespace qw
