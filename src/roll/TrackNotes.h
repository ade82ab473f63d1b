#pragma once

#include "model/EventList.h"
#include "model/Grid.h"
#include "model/PackedMsg.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qw {

/// One note of a track: its note on and the event that ends it, in song times.
struct TrackNote {
    int32_t start = 0;
    int32_t end = 0; ///< never before start
    int16_t pitch = 0;
    int16_t velocity = 1;
    /// The ending event's message with channel and pitch left out (command bits and its second
    /// byte), so that a rewritten note ends as it ended before: a note off with its release
    /// velocity, or a note on of velocity 0.
    packedMsg offKind = kNoteOff;
    bool selected = false;

    friend bool operator==(const TrackNote&, const TrackNote&) = default;
};

/// Where a note is within the song: a note on, and the index of its end.
struct NoteSpan {
    int on = 0;
    int off = 0;
};

/// The notes of `track` in time order of their starts. A note is a note on of velocity 1 or
/// more that a later event of the track with the same note number ends: a note off or a note
/// on of any velocity. A note on that nothing ends is not a note (it stays as it is). When
/// `spans` is given it receives each note's events, in the order of the notes.
std::vector<TrackNote> findNotes(const EventList& song, int track, std::vector<NoteSpan>* spans = nullptr);

/// Makes `notes` whole: pitches within 0..127, times within 0..the largest song time, every
/// end at or after its start, and no two notes of one pitch overlapping: where one starts
/// inside another, the earlier one ends there; of two that start together, the longer stays
/// (selected if either was). The result is in the order writeNotes writes.
void keepNotesWhole(std::vector<TrackNote>& notes);

/// Replaces the notes of `track` in `song` with `notes` (made whole first), building the list
/// in `work`. A note that stays as it was keeps its events in place; every other event, controllers and pitch wheel of the track included, keeps its
/// time and its order; an end goes before a start and before other events of its time. False,
/// changing nothing, when memory runs out.
bool writeNotes(EventList& song, EventList& work, int track, std::vector<TrackNote>& notes);

/// The roll's grid in song times: its columns (steps) and the row of a pitch.
struct RollGrid {
    Grid grid;

    /// Column of a song time, as the roll draws it (to the nearest, a half to even).
    int64_t column(int32_t time) const { return grid.stepNearest(time); }
    /// Song time of a column.
    int64_t timeOf(int64_t column) const { return grid.timeOf(column); }
    /// A step's length in whole milliseconds, at least one.
    int32_t stepMs() const { return grid.quarter() / kStepsPerQuarter > 0 ? grid.quarter() / kStepsPerQuarter : 1; }
    /// The pitch that row `row` shows: 128 - row, kept within 0..127.
    static int16_t pitchOfRow(int row);
    static int rowOf(int16_t pitch) { return 128 - pitch; }
};

/// Which part of a note a roll position touches.
enum class NotePart { None, Body, End };

struct NoteHit {
    int index = -1; ///< into the notes; -1 for none
    NotePart part = NotePart::None;
};

/// The note drawn at roll column `column` on row `row`, the latest of those drawn there (the
/// one painted on top). Within `endReach` columns of a note's last column is its end.
NoteHit noteAt(std::span<const TrackNote> notes, const RollGrid& grid, double column, int row, double endReach);

/// Indices of the notes whose lines touch the box of columns c0..c1 and rows r0..r1 (either
/// order).
std::vector<int> notesInBox(std::span<const TrackNote> notes, const RollGrid& grid, double c0, int r0, double c1,
                            int r1);

} // namespace qw
