#pragma once

#include <string>

namespace qw {

/// The soundfont remembered from an earlier run (the setting "soundfont" of the user's
/// "qwertone" settings); "" when none is, or when what is kept there is not an absolute path.
std::string rememberedSoundfont();

/// Remembers `path` as the soundfont of the runs to come.
void rememberSoundfont(const std::string& path);

/// The soundfont this run starts with: the one QWERTONE_SOUNDFONT names when it is set, which
/// leaves the remembered one alone, else the remembered one.
std::string soundfontForThisRun();

} // namespace qw
