// libFuzzer target for the song file reader. Besides the sanitizers' checks it
// tests these properties: reading an input from a file, in small fills, gives
// what reading it from memory gives, the same song or the same refusal; and a
// song that was read is in time order, and written and read again it comes back
// the same, with every data byte below 128, as a file of the program's own.
//
// Run with --write-seeds=DIR to write a small seed corpus made by the writer
// and exit (flags starting with "--" are passed through by libFuzzer).

#include "model/PackedMsg.h"
#include "model/ProgramState.h"
#include "model/TrackMix.h"
#include "smf/SmfWriter.h"
#include "smf/SongFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

using qw::packMessage;
using qw::SongFileContents;
using qw::SongFileRead;

/// What every read starts from: the program's start-up tempo and meter, patches 0.
SongFileContents startValues()
{
    SongFileContents start;
    start.quarterMs = 8 * 50;
    start.stepsPerMeasure = 32;
    return start;
}

void writeSeed(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes)
{
    if (!qw::readSongBytes(bytes.data(), bytes.size(), startValues()).song) {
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
    qw::ProgramState state;
    state.quarterMs = 8 * 50;
    state.stepsPerMeasure = 32;
    writeSeed(dir, "empty.mid", qw::encodeSong(state));

    state.quarterMs = 8 * 199;
    state.stepsPerMeasure = 24;
    for (int c = 0; c < 16; ++c) {
        state.patches[c] = static_cast<int16_t>(c * 8);
    }
    for (const qw::SongEvent& e :
         {qw::SongEvent{0, packMessage(0x90, 60, 100)}, qw::SongEvent{0, packMessage(0x99, 36, 127)},
          qw::SongEvent{120, packMessage(0xE0, 0, 80)}, qw::SongEvent{250, packMessage(0x80, 60, 0)},
          qw::SongEvent{250, packMessage(0xC3, 5, 0)}, qw::SongEvent{300, packMessage(0xD1, 40, 0)},
          qw::SongEvent{20000, packMessage(0x89, 36, 0)}}) {
        state.songEvents.push(e);
    }
    writeSeed(dir, "song.mid", qw::encodeSong(state));
    // A song on another program's grid: 120 beats a minute in 6/8.
    state.quarterMs = 500;
    state.stepsPerBeat = 4;
    writeSeed(dir, "sixeight.mid", qw::encodeSong(state));

    // Names, Mute and Solo, volume and pan as the tracks window leaves them.
    state.trackNames[0] = "Lead";
    state.trackNames[9] = "Dr\xC3\xBCms";
    state.trackSwitches.muted[2] = true;
    state.trackSwitches.soloed[9] = true;
    qw::setTrackSetting(state.songEvents, 0, qw::kVolumeController, 90, qw::kDefaultTrackVolume);
    qw::setTrackSetting(state.songEvents, 9, qw::kPanController, 20, qw::kDefaultTrackPan);
    writeSeed(dir, "tracks.mid", qw::encodeSong(state));
    state.trackNames = {};
    state.trackSwitches = {};

    // What other programs write: running status, a track name, sysex, a second
    // track chunk and an unknown chunk; then a time-code file of format 0 with
    // running status after a meta event, and a format-2 file of two patterns.
    const std::vector<uint8_t> other{
        0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x02, 0x01, 0xE0, 0x58, 0x46, 0x49,
        0x48, 0x00, 0x00, 0x00, 0x04, 0x01, 0x02, 0x03, 0x04, 0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x12,
        0x00, 0xFF, 0x03, 0x03, 0x41, 0x42, 0x43, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F,
        0x00, 0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x19, 0x00, 0xF0, 0x02, 0x7E, 0xF7, 0x00, 0x90, 0x3C,
        0x40, 0x60, 0x3C, 0x00, 0x00, 0xB0, 0x07, 0x64, 0x81, 0x00, 0xE1, 0x00, 0x40, 0x00, 0xFF, 0x2F, 0x00};
    writeSeed(dir, "other.mid", other);
    const std::vector<uint8_t> timeCode{0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01,
                                        0xE3, 0x50, 0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x16, 0x00, 0x90,
                                        0x3C, 0x40, 0x10, 0xFF, 0x05, 0x01, 0x61, 0x10, 0x3C, 0x00, 0x00, 0xD0,
                                        0x30, 0x05, 0xC0, 0x07, 0x00, 0xA0, 0x3C, 0x20, 0x01};
    writeSeed(dir, "timecode.mid", timeCode);
    const std::vector<uint8_t> patterns{0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x02, 0x00, 0x02,
                                        0x00, 0x60, 0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x0F, 0x00, 0xFF,
                                        0x51, 0x03, 0x0F, 0x42, 0x40, 0x00, 0x90, 0x3C, 0x40, 0x60, 0xFF, 0x2F,
                                        0x00, 0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x0C, 0x30, 0x91, 0x3E,
                                        0x40, 0x30, 0xB1, 0x40, 0x7F, 0x00, 0xFF, 0x2F, 0x00};
    writeSeed(dir, "patterns.mid", patterns);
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

/// The same song, patches, tempo, meter (whether the meter was read counts too), names and toggles,
/// and the same parts a save would drop.
bool sameSong(const SongFileContents& a, const SongFileContents& b)
{
    return a.events == b.events && a.patches == b.patches && a.quarterMs == b.quarterMs &&
           a.stepsPerMeasure == b.stepsPerMeasure && a.stepsPerBeat == b.stepsPerBeat && a.meterRead == b.meterRead &&
           a.names == b.names && a.switches == b.switches &&
           qw::whatSavingDrops(a.foreign) == qw::whatSavingDrops(b.foreign);
}

/// A song read back is in time order, as every list of the program must be.
bool inTimeOrder(const SongFileContents& song)
{
    return std::is_sorted(song.events.begin(), song.events.end(),
                          [](const qw::SongEvent& x, const qw::SongEvent& y) { return x.time < y.time; }) &&
           (song.events.empty() || song.events.front().time >= 0);
}

/// The same result: both refused for the same reason, or both read as the same song.
bool sameRead(const SongFileRead& a, const SongFileRead& b)
{
    if (a.refusal != b.refusal || a.song.has_value() != b.song.has_value()) {
        return false;
    }
    return !a.song || sameSong(*a.song, *b.song);
}

// A file read back holds a value above 127 only where a written data byte had its top bit set.
bool allDataBelow128(const SongFileContents& song)
{
    for (int c = 0; c < 16; ++c) {
        if (song.patches[c] > 127) {
            return false;
        }
    }
    return std::all_of(song.events.begin(), song.events.end(),
                       [](const qw::SongEvent& e) { return qw::msgData1(e.msg) <= 127 && qw::msgData2(e.msg) <= 127; });
}

// A file in memory that each input is written to and then read back from by
// its path, as the program opens song files.
class InputFile {
public:
    InputFile() : fd_(::memfd_create("qwertone-fuzz-input", MFD_CLOEXEC))
    {
        if (fd_ < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~InputFile() { ::close(fd_); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& write(const uint8_t* data, size_t size)
    {
        size_t done = 0;
        bool ok = ::ftruncate(fd_, 0) == 0;
        while (ok && done < size) {
            const ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            ok = n > 0;
            done += ok ? static_cast<size_t>(n) : 0;
        }
        if (!ok) {
            std::perror("writing the input file");
            std::abort();
        }
        return path_;
    }

private:
    int fd_;
    std::string path_;
};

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
    // One state for the whole run: it holds three full event lists.
    static qw::ProgramState writer;
    static InputFile file;
    const SongFileContents start = startValues();
    const SongFileRead read = qw::readSongBytes(data, size, start);
    // One input in four is read in fills of 2 to 16 bytes, so that a fill ends
    // inside every kind of field; the others in whole fills, which costs far
    // fewer reads from the file.
    const size_t fill = size % 4 == 0 ? 2 + size / 4 % 15 : qw::kFileFillSize;
    const SongFileRead readFromFile = qw::readSongFile(file.write(data, size), start, fill);
    if (!sameRead(read, readFromFile)) {
        std::fprintf(stderr, "the input reads differently from a file than from memory\n");
        std::abort();
    }
    if (!read.song) {
        return 0;
    }
    if (!inTimeOrder(*read.song)) {
        std::fprintf(stderr, "a song read from the input is out of time order\n");
        std::abort();
    }
    writer.songEvents.clear();
    writer.patches.fill(0);
    qw::applySongFile(writer, *read.song);
    if (!read.song->meterRead) {
        writer.stepsPerMeasure = start.stepsPerMeasure;
        writer.stepsPerBeat = start.stepsPerBeat;
    }
    const std::vector<uint8_t> written = qw::encodeSong(writer);
    const SongFileRead back = qw::readSongBytes(written.data(), written.size(), start);
    if (!back.song || asWritten(read.song->events) != back.song->events || back.song->patches != read.song->patches ||
        back.song->quarterMs != read.song->quarterMs || back.song->stepsPerMeasure != writer.stepsPerMeasure ||
        back.song->stepsPerBeat != writer.stepsPerBeat || back.song->names != read.song->names ||
        back.song->switches != read.song->switches || !allDataBelow128(*back.song) || back.song->foreign.any()) {
        std::fprintf(stderr, "a song read from the input does not read back the same after writing\n");
        std::abort();
    }
    return 0;
}
