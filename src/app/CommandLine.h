#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qw {

/// Exit statuses of the command line.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1; ///< the song was refused or could not be exported
inline constexpr int kExitUsage = 2;  ///< an unknown option, a missing argument or a missing file, a wrong target

/// What the command line asks for.
struct CommandLine {
    enum class Action { OpenWindow, Help, Version, ExportAudio, Error };
    Action action = Action::OpenWindow;
    std::string song;      ///< OpenWindow (empty: none) and ExportAudio
    std::string output;    ///< ExportAudio
    std::string soundfont; ///< ExportAudio: the one --soundfont names, "" for none
    std::string error;     ///< Error: what is wrong with the command line
};

/// Reads the arguments after the program's name. The window toolkit's own options (-style,
/// -platform and the like) are left for the window.
CommandLine parseCommandLine(const std::vector<std::string>& args);

/// Does what the command line asks for when that needs no window, writing to `out` and `err`,
/// and returns the exit status; nothing when the window is to open (with any song in it).
/// An export renders with the soundfont the window would play: --soundfont, else the one
/// QWERTONE_SOUNDFONT names, else the remembered one (asked of `rememberedSoundfont` only
/// then), else the system's. One that was chosen and cannot be used fails the export; a
/// remembered one that cannot be used gives the system's, with a note on `err`.
std::optional<int> runCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                                  const std::function<std::string()>& rememberedSoundfont = {});

} // namespace qw
