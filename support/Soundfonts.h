#pragma once

// Soundfont files for the tests that change the built-in synthesizer's soundfont: a second
// General MIDI soundfont that sounds unlike the small one, and files that are no soundfonts.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qw::test {

/// Writes a copy of the soundfont at `from` into `to` with the sign of every sample turned
/// round: the same instruments, each sounding as the negative of the original. False when
/// `from` cannot be read or holds no samples.
inline bool writeMirroredSoundfont(const std::string& from, const std::filesystem::path& to)
{
    std::ifstream in(from, std::ios::binary);
    std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto u32 = [&bytes](size_t at) {
        return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
               static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
    };
    const auto is = [&bytes](size_t at, const char* tag) { return std::equal(tag, tag + 4, bytes.begin() + at); };
    if (bytes.size() < 12 || !is(0, "RIFF") || !is(8, "sfbk")) {
        return false;
    }
    bool mirrored = false;
    // The samples are the "smpl" chunk of the "sdta" list: 16-bit little-endian values.
    for (size_t at = 12; at + 12 <= bytes.size();) {
        const size_t length = u32(at + 4);
        if (is(at, "LIST") && is(at + 8, "sdta")) {
            for (size_t sub = at + 12; sub + 8 <= at + 8 + length && sub + 8 <= bytes.size();) {
                const size_t subLength = u32(sub + 4);
                if (is(sub, "smpl")) {
                    for (size_t i = sub + 8; i + 1 < sub + 8 + subLength && i + 1 < bytes.size(); i += 2) {
                        const auto value = static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8);
                        const auto turned = static_cast<uint16_t>(value == INT16_MIN ? INT16_MAX : -value);
                        bytes[i] = static_cast<unsigned char>(turned & 0xFF);
                        bytes[i + 1] = static_cast<unsigned char>(turned >> 8);
                    }
                    mirrored = true;
                }
                sub += 8 + subLength + (subLength & 1);
            }
        }
        at += 8 + length + (length & 1);
    }
    std::ofstream out(to, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return mirrored && out.good();
}

/// Writes `text` into the file `to`.
inline void writeFile(const std::filesystem::path& to, const std::string& text)
{
    std::ofstream out(to, std::ios::binary);
    out << text;
}

} // namespace qw::test
