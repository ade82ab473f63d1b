/*
 * Turns the song into recovery bytes and back. Encoding takes the bytes of an ordinary save, slips
 * a text event with the time and the song's file name in at the start of the track, and corrects
 * the track length. Decoding checks the framing first, then parses that text event, and only then
 * hands the whole file to the song reader. Both directions rely on the same fixed offsets and text
 * fields, so a change to one must be matched in the other.
 */
#include "smf/RecoverySong.h"

#include "model/ProgramState.h"
#include "smf/ByteSource.h"
#include "smf/SmfWriter.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

namespace qw {

namespace {

// The song file's track data begins here, after the header chunk, the track tag
// and the track length.
constexpr std::size_t kTrackStart = 22;
constexpr std::size_t kTrackLengthAt = 18;

// Copies already on disk carry these three strings, newline and spaces included; changing one
// makes decodeRecovery refuse them.
constexpr std::string_view kMarker = "qwertone recovery\n";
constexpr std::string_view kTimeField = "time ";
constexpr std::string_view kFileField = "file ";

// Writes seven bits per byte, highest group first, with the top bit set on all but the last. 200
// needs two groups and becomes 0x81 0x48. Four groups hold 28 bits, so `value` must stay below
// 2^28.
void appendVarLen(std::vector<uint8_t>& out, uint32_t value)
{
    int groups = 1;
    while (groups < 4 && (value >> (7 * groups)) != 0) {
        ++groups;
    }
    for (int g = groups - 1; g > 0; --g) {
        out.push_back(static_cast<uint8_t>(0x80 | ((value >> (7 * g)) & 0x7F)));
    }
    out.push_back(static_cast<uint8_t>(value & 0x7F));
}

// The caller makes sure that `at + 3` lies inside `b`.
uint32_t readBigEndian32(const std::vector<uint8_t>& b, std::size_t at)
{
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | uint32_t{b[at + 3]};
}

} // namespace

std::vector<uint8_t> encodeRecovery(const ProgramState& state, std::chrono::sys_seconds time)
{
    std::vector<uint8_t> bytes = encodeSong(state);
    std::string text(kMarker);
    text += kTimeField;
    text += std::to_string(time.time_since_epoch().count());
    text += '\n';
    text += kFileField;
    text += state.songFileName;

    // A text event at time 0 in front of the track's other events.
    std::vector<uint8_t> meta{0x00, 0xFF, 0x01};
    appendVarLen(meta, static_cast<uint32_t>(text.size()));
    meta.insert(meta.end(), text.begin(), text.end());
    // The event's own delta time is 0, so the events behind it keep their times.
    bytes.insert(bytes.begin() + kTrackStart, meta.begin(), meta.end());

    const uint32_t length = static_cast<uint32_t>(bytes.size() - kTrackStart);
    bytes[kTrackLengthAt] = 0;
    bytes[kTrackLengthAt + 1] = static_cast<uint8_t>(length >> 16);
    bytes[kTrackLengthAt + 2] = static_cast<uint8_t>(length >> 8);
    bytes[kTrackLengthAt + 3] = static_cast<uint8_t>(length);
    return bytes;
}

std::optional<RecoveredSong> decodeRecovery(const std::vector<uint8_t>& bytes, std::string& problem)
{
    // Stops before the two division bytes at 12 and 13, which are therefore not compared.
    static constexpr uint8_t kHeader[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1};
    if (bytes.size() < kTrackStart || !std::equal(std::begin(kHeader), std::end(kHeader), bytes.begin()) ||
        std::memcmp(bytes.data() + 14, "MTrk", 4) != 0) {
        problem = bytes.empty() ? "it is empty" : "it is not a song file";
        return std::nullopt;
    }
    // The atomic write never leaves a partial file, but a damaged disk can.
    const uint64_t length = readBigEndian32(bytes, kTrackLengthAt);
    if (bytes.size() - kTrackStart < length) {
        problem = "it is cut short";
        return std::nullopt;
    }
    if (bytes.size() - kTrackStart > length) {
        problem = "it holds more than its song";
        return std::nullopt;
    }
    static constexpr uint8_t kEndOfTrack[] = {0x00, 0xFF, 0x2F, 0x00};
    // The length test comes first, so that the last four bytes are known to lie inside the track.
    if (length < 4 || !std::equal(std::begin(kEndOfTrack), std::end(kEndOfTrack), bytes.end() - 4)) {
        problem = "its song has no end";
        return std::nullopt;
    }

    // The text event in front: 00 FF 01, its length, the text.
    std::size_t at = kTrackStart;
    const auto noName = [&problem] {
        problem = "it does not name the song it belongs to";
        return std::nullopt;
    };
    if (bytes.size() < at + 4 || bytes[at] != 0x00 || bytes[at + 1] != 0xFF || bytes[at + 2] != 0x01) {
        return noName();
    }
    at += 3;
    uint32_t textLength = 0;
    // Accepts at most four length bytes: 0x81 0x48 gives 1, then 1 * 128 + 72 = 200. A fifth byte,
    // or the end of the data, is refused.
    for (int i = 0;; ++i) {
        if (i == 4 || at >= bytes.size()) {
            return noName();
        }
        const uint8_t b = bytes[at++];
        textLength = (textLength << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) {
            break;
        }
    }
    // `at` never exceeds the size here, so the subtraction cannot wrap.
    if (textLength > bytes.size() - at) {
        return noName();
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data() + at), textLength);
    if (!text.starts_with(kMarker)) {
        return noName();
    }
    std::string_view rest = text.substr(kMarker.size());
    if (!rest.starts_with(kTimeField)) {
        return noName();
    }
    rest.remove_prefix(kTimeField.size());
    int64_t seconds = 0;
    const auto [end, err] = std::from_chars(rest.data(), rest.data() + rest.size(), seconds);
    // `end` is compared with the end of the text before it is read, since the digits may run right
    // up to it.
    if (err != std::errc() || end == rest.data() + rest.size() || *end != '\n') {
        return noName();
    }
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()) + 1);
    // The name is all the text that remains, so it may itself contain newlines; an empty one is
    // refused.
    if (!rest.starts_with(kFileField) || rest.size() == kFileField.size()) {
        return noName();
    }
    rest.remove_prefix(kFileField.size());

    RecoveredSong song;
    song.songFileName = std::string(rest);
    song.time = std::chrono::sys_seconds(std::chrono::seconds(seconds));
    // Set before the read, as the values the reader starts from.
    song.contents.quarterMs = 8 * 50;
    song.contents.stepsPerMeasure = 32;
    // The reader starts again at the file header, not behind the text event.
    ByteSource source(bytes.data(), bytes.size());
    if (!SmfReader(source, song.contents).read()) {
        problem = "its song cannot be read";
        return std::nullopt;
    }
    // A recovered song always sets the meter: the one its copy holds, else the 32 steps its
    // reading starts from.
    song.contents.meterRead = true;
    return song;
}

} // namespace qw
