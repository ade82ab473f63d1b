#include "commands/OutOfMemory.h"

#include "commands/Context.h"
#include "model/Questions.h"

#include <new>

namespace qw {

std::string notEnoughMemory(const std::string& action, const std::string& undone)
{
    return "There is not enough memory to " + action + ", so nothing was " + undone + ".";
}

void runCommand(Context& ctx, void (*command)(Context&))
{
    try {
        command(ctx);
    } catch (const std::bad_alloc&) {
        // Every command builds a changed song in a list of its own before it takes its place,
        // so a command cut short leaves the song as it was.
        ctx.questions.message("There is not enough memory to finish that command, so the song stays as it was.");
    }
}

} // namespace qw
