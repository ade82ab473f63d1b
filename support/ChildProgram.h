#pragma once
// Running the built program as a child process in the tests: its environment, its start
// with its output in files.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include <cstdio>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qw::test {

/// This process's environment without the variables whose "NAME=" is in `dropped`.
inline std::vector<std::string> environmentWithout(std::initializer_list<const char*> dropped)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string v = *e;
        bool drop = false;
        for (const char* name : dropped) {
            drop = drop || v.rfind(name, 0) == 0;
        }
        if (!drop) {
            env.push_back(v);
        }
    }
    return env;
}

/// This process's environment for the built program with the stand-in user of tests/app/driver
/// (loaded from `plugins`) doing `mode`: windows offscreen, no display, no sound server started
/// on the program's behalf, QWERTONE_SOUNDFONT as `variables` give it ("NAME=value"), else left
/// out, and XDG_CONFIG_HOME and XDG_STATE_HOME as `variables` give them, else the test
/// program's own, so that the program never meets the user's settings or recovery copies.
inline std::vector<std::string> drivenProgramEnvironment(const std::string& plugins, const std::string& mode,
                                                         const std::vector<std::string>& variables = {})
{
    std::vector<std::string> env = environmentWithout(
        {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "QT_PLUGIN_PATH=", "QT_QPA_GENERIC_PLUGINS=",
         "JACK_NO_START_SERVER=", "QWERTONE_SOUNDFONT=", "XDG_CONFIG_HOME=", "XDG_STATE_HOME="});
    env.insert(env.end(), {"QT_QPA_PLATFORM=offscreen", "QT_PLUGIN_PATH=" + plugins,
                           "QT_QPA_GENERIC_PLUGINS=qwertonedriver:" + mode, "JACK_NO_START_SERVER=1"});
    env.insert(env.end(), variables.begin(), variables.end());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
        const std::string prefix = std::string(name) + "=";
        const bool given = std::any_of(variables.begin(), variables.end(),
                                       [&](const std::string& v) { return v.starts_with(prefix); });
        if (const char* own = std::getenv(name); !given && own != nullptr) {
            env.push_back(prefix + own);
        }
    }
    return env;
}

/// Starts `program` with `args` and the environment `env`; its standard output and error go
/// into the files `out` and `err`. The child's pid; in the child, exit status 126 when the
/// files cannot be opened and 127 when the program cannot be run.
inline pid_t startProgram(const std::string& program, std::vector<std::string> args, std::vector<std::string> env,
                          const std::string& out, const std::string& err)
{
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& v : env) {
            envp.push_back(v.data());
        }
        envp.push_back(nullptr);
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) {
            _exit(126);
        }
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

/// The exit status of the child `pid`, 128 + the signal that ended it, or -1 when it still ran
/// after `limit` (it is killed then).
inline int waitForExit(pid_t pid, std::chrono::seconds limit)
{
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

} // namespace qw::test
