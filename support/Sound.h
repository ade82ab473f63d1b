#pragma once

// Songs made by hand for the rendering tests, and what the tests measure in rendered sound.

#include "model/PackedMsg.h"
#include "render/SongRenderer.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace qw::test {

inline constexpr const char* kSmallSoundfont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
inline constexpr int kRate = 44100;

/// One note: channel, note number, start and end in milliseconds.
struct Note {
    int channel, note;
    int32_t on, off;
};

/// A song of notes at velocity 100, the events in time order.
inline SongSnapshot songOf(const std::vector<Note>& notes, std::array<int16_t, 16> patches = {})
{
    SongSnapshot song;
    song.patches = patches;
    for (const Note& n : notes) {
        song.events.push_back({n.on, packMessage(0x90 + n.channel, n.note, 100)});
        song.events.push_back({n.off, packMessage(0x80 + n.channel, n.note, 0)});
    }
    std::stable_sort(song.events.begin(), song.events.end(),
                     [](const SongEvent& a, const SongEvent& b) { return a.time < b.time; });
    return song;
}

/// A piano note at 200 ms, a snare on the drum channel at 1500 ms and a guitar note at 2800 ms,
/// the last event at 3000 ms.
inline SongSnapshot shortSong()
{
    std::array<int16_t, 16> patches{};
    patches[3] = 24; // nylon guitar
    return songOf({{0, 60, 200, 400}, {9, 38, 1500, 1600}, {3, 64, 2800, 3000}}, patches);
}

/// Interleaved stereo frames in -1..1.
struct Sound {
    SF_INFO info{};
    std::vector<float> samples;

    int64_t frames() const { return static_cast<int64_t>(samples.size() / 2); }
    float at(int64_t frame, int channel) const { return samples[static_cast<size_t>(frame * 2 + channel)]; }

    /// The loudest sample of frames [from, to).
    float peak(int64_t from, int64_t to) const
    {
        float p = 0.0f;
        for (int64_t f = std::max<int64_t>(from, 0); f < std::min(to, frames()); ++f) {
            p = std::max({p, std::abs(at(f, 0)), std::abs(at(f, 1))});
        }
        return p;
    }
    /// The first frame from `from` on in which a channel reaches `level`; -1 for none.
    int64_t firstAtLeast(int64_t from, float level) const
    {
        for (int64_t f = std::max<int64_t>(from, 0); f < frames(); ++f) {
            if (std::abs(at(f, 0)) >= level || std::abs(at(f, 1)) >= level) {
                return f;
            }
        }
        return -1;
    }
};

/// Renders into memory.
inline RenderResult renderToMemory(const SongSnapshot& song, Sound& sound, RenderOptions options = {})
{
    if (options.soundfont.empty()) {
        options.soundfont = kSmallSoundfont;
    }
    sound.info.samplerate = options.sampleRate;
    sound.info.channels = 2;
    return renderSong(song, options, [&sound](const float* s, int frames) {
        sound.samples.insert(sound.samples.end(), s, s + 2 * static_cast<size_t>(frames));
        return true;
    });
}

/// Reads a sound file; an empty sound with info.frames == 0 when it cannot be read.
inline Sound readSoundFile(const std::string& path)
{
    Sound sound;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &sound.info);
    if (f == nullptr) {
        sound.info = {};
        return sound;
    }
    sound.samples.resize(static_cast<size_t>(sound.info.frames * sound.info.channels));
    const sf_count_t read = sf_readf_float(f, sound.samples.data(), sound.info.frames);
    sound.samples.resize(static_cast<size_t>(read * sound.info.channels));
    sf_close(f);
    return sound;
}

inline int64_t msToFrames(double ms) { return static_cast<int64_t>(std::llround(ms * kRate / 1000.0)); }

} // namespace qw::test
