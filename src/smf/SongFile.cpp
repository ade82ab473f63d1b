#include "smf/SongFile.h"

#include "model/Context.h"
#include "model/ProgramState.h"
#include "model/Questions.h"
#include "model/Shell.h"
#include "smf/ByteSource.h"
#include "smf/ReplaceFile.h"
#include "smf/SmfReader.h"
#include "smf/SmfWriter.h"

#include <fcntl.h>
#include <unistd.h>

namespace qw {

namespace {

const std::string kNotCompatible = "This file is not compatable with qwertone. Qwertone works with single "
                                   "multichannel tracks with a metrical based time code only.";

/// Reads into separate storage, starting from the current patches, tempo and
/// meter, and applies it to the program only when the whole file was read.
bool readAndApply(Context& ctx, ByteSource& source)
{
    ProgramState& state = ctx.state;
    SongFileContents contents;
    for (int c = 0; c < 16; ++c) {
        contents.patches[c] = state.patches[c];
    }
    contents.tempo = state.tempo;
    contents.stepsPerMeasure = state.stepsPerMeasure;

    if (!SmfReader(source, contents).read()) {
        ctx.questions.message(kNotCompatible, kTitle, Icon::None);
        return false;
    }

    state.songEvents.clear();
    for (const SongEvent& e : contents.events) {
        state.songEvents.push(e);
    }
    for (int c = 0; c < 16; ++c) {
        state.patches[c] = contents.patches[c];
    }
    state.tempo = contents.tempo;
    ctx.shell.tempoChanged();
    if (contents.meterRead) {
        state.stepsPerMeasure = contents.stepsPerMeasure;
        ctx.shell.meterChanged();
    }
    return true;
}

} // namespace

bool saveSong(Context& ctx, const std::string& path, std::string* error)
{
    return replaceFile(path, encodeSong(ctx.state), error);
}

bool loadSong(Context& ctx, const std::string& path, std::size_t fillSize)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ctx.questions.message(kNotCompatible, kTitle, Icon::None);
        return false;
    }
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    ByteSource source(fd, fillSize);
    return readAndApply(ctx, source);
}

bool loadSongBytes(Context& ctx, const uint8_t* data, std::size_t size)
{
    ByteSource source(data, size);
    return readAndApply(ctx, source);
}

} // namespace qw
