/*
 * Each recording entry point returns at once and leaves the context untouched.
 */
#include "perform/Recording.h"

#include "model/Context.h"

namespace qw {

void recordMidiData(Context&, int16_t, int16_t, int16_t) {}
void CmdRecord_Click(Context&) {}
void CmdStop_Click(Context&) {}

} // namespace qw
