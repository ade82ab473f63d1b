/*
 * Turns the program's arguments into one action and carries out those that need no window: help,
 * version, a reported error or an audio export. Parsing touches no files; it fills a CommandLine
 * that runCommandLine switches on. The export first checks that the song opens, that the soundfont
 * can be used and that the output would overwrite neither, then reads the song and renders it.
 * During rendering, SIGINT and SIGTERM set a shared flag that the renderer gets as its cancel
 * switch, and the signal's number goes into the exit status.
 */
#include "app/CommandLine.h"

#include "app/ReadSong.h"
#include "commands/Program.h"
#include "commands/Soundfont.h"
#include "commands/UsageNotes.h"
#include "model/ProgramState.h"
#include "files/RegularFile.h"
#include "render/AudioExport.h"
#include "ports/FluidSynthOutput.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <iterator>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#ifndef QWERTONE_VERSION
// Used when the build defines no version, so that --version still compiles and prints a line.
#define QWERTONE_VERSION "unknown"
#endif

namespace qw {

namespace {

const char* const kHelp = R"(Usage: qwertone [SONG.mid]
       qwertone --export-audio SONG.mid OUT.wav [--soundfont FILE]
Record MIDI songs by playing the computer keyboard as a piano.

  SONG.mid                       open the window with this song
  --export-audio SONG.mid OUT    render the song with the built-in synthesizer
                                 into OUT without opening a window: 16-bit
                                 stereo WAV at 44.1 kHz, or FLAC when OUT ends
                                 in .flac
  --soundfont FILE               render the export with this soundfont (.sf2 or
                                 .sf3); without it, the one QWERTONE_SOUNDFONT
                                 names, else the one the window remembers, else
                                 the system's
  -h, --help                     show this help and exit
  --version                      show the version and exit
)";

const char* const kHelpExitStatus = R"(
Exit status: 0 when all went well, 1 when the song was refused or could not be
exported or the chosen soundfont cannot be used, 2 for an unknown option, a
missing argument, a missing song file or an audio file that is the song file
or the soundfont itself.
)";

void writeHelp(std::ostream& out)
{
    out << kHelp << "\nIn the window:\n";
    for (const std::string_view note : kUsageNotes) {
        out << "  " << note << "\n";
    }
    out << kHelpExitStatus;
}

const char* const kTryHelp = "Try 'qwertone --help' for more information.";

// The window toolkit's own options, which it takes out of the arguments itself.
constexpr const char* kToolkitOptionsWithValue[] = {"platform",
                                                    "platformpluginpath",
                                                    "platformtheme",
                                                    "plugin",
                                                    "qwindowgeometry",
                                                    "qwindowicon",
                                                    "qwindowtitle",
                                                    "session",
                                                    "display",
                                                    "geometry",
                                                    "title",
                                                    "name",
                                                    "style",
                                                    "stylesheet",
                                                    "visual",
                                                    "ncols",
                                                    "cmap",
                                                    "inputstyle"};
// These take no value. A name moved from here to the list above would make the parser swallow the
// argument after it, for instance the song's name.
constexpr const char* kToolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// Shared between the signal handler and the running export. They are globals because a handler
// gets nothing but the signal's number.
std::atomic<bool> interrupted{false};
volatile std::sig_atomic_t interruptSignal = 0;

// The number is stored before the flag is raised, so whoever sees the flag also finds the signal
// that raised it.
void onInterrupt(int signal)
{
    interruptSignal = signal;
    interrupted.store(true);
}

/// Ctrl+C and a polite kill cancel the export instead of leaving a half-written file.
class InterruptsCancel {
public:
    InterruptsCancel()
    {
        // A signal handler may touch an atomic only if it is lock-free; one that takes a lock
        // could deadlock with the code it interrupted.
        static_assert(std::atomic<bool>::is_always_lock_free);
        // Cleared before the handlers go in: done afterwards, this could wipe out a signal that
        // had just arrived.
        interrupted = false;
        interruptSignal = 0;
        struct sigaction action {};
        action.sa_handler = &onInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &oldInt_);
        sigaction(SIGTERM, &action, &oldTerm_);
    }
    // Gives both signals back the handling they had before the export.
    ~InterruptsCancel()
    {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
    }
    InterruptsCancel(const InterruptsCancel&) = delete;
    InterruptsCancel& operator=(const InterruptsCancel&) = delete;

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

/// The option's name without its one or two leading dashes and any "=value".
std::string toolkitOptionName(const std::string& arg)
{
    // Looking for "--" at position 0 only tests the start of the argument. Both "-style=fusion"
    // and "--style" end as "style": when there is no "=", find gives npos and substr keeps the
    // whole name.
    std::string name = arg.substr(arg.rfind("--", 0) == 0 ? 2 : 1);
    return name.substr(0, name.find('='));
}

bool isIn(const std::string& name, const auto& list)
{
    // The name is a std::string, so it is compared with the list's C strings by their text, not by
    // their addresses.
    return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

CommandLine actionOnly(CommandLine::Action action)
{
    CommandLine c;
    c.action = action;
    return c;
}

CommandLine usageError(std::string error)
{
    CommandLine c = actionOnly(CommandLine::Action::Error);
    c.error = std::move(error);
    return c;
}

/// Why the song file cannot be read at all (a FIFO is not waited on), or "" when it can be opened.
std::string unreadable(const std::string& path)
{
    std::string why;
    // The file is opened only as a test and closed again; the song reader opens it by its path
    // later.
    const int fd = openRegularFile(path, why);
    if (fd < 0) {
        return why;
    }
    ::close(fd);
    return {};
}

/// Whether both names lead to one file (through links, too).
bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa {};
    struct stat sb {};
    // Device and inode together identify a file. When either stat fails the answer is false, which
    // is the ordinary case of an output that does not exist yet.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

/// The soundfont an export renders with (see runCommandLine); nothing, after telling `err`
/// why, when the one chosen cannot be used.
std::optional<std::string> exportSoundfont(const std::string& option,
                                           const std::function<std::string()>& rememberedSoundfont, std::ostream& err)
{
    // The option wins over the environment. A choice from either one is binding: if it has a
    // problem, the export fails and no other soundfont is tried.
    std::string chosen = option.empty() ? soundfontOfEnvironment() : option;
    if (!chosen.empty()) {
        if (const std::string problem = FluidSynthOutput::soundfontFileProblem(chosen); !problem.empty()) {
            err << "qwertone: the soundfont " << chosen << " could not be loaded: " << problem << "\n";
            return std::nullopt;
        }
        return chosen;
    }
    // As at the window's start: a remembered soundfont that has gone away gives the system's.
    const std::string remembered = rememberedSoundfont ? rememberedSoundfont() : std::string();
    if (!remembered.empty()) {
        if (const std::string problem = FluidSynthOutput::soundfontFileProblem(remembered); !problem.empty()) {
            err << "qwertone: the remembered soundfont " << remembered << " could not be loaded: " << problem
                << "; the system's soundfont is used\n";
            // An empty name is still a result and stands for the system's soundfont; only nullopt
            // stops the export.
            return std::string();
        }
    }
    return remembered;
}

int exportSong(const CommandLine& c, const std::function<std::string()>& rememberedSoundfont, std::ostream& err)
{
    const std::string& songPath = c.song;
    const std::string& outPath = c.output;
    if (const std::string why = unreadable(songPath); !why.empty()) {
        err << "qwertone: " << songPath << ": " << why << "\n";
        return kExitUsage;
    }
    if (sameFile(songPath, outPath)) {
        err << "qwertone: " << outPath << " is the song file itself; the sound goes into another file\n";
        return kExitUsage;
    }
    const std::optional<std::string> soundfont = exportSoundfont(c.soundfont, rememberedSoundfont, err);
    if (!soundfont) {
        return kExitFailed;
    }
    // The output is compared with the files the renderer will use, since with an empty name the
    // user has not said which soundfont that is.
    for (const std::string& used : renderSoundfonts(*soundfont)) {
        if (sameFile(used, outPath)) {
            err << "qwertone: " << outPath << " is the soundfont " << used << "; the sound goes into another file\n";
            return kExitUsage;
        }
    }
    ProgramState state;
    // The defaults must come before the song is read, because the reader starts from the settings
    // found in the state.
    applyStartupDefaults(state);
    std::string refusal;
    if (!readSongWithoutWindows(songPath, state, refusal)) {
        err << "qwertone: " << songPath << ": " << refusal << "\n";
        return kExitFailed;
    }

    // Lives until the function returns, so the signals cancel only from here on; during the checks
    // above they act as they did before.
    const InterruptsCancel interrupts;
    RenderOptions options;
    options.soundfont = *soundfont;
    options.cancel = &interrupted;
    options.silentChannels = state.trackSwitches.silentChannels();
    const ExportResult result = exportAudio(takeSnapshot(state), outPath, options);
    switch (result.outcome) {
    case ExportOutcome::Done: return kExitOk;
    // The shell's convention for a program ended by a signal: SIGINT (2) gives 130 and SIGTERM
    // (15) gives 143.
    case ExportOutcome::Cancelled: return 128 + static_cast<int>(interruptSignal);
    case ExportOutcome::NothingToExport: err << "qwertone: " << songPath << ": " << result.message << "\n"; break;
    case ExportOutcome::Failed: err << "qwertone: " << result.message << "\n"; break;
    }
    return kExitFailed;
}

} // namespace

// Goes through the arguments once, collecting file names, and judges their number only at the end,
// so options and files may come in any order. Help, version and the first error return at once:
// "--version --help" prints the version, and what follows is not looked at.
CommandLine parseCommandLine(const std::vector<std::string>& args)
{
    CommandLine c;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument or a lone "-" counts as a file name, so toolkitOptionName always gets
        // at least one character after the dash.
        if (arg.size() < 2 || arg[0] != '-') {
            files.push_back(arg);
        } else if (arg == "-h" || arg == "--help") {
            return actionOnly(CommandLine::Action::Help);
        } else if (arg == "--version") {
            return actionOnly(CommandLine::Action::Version);
        } else if (arg == "--export-audio") {
            c.action = CommandLine::Action::ExportAudio;
        } else if (arg == "--soundfont" || arg.starts_with("--soundfont=")) {
            if (arg == "--soundfont" && i + 1 == args.size()) {
                return usageError("--soundfont needs a soundfont file");
            }
            // The separate form takes the next argument whatever it looks like, even with a
            // leading dash. The joined form cuts at the first "=", so "--soundfont=a=b.sf2" names
            // "a=b.sf2".
            c.soundfont = arg == "--soundfont" ? args[++i] : arg.substr(arg.find('=') + 1);
            if (c.soundfont.empty()) {
                return usageError("--soundfont needs a soundfont file");
            }
        } else if (const std::string name = toolkitOptionName(arg); isIn(name, kToolkitFlags)) {
            continue;
        } else if (isIn(name, kToolkitOptionsWithValue)) {
            // "-style=fusion" carries its own value; "-style fusion" does not, and unskipped,
            // "fusion" would be taken for a song.
            if (arg.find('=') == std::string::npos) {
                ++i; // the value follows as the next argument
            }
        } else {
            return usageError("unknown option '" + arg + "'");
        }
    }
    if (c.action == CommandLine::Action::ExportAudio) {
        if (files.size() != 2) {
            return usageError(files.size() < 2 ? "--export-audio needs a song file and an audio file to write"
                                               : "--export-audio takes one song file and one audio file");
        }
        c.song = files[0];
        c.output = files[1];
        return c;
    }
    if (!c.soundfont.empty()) {
        return usageError("--soundfont goes with --export-audio; the window's soundfont is chosen with Midi > "
                          "Soundfont… or QWERTONE_SOUNDFONT");
    }
    if (files.size() > 1) {
        return usageError("only one song can be opened");
    }
    if (!files.empty()) {
        c.song = files[0];
    }
    return c;
}

std::optional<int> runCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                                  const std::function<std::string()>& rememberedSoundfont)
{
    // Leaves out the program's name. With argc 3 the range holds arguments 1 and 2; with argc 0
    // both ends are argv and the list is empty.
    const std::vector<std::string> args(argv + std::min(argc, 1), argv + std::max(argc, 0));
    const CommandLine c = parseCommandLine(args);
    switch (c.action) {
    case CommandLine::Action::OpenWindow: return std::nullopt;
    case CommandLine::Action::Help: writeHelp(out); return kExitOk;
    case CommandLine::Action::Version: out << "qwertone " << QWERTONE_VERSION << "\n"; return kExitOk;
    case CommandLine::Action::Error: err << "qwertone: " << c.error << "\n" << kTryHelp << "\n"; return kExitUsage;
    case CommandLine::Action::ExportAudio: return exportSong(c, rememberedSoundfont, err);
    }
    // Reached only with a value outside the enumeration, since each action returns above.
    return kExitUsage;
}

} // namespace qw
