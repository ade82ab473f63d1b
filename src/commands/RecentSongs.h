#pragma once

#include <string>
#include <vector>

namespace qw {

struct Context;

/// The recent songs with `path` (made absolute from the current folder) first and nowhere
/// else, at most eight of them.
std::vector<std::string> withRecentSong(const std::vector<std::string>& recent, const std::string& path);
/// The recent songs without `path`.
std::vector<std::string> withoutRecentSong(const std::vector<std::string>& recent, const std::string& path);

enum class RecentSongOpened {
    Opened,
    Refused, ///< the reader refused the file (and said why)
    Missing, ///< no song file is there any more (the user was told)
    Kept,    ///< the changed song was kept: the user cancelled, or its save failed
};

/// File > Recent Songs: opens the song at `path` as File > Open opens a chosen file, ending
/// Play or a take and asking whether to save a changed song first. When no file is there any more, nothing changes but a
/// message that it goes from the list.
RecentSongOpened openRecentSong(Context& ctx, const std::string& path);

} // namespace qw
