/*
 * Makes a folder path from the outermost name inwards, then checks that a folder stands there.
 */
#include "files/Folders.h"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>

namespace qw {

namespace {

std::string reason(int err) { return std::error_code(err, std::generic_category()).message(); }

} // namespace

bool makeFolders(const std::string& path, std::string* error)
{
    // The search from 1 skips a leading "/": "/a/b" gives "/a", then, at npos, the whole path.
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
    // mkdir also says EEXIST for a plain file, which only this check tells from a folder.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (error != nullptr) {
            *error = reason(ENOTDIR);
        }
        return false;
    }
    return true;
}

} // namespace qw
