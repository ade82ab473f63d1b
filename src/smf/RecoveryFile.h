#pragma once

#include "smf/SmfReader.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qw {

struct ProgramState;

/// The folder that keeps the recovery file: $XDG_STATE_HOME/qwertone when
/// XDG_STATE_HOME is an absolute path, else ~/.local/state/qwertone. Empty when
/// no home folder is known.
std::string recoveryFolder();

/// A song read back from a recovery file.
struct RecoveredSong {
    SongFileContents contents; ///< events, patches, tempo and meter
    std::string songFileName;  ///< the file the song belongs to
    std::chrono::sys_seconds time{};
};

/// What the look for a recovery file at start-up found.
struct RecoveryCheck {
    enum class Found { Nothing, Song, Damaged };
    Found found = Found::Nothing;
    RecoveredSong song;    ///< with Song
    std::string problem;   ///< with Damaged: why the file could not be read
    std::string keptAs;    ///< with Damaged: where the file now lies (empty when it could not be moved)
    std::string moveError; ///< with Damaged and no keptAs: why it could not be moved
    std::string path;      ///< with Song and Damaged: where the recovery file was found
};

/// The text that reports a damaged recovery file: where it was, why it could
/// not be read and where it was kept.
std::string damagedRecoveryMessage(const RecoveryCheck& check);

/// The song of a recovery file: a Standard MIDI File as a save writes it, whose
/// track begins with a text event naming the file the song belongs to and the
/// time it was written. Any program that reads song files opens it by hand.
std::vector<uint8_t> encodeRecovery(const ProgramState& state, std::chrono::sys_seconds time);

/// Reads the bytes of a recovery file; on failure `problem` says why and
/// nothing is returned.
std::optional<RecoveredSong> decodeRecovery(const std::vector<uint8_t>& bytes, std::string& problem);

/// The unsaved song's copy in the recovery folder: written while the song is
/// modified, looked for at start-up, removed after a save and at a clean exit.
class RecoveryFile {
public:
    static constexpr const char* kFileName = "recovery.mid";

    /// The recovery file in `folder`, which the first write creates when missing.
    explicit RecoveryFile(std::string folder = recoveryFolder());

    const std::string& folder() const { return folder_; }
    const std::string& path() const { return path_; }

    /// Writes the song, its patches, tempo and meter, the name of its file
    /// (songFileName) and `time` so that the recovery file is at every moment
    /// either the previous one or the new one, whole. False with the reason in
    /// `error` when it cannot be written; a previous recovery file then stays.
    bool write(const ProgramState& state, std::chrono::system_clock::time_point time, std::string* error = nullptr);

    /// Looks for a recovery file. One that cannot be read is renamed with the
    /// suffix ".damaged" (a number added when that name is taken) and reported;
    /// it is never removed. Temporary files left by a write that was cut off
    /// are removed.
    RecoveryCheck check();

    /// Removes the recovery file; true also when there was none.
    bool remove(std::string* error = nullptr);

private:
    std::string folder_;
    std::string path_;
};

/// Puts a recovered song's events, patches, tempo and meter into the program.
/// The caller names the file, redraws, and marks the song as modified.
void restoreRecoveredSong(ProgramState& state, const RecoveredSong& song);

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

} // namespace qw
