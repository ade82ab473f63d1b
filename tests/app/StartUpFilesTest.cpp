// The built program, with its windows offscreen and a stand-in user loaded into it, started
// with a FIFO where it reads a file of its own: it starts all the same, says what it refused
// and leaves the FIFO as it was.

#include "smf/SmfTestSupport.h"
#include "support/ChildProgram.h"
#include "support/SpecialFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace qw {
namespace {

using test::TempDir;

TEST(StartUp, AFifoWhereTheProgramReadsAFileOfItsOwnDoesNotHoldItsStart)
{
#if !defined(QWERTONE_PROGRAM) || !defined(QWERTONE_TEST_PLUGINS)
    GTEST_SKIP() << "the program is not built";
#else
    const std::string notCompatible = "This file is not compatable with qwertone. Qwertone works with single "
                                      "multichannel tracks with a metrical based time code only.";
    const struct {
        const char* what;
        std::string fifo; ///< under the test's folder
        std::vector<std::string> args;
        std::string soundfont;     ///< QWERTONE_SOUNDFONT, under the test's folder
        std::string said;          ///< a line the stand-in user prints
        std::string fifoAfterward; ///< where the FIFO is then
    } cases[] = {
        {"settings", "config/qwertone/qwertone.conf", {}, "", "", "config/qwertone/qwertone.conf"},
        {"recovery copy",
         "state/qwertone/recovery.mid",
         {},
         "",
         "could not be restored: it is not a regular file.",
         "state/qwertone/recovery.mid.damaged"},
        {"soundfont", "pipe.sf2", {}, "pipe.sf2", "", "pipe.sf2"},
        {"song", "pipe.mid", {"pipe.mid"}, "", "box: " + notCompatible, "pipe.mid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::filesystem::path fifo = dir.dir() / c.fifo;
        std::filesystem::create_directories(fifo.parent_path());
        ASSERT_TRUE(test::makeFifo(fifo.string()));
        std::vector<std::string> env = test::environmentWithout(
            {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "XDG_STATE_HOME=", "XDG_CONFIG_HOME=",
             "QT_PLUGIN_PATH=", "QT_QPA_GENERIC_PLUGINS=", "QWERTONE_SOUNDFONT=", "JACK_NO_START_SERVER="});
        env.push_back("QT_QPA_PLATFORM=offscreen");
        env.push_back("XDG_STATE_HOME=" + dir.path("state"));
        env.push_back("XDG_CONFIG_HOME=" + dir.path("config"));
        env.push_back(std::string("QT_PLUGIN_PATH=") + QWERTONE_TEST_PLUGINS);
        env.push_back("QT_QPA_GENERIC_PLUGINS=qwertonedriver:close");
        env.push_back("JACK_NO_START_SERVER=1");
        if (!c.soundfont.empty()) {
            env.push_back("QWERTONE_SOUNDFONT=" + dir.path(c.soundfont));
        }
        std::vector<std::string> args;
        for (const std::string& a : c.args) {
            args.push_back(dir.path(a));
        }
        const pid_t pid = test::startProgram(QWERTONE_PROGRAM, args, std::move(env), dir.path("out"), dir.path("err"));
        EXPECT_EQ(test::waitForExit(pid, std::chrono::seconds(30)), 0) << "-1: still starting after 30 seconds";
        const test::Bytes bytes = test::readFileBytes(dir.path("out"));
        const std::string out(bytes.begin(), bytes.end());
        EXPECT_NE(out.find("title qwertone: "), std::string::npos) << out;
        EXPECT_NE(out.find(c.said), std::string::npos) << out;
        EXPECT_TRUE(test::isFifo(dir.path(c.fifoAfterward)));
    }
#endif
}

} // namespace
} // namespace qw
