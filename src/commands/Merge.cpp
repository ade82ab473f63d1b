/*
 * Both functions end in mergeEvents, and a false from it becomes a message telling how many events
 * were to join how many.
 */
#include "commands/Merge.h"

#include "commands/OutOfMemory.h"
#include "model/ProgramState.h"
#include "model/Questions.h"
#include "model/Song.h"

#include <string>

namespace qw {

bool mergeClipboardOrSay(ProgramState& state, Questions& questions)
{
    return mergeOrSay(state, questions, state.clipEvents.begin(), state.clipEvents.end());
}

bool mergeOrSay(ProgramState& state, Questions& questions, const SongEvent* first, const SongEvent* last)
{
    // Counted before the merge, so the message gives the song's size without the new events, as in
    // 3 events to 100.
    const int held = state.songEvents.count();
    const auto added = static_cast<int>(last - first);
    if (mergeEvents(state, first, last)) {
        return true;
    }
    questions.message(notEnoughMemory("add these " + std::to_string(added) + " events to the song's " +
                                      std::to_string(held), "added"));
    return false;
}

} // namespace qw
