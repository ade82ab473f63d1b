#pragma once

namespace qw {

struct Context;

/// Midi > Capture: puts the phrase last played live (while no take ran) on the current track, as
/// one undo step. Played over Play, it stands where it sounded in the song; played while nothing
/// played, it begins at the first selected measure, or else at the first whole measure after the
/// song's end. Does nothing during a take, which records already.
void captureLastPhrase(Context& ctx);

} // namespace qw
