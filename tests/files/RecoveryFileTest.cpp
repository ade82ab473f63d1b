// Where the recovery copies lie, and what a look at one clears away.

#include "files/RecoveryFile.h"

#include "smf/SmfTestSupport.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qw {
namespace {

using test::ScopedEnv;
using test::TempDir;

/// Names of the entries of a folder, sorted.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        out.push_back(e.path().filename().string());
    }
    // The directory iterator gives the entries in no set order, so the names are sorted to compare
    // equal to a written-out list.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(RecoveryFolder, FollowsXdgStateHomeElseHome)
{
    struct Case {
        // nullopt stands for a variable that is not set at all, a separate case from one set to an
        // empty string.
        std::optional<std::string> stateHome;
        std::string want;
    };
    const Case cases[] = {
        {"/var/state", "/var/state/qwertone"},
        {"/var/state//", "/var/state/qwertone"},
        {"relative/state", "/home/u/.local/state/qwertone"}, // only an absolute path counts
        {"", "/home/u/.local/state/qwertone"},
        {std::nullopt, "/home/u/.local/state/qwertone"},
    };
    ScopedEnv home("HOME", "/home/u");
    for (const Case& c : cases) {
        ScopedEnv stateHome("XDG_STATE_HOME", c.stateHome);
        EXPECT_EQ(recoveryFolder(), c.want) << c.stateHome.value_or("(unset)");
    }
}


TEST(RecoveryFile, LookingRemovesTheTemporaryFilesOfCutOffWritesOnly)
{
    TempDir dir;
    RecoveryFile file(dir.path("qwertone"));
    std::filesystem::create_directory(file.folder());
    // The leftover names are built from the path the object itself reports, since only temporaries
    // of this very copy may go: a dot, its file name, eight characters and .tmp.
    const std::string name = std::filesystem::path(file.path()).filename().string();
    for (const std::string& leftover : {"." + name + ".k3j5h2a9.tmp", "." + name + ".00000000.tmp"}) {
        test::writeFileBytes(file.folder() + "/" + leftover, {1, 2});
    }
    for (const char* other : {".recovery-1-other.mid.k3j5h2a9.tmp", "notes.tmp", "song.mid"}) {
        test::writeFileBytes(file.folder() + "/" + other, {1, 2});
    }
    // This read is what clears the leftovers, so it has to come before the folder is listed. No
    // copy was written here, only temporaries, hence Nothing.
    EXPECT_EQ(file.read(1024).found, RecoveryFile::Contents::Found::Nothing);
    EXPECT_EQ(namesIn(file.folder()),
              (std::vector<std::string>{".recovery-1-other.mid.k3j5h2a9.tmp", "notes.tmp", "song.mid"}));
}

} // namespace
} // namespace qw
