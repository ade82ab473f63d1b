#pragma once

// The file-system side of the file browser: the mounted volumes of the drive list, the rows
// of the directory list, the files of the file list and the test that a chosen file opens.
// Paths are bytes as the file system keeps them (UTF-8 on the desktop), "/" between names.

#include <string>
#include <string_view>
#include <vector>

namespace qw {

/// A mounted volume: one entry of the browser's drive list.
struct Volume {
    std::string rootPath; ///< where it is mounted, an absolute clean path
    std::string label;    ///< the file system's label, empty when it has none
    friend bool operator==(const Volume&, const Volume&) = default;
};

/// One line of the kernel's mount table.
struct Mount {
    std::string dir;    ///< the mount point
    std::string type;   ///< the file system type, e.g. "ext4"
    std::string source; ///< what is mounted, e.g. "/dev/sda1" or "tmpfs"
    unsigned major = 0; ///< the mounted device's number
    unsigned minor = 0;
    friend bool operator==(const Mount&, const Mount&) = default;
};

/// The mounts listed in a /proc/self/mountinfo text, in its order, with the kernel's octal
/// escapes ("\040" for a blank) undone; lines that do not read as a mount are left out.
std::vector<Mount> parseMountInfo(std::string_view text);

/// Whether a user would pick the mount as a drive: not a special mount under /dev, /proc,
/// /sys, /var/run or /var/lock, and not the "rootfs" left over from the start of the system.
bool isUserMount(const Mount& mount);

/// A file system label as udev names its link in /dev/disk/by-label, with the "\xHH"
/// escapes of printable characters other than the backslash undone.
std::string decodeLabelName(std::string_view linkName);

/// The machine's mounted volumes that a user would pick, each once: "/" first, the others
/// by path. Volumes of no size (pseudo file systems) are left out, the root never.
std::vector<Volume> mountedVolumes();

/// `path` made absolute from the current folder and cleaned: no ".", "..", repeated or
/// trailing "/" (the root stays "/").
std::string cleanAbsolutePath(const std::string& path);

/// `folder` and `name` with one "/" between them, also when `folder` is the root.
std::string joinPath(const std::string& folder, const std::string& name);

/// Index of the volume whose root holds `path` (the longest such root), -1 for none.
/// `roots` and `path` are clean absolute paths.
int volumeHolding(const std::vector<std::string>& roots, const std::string& path);

/// 0 when the folder can be listed, else the errno of trying.
int folderReadError(const std::string& path);

/// Whether errno `error` says that a volume is unavailable or not ready (gone, without a
/// medium, not answering): the user can fix that and try again.
bool isDiskNotReady(int error);

/// One row of the directory list.
struct FolderRow {
    std::string name;  ///< what the row shows
    std::string path;  ///< the folder it stands for
    int level = 0;     ///< its depth below the volume's root
    bool open = false; ///< on the way from the root to the current folder; else a subfolder of it
    friend bool operator==(const FolderRow&, const FolderRow&) = default;
};

/// The directory list of `folder` on the volume at `root`: the folders from the root down to
/// `folder` (open), then the visible subfolders of `folder` by name, whatever the case. The
/// current folder is the last open row. A folder that cannot be read has no subfolders.
std::vector<FolderRow> folderRows(const std::string& root, const std::string& folder);

/// Whether `name` matches one of the patterns of `pattern`, split at ";" ("*.mid",
/// "*.mid;*.midi"), whatever the case; "*" is any text, "?" one character, "[abc]" and
/// "[!abc]" one of or none of those characters. "*.*", and a pattern without any part, match
/// every name, also one without a dot.
bool matchesPattern(const std::string& name, const std::string& pattern);

/// The visible files of `folder` (links to files among them) whose names match `pattern`,
/// by name whatever the case; none when the folder cannot be read.
std::vector<std::string> matchingFiles(const std::string& folder, const std::string& pattern);

/// Whether `name` opens for reading as a regular file. Opened without blocking, so that a
/// named pipe cannot hang the caller; a folder or a device never counts.
bool opensForReading(const std::string& name);

} // namespace qw
