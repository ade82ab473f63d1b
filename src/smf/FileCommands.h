#pragma once

namespace qw {

struct Context;

/// File > Open, File > Save and File > Save as.
void mnufileopen_Click(Context& ctx);
void mnufilesave_Click(Context& ctx);
void mnufilesaveas_Click(Context& ctx);

} // namespace qw
