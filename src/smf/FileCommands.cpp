#include "smf/FileCommands.h"

#include "model/Context.h"

namespace qw {

void mnufileopen_Click(Context&) {}
void mnufilesave_Click(Context&) {}
void mnufilesaveas_Click(Context&) {}

} // namespace qw
