/*
 * Carries songs between the program's state and Standard MIDI Files. A save encodes the whole song
 * in memory before the file is replaced. A load wraps a descriptor or a memory block in a byte
 * source and parses it into contents of its own; the state changes only when applySongFile is
 * called with the result.
 */
#include "smf/SongFile.h"

#include "model/ProgramState.h"
#include "model/SongSnapshot.h"
#include "files/RegularFile.h"
#include "files/ReplaceFile.h"
#include "smf/ByteSource.h"
#include "smf/SmfWriter.h"

#include <unistd.h>

namespace qw {

const std::string kNotCompatibleMessage = "This file is not compatable with qwertone. Qwertone works with single "
                                          "multichannel tracks with a metrical based time code only.";

namespace {

/// Reads into separate storage, so that a refused file changes nothing.
SongFileRead readFrom(ByteSource& source, const SongFileContents& start)
{
    SongFileContents contents = start;
    contents.events.clear();
    // The reader only ever sets this flag, so a true left over from `start` would make
    // applySongFile pass on the old meter as the file's.
    contents.meterRead = false;
    SmfReader reader(source, contents);
    if (!reader.read()) {
        return {std::nullopt, kNotCompatibleMessage + "\n" + reader.failure()};
    }
    return {std::move(contents), {}};
}

} // namespace

bool writeSongFile(const ProgramState& state, const std::string& path, std::string* error)
{
    return replaceFile(path, encodeSong(state), error);
}

SongFileContents currentSongSettings(const ProgramState& state)
{
    // Names and switches stay at their defaults: a successful read overwrites both, even when the
    // file holds none.
    SongFileContents contents;
    for (int c = 0; c < 16; ++c) {
        contents.patches[c] = state.patches[c];
    }
    contents.quarterMs = state.quarterMs;
    contents.stepsPerMeasure = state.stepsPerMeasure;
    contents.stepsPerBeat = state.stepsPerBeat;
    return contents;
}

SongFileRead readSongFile(const std::string& path, const SongFileContents& start, std::size_t fillSize)
{
    // A FIFO or a device is refused as any file that cannot be read, and never waited on.
    std::string why;
    const int fd = openRegularFile(path, why);
    if (fd < 0) {
        return {std::nullopt, kNotCompatibleMessage + "\nThe file cannot be opened: " + why + "."};
    }
    // Declared before `source`, so it is destroyed after it: the descriptor stays open as long as
    // the source exists.
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    ByteSource source(fd, fillSize);
    return readFrom(source, start);
}

SongFileRead readSongBytes(const uint8_t* data, std::size_t size, const SongFileContents& start)
{
    ByteSource source(data, size);
    return readFrom(source, start);
}

bool applySongFile(ProgramState& state, const SongFileContents& song)
{
    putSong(state, song.events, song.patches, song.quarterMs, song.names,
            song.meterRead ? std::optional<SongMeter>({song.stepsPerMeasure, song.stepsPerBeat}) : std::nullopt,
            &song.switches);
    return song.meterRead;
}

} // namespace qw
