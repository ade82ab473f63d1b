/*
 * The editing commands here have empty bodies: calling one returns at once and leaves the state,
 * engine and windows in the context untouched.
 */
#include "model/Editing.h"

#include "model/Context.h"

namespace qw {

void deleteTrackEvents(Context&, int16_t) {}
void cutCopySelection(Context&, bool) {}
void pasteClipboard(Context&) {}
void pasteTransposed(Context&) {}
void pasteChangedVelocity(Context&) {}
void mnueditcut_Click(Context&) {}
void mnueditcopy_Click(Context&) {}
void mnumidideletepitchwheel_Click(Context&) {}
void mnumidideletepatch_Click(Context&) {}
void mnumidideletetrack_Click(Context&) {}

} // namespace qw
