#include "commands/Tracks.h"

#include "commands/Context.h"
#include "commands/History.h"
#include "commands/OutOfMemory.h"
#include "engine/MidiEngine.h"
#include "model/PackedMsg.h"
#include "model/ProgramState.h"
#include "model/Questions.h"
#include "roll/PianoRoll.h"
#include "roll/RollNotes.h"

#include <algorithm>
#include <array>
#include <span>

namespace qw {

namespace {

bool isTrack(int track) { return track >= 0 && track < kTrackCount; }

int defaultFor(int controller) { return controller == kPanController ? kDefaultTrackPan : kDefaultTrackVolume; }

/// Mute and Solo changed: the engine hears the song as they say, and a take is told when its
/// own track is not heard.
void switchesChanged(Context& ctx)
{
    ctx.engine.setSilentChannels(ctx.state.trackSwitches.silentChannels());
    ctx.shell.tracksChanged();
    if (ctx.state.recording) {
        const std::string note = silentTakeNote(ctx.state);
        ctx.shell.setStatus(note.empty() ? "Track " + std::to_string(ctx.state.curTrack + 1) + " is heard again."
                                         : note);
    }
}

} // namespace

void renameTrack(Context& ctx, int track, const std::string& name)
{
    if (!isTrack(track)) {
        return;
    }
    const std::string cut = trackNameFrom(name);
    std::string& current = ctx.state.trackNames[static_cast<size_t>(track)];
    if (cut == current) {
        // The window may still show the longer text; it shows the name as it stands.
        ctx.shell.tracksChanged();
        return;
    }
    const UndoStep step(ctx, "Track Name");
    current = cut;
    ctx.shell.tracksChanged();
}

void setTrackMuted(Context& ctx, int track, bool muted)
{
    if (!isTrack(track)) {
        return;
    }
    ctx.state.trackSwitches.muted[static_cast<size_t>(track)] = muted;
    switchesChanged(ctx);
}

void setTrackSoloed(Context& ctx, int track, bool soloed)
{
    if (!isTrack(track)) {
        return;
    }
    ctx.state.trackSwitches.soloed[static_cast<size_t>(track)] = soloed;
    switchesChanged(ctx);
}

void tryTrackSetting(Context& ctx, int track, int controller, int value)
{
    if (!isTrack(track)) {
        return;
    }
    value = std::clamp(value, 0, 127);
    ctx.engine.cmdMidi(static_cast<int16_t>(kControlChange + track), static_cast<int16_t>(controller),
                       static_cast<int16_t>(value));
    (controller == kPanController ? ctx.state.panSent : ctx.state.volumeSent)[static_cast<size_t>(track)] =
        static_cast<int16_t>(value);
}

bool setTrackSettingOfSong(Context& ctx, int track, int controller, int value)
{
    if (!isTrack(track)) {
        return false;
    }
    value = std::clamp(value, 0, 127);
    tryTrackSetting(ctx, track, controller, value);
    UndoStep step(ctx, controller == kPanController ? "Track Pan" : "Track Volume");
    if (!setTrackSetting(ctx.state.songEvents, track, controller, value, defaultFor(controller))) {
        step.dismiss();
        ctx.questions.message(notEnoughMemory("change the track's setting", "changed"));
        ctx.shell.tracksChanged();
        return false;
    }
    ctx.roll.drawRoll();
    ctx.shell.tracksChanged();
    return true;
}

void showTracks(Context& ctx)
{
    ProgramState& state = ctx.state;
    ctx.engine.setSilentChannels(state.trackSwitches.silentChannels());
    // The synthesizer sounds at the song's settings, so that a key played now sounds as it will
    // in the song: a setting that a song read, made new or moved through its history changed
    // goes out at once, also while the song plays.
    for (int track = 0; track < kTrackCount; ++track) {
        for (int controller : {kVolumeController, kPanController}) {
            const int value = trackSetting(state.songEvents, track, controller, defaultFor(controller));
            const auto& sent = controller == kPanController ? state.panSent : state.volumeSent;
            if (sent[static_cast<size_t>(track)] != value) {
                tryTrackSetting(ctx, track, controller, value);
            }
        }
    }
    ctx.shell.tracksChanged();
}

uint16_t soundingTracks(const ProgramState& state, const RollNotes& notes, int32_t position, bool playing)
{
    uint16_t sounding = 0;
    if (playing) {
        // The roll's notes of each track, found from the first one still sounding: what is read
        // is what sounds around `position`, not the song before it.
        const uint16_t silent = state.trackSwitches.silentChannels();
        for (int c = 0; c < kTrackCount; ++c) {
            if (((silent >> c) & 1u) != 0) {
                continue;
            }
            const std::span<const RollNote> list = notes.track(c);
            for (std::size_t i = notes.firstEndingFrom(c, position + 1); i < list.size() && list[i].on <= position; ++i) {
                if (!list[i].bend && list[i].off > position) {
                    sounding = static_cast<uint16_t>(sounding | (1u << c));
                    break;
                }
            }
        }
    }
    for (int16_t held : state.heldNotes) {
        if (held != 0) {
            sounding = static_cast<uint16_t>(sounding | (1u << (state.curTrack & 0x0F)));
        }
    }
    return sounding;
}

std::string silentTakeNote(const ProgramState& state)
{
    const int track = state.curTrack;
    const std::string name = "Track " + std::to_string(track + 1);
    if (state.trackSwitches.muted[static_cast<size_t>(track & 0x0F)]) {
        return name + " is muted: the take records all the same.";
    }
    if (((state.trackSwitches.silentChannels() >> (track & 0x0F)) & 1u) != 0) {
        return name + " is not soloed: the take records all the same.";
    }
    return {};
}

} // namespace qw
