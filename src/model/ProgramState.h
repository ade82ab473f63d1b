#pragma once

#include "model/EventList.h"
#include "model/Grid.h"
#include "model/RecentPlaying.h"
#include "model/SongClock.h"
#include "model/TakeNotes.h"
#include "model/TrackMix.h"

#include <array>
#include <cstdint>
#include <string>

namespace qw {

inline constexpr int kDrumSteps = 32;
inline constexpr int kDrumCount = 47;
inline constexpr int kFirstDrumNote = 35;
inline constexpr int kDrumChannel = 9;
/// The engine's queue holds as many messages as memory allows.
inline constexpr int kEngineQueueSize = INT32_MAX;

/// Colours in the 0x00BBGGRR form that the roll and the drum window use.
inline constexpr uint32_t kBlack = 0x000000;
inline constexpr uint32_t kDarkGreen = 0x008800;
inline constexpr uint32_t kWhite = 0xFFFFFF;
inline constexpr uint32_t kRed = 0x0000FF;

/// Everything the program works on, owned in one place and handed to whoever
/// needs it. Every member starts zero or empty (but the beat); start-up gives the real values.
struct ProgramState {
    // The song, the clipboard (also the capture buffer of a take) and the work
    // list that every removing operation builds the new song in.
    EventList songEvents;
    EventList clipEvents;
    EventList scratchEvents;

    int16_t curTrack = 0;              ///< 0..15, the MIDI channel; the user sees it plus one
    int32_t quarterMs = 0;             ///< a quarter note in whole milliseconds: eight grid steps
    int16_t stepsPerMeasure = 0;       ///< 32 (4/4), 24 (3/4 and 6/8), 16 (2/4), 48 (12/8)...
    /// Steps of the meter's beat: 8 (a quarter) unless a song file counts in other notes
    /// (4 in 6/8). Only a file read changes it; it starts at a quarter so that 4/4 and 3/4
    /// need nothing more.
    int16_t stepsPerBeat = kStepsPerQuarter;
    int16_t velocity = 0;              ///< note-on velocity of keyboard notes
    int16_t octaveShift = 0;           ///< -3..3 octaves added to keyboard notes
    std::array<int16_t, 17> patches{}; ///< program per track; entry 16 is never used
    TrackNames trackNames;        ///< saved with the song; undo covers them
    TrackSwitches trackSwitches;  ///< Mute and Solo: saved with the song, not undo steps
    /// Volume and pan as last sent to each channel while the song rests (start-up: 100 and 64).
    std::array<int16_t, 16> volumeSent{};
    std::array<int16_t, 16> panSent{};
    std::string songFileName;
    /// The file the song was opened from when another program wrote it, and what a save
    /// onto it drops ("drops its lyrics"); both empty once the song is saved in the
    /// program's own form.
    std::string foreignFile;
    std::string foreignFileDrops;
    bool recording = false;      ///< true while a take captures
    int32_t captureCount = 0;    ///< events written into clipEvents by the last take, cut or copy
    TakeNotes takeNotes;         ///< what the running take's captured messages left on
    bool captureEnded = false;   ///< memory ran out during the running take: nothing more is kept
    RecentPlaying recentPlaying; ///< what was played live while no take ran, for Capture

    // Keyboard instrument.
    std::array<int16_t, 256> keyMap{};  ///< virtual-key code -> note, 0 = plays nothing
    std::array<int16_t, 5> heldNotes{}; ///< slots 0..3 hold sounding notes; slot 4 stays 0
    bool pitchWheelActive = false;      ///< check mark of Midi > Pitch Wheel Active

    // Listening and playing in time.
    bool metronome = false;     ///< Midi > Metronome: a click on every beat of Play and of takes
    bool countIn = false;       ///< Midi > Count-in: a take starts after one measure of clicks
    bool loopSelection = false; ///< Midi > Loop Selection: Play repeats the selected measures
    bool listening = false;     ///< true while Play plays (a take sets `recording` instead)
    SongClock playClock;        ///< where the running Play or take is in the song, by the engine's clock
    std::string afterCountIn;   ///< what the status line says once the take's count-in is over; "" once said

    // Drum grid of one measure: [step][drum], 1 for a hit.
    std::array<std::array<int16_t, kDrumCount>, kDrumSteps> drumGrid{};
    std::array<int16_t, kDrumSteps> accents{};

    /// Set by shutdown: a running take or dialog unwinds without asking anything.
    bool ending = false;
};

/// The grid the song is edited and played on.
inline Grid gridOf(const ProgramState& state) { return {state.quarterMs, state.stepsPerMeasure, state.stepsPerBeat}; }

} // namespace qw
