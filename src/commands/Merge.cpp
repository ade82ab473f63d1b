#include "commands/Merge.h"

#include "commands/OutOfMemory.h"
#include "model/ProgramState.h"
#include "model/Questions.h"
#include "model/Song.h"

#include <string>

namespace qw {

bool mergeClipboardOrSay(ProgramState& state, Questions& questions)
{
    const int held = state.songEvents.count();
    const int added = state.clipEvents.count();
    if (mergeClipboard(state)) {
        return true;
    }
    questions.message(notEnoughMemory("add these " + std::to_string(added) + " events to the song's " +
                                      std::to_string(held), "added"));
    return false;
}

} // namespace qw
