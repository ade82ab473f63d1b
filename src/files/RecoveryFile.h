#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qw {

/// The folder that keeps the recovery file: $XDG_STATE_HOME/qwertone when
/// XDG_STATE_HOME is an absolute path, else ~/.local/state/qwertone. Empty when
/// no home folder is known.
std::string recoveryFolder();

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
/// from its first write on; the next start offers the copies whose lock nobody holds. What the
/// copy holds is for the caller to encode and decode: this is its place on the disk.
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

    /// Writes `bytes` so that the copy is at every moment either the previous one or the new
    /// one, whole. False with the reason in `error` when it cannot be written; a previous copy
    /// then stays.
    bool write(const std::vector<uint8_t>& bytes, std::string* error = nullptr);

    /// What reading the copy found.
    struct Contents {
        enum class Found { Nothing, Bytes, Unreadable, TooLarge };
        Found found = Found::Nothing; ///< Nothing: no copy, or no folder
        std::vector<uint8_t> bytes;   ///< with Bytes
        std::string problem;          ///< with Unreadable: why, as "it cannot be read (...)" says
    };
    /// Reads the copy, of at most `maxBytes`. Temporary files left by a write that was cut off
    /// are removed first. Anything but a regular file is Unreadable, without ever waiting.
    Contents read(std::size_t maxBytes);

    /// Renames the copy to the first free name of path.damaged, path.damaged-2, ... without
    /// ever replacing a file; returns the new name, or an empty text with the reason in
    /// `error`. A copy that cannot be read is kept so, never removed.
    std::string moveAside(std::string& error);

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

} // namespace qw
