#pragma once

#include "smf/RecoveryFile.h"

#include <chrono>
#include <string>

namespace qw {

struct Context;

/// The recovery copy of the changed song: the file, which version of the song it
/// holds, and whether its last failure was shown already.
struct RecoveryCopy {
    RecoveryFile file{std::string()};
    RecoveryTracker tracker{};
    bool failureShown = false;
};

/// At start-up: offers to restore the song of every recovery copy in the folder whose program
/// has ended, oldest first, one question each naming its file and its time; the copies of
/// running programs are never offered nor touched. Yes opens it, changed, under its own name
/// (a song restored before it is saved or given up first), and this program's copy takes it
/// over; No removes the copy. A copy that cannot be read has been kept aside and is
/// reported. True when a song was restored.
bool offerRecovery(Context& ctx);

/// While the song is changed, every so often, and at the start of a take: writes
/// the recovery copy when the song differs from what it holds; a song that no
/// longer differs from its file has its copy removed. Nothing is written while a
/// take records or once the program ends. A failure says why on the status line,
/// once until the next success.
void keepRecoveryCopy(Context& ctx, std::chrono::system_clock::time_point now);

/// Removes the recovery copy that this run wrote or restored, if any (a save, New,
/// Open, a clean exit, the song back at its saved state).
void dropRecoveryCopy(Context& ctx);

/// A time as the recovery question shows it: the local date and time, "2024-05-03 14:05:09".
std::string recoveryTimeText(std::chrono::sys_seconds time);

} // namespace qw
