/*
 * Builds changed copies of the recent list and opens a song from it; the list itself stays
 * untouched here, and the returned value tells the caller how the opening went.
 */
#include "commands/RecentSongs.h"

#include "commands/Context.h"
#include "files/FileBrowsing.h"
#include "commands/FileCommands.h"
#include "commands/KeptSettings.h"
#include "model/Questions.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>

namespace qw {

std::vector<std::string> withRecentSong(const std::vector<std::string>& recent, const std::string& path)
{
    std::vector<std::string> list;
    list.reserve(recent.size() + 1);
    list.push_back(cleanAbsolutePath(path));
    list.insert(list.end(), recent.begin(), recent.end());
    return cleanPathList(list, kRecentSongLimit);
}

std::vector<std::string> withoutRecentSong(const std::vector<std::string>& recent, const std::string& path)
{
    std::vector<std::string> list;
    // The text is compared exactly, so the path must be spelt as the list holds it: "/a/../b" does
    // not take out "/b".
    std::copy_if(recent.begin(), recent.end(), std::back_inserter(list),
                 [&path](const std::string& p) { return p != path; });
    return list;
}

RecentSongOpened openRecentSong(Context& ctx, const std::string& path)
{
    // A folder or anything else that is not a file now stands where the song was: gone too.
    std::error_code error;
    // Checked before readyToReplaceSong, so a missing file brings no question about saving. With
    // the error code passed, a failed lookup does not throw but counts as missing.
    if (!std::filesystem::is_regular_file(path, error)) {
        ctx.questions.message("The song \"" + path + "\" no longer exists; it has been removed from the recent songs.",
                              kTitle, Icon::Warning);
        return RecentSongOpened::Missing;
    }
    if (!readyToReplaceSong(ctx)) {
        return RecentSongOpened::Kept;
    }
    return openSongFile(ctx, path) ? RecentSongOpened::Opened : RecentSongOpened::Refused;
}

} // namespace qw
