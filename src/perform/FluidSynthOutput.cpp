/*
 * Turns MIDI short messages into sound through FluidSynth. open() builds settings, synthesizer,
 * soundfont and, unless rendering offline, an audio driver in that order, and hands them to impl_
 * only once the whole chain works. From then on a non-null impl_ means the output is open: send()
 * feeds its synthesizer, and the sound leaves either through the driver's own thread or through
 * render(). close() tears the chain down, after which open() can build it again from the same
 * options.
 */
#include "perform/FluidSynthOutput.h"

#include <fluidsynth.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace qw {

namespace {

constexpr const char* kName = "Built-in synthesizer";

// Where General MIDI soundfonts usually are when the default one is missing.
constexpr const char* kUsualSoundfonts[] = {
    "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/soundfonts/default.sf2",
    "/usr/share/soundfonts/FluidR3_GM.sf2", "/usr/share/sounds/sf2/default.sf2",  "/usr/share/soundfonts/TimGM6mb.sf2",
};
constexpr const char* kDefaultSoundfont = "/usr/share/sounds/sf2/default-GM.sf2";

bool isFile(const std::string& path)
{
    // With an error code passed in, an unreadable or missing path yields false instead of an
    // exception.
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

} // namespace

// Owns the FluidSynth objects. Each pointer stays null until its object exists, so a half-built
// chain can be destroyed at any step of open().
struct FluidSynthOutput::Impl {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_audio_driver_t* driver = nullptr;

    ~Impl()
    {
        // The driver's thread renders the synth, so it goes first.
        if (driver != nullptr) {
            delete_fluid_audio_driver(driver);
        }
        if (synth != nullptr) {
            delete_fluid_synth(synth);
        }
        // The settings go last because the synthesizer and the driver were both created from them.
        if (settings != nullptr) {
            delete_fluid_settings(settings);
        }
    }
};

FluidSynthOutput::FluidSynthOutput(FluidSynthOptions options) : options_(std::move(options)) {}

// Defaulted here, where Impl is complete, because unique_ptr needs the full type to delete it.
FluidSynthOutput::~FluidSynthOutput() = default;

std::vector<std::string> FluidSynthOutput::findSoundfonts()
{
    std::vector<std::string> candidates{kDefaultSoundfont};
    if (fluid_settings_t* settings = new_fluid_settings()) {
        char* configured = nullptr;
        if (fluid_settings_dupstr(settings, "synth.default-soundfont", &configured) == FLUID_OK &&
            configured != nullptr) {
            candidates.emplace_back(configured);
        }
        // FluidSynth allocated this copy of the string, so its own free function must release it.
        fluid_free(configured);
        delete_fluid_settings(settings);
    }
    candidates.insert(candidates.end(), std::begin(kUsualSoundfonts), std::end(kUsualSoundfonts));

    // The default names are links (to the same file, often): each file is tried once.
    std::vector<std::string> found;
    std::vector<std::filesystem::path> targets;
    for (const auto& c : candidates) {
        if (!isFile(c)) {
            continue;
        }
        std::error_code ec;
        const auto target = std::filesystem::canonical(c, ec);
        // A path that cannot be resolved is kept, since it cannot be compared with the others. For
        // resolved ones the first name wins, which preserves the search order.
        if (ec || std::find(targets.begin(), targets.end(), target) == targets.end()) {
            found.push_back(c);
            targets.push_back(target);
        }
    }
    return found;
}

bool FluidSynthOutput::open()
{
    if (impl_) {
        return true;
    }
    lastError_.clear();
    // Held locally until the end: each early return below destroys what was made so far and leaves
    // impl_ null.
    auto impl = std::make_unique<Impl>();
    impl->settings = new_fluid_settings();
    if (impl->settings == nullptr) {
        lastError_ = "FluidSynth settings could not be made";
        return false;
    }
    fluid_settings_t* s = impl->settings;
    // These values must be set before new_fluid_synth and new_fluid_audio_driver, which read them
    // on creation.
    fluid_settings_setnum(s, "synth.sample-rate", options_.sampleRate);
    fluid_settings_setnum(s, "synth.gain", options_.gain);
    fluid_settings_setint(s, "synth.dynamic-sample-loading", options_.dynamicSampleLoading ? 1 : 0);
    fluid_settings_setint(s, "audio.period-size", options_.periodSize);
    fluid_settings_setint(s, "audio.periods", options_.periods);
    impl->synth = new_fluid_synth(s);
    if (impl->synth == nullptr) {
        lastError_ = "the FluidSynth synthesizer could not be made";
        return false;
    }

    // A soundfont named in the options is the only candidate; if it fails to load, the search is
    // not used as a fallback.
    const std::vector<std::string> soundfonts =
        options_.soundfont.empty() ? findSoundfonts() : std::vector<std::string>{options_.soundfont};
    std::string loaded;
    for (const auto& path : soundfonts) {
        // The final 1 makes FluidSynth reassign the channels' presets, so they pick up the newly
        // loaded font.
        if (fluid_synth_sfload(impl->synth, path.c_str(), 1) != FLUID_FAILED) {
            loaded = path;
            break;
        }
    }
    if (loaded.empty()) {
        lastError_ = soundfonts.empty() ? "no soundfont was found" : "no soundfont could be loaded";
        return false;
    }

    // The audio driver comes after the soundfont: its thread starts rendering at once and
    // would contend with the load for the synthesizer's lock.
    std::string driverName;
    // Offline the driver stays null, which is the condition render() checks.
    if (options_.audioDriver) {
        for (const auto& d : options_.drivers) {
            if (fluid_settings_setstr(s, "audio.driver", d.c_str()) != FLUID_OK) {
                continue;
            }
            impl->driver = new_fluid_audio_driver(s, impl->synth);
            if (impl->driver != nullptr) {
                driverName = d;
                break;
            }
        }
        if (impl->driver == nullptr) {
            lastError_ = "no audio device could be opened";
            return false;
        }
    }

    impl_ = std::move(impl);
    soundfontPath_ = loaded;
    driverName_ = driverName;
    return true;
}

void FluidSynthOutput::send(uint8_t status, uint8_t data1, uint8_t data2)
{
    if (!impl_) {
        return;
    }
    fluid_synth_t* synth = impl_->synth;
    // The low four bits are the channel and the high four the command: 0x99 is a note on for
    // channel 9.
    const int ch = status & 0x0F;
    switch (status & 0xF0) {
    case 0x80: fluid_synth_noteoff(synth, ch, data1); break;
    case 0x90:
        // A velocity of 0 is a note off; FluidSynth treats it so.
        fluid_synth_noteon(synth, ch, data1, data2);
        break;
    case 0xA0: fluid_synth_key_pressure(synth, ch, data1, data2); break;
    case 0xB0: fluid_synth_cc(synth, ch, data1, data2); break;
    case 0xC0: fluid_synth_program_change(synth, ch, data1); break;
    case 0xD0: fluid_synth_channel_pressure(synth, ch, data1); break;
    // Two 7-bit halves form a 14-bit value, low half first: data bytes 0 and 64 give 8192, the
    // centre position.
    case 0xE0: fluid_synth_pitch_bend(synth, ch, data1 | (data2 << 7)); break;
    default:
        // Masking folds the system messages into 0xF0, so the full status is compared here; those
        // other than reset are ignored.
        if (status == 0xFF) {
            fluid_synth_system_reset(synth);
        }
        break;
    }
}

void FluidSynthOutput::close()
{
    impl_.reset();
    soundfontPath_.clear();
    driverName_.clear();
}

std::string FluidSynthOutput::name() const { return kName; }

std::vector<float> FluidSynthOutput::render(int frames)
{
    // With a driver running, its thread already pulls the sound, and rendering here as well would
    // take frames away from it.
    if (!impl_ || impl_->driver != nullptr || frames <= 0) {
        return {};
    }
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    // Both channels share one buffer: left starts at 0, right at 1, each advancing by 2, so 3
    // frames fill 6 floats as L R L R L R.
    fluid_synth_write_float(impl_->synth, frames, out.data(), 0, 2, out.data(), 1, 2);
    return out;
}

std::string FluidSynthOutput::soundfontPath() const { return soundfontPath_; }

std::string FluidSynthOutput::driverName() const { return driverName_; }

double FluidSynthOutput::latencyMs() const
{
    if (!impl_ || impl_->driver == nullptr) {
        return 0.0;
    }
    // Starting with 1000.0 keeps the whole calculation in floating point: 3 periods of 256 frames
    // at 48000 Hz give 16.0 ms.
    return 1000.0 * options_.periods * options_.periodSize / options_.sampleRate;
}

std::string FluidSynthOutput::lastError() const { return lastError_; }

} // namespace qw
