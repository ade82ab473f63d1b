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

/// A lock on one recovery copy, held by the program whose copy it is for as long as it runs:
/// an flock on the lock file beside the copy, which the system lets go when the program
/// ends, however it ends. Move-only; letting go of it closes the lock file.
class RecoveryLock {
public:
    RecoveryLock() = default;
    ~RecoveryLock();
    RecoveryLock(RecoveryLock&& other) noexcept;
    RecoveryLock& operator=(RecoveryLock&& other) noexcept;
    RecoveryLock(const RecoveryLock&) = delete;
    RecoveryLock& operator=(const RecoveryLock&) = delete;

    /// Locks the lock file at `path` without waiting. `createNew`: the file must not exist yet
    /// (a name of one's own); else it is created when missing. Nothing is held when another
    /// program holds the lock, or when the file was removed or replaced meanwhile.
    static RecoveryLock tryLock(const std::string& path, bool createNew, std::string* error = nullptr);

    bool held() const { return fd_ >= 0; }
    /// Removes the lock file, then lets the lock go.
    void removeAndRelease();

private:
    RecoveryLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    std::string path_;
};

/// One song's copy in the recovery folder: written while the song is modified, removed after a
/// save and at a clean exit. Each running program writes a copy of its own, named
/// "recovery-<pid>-<letters>.mid" and locked by "recovery-<pid>-<letters>.lock" beside it
/// from its first write on; the next start offers the copies whose lock nobody holds.
class RecoveryFile {
public:
    /// The single copy that earlier versions kept; read as a copy whose program has ended.
    static constexpr const char* kFileName = "recovery.mid";

    /// A copy of this program's own in `folder`, under a name nobody else uses. The first
    /// write creates the folder when missing and takes the lock.
    explicit RecoveryFile(std::string folder = recoveryFolder());
    /// The copy at `path` in `folder`, held by `lock`.
    RecoveryFile(std::string folder, std::string path, RecoveryLock lock);
    /// Lets go of the lock; the lock file goes too when no copy is left.
    ~RecoveryFile();
    RecoveryFile(RecoveryFile&&) noexcept = default;
    RecoveryFile& operator=(RecoveryFile&& other) noexcept;

    const std::string& folder() const { return folder_; }
    const std::string& path() const { return path_; }

    /// Writes the song, its patches, tempo and meter, the name of its file
    /// (songFileName) and `time` so that the recovery file is at every moment
    /// either the previous one or the new one, whole. False with the reason in
    /// `error` when it cannot be written; a previous recovery file then stays.
    bool write(const ProgramState& state, std::chrono::system_clock::time_point time, std::string* error = nullptr);

    /// Reads the copy. One that cannot be read is renamed with the
    /// suffix ".damaged" (a number added when that name is taken) and reported;
    /// it is never removed. Temporary files left by a write that was cut off
    /// are removed.
    RecoveryCheck check();

    /// Removes the recovery file; true also when there was none.
    bool remove(std::string* error = nullptr);

private:
    /// Lets go of the lock, removing the lock file when no copy is left.
    void release();

    std::string folder_;
    std::string path_;
    RecoveryLock lock_;
};

/// The copies in `folder` whose program no longer runs, oldest first, each locked so that no
/// other program offers it meanwhile: "recovery-*.mid" whose lock nobody holds, and the
/// "recovery.mid" of earlier versions. The copies of running programs are left alone; lock
/// files and temporary files that ended programs left without a copy are removed.
std::vector<RecoveryFile> orphanedRecoveryFiles(const std::string& folder);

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
