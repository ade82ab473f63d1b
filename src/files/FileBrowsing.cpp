/*
 * Finds out what a file chooser on Linux has to show: the mounted volumes with their labels, the
 * rows of a folder tree and the files that match a pattern. mountedVolumes reads the mount table,
 * drops system mounts, resolves each remaining one to the mount that holds it and looks up the
 * label through the device. Folder rows and files both come from listFolder, which leaves out dot
 * names and sorts by the key foldCase makes; matchesPattern folds with the same function before it
 * calls globMatches. Nothing is kept between calls, so a listing shows the file system as it is at
 * that time.
 */
#include "files/FileBrowsing.h"

#include "files/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include <dirent.h>
#include <mntent.h>
#include <paths.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace qw {

namespace {

const std::string kRoot = "/";

/// Whether `path` is `parent` or lies below it.
bool isParentOf(const std::string& parent, const std::string& path)
{
    // The character after the prefix must be a slash, so "/media" holds "/media/usb" but not
    // "/mediafiles". A parent of one character is "/", which already ends in the separator.
    return path.starts_with(parent) &&
           (path.size() == parent.size() || path[parent.size()] == '/' || parent.size() == 1);
}

/// An absolute path with ".", "..", repeated and trailing "/" taken out.
std::string cleanPath(const std::string& absolute)
{
    // Works on the text alone and follows no links: "/a/./b//../c/" keeps a, adds b, drops it
    // again at ".." and ends as "/a/c".
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= absolute.size()) {
        const std::size_t end = std::min(absolute.find('/', start), absolute.size());
        const std::string name = absolute.substr(start, end - start);
        if (name == "..") {
            // A ".." with nothing before it stays at the root, as it does in the file system.
            if (!names.empty()) {
                names.pop_back();
            }
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        start = end + 1;
    }
    std::string clean;
    for (const std::string& name : names) {
        clean += '/';
        clean += name;
    }
    return clean.empty() ? kRoot : clean;
}

// Follows all links. The result is "" when the path does not resolve, which no absolute path can
// equal.
std::string realPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

/// A field of the mount table: up to the next blank, with the kernel's "\ooo" escapes undone.
std::string unmangle(std::string_view field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The bounds are tested along with the digit, so a backslash near the end, or one without
        // three octal digits after it, is copied as it stands.
        const auto octal = [&](std::size_t at) { return at < field.size() && field[at] >= '0' && field[at] <= '7'; };
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            // Each digit gives three bits: "\040" is 0, 4 and 0, so 4 << 3 = 32, a blank. This is
            // how a mount point with a blank in its name survives the splitting at blanks.
            out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::optional<Mount> parseMountLine(std::string_view line)
{
    // The fields are views into `line`; what goes into the Mount is copied out of them.
    std::vector<std::string_view> fields;
    for (std::size_t start = 0; start < line.size();) {
        const std::size_t end = std::min(line.find(' ', start), line.size());
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    // id parent major:minor root mount-point options [optional fields] - type source super-options
    const auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
    // The number of optional fields varies, so type and source are counted from the dash and the
    // rest from the start. In "36 35 98:0 / /mnt/usb rw - ext4 /dev/sdb1 rw" the dash has index 6.
    // Without a dash the last distance is 0 and the line is refused.
    if (fields.size() < 6 || dash - fields.begin() < 6 || fields.end() - dash < 3) {
        return std::nullopt;
    }
    Mount mount;
    unsigned major = 0;
    unsigned minor = 0;
    char colon = 0;
    std::istringstream number{std::string(fields[2])};
    if (!(number >> major >> colon >> minor) || colon != ':') {
        return std::nullopt;
    }
    mount.major = major;
    mount.minor = minor;
    mount.dir = unmangle(fields[4]);
    mount.type = std::string(dash[1]);
    mount.source = unmangle(dash[2]);
    return mount;
}

/// The mount table: /proc/self/mountinfo, else the mtab file; nothing when neither reads.
std::optional<std::vector<Mount>> readMountTable()
{
    std::ifstream info("/proc/self/mountinfo");
    // Once this file opens, its answer stands, even when no line of it parses; the mtab file is
    // read only when it does not open.
    if (info) {
        const std::string text((std::istreambuf_iterator<char>(info)), std::istreambuf_iterator<char>());
        return parseMountInfo(text);
    }
    FILE* table = ::setmntent(_PATH_MOUNTED, "r");
    if (table == nullptr) {
        return std::nullopt;
    }
    std::vector<Mount> mounts;
    mntent entry{};
    char buffer[4096];
    while (::getmntent_r(table, &entry, buffer, sizeof buffer) != nullptr) {
        // getmntent_r has already undone the escapes, so unmangle is not needed. Its strings lie
        // in `buffer` and are overwritten by the next call, hence the copies. The table has no
        // device numbers, so both are 0.
        mounts.push_back({entry.mnt_dir, entry.mnt_type, entry.mnt_fsname, 0, 0});
    }
    ::endmntent(table);
    return mounts;
}

/// The device a mount stands on; a source that names no file is looked up by device number.
std::string deviceOf(const Mount& mount)
{
    // Covers sources such as "/dev/root" that exist only in the table: with the numbers 8 and 1,
    // the link /dev/block/8:1 leads to the real device. Sources that are not paths, such as
    // "tmpfs", are returned unchanged.
    if (mount.source.starts_with('/') && ::access(mount.source.c_str(), F_OK) != 0) {
        const std::string byNumber =
            realPath("/dev/block/" + std::to_string(mount.major) + ":" + std::to_string(mount.minor));
        if (!byNumber.empty()) {
            return byNumber;
        }
    }
    return mount.source;
}

/// The mount whose point holds `path` most closely (the first of equals), or none.
const Mount* mountHolding(const std::vector<Mount>& mounts, const std::string& path)
{
    // The result points into `mounts`, so it holds only while that vector lives unchanged.
    const Mount* best = nullptr;
    for (const Mount& m : mounts) {
        // The longest mount point wins: with "/", "/home" and "/home/usb" mounted, "/home/usb/x"
        // belongs to the last. The strict comparison keeps the first of two mounts on the same
        // point.
        if (isParentOf(m.dir, path) && (best == nullptr || m.dir.size() > best->dir.size())) {
            best = &m;
        }
    }
    return best;
}

/// The label whose link in /dev/disk/by-label leads to `device`, "" for none.
std::string labelOf(const std::string& device)
{
    const std::string devicePath = realPath(device);
    const std::string folder = "/dev/disk/by-label";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return {};
    }
    std::string label;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.starts_with('.')) {
            continue;
        }
        const std::string link = folder + "/" + name;
        char target[PATH_MAX];
        // readlink writes no terminating zero, so the text is built from the length it returns.
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        struct stat info {};
        // Only a link that leads somewhere names a volume.
        if (length <= 0 || ::stat(link.c_str(), &info) != 0) {
            continue;
        }
        const std::string to(target, static_cast<std::size_t>(length));
        // The links are usually relative, so they are put behind their folder first: "../../sdb1"
        // becomes "/dev/disk/by-label/../../sdb1" and then "/dev/sdb1", which can be compared with
        // the resolved device.
        if (cleanPath(to.starts_with('/') ? to : folder + "/" + to) == devicePath) {
            label = decodeLabelName(name);
            break;
        }
    }
    ::closedir(dir);
    return label;
}

/// A name as the lists sort it: each character in lower case.
std::u32string foldCase(std::string_view text)
{
    // Decodes UTF-8 by hand and lowers one character at a time. Which letters beyond ASCII have a
    // lower case depends on the locale the program runs in.
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The lead byte tells how long the sequence is; 0 stands for a byte that cannot begin one.
        const int length = byte < 0x80           ? 1
                           : (byte >> 5) == 0x6  ? 2
                           : (byte >> 4) == 0xE  ? 3
                           : (byte >> 3) == 0x1E ? 4
                                                 : 0;
        char32_t code = length == 1 ? byte : length == 2 ? byte & 0x1F : length == 3 ? byte & 0x0F : byte & 0x07;
        bool valid = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            // Each following byte adds six bits: for C3 89 the lead gives 3, and 3 * 64 + 9 = 201,
            // the letter É.
            code = (code << 6) | (next & 0x3F);
        }
        if (!valid) {
            // Only the one bad byte is replaced, and decoding goes on right after it, so a name in
            // another encoding still sorts and matches by its readable part.
            out += U'\uFFFD';
            ++i;
            continue;
        }
        out += static_cast<char32_t>(std::towlower(static_cast<wint_t>(code)));
        i += static_cast<std::size_t>(length);
    }
    return out;
}

void sortByName(std::vector<std::string>& names)
{
    std::vector<std::pair<std::u32string, std::string>> keyed;
    keyed.reserve(names.size());
    for (std::string& name : names) {
        // The key is made once for each name rather than at each comparison. std::move only casts
        // here; the text is moved inside emplace_back, after foldCase has read it, whichever
        // argument is evaluated first.
        keyed.emplace_back(foldCase(name), std::move(name));
    }
    // Names that differ only in case keep the order in which the folder lists them.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    names.clear();
    for (auto& [key, name] : keyed) {
        names.push_back(std::move(name));
    }
}

/// The visible entries of `folder` that `keep` takes, given the entry's own type (not
/// followed) and, for one that leads somewhere, the type it leads to.
template <class Keep> std::vector<std::string> listFolder(const std::string& folder, Keep keep)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    // A folder that cannot be read looks like an empty one here; folderReadError tells the two
    // apart.
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.starts_with('.')) {
            continue; // hidden, and "." and ".."
        }
        const std::string path = joinPath(folder, name);
        struct stat own {};
        struct stat target {};
        if (::lstat(path.c_str(), &own) != 0 || ::stat(path.c_str(), &target) != 0) {
            continue; // gone, or a link that leads nowhere
        }
        if (keep(own.st_mode, target.st_mode)) {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    sortByName(names);
    return names;
}

/// `pattern` against `name`, both folded to lower case: "*", "?" and "[...]" as for file names.
bool globMatches(const std::u32string& pattern, const std::u32string& name)
{
    // Walks both texts once and remembers only the latest star. On a mismatch that star takes one
    // more character and matching resumes behind it: "*.mid" against "a.b.mid" fails at first on
    // ".b", then resumes at the second dot and succeeds. Earlier stars need no second try, since
    // the latest can take whatever they would.
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starAt = std::u32string::npos;
    std::size_t resumeAt = 0;
    // One character class at pattern[at] ('[' there): whether `c` is in it, and where it ends.
    auto inClass = [&pattern](std::size_t at, char32_t c, std::size_t& end) {
        std::size_t i = at + 1;
        const bool negated = i < pattern.size() && pattern[i] == U'!';
        if (negated) {
            ++i;
        }
        bool found = false;
        bool first = true;
        // A "]" directly after "[" or "[!" is a member, not the end, so "[]a]" takes "]" and "a".
        while (i < pattern.size() && (pattern[i] != U']' || first)) {
            // A dash makes a range only between two members; in "[a-]" it stands for itself.
            if (i + 2 < pattern.size() && pattern[i + 1] == U'-' && pattern[i + 2] != U']') {
                found = found || (c >= pattern[i] && c <= pattern[i + 2]);
                i += 3;
            } else {
                found = found || c == pattern[i];
                ++i;
            }
            first = false;
        }
        if (i >= pattern.size()) {
            end = std::u32string::npos; // never closed: the pattern matches nothing
            return false;
        }
        end = i + 1;
        return found != negated;
    };
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == U'*') {
            // The star takes nothing at first; `resumeAt` is where the name goes on should that
            // turn out too little.
            starAt = p++;
            resumeAt = n;
            continue;
        }
        if (p < pattern.size() && pattern[p] == U'[') {
            std::size_t end = 0;
            const bool in = inClass(p, name[n], end);
            if (end == std::u32string::npos) {
                return false;
            }
            if (in) {
                p = end;
                ++n;
                continue;
            }
        } else if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
            continue;
        }
        // No star to fall back on, so the mismatch is final. A character outside its class also
        // ends up here.
        if (starAt == std::u32string::npos) {
            return false;
        }
        p = starAt + 1;
        n = ++resumeAt;
    }
    // The name is used up; stars left over match the empty rest, anything else in the pattern does
    // not.
    while (p < pattern.size() && pattern[p] == U'*') {
        ++p;
    }
    return p == pattern.size();
}

// Text of nothing but blanks comes out empty, which matchesPattern then skips.
std::string trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

} // namespace

std::vector<Mount> parseMountInfo(std::string_view text)
{
    std::vector<Mount> mounts;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        // A line that does not parse is left out and the others still count. The last line needs
        // no newline.
        if (std::optional<Mount> mount = parseMountLine(text.substr(start, end - start))) {
            mounts.push_back(std::move(*mount));
        }
        start = end + 1;
    }
    return mounts;
}

bool isUserMount(const Mount& mount)
{
    for (const char* special : {"/dev", "/proc", "/sys", "/var/run", "/var/lock"}) {
        // Mounts below these folders are dropped too, such as "/dev/shm", while "/run/media/usb"
        // passes.
        if (isParentOf(special, mount.dir)) {
            return false;
        }
    }
    return mount.type != "rootfs";
}

std::string decodeLabelName(std::string_view linkName)
{
    const auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    std::string out;
    for (std::size_t i = 0; i < linkName.size(); ++i) {
        if (linkName[i] == '\\' && i + 3 < linkName.size() && linkName[i + 1] == 'x' && hex(linkName[i + 2]) >= 0 &&
            hex(linkName[i + 3]) >= 0) {
            // "MY\x20DISK" gives 2 * 16 + 0 = 32 and becomes "MY DISK". Codes outside the range
            // below, such as \xc3 or \x5c, keep their escape as written.
            const int code = hex(linkName[i + 2]) * 16 + hex(linkName[i + 3]);
            // Printable ASCII only, and never the backslash, so that no two names fall together.
            if (code >= 0x20 && code < 0x80 && code != '\\') {
                out += static_cast<char>(code);
                i += 3;
                continue;
            }
        }
        out += linkName[i];
    }
    return out;
}

std::vector<Volume> mountedVolumes()
{
    std::vector<Volume> volumes;
    // The first entry for a root wins, along with its label; a later one with another label is
    // ignored.
    const auto addOnce = [&volumes](const std::string& root, const std::string& label) {
        const std::string clean = cleanAbsolutePath(root);
        if (std::none_of(volumes.begin(), volumes.end(), [&](const Volume& v) { return v.rootPath == clean; })) {
            volumes.push_back({clean, label});
        }
    };
    if (const std::optional<std::vector<Mount>> table = readMountTable()) {
        const Mount* rootMount = mountHolding(*table, realPath(kRoot));
        for (const Mount& mount : *table) {
            if (!isUserMount(mount)) {
                continue;
            }
            // The volume comes from the mount that holds the resolved path, not from this entry
            // itself, so entries whose points resolve to the same place give one volume.
            const std::string canonical = realPath(mount.dir);
            const Mount* holding = canonical.empty() ? nullptr : mountHolding(*table, canonical);
            if (holding == nullptr) {
                // A mount point that does not answer (a stale network share, say) stays a drive:
                // choosing it asks the user to check the disk.
                addOnce(mount.dir, {});
                continue;
            }
            // A file system of no size is a pseudo one, unless it is the root's.
            const bool isRoot =
                rootMount != nullptr && holding->dir == rootMount->dir && deviceOf(mount) == deviceOf(*rootMount);
            struct statvfs info {};
            // The size counts only when statvfs answers; when it fails, the mount stays in the
            // list.
            if (::statvfs(holding->dir.c_str(), &info) == 0 && info.f_blocks * info.f_frsize == 0 && !isRoot) {
                continue;
            }
            addOnce(holding->dir, labelOf(deviceOf(*holding)));
        }
    }
    // Added last, so there is a root even when the table could not be read; if the loop found it
    // already, that entry keeps its label.
    addOnce(kRoot, {});
    // The root comes first and the others follow by the bytes of their paths, where upper and
    // lower case differ, unlike in the folder lists.
    std::sort(volumes.begin(), volumes.end(), [](const Volume& a, const Volume& b) {
        if ((a.rootPath == kRoot) != (b.rootPath == kRoot)) {
            return a.rootPath == kRoot;
        }
        return a.rootPath < b.rootPath;
    });
    return volumes;
}

std::string cleanAbsolutePath(const std::string& path)
{
    if (path.starts_with('/')) {
        return cleanPath(path);
    }
    char current[PATH_MAX];
    // A relative path is taken from the working directory, or from the root when that cannot be
    // found. In "/home/u", "songs/../a.mid" becomes "/home/u/a.mid", and an empty path gives the
    // folder itself.
    const std::string base = ::getcwd(current, sizeof current) != nullptr ? std::string(current) : kRoot;
    return cleanPath(base + "/" + path);
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    // Only the root ends in a slash once a path is cleaned; the test keeps "/" and "a" from giving
    // "//a".
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

int volumeHolding(const std::vector<std::string>& roots, const std::string& path)
{
    // Gives the index of the deepest root that holds `path`, the first of equals, or -1 for none.
    // Roots other than "/" must come without a trailing slash, as cleanAbsolutePath returns them,
    // because one is appended for the comparison.
    int best = -1;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const std::string& root = roots[i];
        const bool holds = root == kRoot || path == root || path.starts_with(root + "/");
        if (holds && (best < 0 || root.size() > bestLength)) {
            best = static_cast<int>(i);
            bestLength = root.size();
        }
    }
    return best;
}

int folderReadError(const std::string& path)
{
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
        // errno is read at once, before another call can change it.
        return errno;
    }
    ::closedir(dir);
    return 0;
}

bool isDiskNotReady(int error)
{
    // These errors mean that the disk, the share or the path on it does not answer. A refusal such
    // as EACCES is not among them: there the disk is present.
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case EIO:
    case ENOTCONN:
    case ESTALE:
    case EHOSTDOWN:
    case ETIMEDOUT: return true;
    default: return false;
    }
}

std::vector<FolderRow> folderRows(const std::string& root, const std::string& folder)
{
    std::vector<FolderRow> rows;
    rows.push_back({root, root, 0, true});
    std::string path = root;
    int level = 0;
    // `folder` must be `root` or lie below it: the root is cut off by its length, without
    // comparing the text. For "/media/usb" and "/media/usb/a/b" this leaves "/a/b", giving rows at
    // levels 0, 1 and 2, and the folders inside b follow at level 3.
    const std::string below = folder.size() > root.size() ? folder.substr(root.size()) : std::string();
    for (std::size_t start = 0; start < below.size();) {
        const std::size_t end = std::min(below.find('/', start), below.size());
        // The slash in front of the rest gives an empty piece, which is skipped. Below the root
        // "/" the rest begins without one, and both forms work.
        if (end > start) {
            const std::string name = below.substr(start, end - start);
            path = joinPath(path, name);
            rows.push_back({name, path, ++level, true});
        }
        start = end + 1;
    }
    // Folders and links to folders; a link to a device or a pipe is listed among them too
    // (entering it fails and leaves the list as it was).
    const auto isFolder = [](mode_t own, mode_t target) {
        return S_ISDIR(target) || (S_ISLNK(own) && !S_ISREG(target));
    };
    for (const std::string& name : listFolder(folder, isFolder)) {
        rows.push_back({name, joinPath(folder, name), level + 1, false});
    }
    return rows;
}

bool matchesPattern(const std::string& name, const std::string& pattern)
{
    std::vector<std::u32string> parts;
    for (std::size_t start = 0; start <= pattern.size();) {
        const std::size_t end = std::min(pattern.find(';', start), pattern.size());
        const std::string part = trimmed(std::string_view(pattern).substr(start, end - start));
        if (!part.empty()) {
            // "*.*" is taken as "*", so that it also matches names without a dot. "*.MID; *.kar"
            // gives the parts "*.mid" and "*.kar", and one match is enough.
            parts.push_back(foldCase(part == "*.*" ? "*" : part));
        }
        start = end + 1;
    }
    // An empty pattern, or one of only blanks and semicolons, lets every name through.
    if (parts.empty()) {
        return true;
    }
    const std::u32string folded = foldCase(name);
    return std::any_of(parts.begin(), parts.end(), [&](const std::u32string& p) { return globMatches(p, folded); });
}

std::vector<std::string> matchingFiles(const std::string& folder, const std::string& pattern)
{
    // Regular files, and links to anything but a folder; never a pipe, socket or device itself.
    std::vector<std::string> files =
        listFolder(folder, [](mode_t own, mode_t target) { return S_ISLNK(own) ? !S_ISDIR(target) : S_ISREG(own); });
    // Dropping names afterwards keeps the order listFolder sorted them into.
    std::erase_if(files, [&](const std::string& name) { return !matchesPattern(name, pattern); });
    return files;
}

bool opensForReading(const std::string& name)
{
    if (name.empty()) {
        return false;
    }
    std::string why;
    // Really opens the file rather than asking for its permissions, and closes it again at once.
    // The reason for a failure is not passed on.
    const int fd = openRegularFile(name, why);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

} // namespace qw
