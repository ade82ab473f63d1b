/*
 * Works out which channels are silent, cleans up track names and keeps per-track controller
 * settings inside the song itself. A setting is a control change at time 0: trackSetting reads it
 * from the front of the time-ordered list, and setTrackSetting rebuilds the list with at most one
 * such event. Names pass through a UTF-8 check, a Latin-1 conversion if that fails, and then a cut
 * by characters.
 */
#include "model/TrackMix.h"

#include "model/PackedMsg.h"

#include <new>
#include <vector>

namespace qw {

bool TrackSwitches::anySolo() const
{
    for (bool s : soloed) {
        if (s) {
            return true;
        }
    }
    return false;
}

bool TrackSwitches::any() const
{
    if (anySolo()) {
        return true;
    }
    for (bool m : muted) {
        if (m) {
            return true;
        }
    }
    return false;
}

uint16_t TrackSwitches::silentChannels() const
{
    const bool solo = anySolo();
    uint16_t mask = 0;
    for (int c = 0; c < kTrackCount; ++c) {
        // Mute wins over Solo. With only track 3 soloed and nothing muted the mask is 0xFFF7;
        // muting track 3 as well makes it 0xFFFF.
        if (muted[c] || (solo && !soloed[c])) {
            mask = static_cast<uint16_t>(mask | (1u << c));
        }
    }
    return mask;
}

namespace {

/// The length of the UTF-8 sequence that starts at `i`, 0 when none does there.
size_t sequenceLength(std::string_view s, size_t i)
{
    const auto lead = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    // Smallest code point that needs n bytes. The bytes C0 80 decode to 0, below 0x80, and are
    // refused as overlong.
    uint32_t min = 0;
    uint32_t cp = 0;
    if (lead < 0x80) {
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        n = 2, min = 0x80, cp = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        n = 3, min = 0x800, cp = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        n = 4, min = 0x10000, cp = lead & 0x07u;
    } else {
        return 0;
    }
    // Must precede the loop, which would otherwise read past the end of a sequence cut short.
    if (i + n > s.size()) {
        return 0;
    }
    for (size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (b & 0x3Fu);
    }
    // Overlong forms, surrogates and values past Unicode are not UTF-8.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return n;
}

bool validUtf8(std::string_view s)
{
    for (size_t i = 0; i < s.size();) {
        const size_t n = sequenceLength(s, i);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

std::string fromLatin1(std::string_view s)
{
    std::string out;
    for (char ch : s) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out += ch;
        } else {
            // A Latin-1 byte is its own code point, so two bytes suffice: E9 becomes C3 A9.
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

} // namespace

std::string trackNameFrom(std::string_view text)
{
    const std::string utf8 = validUtf8(text) ? std::string(text) : fromLatin1(text);
    size_t end = 0;
    for (int chars = 0; chars < kMaxTrackNameChars && end < utf8.size(); ++chars) {
        // The text is valid UTF-8 by now, so the length is never 0 and `end` always lands on a
        // character boundary.
        end += sequenceLength(utf8, end);
    }
    return utf8.substr(0, end);
}

namespace {

bool isSettingAtZero(const SongEvent& e, int channel, int controller)
{
    return e.time == 0 && msgCommand(e.msg) == kControlChange && msgChannel(e.msg) == channel &&
           msgData1(e.msg) == controller;
}

} // namespace

int trackSetting(const EventList& song, int channel, int controller, int fallback)
{
    int value = fallback;
    for (const SongEvent& e : song) {
        if (e.time > 0) {
            break;
        }
        if (isSettingAtZero(e, channel, controller)) {
            // No break here: a later event at time 0 overrides an earlier one.
            value = msgData2(e.msg);
        }
    }
    return value;
}

bool setTrackSetting(EventList& song, int channel, int controller, int value, int fallback)
{
    std::vector<SongEvent> kept;
    try {
        // One slot beyond the song's count covers the added event, so the pushes below need no
        // further allocation.
        kept.reserve(static_cast<size_t>(song.count()) + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The fallback is stored as no event at all, so trackSetting returns it only when called with
    // the same fallback.
    if (value != fallback) {
        kept.push_back({0, packMessage(kControlChange + channel, controller, value)});
    }
    for (const SongEvent& e : song) {
        if (!isSettingAtZero(e, channel, controller)) {
            kept.push_back(e);
        }
    }
    // The song changes only here, after the new list is complete.
    song.events().swap(kept);
    return true;
}

} // namespace qw
