/*
 * Checks the path, pattern, folder and volume functions behind file browsing. The tests of paths,
 * patterns, volume roots and mount lines are mostly tables of inputs with the answers expected.
 * Those of folder lists and of opening files build a real temporary folder with links and pipes in
 * it, because the answers depend on what the file system reports. The last test reads the mounts
 * of the machine it runs on. No state passes from one test to another, so they can run in any
 * order.
 */
#include "files/FileBrowsing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace qw {
namespace {

namespace fs = std::filesystem;

// The parent folder must exist already, or the stream does not open and the check fails. That
// assertion leaves only this helper, so the calling test goes on with the failure recorded. No
// test here compares the contents.
void makeFile(const fs::path& path)
{
    std::ofstream out(path);
    out << "MThd";
    ASSERT_TRUE(out.good()) << path;
}

// A folder of its own, removed with everything in it at the end of the test.
struct TempFolder {
    fs::path path;
    TempFolder()
    {
        // mkdtemp writes the final name over the six X characters, so it needs this writable
        // string and not a constant one.
        std::string name = (fs::temp_directory_path() / "qwertone-browsing-XXXXXX").string();
        // An empty path marks failure. Each test that uses the folder asserts on it first, since
        // joining a name to an empty path would give one relative to the current folder.
        path = ::mkdtemp(name.data()) != nullptr ? fs::path(name) : fs::path();
    }
    // Links are removed without being followed, so the target of a link that leads outside the
    // folder stays untouched.
    ~TempFolder() { fs::remove_all(path); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

TEST(FileBrowsing, PathsAreMadeAbsoluteAndClean)
{
    char current[PATH_MAX];
    ASSERT_NE(::getcwd(current, sizeof current), nullptr);
    // The expected results for relative paths are built from this, because the tests may be
    // started from any folder.
    const std::string cwd = current;
    struct Case {
        std::string path, clean;
    };
    // A ".." takes away the name before it and has no effect at the root: "/a/b/../../.." goes to
    // "/a", then "/", and stays there. An empty path means the current folder. The "song.mid" row
    // treats the root apart, since plain joining would expect "//song.mid".
    const Case cases[] = {
        {"/", "/"},
        {"/home/user/", "/home/user"},
        {"//home///user", "/home/user"},
        {"/home/./user/../songs", "/home/songs"},
        {"/..", "/"},
        {"/a/b/../../..", "/"},
        {"song.mid", cwd == "/" ? "/song.mid" : cwd + "/song.mid"},
        {"", cwd},
        {"..", fs::path(cwd).parent_path().string()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cleanAbsolutePath(c.path), c.clean) << c.path;
    }
    // The root already ends in a separator, so a second one must not be added.
    EXPECT_EQ(joinPath("/", "a.mid"), "/a.mid");
    EXPECT_EQ(joinPath("/home", "a.mid"), "/home/a.mid");
}

TEST(FileBrowsing, PatternsMatchNamesWhateverTheCase)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // A pattern has to cover the whole name, which is why "*.mid" refuses "a.midi". Semicolons
    // separate alternatives, spaces around them are dropped, and a list with nothing left in it
    // matches every name. Ranges ignore case too: "Beat.mid" fits "[a-c]*" because its B counts as
    // b. The last row takes its answer from towlower, so it holds in a locale that does not fold Ü
    // as well.
    const Case cases[] = {
        {"*.mid", "a.mid", true},
        {"*.mid", "B.MID", true},
        {"*.MID", "b.mid", true},
        {"*.mid", "a.midi", false},
        {"*.mid", "mid", false},
        {"*.mid", ".mid", true},
        {"*.*", "README", true}, // every name, also one without a dot
        {"*.*", "a.b", true},
        {"*", "anything at all", true},
        {"", "a.txt", true},
        {" ; ", "a.txt", true},
        {"*.txt;*.mid", "notes.TXT", true},
        {"*.txt; *.mid ", "a.mid", true},
        {"*.txt;*.mid", "a.wav", false},
        {"?.mid", "a.mid", true},
        {"?.mid", "ab.mid", false},
        {"[ab].mid", "B.mid", true},
        {"[ab].mid", "c.mid", false},
        {"[!ab].mid", "c.mid", true},
        {"[!ab].mid", "a.mid", false},
        {"[a-c]*", "Beat.mid", true},
        {"[a-c]*", "drums.mid", false},
        {"[a", "a", false},                   // a class that never closes matches nothing
        {"a+b.(1).mid", "A+B.(1).mid", true}, // no other character is special
        {"song.mid", "Song.MID", true},
        {"*ü*", "Überall.mid", std::towlower(L'Ü') == L'ü'}, // beyond ASCII as the locale folds
    };
    for (const Case& c : cases) {
        // The function takes the name first, while the table lists the pattern first.
        EXPECT_EQ(matchesPattern(c.name, c.pattern), c.matches) << '"' << c.pattern << "\" on \"" << c.name << '"';
    }
}

TEST(FileBrowsing, FolderListsShowVisibleEntriesByNameWhateverTheCase)
{
    TempFolder tmp;
    ASSERT_FALSE(tmp.path.empty());
    const std::string songs = tmp / "songs";
    fs::create_directories(songs + "/sub");
    fs::create_directories(songs + "/Alpha");
    fs::create_directories(songs + "/.git");
    // The last two names must stay out of the lists: one is hidden, and the other lies a level
    // deeper, where the listing does not go.
    for (const char* name : {"b.mid", "A.MID", "c.Mid", "notes.txt", "README", ".hidden.mid", "sub/inner.mid"}) {
        makeFile(songs + "/" + name);
    }
    fs::create_symlink(songs + "/b.mid", songs + "/linked.mid");      // a link to a file is a file
    fs::create_symlink(songs + "/gone.mid", songs + "/broken.mid");   // a link to nothing is not
    fs::create_directory_symlink(songs + "/sub", songs + "/linkdir"); // a link to a folder is a folder
    ASSERT_EQ(::mkfifo((songs + "/pipe.mid").c_str(), 0600), 0);      // a pipe is no file
    fs::create_symlink("/dev/null", songs + "/device");               // a link to a device is both

    EXPECT_EQ(matchingFiles(songs, "*.mid"), (std::vector<std::string>{"A.MID", "b.mid", "c.Mid", "linked.mid"}));
    // README comes last because case is ignored. In plain byte order its capital R would put it
    // before "b.mid".
    EXPECT_EQ(matchingFiles(songs, "*.*"),
              (std::vector<std::string>{"A.MID", "b.mid", "c.Mid", "device", "linked.mid", "notes.txt", "README"}));
    // A folder that cannot be read gives an empty list, not an exception.
    EXPECT_TRUE(matchingFiles(songs + "/missing", "*.*").empty());

    // The chain from the volume's root down to the folder, then its visible subfolders.
    const std::vector<FolderRow> rows = folderRows(tmp.path.string(), songs + "/sub");
    // A row holds the name shown, the full path, the depth and whether the folder is open. The
    // first row shows the whole root path as its name. "sub" holds only a file, so nothing follows
    // it.
    const std::vector<FolderRow> expected = {
        {tmp.path.string(), tmp.path.string(), 0, true},
        {"songs", songs, 1, true},
        {"sub", songs + "/sub", 2, true},
    };
    EXPECT_EQ(rows, expected);
    const std::vector<FolderRow> inSongs = folderRows(tmp.path.string(), songs);
    // Two rows of the chain and four visible subfolders, with ".git" left out. The test must stop
    // on another size, because the lines below index up to 5.
    ASSERT_EQ(inSongs.size(), 6u);
    EXPECT_EQ(inSongs[2], (FolderRow{"Alpha", songs + "/Alpha", 2, false}));
    EXPECT_EQ(inSongs[3], (FolderRow{"device", songs + "/device", 2, false}));
    EXPECT_EQ(inSongs[4], (FolderRow{"linkdir", songs + "/linkdir", 2, false}));
    EXPECT_EQ(inSongs[5], (FolderRow{"sub", songs + "/sub", 2, false}));

    // From the root "/", one separator between the names.
    const std::vector<FolderRow> fromRoot = folderRows("/", songs);
    EXPECT_EQ(fromRoot.front(), (FolderRow{"/", "/", 0, true}));
    const auto open = std::count_if(fromRoot.begin(), fromRoot.end(), [](const FolderRow& r) { return r.open; });
    // The open rows are the chain and come first, so the last of them is the folder asked for.
    // With four open rows, for example, it is at index 3.
    EXPECT_EQ(fromRoot[static_cast<std::size_t>(open - 1)].path, songs);
    // A folder that cannot be read: the chain alone.
    EXPECT_EQ(folderRows(tmp.path.string(), tmp / "missing").size(), 2u);
}

TEST(FileBrowsing, OnlyRegularFilesOpenForReading)
{
    TempFolder tmp;
    ASSERT_FALSE(tmp.path.empty());
    makeFile(tmp / "a.mid");
    // A plain open for reading waits until someone writes to the pipe, and nobody does here, so
    // such an open would hang the test.
    ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0600), 0);
    EXPECT_TRUE(opensForReading(tmp / "a.mid"));
    EXPECT_FALSE(opensForReading(tmp / "missing.mid"));
    EXPECT_FALSE(opensForReading(tmp.path.string())); // a folder
    EXPECT_FALSE(opensForReading(""));
    EXPECT_FALSE(opensForReading("/dev/null"));
    EXPECT_FALSE(opensForReading(tmp / "pipe")); // and it returns at once, with no writer

    // The result is 0 for a readable folder and otherwise the errno value that tells why reading
    // failed.
    EXPECT_EQ(folderReadError(tmp.path.string()), 0);
    EXPECT_EQ(folderReadError(tmp / "missing"), ENOENT);
    EXPECT_EQ(folderReadError(tmp / "a.mid"), ENOTDIR);
    // The failures a user can fix by inserting or reconnecting the disk, and the others.
    for (int error : {ENOENT, ENOMEDIUM, EIO, ENXIO, ENODEV, ETIMEDOUT}) {
        EXPECT_TRUE(isDiskNotReady(error)) << error;
    }
    // Success, a file in place of a folder, a refused permission and a loop of links do not go
    // away when a disk is inserted.
    for (int error : {0, ENOTDIR, EACCES, ELOOP}) {
        EXPECT_FALSE(isDiskNotReady(error)) << error;
    }
}

TEST(FileBrowsing, TheVolumeHoldingAPathIsTheLongestRootAboveIt)
{
    // The answers are indexes into this list, which is deliberately not sorted by length, so
    // taking the first or the last match would fail.
    const std::vector<std::string> roots = {"/", "/media/stick", "/media/stick/inner", "/media/st"};
    EXPECT_EQ(volumeHolding(roots, "/home/user"), 0);
    EXPECT_EQ(volumeHolding(roots, "/media/stick"), 1);
    EXPECT_EQ(volumeHolding(roots, "/media/stick/songs"), 1);
    // Three roots lie above this path, "/", "/media/stick" and "/media/stick/inner", and the
    // longest wins.
    EXPECT_EQ(volumeHolding(roots, "/media/stick/inner/a"), 2);
    // A root counts only where it ends at a separator or at the end of the path. Comparing
    // characters alone would accept "/media/stick" here.
    EXPECT_EQ(volumeHolding(roots, "/media/sticky"), 0); // not below /media/st either
    EXPECT_EQ(volumeHolding({"/mnt"}, "/home"), -1);
    EXPECT_EQ(volumeHolding({}, "/"), -1);
}

TEST(FileBrowsing, TheMountTableReadsWithItsEscapes)
{
    // The number of fields before the lone hyphen varies, as "shared:12 master:3" shows, so the
    // type and the source have to be found from the hyphen. Lines of another form are skipped.
    // Spaces and backslashes inside a field are written as octal escapes, \040 and \134.
    const std::string text = "26 32 0:24 / /proc rw,relatime - proc proc rw\n"
                             "32 2 254:0 / / rw,relatime - ext4 /dev/vda rw,discard\n"
                             "60 32 8:17 / /media/My\\040Stick rw,nosuid shared:12 master:3 - vfat /dev/sdb1 rw\n"
                             "garbage line\n"
                             "\n"
                             "61 32 0:50 / /mnt/back\\134slash rw - fuse.sshfs user@host:/a\\040b rw\n";
    const std::vector<Mount> mounts = parseMountInfo(text);
    // Mount point, type, source, then the two halves of the device number: "8:17" becomes 8 and
    // 17.
    const std::vector<Mount> expected = {
        {"/proc", "proc", "proc", 0, 24},
        {"/", "ext4", "/dev/vda", 254, 0},
        {"/media/My Stick", "vfat", "/dev/sdb1", 8, 17},
        {"/mnt/back\\slash", "fuse.sshfs", "user@host:/a b", 0, 50},
    };
    EXPECT_EQ(mounts, expected);

    struct Case {
        const char* dir;
        const char* type;
        bool user;
    };
    // Path and type both count: "/" is accepted as ext4 but refused as rootfs, and tmpfs is
    // accepted under "/run/user" but refused under "/dev". System folders are compared by whole
    // names, so "/devices" is not taken for "/dev".
    const Case cases[] = {
        {"/", "ext4", true},
        {"/home", "ext4", true},
        {"/media/stick", "vfat", true},
        {"/run/user/1000", "tmpfs", true},
        {"/dev", "devtmpfs", false},
        {"/dev/shm", "tmpfs", false},
        {"/proc", "proc", false},
        {"/sys/fs/cgroup", "tmpfs", false},
        {"/var/run/x", "tmpfs", false},
        {"/var/lock", "tmpfs", false},
        {"/devices", "ext4", true},
        {"/", "rootfs", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isUserMount({c.dir, c.type, "x", 0, 0}), c.user) << c.dir << " " << c.type;
    }

    // These escapes are hexadecimal, unlike the octal ones of the mount table: 20 is a space and
    // 2f a slash.
    EXPECT_EQ(decodeLabelName("My\\x20Stick"), "My Stick");
    EXPECT_EQ(decodeLabelName("a\\x2fb"), "a/b");
    EXPECT_EQ(decodeLabelName("back\\x5cslash"), "back\\x5cslash"); // the backslash stays escaped
    // Control characters stay escaped, so a label cannot put one into the shown name.
    EXPECT_EQ(decodeLabelName("ctl\\x1f"), "ctl\\x1f");
    // An escape needs two digits, so a cut one is left as it stands.
    EXPECT_EQ(decodeLabelName("short\\x4"), "short\\x4");
    // Bytes beyond ASCII also keep their escapes.
    EXPECT_EQ(decodeLabelName("UTF\\xc3\\xa9"), "UTF\\xc3\\xa9");
}

TEST(FileBrowsing, TheMachinesVolumesStartAtTheRootEachOnceByPath)
{
    // The result depends on the machine, so only rules that hold on any machine are checked.
    const std::vector<Volume> volumes = mountedVolumes();
    ASSERT_FALSE(volumes.empty());
    EXPECT_EQ(volumes.front().rootPath, "/");
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        // Cleaning a path again must change nothing, so equal folders have equal strings and can
        // be compared as text.
        EXPECT_EQ(cleanAbsolutePath(volumes[i].rootPath), volumes[i].rootPath);
        EXPECT_FALSE(volumes[i].rootPath.starts_with("/proc") || volumes[i].rootPath.starts_with("/sys/"));
        // The root stands first whatever the order, so comparison starts with entries 1 and 2. The
        // strict "less than" rules out duplicates as well as disorder.
        if (i > 1) {
            EXPECT_LT(volumes[i - 1].rootPath, volumes[i].rootPath);
        }
    }
}

} // namespace
} // namespace qw
