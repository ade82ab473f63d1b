// The built program, its window offscreen with a stand-in user in it, started with a soundfont
// that cannot be loaded: the status line says so, why, and which soundfont plays instead.

#include "smf/SmfTestSupport.h"
#include "support/ChildProgram.h"
#include "support/Soundfonts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace qw {
namespace {

using test::TempDir;

TEST(StartingSoundfont, OneThatCannotBeLoadedIsToldInTheStatusLine)
{
#if !defined(QWERTONE_PROGRAM) || !defined(QWERTONE_TEST_PLUGINS)
    GTEST_SKIP() << "the program is not built";
#else
    // Two ways to fail share one folder: notes.sf2 exists but holds plain text, so it fails on its
    // content, while gone.sf2 is named in the settings and never written, so it fails on its
    // absence.
    TempDir dir;
    test::writeFile(dir.dir() / "notes.sf2", "just some text");
    const std::filesystem::path config = dir.dir() / "config";
    std::filesystem::create_directories(config / "qwertone");
    test::writeFile(config / "qwertone" / "qwertone.conf", "[General]\nsoundfont=" + dir.path("gone.sf2") + "\n");
    const struct {
        const char* what;
        std::string variable, told;
    } cases[] = {
        {"the variable's", "QWERTONE_SOUNDFONT=" + dir.path("notes.sf2"),
         "Soundfont notes.sf2 not loaded: it is not a SoundFont file (SF2 or SF3)."},
        {"the remembered one", "XDG_CONFIG_HOME=" + config.string(),
         "Soundfont gone.sf2 not loaded: the file does not exist."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The "status" mode makes the driver print the status line and close the window, which is
        // what lets the program end by itself. Without the mode the wait below would have nothing
        // to end it.
        const std::vector<std::string> env = test::drivenProgramEnvironment(
            QWERTONE_TEST_PLUGINS, "status", {c.variable, "XDG_STATE_HOME=" + dir.path("state")});
        const pid_t pid = test::startProgram(QWERTONE_PROGRAM, {}, env, dir.path("out"), dir.path("err"));
        int status = 0;
        waitpid(pid, &status, 0);
        // A program killed by a signal fails here too, since WEXITSTATUS means something only
        // after WIFEXITED. The assertion leaves the whole test, so a later case does not run.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const test::Bytes bytes = test::readFileBytes(dir.path("out"));
        const std::string out(bytes.begin(), bytes.end());
        // The driver prints each message box it answers after "box: ". The skip likewise ends the
        // test and not just this case.
        if (out.find("box: Unable to open the midimapper.") != std::string::npos) {
            GTEST_SKIP() << "the built-in synthesizer finds no sound device here";
        }
        // Then the system's soundfont plays, whatever its name.
        EXPECT_EQ(out.rfind("status " + c.told + " Playing ", 0), 0U) << out;
        EXPECT_NE(out.find(" instead.\n"), std::string::npos) << out;
    }
#endif
}

} // namespace
} // namespace qw
