#pragma once

#include "files/RecoveryFile.h"
#include "smf/RecoverySong.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace qw {

struct Context;
struct ProgramState;

/// What the recovery timer does when it fires.
enum class RecoveryAction { Nothing, Write, Remove };

/// Remembers which version of the song the recovery file holds, so that the
/// periodic write happens only when there is something new to keep.
class RecoveryTracker {
public:
    /// Write when the song is modified and the file does not hold this version;
    /// remove when the song is no longer modified but a file was written.
    RecoveryAction due(bool songModified, uint64_t songVersion) const;
    /// The recovery file now holds `songVersion`.
    void written(uint64_t songVersion) { held_ = songVersion; }
    /// The recovery file is gone (save, New, Open, clean exit).
    void removed() { held_.reset(); }

private:
    std::optional<uint64_t> held_;
};

/// The recovery copy of the changed song: the file, which version of the song it
/// holds, and whether its last failure was shown already.
struct RecoveryCopy {
    RecoveryFile file{std::string()};
    RecoveryTracker tracker{};
    bool failureShown = false;
};

/// Writes the song, its patches, tempo and meter, the name of its file
/// (songFileName) and `time` into `file`, so that the copy is at every moment
/// either the previous one or the new one, whole. False with the reason in
/// `error` when it cannot be written; a previous copy then stays.
bool writeRecoveryCopy(RecoveryFile& file, const ProgramState& state, std::chrono::system_clock::time_point time,
                       std::string* error = nullptr);

/// What the look at a recovery copy found.
struct RecoveryCheck {
    enum class Found { Nothing, Song, Damaged };
    Found found = Found::Nothing;
    RecoveredSong song;    ///< with Song
    std::string problem;   ///< with Damaged: why the file could not be read
    std::string keptAs;    ///< with Damaged: where the file now lies (empty when it could not be moved)
    std::string moveError; ///< with Damaged and no keptAs: why it could not be moved
    std::string path;      ///< with Song and Damaged: where the recovery file was found
};

/// Reads the copy in `file`. One that cannot be read is renamed with the
/// suffix ".damaged" (a number added when that name is taken) and reported;
/// it is never removed. Temporary files left by a write that was cut off
/// are removed.
RecoveryCheck checkRecoveryCopy(RecoveryFile& file);

/// The text that reports a damaged recovery file: where it was, why it could
/// not be read and where it was kept.
std::string damagedRecoveryMessage(const RecoveryCheck& check);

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
