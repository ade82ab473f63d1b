#pragma once

#include <string>

namespace qw {

struct Context;

/// The soundfont that QWERTONE_SOUNDFONT names for this run; "" when it is not set or empty.
std::string soundfontOfEnvironment();

/// Midi > Soundfont…: the file browser asks for a soundfont ("*.sf2;*.sf3"), starting at the
/// soundfont in use. A chosen file is announced in the status line as "Loading soundfont
/// NAME…" and returned for the engine to load; "" when nothing was chosen, which changes nothing.
std::string chooseSoundfont(Context& ctx);

/// Tells how loading the soundfont at `path` ended (`error` "" for a success): "Soundfont NAME
/// loaded." in the status line, or an error message box with the reason and the soundfont the
/// program goes on with, and "Soundfont NAME not loaded." in the status line.
void reportSoundfontLoad(Context& ctx, const std::string& path, const std::string& error);

/// Once the engine is open: when the soundfont the run was to start with could not be used, the
/// status line says so, why, and which soundfont plays instead.
void reportRefusedSoundfont(Context& ctx);

} // namespace qw
