#pragma once

#include "model/PackedMsg.h"
#include "model/SongClock.h"
#include "model/TakeNotes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace qw {

/// How far back the program keeps what was played live, in ms: ten minutes.
inline constexpr int32_t kKeptPlayingMs = 10 * 60 * 1000;
/// A phrase ends at a silence this long (ms) with nothing held.
inline constexpr int32_t kPhraseSilenceMs = 5000;
/// Messages per second the buffer holds for the whole ten minutes: more than a player with a
/// busy pitch wheel sends.
inline constexpr int kKeptMessagesPerSecond = 200;
/// Room of the buffer, in messages.
inline constexpr std::size_t kKeptMessages = std::size_t{kKeptPlayingMs} / 1000 * kKeptMessagesPerSecond;

/// One message played, with the engine's timer reading when it was played. Without initial
/// values, so that the ring's memory is touched only as it fills.
struct PlayedMessage {
    int32_t time;
    packedMsg msg;
};

/// The last phrase played: its messages from the oldest, where each stood, and how it ends.
struct PlayedPhrase {
    /// The messages, oldest first (a view into the buffer, valid until the next keep()).
    const PlayedMessage* first = nullptr;
    std::size_t firstCount = 0; ///< messages from `first` on
    const PlayedMessage* rest = nullptr;
    std::size_t restCount = 0; ///< the messages after those, where the ring wrapped
    /// The song clock of the playback it was played over; none when nothing played.
    std::optional<SongClock> playback;
    /// Timer reading where the phrase ends: the notes still held end there.
    int32_t end = 0;
    /// The phrase began earlier than the buffer reaches back (by time or by room).
    bool cut = false;
    /// The part that was cut was cut for lack of room, not for its age.
    bool cutForRoom = false;

    std::size_t size() const { return firstCount + restCount; }
    bool empty() const { return size() == 0; }
    const PlayedMessage& operator[](std::size_t i) const { return i < firstCount ? first[i] : rest[i - firstCount]; }
};

/// What was played live while no take ran: a ring of the last kKeptMessages messages, allocated
/// once, and where the last phrase in it begins. Keeping a message allocates nothing and takes no
/// lock; the oldest messages give way first.
///
/// Played messages fall into stretches: each playback is one, and so is each rest between two
/// (the engine's timer restarts with every playback). A phrase never reaches across the end of a
/// stretch, and within one it begins after a silence of kPhraseSilenceMs with nothing held.
/// Taking a phrase ends it, so that the next one holds only what is played after.
class RecentPlaying {
public:
    RecentPlaying();

    /// Keeps a message played at timer reading `time`; `playback` is the running playback's song
    /// clock, or null while nothing plays. A release of nothing held is not kept: it plays nothing
    /// new and its note, if any, already ended with its stretch or phrase.
    void keep(int32_t time, packedMsg msg, const SongClock* playback);
    /// The current stretch ends at timer reading `time`: a playback starts or ends. The notes
    /// held end there.
    void endStretch(int32_t time);

    /// The last phrase, nothing when it was taken already or nothing was played; a phrase still
    /// being played ends at `now`. Of a phrase longer than kKeptPlayingMs only its last
    /// kKeptPlayingMs are in it.
    PlayedPhrase lastPhrase(int32_t now) const;
    /// The last phrase was placed in the song: the next one begins with what is played next.
    /// Its notes still held end at `now` and their releases are not kept.
    void phraseTaken(int32_t now);

private:
    void startPhrase(const SongClock* playback);

    std::unique_ptr<PlayedMessage[]> ring_;
    /// Messages kept since the start; the newest is at (kept_ - 1) % kKeptMessages.
    uint64_t kept_ = 0;
    /// Where the last phrase begins, counted as kept_ counts.
    uint64_t phraseStart_ = 0;
    /// The last message's time, for the silence that ends a phrase.
    int32_t lastTime_ = 0;
    /// The current stretch has ended; the next message begins a new phrase.
    bool stretchEnded_ = true;
    /// Where the last stretch ended.
    int32_t stretchEnd_ = 0;
    /// The last phrase was taken.
    bool taken_ = false;
    /// The playback the last phrase is played over.
    std::optional<SongClock> playback_;
    /// The notes and pedals held in the current stretch.
    TakeNotes held_;
};

} // namespace qw
