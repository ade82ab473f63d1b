#include "render/AudioExport.h"

#include "render/SinkThread.h"
#include "files/ReplaceFile.h"

#include <sndfile.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <system_error>
#include <vector>

namespace qw {

namespace {

/// The largest number of stereo 16-bit frames whose WAV file stays within the 4 GiB that its
/// 32-bit chunk sizes can count (the header before the sound is 44 bytes).
constexpr int64_t kMaxWavFrames = (0xFFFFFFFFLL - 44) / 4;

std::string systemReason(int err) { return std::error_code(err, std::generic_category()).message(); }

bool endsWithFlac(const std::string& path)
{
    static const std::string kSuffix = ".flac";
    if (path.size() < kSuffix.size()) {
        return false;
    }
    return std::equal(kSuffix.begin(), kSuffix.end(), path.end() - static_cast<std::ptrdiff_t>(kSuffix.size()),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

std::string failure(const std::string& path, const std::string& reason)
{
    return "The song could not be exported as " + path + ": " + reason + ".";
}

/// Writes the rendered sound through the temporary file's descriptor with libsndfile.
class SoundFileWriter {
public:
    SoundFileWriter(const SongSnapshot& song, const RenderOptions& options, AudioFormat format)
        : song_(song), options_(options), format_(format)
    {
    }

    bool write(int fd, std::string& why)
    {
        SF_INFO info{};
        info.samplerate = options_.sampleRate;
        info.channels = 2;
        info.format = (format_ == AudioFormat::Flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
        // The descriptor stays open: the caller syncs and closes it.
        SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
        if (file == nullptr) {
            why = sf_strerror(nullptr);
            return false;
        }
        // Encoding and writing run beside the rendering; FLAC encoding costs about a third as much.
        SinkThread writing([&](const float* samples, int frames) {
            toPcm16(samples, frames);
            errno = 0;
            if (sf_writef_short(file, pcm_.data(), frames) == frames) {
                return true;
            }
            why = errno != 0 ? systemReason(errno) : sf_strerror(file);
            return false;
        });
        render_ = renderSong(song_, options_,
                             [&writing](const float* samples, int frames) { return writing.push(samples, frames); });
        // The last blocks may fail to be written after the rendering is done.
        const bool written = writing.finish();
        errno = 0;
        const int closed = sf_close(file);
        if (render_.outcome == RenderOutcome::NoSynthesizer) {
            why = render_.error;
            return false;
        }
        if (render_.outcome == RenderOutcome::Cancelled || !written) {
            return false;
        }
        if (closed != 0) {
            why = errno != 0 ? systemReason(errno) : sf_error_number(closed);
            return false;
        }
        return true;
    }

    const RenderResult& render() const { return render_; }

private:
    /// Rounds to the nearest step, so that what the renderer takes as silence is written as 0
    /// in both formats; loud passages are clipped at full scale rather than wrapped around.
    void toPcm16(const float* samples, int frames)
    {
        pcm_.resize(2 * static_cast<size_t>(frames));
        for (size_t i = 0; i < pcm_.size(); ++i) {
            // Adding 1.5 * 2^23 leaves the value rounded to a whole number (half to even) in the
            // low bits of the float: the same as nearbyint, but the loop vectorizes.
            const float v = std::clamp(samples[i] * 32768.0f, -32768.0f, 32767.0f) + 12582912.0f;
            pcm_[i] = static_cast<short>(std::bit_cast<int32_t>(v) - 0x4B400000);
        }
    }

    const SongSnapshot& song_;
    const RenderOptions& options_;
    AudioFormat format_;
    RenderResult render_;
    std::vector<short> pcm_;
};

} // namespace

AudioFormat audioFormatFor(const std::string& path)
{
    return endsWithFlac(path) ? AudioFormat::Flac : AudioFormat::Wav;
}

ExportResult exportAudio(const SongSnapshot& song, const std::string& path, const RenderOptions& options)
{
    ExportResult result;
    if (song.events.empty()) {
        result.outcome = ExportOutcome::NothingToExport;
        result.message = kNothingToExport;
        return result;
    }
    const AudioFormat format = audioFormatFor(path);
    if (format == AudioFormat::Wav) {
        int32_t last = 0;
        for (const SongEvent& e : song.events) {
            last = std::max(last, e.time);
        }
        if (frameAt(last, options.sampleRate) + frameAt(kMaxTailMs, options.sampleRate) > kMaxWavFrames) {
            const int64_t minutes = kMaxWavFrames / options.sampleRate / 60;
            result.message =
                failure(path, "a WAV file holds at most " + std::to_string(minutes / 60) + " hours " +
                                  std::to_string(minutes % 60) + " minutes of sound (a .flac file can hold more)");
            return result;
        }
    }

    // What exports that were killed left in this folder goes now, whatever name they wrote.
    const std::size_t slash = path.rfind('/');
    removeAbandonedTemporaries(slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1));

    SoundFileWriter writer(song, options, format);
    std::string error;
    const bool written = replaceFileWith(
        path, [&writer](int fd, std::string& why) { return writer.write(fd, why); }, &error);
    const RenderResult& render = writer.render();
    if (written) {
        result.outcome = ExportOutcome::Done;
        result.seconds = static_cast<double>(render.frames) / options.sampleRate;
    } else if (render.outcome == RenderOutcome::Cancelled) {
        result.outcome = ExportOutcome::Cancelled;
    } else {
        result.message = failure(path, error.empty() ? "the sound could not be written" : error);
    }
    return result;
}

} // namespace qw
