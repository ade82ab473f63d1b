#include "commands/MidiPorts.h"

#include "commands/Context.h"
#include "model/Shell.h"
#include "engine/MidiEngine.h"

#include <string>
#include <vector>

namespace qw {

void outputLost(Context& ctx)
{
    const std::vector<std::string> names = ctx.engine.outputNames();
    const int was = ctx.engine.currentOutput();
    ctx.engine.refreshPorts();
    // A report that comes after another output was chosen, or after a refresh that found the
    // output gone, changes nothing here.
    if (was <= 0 || was >= static_cast<int>(names.size()) || ctx.engine.currentOutput() != 0) {
        return;
    }
    const std::vector<std::string> now = ctx.engine.outputNames();
    const std::string synth = now.empty() ? std::string("the built-in synthesizer") : now[0];
    ctx.shell.setStatus("The MIDI output " + names[static_cast<size_t>(was)] +
                        " went away with its MIDI server; playing on with " + synth + ".");
}

} // namespace qw
