// The user's configuration and state folders pointed at a temporary folder of the test
// program's own, so that no test reads or writes the user's settings, recent songs or
// recovery copies, and tests running side by side do not meet each other's files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qw::test {

class PrivateHomes {
public:
    PrivateHomes()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qwertone-homes-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a private home folder");
        }
        root_ = pattern;
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
    }
    ~PrivateHomes()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    PrivateHomes(const PrivateHomes&) = delete;
    PrivateHomes& operator=(const PrivateHomes&) = delete;

private:
    std::filesystem::path root_;
};

} // namespace qw::test
