#include "smf/RecoveryFile.h"

#include "model/ProgramState.h"
#include "smf/ByteSource.h"
#include "files/RegularFile.h"
#include "files/ReplaceFile.h"
#include "smf/SmfWriter.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <random>
#include <set>
#include <sys/file.h>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <utility>
#include <unistd.h>

namespace qw {

namespace {

// The song file's track data begins here, after the header chunk, the track tag
// and the track length.
constexpr std::size_t kTrackStart = 22;
constexpr std::size_t kTrackLengthAt = 18;
// A full song and a long file name take far less; anything larger is no recovery file.
constexpr std::size_t kMaxRecoveryBytes = 1 << 20;
// The reader passes over text events of up to 32767 bytes; a longer name would
// make a file that cannot be read back.
constexpr std::size_t kMaxNameBytes = 16384;

constexpr std::string_view kMarker = "qwertone recovery\n";
constexpr std::string_view kTimeField = "time ";
constexpr std::string_view kFileField = "file ";

std::string reason(int err) { return std::error_code(err, std::generic_category()).message(); }

void appendVarLen(std::vector<uint8_t>& out, uint32_t value)
{
    int groups = 1;
    while (groups < 4 && (value >> (7 * groups)) != 0) {
        ++groups;
    }
    for (int g = groups - 1; g > 0; --g) {
        out.push_back(static_cast<uint8_t>(0x80 | ((value >> (7 * g)) & 0x7F)));
    }
    out.push_back(static_cast<uint8_t>(value & 0x7F));
}

uint32_t readBigEndian32(const std::vector<uint8_t>& b, std::size_t at)
{
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | uint32_t{b[at + 3]};
}

/// Creates every missing folder of `path`, private to the user as state folders are.
bool makeFolders(const std::string& path, std::string* error)
{
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            if (error != nullptr) {
                *error = reason(errno);
            }
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (error != nullptr) {
            *error = reason(ENOTDIR);
        }
        return false;
    }
    return true;
}

/// Makes a rename inside the folder last through a power cut; a failure here
/// leaves a complete file, so it is not reported.
void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        static_cast<void>(::fsync(fd));
        ::close(fd);
    }
}

/// The whole file, or false with the reason in `problem`.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string& problem)
{
    // A FIFO or a device in the copy's place would hold the start of the program forever.
    std::string why;
    const int fd = openRegularFile(path, why);
    if (fd < 0) {
        problem = why == kNotRegularFile ? why : "it cannot be read (" + why + ")";
        return false;
    }
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            problem = "it cannot be read (" + reason(errno) + ")";
            return false;
        }
        if (got == 0) {
            return true;
        }
        out.insert(out.end(), buffer, buffer + got);
        if (out.size() > kMaxRecoveryBytes) {
            problem = "it is larger than any song";
            return false;
        }
    }
}

/// Renames the file at `path` to the first free name of path.damaged,
/// path.damaged-2, ... without ever replacing a file; returns the new name, or
/// an empty text with the reason in `error`.
std::string moveAside(const std::string& path, std::string& error)
{
    for (int n = 1; n <= 1000; ++n) {
        const std::string target = path + ".damaged" + (n == 1 ? std::string() : "-" + std::to_string(n));
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            return target;
        }
        if (errno == EEXIST) {
            continue;
        }
        if (errno != EINVAL && errno != ENOSYS) {
            error = reason(errno);
            return {};
        }
        // A file system that cannot refuse to replace: look first.
        struct stat st {};
        if (::lstat(target.c_str(), &st) == 0) {
            continue;
        }
        if (::rename(path.c_str(), target.c_str()) == 0) {
            return target;
        }
        error = reason(errno);
        return {};
    }
    error = reason(EEXIST);
    return {};
}

/// Removes the temporary files of writes of the copy `copyName` that were cut off before their
/// rename: replaceFile names them .<file name>.<random letters>.tmp beside the file.
void removeLeftovers(const std::string& folder, const std::string& copyName)
{
    const std::string prefix = "." + copyName + ".";
    std::error_code ec;
    std::vector<std::filesystem::path> leftovers;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > prefix.size() + 4 && name.starts_with(prefix) && name.ends_with(".tmp")) {
            leftovers.push_back(entry.path());
        }
    }
    for (const auto& p : leftovers) {
        std::filesystem::remove(p, ec);
    }
}

constexpr std::string_view kCopyBase = "recovery";
constexpr std::string_view kCopyEnd = ".mid";
constexpr std::string_view kLockEnd = ".lock";

/// The lock file of the copy at `copyPath`: its name with ".lock" for ".mid".
std::string lockPathOf(const std::string& copyPath)
{
    return copyPath.substr(0, copyPath.size() - kCopyEnd.size()) + std::string(kLockEnd);
}

/// A copy's name no other program uses: the process id, which no running program shares,
/// and random letters, which set it apart from the copies of ended programs with that id.
std::string newCopyName()
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string letters;
    for (int i = 0; i < 8; ++i) {
        letters += kLetters[random() % (sizeof kLetters - 1)];
    }
    return std::string(kCopyBase) + "-" + std::to_string(::getpid()) + "-" + letters + std::string(kCopyEnd);
}

/// The name of the copy that a name in the recovery folder belongs to ("recovery.mid" or
/// "recovery-ID.mid", for the copy itself, its lock file and its temporary files), or empty.
std::string copyNameOf(std::string_view name)
{
    if (name.starts_with('.') && name.ends_with(".tmp")) {
        // .<copy name>.<letters>.tmp
        name.remove_prefix(1);
        const std::size_t end = name.find(kCopyEnd);
        if (end == std::string_view::npos) {
            return {};
        }
        name = name.substr(0, end + kCopyEnd.size());
    } else if (name.ends_with(kLockEnd)) {
        name.remove_suffix(kLockEnd.size());
    } else if (name.ends_with(kCopyEnd)) {
        name.remove_suffix(kCopyEnd.size());
    } else {
        return {};
    }
    if (name.ends_with(kCopyEnd)) {
        name.remove_suffix(kCopyEnd.size());
    }
    const bool own = name.size() > kCopyBase.size() + 1 && name.starts_with(kCopyBase) &&
                     name[kCopyBase.size()] == '-' && name.find('/') == std::string_view::npos;
    if (name != kCopyBase && !own) {
        return {};
    }
    return std::string(name) + std::string(kCopyEnd);
}

} // namespace

std::string recoveryFolder()
{
    std::string base;
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        std::string homeDir = home != nullptr ? home : "";
        if (homeDir.empty()) {
            struct passwd pw {};
            struct passwd* found = nullptr;
            char buf[4096];
            if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &found) == 0 && found != nullptr &&
                found->pw_dir != nullptr) {
                homeDir = found->pw_dir;
            }
        }
        if (homeDir.empty()) {
            return {};
        }
        base = homeDir + "/.local/state";
    }
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    return base + "/qwertone";
}

std::string damagedRecoveryMessage(const RecoveryCheck& check)
{
    std::string text = "The unsaved song kept in " + check.path + " could not be restored: " + check.problem + ".";
    if (!check.keptAs.empty()) {
        text += " The file was kept as " + check.keptAs + ".";
    } else {
        text += " The file could not be moved aside (" + check.moveError + ") and stays where it is.";
    }
    return text;
}

std::vector<uint8_t> encodeRecovery(const ProgramState& state, std::chrono::sys_seconds time)
{
    std::vector<uint8_t> bytes = encodeSong(state);
    std::string text(kMarker);
    text += kTimeField;
    text += std::to_string(time.time_since_epoch().count());
    text += '\n';
    text += kFileField;
    text += state.songFileName;

    // A text event at time 0 in front of the track's other events.
    std::vector<uint8_t> meta{0x00, 0xFF, 0x01};
    appendVarLen(meta, static_cast<uint32_t>(text.size()));
    meta.insert(meta.end(), text.begin(), text.end());
    bytes.insert(bytes.begin() + kTrackStart, meta.begin(), meta.end());

    const uint32_t length = static_cast<uint32_t>(bytes.size() - kTrackStart);
    bytes[kTrackLengthAt] = 0;
    bytes[kTrackLengthAt + 1] = static_cast<uint8_t>(length >> 16);
    bytes[kTrackLengthAt + 2] = static_cast<uint8_t>(length >> 8);
    bytes[kTrackLengthAt + 3] = static_cast<uint8_t>(length);
    return bytes;
}

std::optional<RecoveredSong> decodeRecovery(const std::vector<uint8_t>& bytes, std::string& problem)
{
    static constexpr uint8_t kHeader[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1};
    if (bytes.size() < kTrackStart || !std::equal(std::begin(kHeader), std::end(kHeader), bytes.begin()) ||
        std::memcmp(bytes.data() + 14, "MTrk", 4) != 0) {
        problem = bytes.empty() ? "it is empty" : "it is not a song file";
        return std::nullopt;
    }
    // The atomic write never leaves a partial file, but a damaged disk can.
    const uint64_t length = readBigEndian32(bytes, kTrackLengthAt);
    if (bytes.size() - kTrackStart < length) {
        problem = "it is cut short";
        return std::nullopt;
    }
    if (bytes.size() - kTrackStart > length) {
        problem = "it holds more than its song";
        return std::nullopt;
    }
    static constexpr uint8_t kEndOfTrack[] = {0x00, 0xFF, 0x2F, 0x00};
    if (length < 4 || !std::equal(std::begin(kEndOfTrack), std::end(kEndOfTrack), bytes.end() - 4)) {
        problem = "its song has no end";
        return std::nullopt;
    }

    // The text event in front: 00 FF 01, its length, the text.
    std::size_t at = kTrackStart;
    const auto noName = [&problem] {
        problem = "it does not name the song it belongs to";
        return std::nullopt;
    };
    if (bytes.size() < at + 4 || bytes[at] != 0x00 || bytes[at + 1] != 0xFF || bytes[at + 2] != 0x01) {
        return noName();
    }
    at += 3;
    uint32_t textLength = 0;
    for (int i = 0;; ++i) {
        if (i == 4 || at >= bytes.size()) {
            return noName();
        }
        const uint8_t b = bytes[at++];
        textLength = (textLength << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) {
            break;
        }
    }
    if (textLength > bytes.size() - at) {
        return noName();
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data() + at), textLength);
    if (!text.starts_with(kMarker)) {
        return noName();
    }
    std::string_view rest = text.substr(kMarker.size());
    if (!rest.starts_with(kTimeField)) {
        return noName();
    }
    rest.remove_prefix(kTimeField.size());
    int64_t seconds = 0;
    const auto [end, err] = std::from_chars(rest.data(), rest.data() + rest.size(), seconds);
    if (err != std::errc() || end == rest.data() + rest.size() || *end != '\n') {
        return noName();
    }
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()) + 1);
    if (!rest.starts_with(kFileField) || rest.size() == kFileField.size()) {
        return noName();
    }
    rest.remove_prefix(kFileField.size());

    RecoveredSong song;
    song.songFileName = std::string(rest);
    song.time = std::chrono::sys_seconds(std::chrono::seconds(seconds));
    song.contents.quarterMs = 8 * 50;
    song.contents.stepsPerMeasure = 32;
    ByteSource source(bytes.data(), bytes.size());
    if (!SmfReader(source, song.contents).read()) {
        problem = "its song cannot be read";
        return std::nullopt;
    }
    return song;
}

RecoveryLock::~RecoveryLock()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

RecoveryLock::RecoveryLock(RecoveryLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_))
{
}

RecoveryLock& RecoveryLock::operator=(RecoveryLock&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

RecoveryLock RecoveryLock::tryLock(const std::string& path, bool createNew, std::string* error)
{
    const int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (createNew ? O_EXCL : 0);
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) {
        if (error != nullptr) {
            *error = reason(errno);
        }
        return {};
    }
    RecoveryLock lock(fd, path);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (error != nullptr) {
            *error = reason(errno);
        }
        return {};
    }
    // The program that held it may have removed the file before it let go: the lock is then on a
    // file nobody finds any more.
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) != 0 || ::lstat(path.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino) {
        if (error != nullptr) {
            *error = reason(ENOENT);
        }
        return {};
    }
    return lock;
}

void RecoveryLock::removeAndRelease()
{
    if (fd_ >= 0) {
        // Removed while still held: whoever takes the lock next sees that the file is gone.
        ::unlink(path_.c_str());
        ::close(fd_);
        fd_ = -1;
    }
}

RecoveryFile::RecoveryFile(std::string folder)
    : folder_(std::move(folder)), path_(folder_.empty() ? std::string() : folder_ + "/" + newCopyName())
{
}

RecoveryFile::RecoveryFile(std::string folder, std::string path, RecoveryLock lock)
    : folder_(std::move(folder)), path_(std::move(path)), lock_(std::move(lock))
{
}

RecoveryFile::~RecoveryFile() { release(); }

RecoveryFile& RecoveryFile::operator=(RecoveryFile&& other) noexcept
{
    if (this != &other) {
        release();
        folder_ = std::move(other.folder_);
        path_ = std::move(other.path_);
        lock_ = std::move(other.lock_);
    }
    return *this;
}

void RecoveryFile::release()
{
    if (!lock_.held()) {
        return;
    }
    struct stat st {};
    if (::lstat(path_.c_str(), &st) != 0 && errno == ENOENT) {
        lock_.removeAndRelease();
    } else {
        // The copy stays for the next start, which finds its lock free.
        lock_ = RecoveryLock();
    }
}

bool RecoveryFile::write(const ProgramState& state, std::chrono::system_clock::time_point time, std::string* error)
{
    const auto fail = [error](std::string why) {
        if (error != nullptr) {
            *error = std::move(why);
        }
        return false;
    };
    if (folder_.empty()) {
        return fail("no home folder is known to keep it in");
    }
    if (state.songFileName.size() > kMaxNameBytes) {
        return fail("the name of the song's file is too long");
    }
    if (!makeFolders(folder_, error)) {
        return false;
    }
    // The lock comes before the copy, so that no start ever finds the copy of a running program
    // without its lock.
    if (!lock_.held()) {
        std::string lockError;
        lock_ = RecoveryLock::tryLock(lockPathOf(path_), true, &lockError);
        if (!lock_.held()) {
            return fail("its lock file " + lockPathOf(path_) + " could not be made (" + lockError + ")");
        }
    }
    if (!replaceFile(path_, encodeRecovery(state, std::chrono::floor<std::chrono::seconds>(time)), error)) {
        return false;
    }
    syncFolder(folder_);
    return true;
}

RecoveryCheck RecoveryFile::check()
{
    RecoveryCheck result;
    if (folder_.empty()) {
        return result;
    }
    removeLeftovers(folder_, path_.substr(path_.rfind('/') + 1));
    struct stat st {};
    if (::lstat(path_.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        // No recovery file, or no folder: nothing to offer. Any other failure
        // is reported by the read below.
        return result;
    }
    result.path = path_;
    std::vector<uint8_t> bytes;
    std::string problem;
    if (readWholeFile(path_, bytes, problem)) {
        if (std::optional<RecoveredSong> song = decodeRecovery(bytes, problem)) {
            result.found = RecoveryCheck::Found::Song;
            result.song = std::move(*song);
            return result;
        }
    }
    result.found = RecoveryCheck::Found::Damaged;
    result.problem = problem;
    result.keptAs = moveAside(path_, result.moveError);
    return result;
}

bool RecoveryFile::remove(std::string* error)
{
    if (path_.empty() || ::unlink(path_.c_str()) == 0 || errno == ENOENT) {
        return true;
    }
    if (error != nullptr) {
        *error = reason(errno);
    }
    return false;
}

std::vector<RecoveryFile> orphanedRecoveryFiles(const std::string& folder)
{
    std::vector<RecoveryFile> found;
    if (folder.empty()) {
        return found;
    }
    std::set<std::string> copies;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (std::string name = copyNameOf(entry.path().filename().string()); !name.empty()) {
            copies.insert(std::move(name));
        }
    }
    std::vector<std::pair<std::filesystem::file_time_type, RecoveryFile>> orphans;
    for (const std::string& name : copies) {
        const std::string path = folder + "/" + name;
        RecoveryLock lock = RecoveryLock::tryLock(lockPathOf(path), false);
        if (!lock.held()) {
            // Its program runs (or the lock file cannot be made, and nothing is touched).
            continue;
        }
        removeLeftovers(folder, name);
        const auto time = std::filesystem::last_write_time(path, ec);
        if (ec) {
            // Nothing left to offer: the lock file goes too.
            lock.removeAndRelease();
            continue;
        }
        orphans.emplace_back(time, RecoveryFile(folder, path, std::move(lock)));
    }
    std::stable_sort(orphans.begin(), orphans.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& orphan : orphans) {
        found.push_back(std::move(orphan.second));
    }
    return found;
}

void restoreRecoveredSong(ProgramState& state, const RecoveredSong& song)
{
    state.songEvents.clear();
    for (const SongEvent& e : song.contents.events) {
        state.songEvents.push(e);
    }
    for (int c = 0; c < 16; ++c) {
        state.patches[c] = song.contents.patches[c];
    }
    state.quarterMs = song.contents.quarterMs;
    state.stepsPerMeasure = song.contents.stepsPerMeasure;
    state.stepsPerBeat = song.contents.stepsPerBeat;
}

RecoveryAction RecoveryTracker::due(bool songModified, uint64_t songVersion) const
{
    if (songModified) {
        return held_ == songVersion ? RecoveryAction::Nothing : RecoveryAction::Write;
    }
    return held_.has_value() ? RecoveryAction::Remove : RecoveryAction::Nothing;
}

} // namespace qw
