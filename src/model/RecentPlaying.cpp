#include "model/RecentPlaying.h"

#include "model/PackedMsg.h"

#include <algorithm>

namespace qw {

namespace {

/// A note off, a note on of velocity 0 or a sustain pedal let go.
bool isRelease(packedMsg msg)
{
    const ShortMessage m = unpackMessage(msg);
    if (isNoteOff(m.status, m.data2)) {
        return true;
    }
    return messageKind(m.status) == kControlChange && m.data1 == kSustainController && m.data2 < kPedalDown;
}

} // namespace

RecentPlaying::RecentPlaying() : ring_(std::make_unique_for_overwrite<PlayedMessage[]>(kKeptMessages)) {}

void RecentPlaying::startPhrase(const SongClock* playback)
{
    phraseStart_ = kept_;
    taken_ = false;
    if (playback != nullptr) {
        playback_ = *playback;
    } else {
        playback_.reset();
    }
}

void RecentPlaying::keep(int32_t time, packedMsg msg, const SongClock* playback)
{
    if (isRelease(msg) && held_.openAfter(msg) == held_.open()) {
        return;
    }
    if (stretchEnded_) {
        stretchEnded_ = false;
        startPhrase(playback);
    } else {
        // The timer only runs forward within a stretch; a reading that seems to go back (a
        // message from the input taken late) counts as played with the last one.
        time = std::max(time, lastTime_);
        if (held_.open() == 0 && time - lastTime_ >= kPhraseSilenceMs) {
            startPhrase(playback);
        }
    }
    held_.note(msg);
    ring_[kept_ % kKeptMessages] = {time, msg};
    ++kept_;
    lastTime_ = time;
}

void RecentPlaying::endStretch(int32_t time)
{
    if (!stretchEnded_) {
        stretchEnded_ = true;
        stretchEnd_ = std::max(time, lastTime_);
    }
    held_.clear();
}

PlayedPhrase RecentPlaying::lastPhrase(int32_t now) const
{
    PlayedPhrase phrase;
    if (taken_ || phraseStart_ == kept_) {
        return phrase;
    }
    phrase.playback = playback_;
    phrase.end = stretchEnded_ ? stretchEnd_ : std::max(now, lastTime_);
    uint64_t from = phraseStart_;
    if (kept_ - from > kKeptMessages) {
        from = kept_ - kKeptMessages;
        phrase.cut = true;
        phrase.cutForRoom = true;
    }
    // Of a longer phrase, its last ten minutes.
    const int64_t oldest = int64_t{phrase.end} - kKeptPlayingMs;
    while (from < kept_ && ring_[from % kKeptMessages].time < oldest) {
        ++from;
        phrase.cut = true;
        phrase.cutForRoom = false;
    }
    const std::size_t count = kept_ - from;
    const std::size_t at = from % kKeptMessages;
    phrase.first = &ring_[at];
    phrase.firstCount = std::min(count, kKeptMessages - at);
    phrase.rest = &ring_[0];
    phrase.restCount = count - phrase.firstCount;
    return phrase;
}

void RecentPlaying::phraseTaken(int32_t now)
{
    taken_ = true;
    endStretch(now);
}

} // namespace qw
