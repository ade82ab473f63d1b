// libFuzzer target for the song file reader. Besides the sanitizers' checks it
// tests one property: a song that was read, written and read again comes back
// the same.
//
// Run with --write-seeds=DIR to write a small seed corpus made by the writer
// and exit (flags starting with "--" are passed through by libFuzzer).

#include "model/PackedMsg.h"
#include "smf/SmfWriter.h"
#include "smf/SongFile.h"
#include "support/Fakes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using qw::packMessage;
using qw::test::Fixture;

/// Reads a song file held in memory into the fixture's program, as File > Open puts a read song in.
bool loadSongBytes(Fixture& f, const uint8_t* data, std::size_t size)
{
    const qw::SongFileRead read = qw::readSongBytes(data, size, qw::currentSongSettings(f.state));
    if (!read.song) {
        return false;
    }
    qw::applySongFile(f.state, *read.song);
    return true;
}

void writeSeed(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes)
{
    Fixture reader;
    if (!loadSongBytes(reader, bytes.data(), bytes.size())) {
        std::fprintf(stderr, "seed %s does not read\n", name.c_str());
        std::exit(1);
    }
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write seed %s/%s\n", dir.c_str(), name.c_str());
        std::exit(1);
    }
}

void writeSeeds(const std::string& dir)
{
    Fixture f;
    writeSeed(dir, "empty.mid", qw::encodeSong(f.state));

    f.state.tempo = 199;
    f.state.stepsPerMeasure = 24;
    for (int c = 0; c < 16; ++c) {
        f.state.patches[c] = static_cast<int16_t>(c * 8);
    }
    f.setSong({{0, packMessage(0x90, 60, 100)},
               {0, packMessage(0x99, 36, 127)},
               {120, packMessage(0xE0, 0, 80)},
               {250, packMessage(0x80, 60, 0)},
               {250, packMessage(0xC3, 5, 0)},
               {300, packMessage(0xD1, 40, 0)},
               {20000, packMessage(0x89, 36, 0)}});
    writeSeed(dir, "song.mid", qw::encodeSong(f.state));

    // What other programs write: running status, a track name, sysex, a second
    // track chunk and an unknown chunk.
    const std::vector<uint8_t> other{
        0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x02, 0x01, 0xE0, 0x58, 0x46, 0x49,
        0x48, 0x00, 0x00, 0x00, 0x04, 0x01, 0x02, 0x03, 0x04, 0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x12,
        0x00, 0xFF, 0x03, 0x03, 0x41, 0x42, 0x43, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F,
        0x00, 0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x19, 0x00, 0xF0, 0x02, 0x7E, 0xF7, 0x00, 0x90, 0x3C,
        0x40, 0x60, 0x3C, 0x00, 0x00, 0xB0, 0x07, 0x64, 0x81, 0x00, 0xE1, 0x00, 0x40, 0x00, 0xFF, 0x2F, 0x00};
    writeSeed(dir, "other.mid", other);
}

// What writing does to a song read from a file: a data byte with its top bit
// set is written as 127.
std::vector<qw::SongEvent> asWritten(std::vector<qw::SongEvent> song)
{
    for (qw::SongEvent& e : song) {
        const auto msg = static_cast<uint32_t>(e.msg);
        const auto data = [](uint32_t b) { return static_cast<int32_t>(std::min<uint32_t>(b & 0xFF, 0x7F)); };
        e.msg = qw::packMessage(static_cast<int32_t>(msg & 0xFF), data(msg >> 8), data(msg >> 16));
    }
    return song;
}

bool sameSong(const Fixture& a, const Fixture& b)
{
    if (asWritten(a.song()) != b.song() || a.state.tempo != b.state.tempo ||
        a.state.stepsPerMeasure != b.state.stepsPerMeasure) {
        return false;
    }
    for (int c = 0; c < 16; ++c) {
        if (a.state.patches[c] != b.state.patches[c]) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const char* flag = "--write-seeds=";
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp((*argv)[i], flag, std::strlen(flag)) == 0) {
            writeSeeds((*argv)[i] + std::strlen(flag));
            std::exit(0);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One set of fixtures for the whole run: a Fixture holds three event lists and a roll image.
    static Fixture first;
    static Fixture second;
    first.questions.asked.clear();
    if (!loadSongBytes(first, data, size)) {
        return 0;
    }
    const std::vector<uint8_t> written = qw::encodeSong(first.state);
    second.state.tempo = 50;
    second.state.stepsPerMeasure = 32;
    second.state.patches.fill(0);
    if (!loadSongBytes(second, written.data(), written.size()) || !sameSong(first, second)) {
        std::fprintf(stderr, "a song read from the input does not read back the same after writing\n");
        std::abort();
    }
    return 0;
}
