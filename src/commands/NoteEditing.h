#pragma once

#include "roll/Quantize.h"
#include "roll/TrackNotes.h"

#include <cstdint>
#include <vector>

namespace qw {

/// A note as the selection keeps it: no two notes of one pitch start together on a track.
struct NoteKey {
    int32_t start = 0;
    int16_t pitch = 0;
    friend bool operator==(const NoteKey&, const NoteKey&) = default;
};

/// What editing single notes keeps between two gestures.
struct NoteEditing {
    /// Edit > Edit Notes: the roll edits the current track's notes instead of selecting measures.
    bool on = false;
    /// Midi > Quantize Takes: a kept take is quantized with `quantize` as a step of its own.
    bool quantizeTakes = false;
    std::vector<NoteKey> selected;
    /// Length of the next added note, in steps: the last one added or resized.
    int lengthSteps = 8;
    /// Ctrl+C's notes, with times from the first one's start.
    std::vector<TrackNote> copied;
    QuantizeSettings quantize;
    /// The note a click sounds until the button is released; -1 for none.
    int16_t sounding = -1;
};

} // namespace qw
