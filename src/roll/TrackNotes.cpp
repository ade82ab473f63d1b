#include "roll/TrackNotes.h"

#include "model/Midi.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

namespace qw {

namespace {

constexpr int32_t kLastTime = std::numeric_limits<int32_t>::max();

/// What can end a note: a note off, or a note on of any velocity.
bool isNoteEnd(packedMsg msg) { return isNoteMessage(msgCommand(msg)); }
bool isNoteStart(packedMsg msg) { return isNoteOn(msgCommand(msg), msgData2(msg)); }

/// A note event to be written, with what orders it among those of its time.
struct NoteEvent {
    int32_t time;
    bool start; ///< ends go first
    packedMsg msg;
};

/// The events of `notes`, which are in order of their starts: the starts keep that order,
/// the ends are sorted, and at one time the ends go first.
std::vector<NoteEvent> noteEvents(std::span<const TrackNote> notes, int track)
{
    std::vector<NoteEvent> starts;
    std::vector<NoteEvent> ends;
    starts.reserve(notes.size());
    ends.reserve(notes.size());
    for (const TrackNote& n : notes) {
        starts.push_back({n.start, true, packMessage(kNoteOn + track, n.pitch, n.velocity)});
        ends.push_back({n.end, false, n.offKind + track + n.pitch * 256});
    }
    auto earlier = [](const NoteEvent& a, const NoteEvent& b) { return a.time < b.time; };
    std::stable_sort(starts.begin(), starts.end(), earlier);
    std::stable_sort(ends.begin(), ends.end(), earlier);
    std::vector<NoteEvent> out(notes.size() * 2);
    // An end goes before a start of its time: merge takes from the first range on ties.
    std::merge(ends.begin(), ends.end(), starts.begin(), starts.end(), out.begin(), earlier);
    return out;
}

} // namespace

std::vector<TrackNote> findNotes(const EventList& song, int track, std::vector<NoteSpan>* spans)
{
    std::vector<TrackNote> notes;
    std::vector<NoteSpan> found;
    notes.reserve(static_cast<std::size_t>(song.count() / 2));
    found.reserve(static_cast<std::size_t>(song.count() / 2));
    std::array<int, 128> open;
    open.fill(-1);
    for (int i = 0; i < song.count(); ++i) {
        const SongEvent& e = song[i];
        if (msgChannel(e.msg) != track || !isNoteEnd(e.msg)) {
            continue;
        }
        const int16_t pitch = msgData1(e.msg);
        if (pitch < 0 || pitch > 127) {
            continue;
        }
        if (open[pitch] >= 0) {
            TrackNote& n = notes[open[pitch]];
            n.end = e.time;
            if (isNoteStart(e.msg)) {
                // Struck again before its release: the note gets an end of its own.
                n.offKind = kNoteOff;
                found[open[pitch]].off = -1;
            } else {
                n.offKind = msgCommand(e.msg) + msgData2(e.msg) * 65536;
                found[open[pitch]].off = i;
            }
            open[pitch] = -1;
        }
        if (isNoteStart(e.msg)) {
            open[pitch] = static_cast<int>(notes.size());
            notes.push_back({e.time, e.time, pitch, static_cast<int16_t>(std::min<int>(msgData2(e.msg), 127))});
            found.push_back({i, -2});
        }
    }
    // Note ons that nothing ended are not notes.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (found[i].off != -2) {
            notes[kept] = notes[i];
            found[kept] = found[i];
            ++kept;
        }
    }
    notes.resize(kept);
    found.resize(kept);
    if (spans != nullptr) {
        *spans = std::move(found);
    }
    return notes;
}

void keepNotesWhole(std::vector<TrackNote>& notes)
{
    for (TrackNote& n : notes) {
        n.pitch = static_cast<int16_t>(std::clamp<int>(n.pitch, 0, 127));
        n.velocity = static_cast<int16_t>(std::clamp<int>(n.velocity, 1, 127));
        n.start = std::clamp<int32_t>(n.start, 0, kLastTime - 1);
        // A note is at least one millisecond long, so that its end follows its start.
        n.end = std::clamp<int32_t>(n.end, n.start + 1, kLastTime);
    }
    std::vector<std::size_t> byPitch(notes.size());
    std::iota(byPitch.begin(), byPitch.end(), 0);
    std::sort(byPitch.begin(), byPitch.end(), [&](std::size_t a, std::size_t b) {
        const TrackNote& x = notes[a];
        const TrackNote& y = notes[b];
        if (x.pitch != y.pitch) {
            return x.pitch < y.pitch;
        }
        if (x.start != y.start) {
            return x.start < y.start;
        }
        return a < b;
    });
    std::vector<bool> gone(notes.size(), false);
    std::size_t prev = notes.size();
    for (std::size_t k : byPitch) {
        TrackNote& n = notes[k];
        if (prev != notes.size() && notes[prev].pitch == n.pitch) {
            TrackNote& p = notes[prev];
            if (p.start == n.start) {
                // Two notes struck together become one: the longer, selected if either was.
                const bool selected = p.selected || n.selected;
                if (n.end > p.end) {
                    p = n;
                }
                p.selected = selected;
                gone[k] = true;
                continue;
            }
            p.end = std::min(p.end, n.start);
        }
        prev = k;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (!gone[i]) {
            notes[kept++] = notes[i];
        }
    }
    notes.resize(kept);
    std::stable_sort(notes.begin(), notes.end(),
                     [](const TrackNote& a, const TrackNote& b) { return a.start < b.start; });
}

bool writeNotes(EventList& song, EventList& work, int track, std::vector<TrackNote>& notes)
{
    keepNotesWhole(notes);
    std::vector<NoteSpan> spans;
    const std::vector<TrackNote> old = findNotes(song, track, &spans);
    // A note that stays as it was keeps its events where they are, so that an edit moves
    // nothing it did not change; a note struck again before its release always gets an end of
    // its own, since what ended it may move.
    auto sameNote = [](const TrackNote& a, const TrackNote& b) {
        return a.start == b.start && a.end == b.end && a.pitch == b.pitch && a.velocity == b.velocity &&
               a.offKind == b.offKind;
    };
    // Both lists are in order of their starts: walk them side by side, one start at a time.
    std::vector<bool> oldKept(old.size(), false);
    std::vector<TrackNote> changed;
    std::size_t i = 0;
    std::size_t j = 0;
    while (j < notes.size()) {
        while (i < old.size() && old[i].start < notes[j].start) {
            ++i;
        }
        std::size_t groupEnd = i;
        while (groupEnd < old.size() && old[groupEnd].start == notes[j].start) {
            ++groupEnd;
        }
        const int32_t start = notes[j].start;
        for (; j < notes.size() && notes[j].start == start; ++j) {
            bool kept = false;
            for (std::size_t k = i; k < groupEnd && !kept; ++k) {
                if (!oldKept[k] && spans[k].off >= 0 && sameNote(old[k], notes[j])) {
                    oldKept[k] = true;
                    kept = true;
                }
            }
            if (!kept) {
                changed.push_back(notes[j]);
            }
        }
        i = groupEnd;
    }
    std::vector<bool> replaced(static_cast<std::size_t>(song.count()), false);
    int removed = 0;
    for (std::size_t k = 0; k < old.size(); ++k) {
        if (oldKept[k]) {
            continue;
        }
        replaced[static_cast<std::size_t>(spans[k].on)] = true;
        ++removed;
        if (spans[k].off >= 0) {
            replaced[static_cast<std::size_t>(spans[k].off)] = true;
            ++removed;
        }
    }
    const int64_t total = int64_t{song.count()} - removed + static_cast<int64_t>(changed.size()) * 2;
    work.clear();
    if (!work.makeRoom(static_cast<std::size_t>(total))) {
        return false;
    }
    const std::vector<NoteEvent> added = noteEvents(changed, track);
    std::size_t next = 0;
    for (int i = 0; i < song.count(); ++i) {
        if (replaced[static_cast<std::size_t>(i)]) {
            continue;
        }
        const SongEvent& e = song[i];
        while (next < added.size() &&
               (added[next].time < e.time || (added[next].time == e.time && !added[next].start))) {
            work.push({added[next].time, added[next].msg});
            ++next;
        }
        work.push(e);
    }
    for (; next < added.size(); ++next) {
        work.push({added[next].time, added[next].msg});
    }
    song.takeFrom(work);
    return true;
}

int16_t RollGrid::pitchOfRow(int row) { return static_cast<int16_t>(std::clamp(128 - row, 0, 127)); }

NoteHit noteAt(std::span<const TrackNote> notes, const RollGrid& grid, double column, int row, double endReach)
{
    NoteHit hit;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const TrackNote& n = notes[i];
        if (RollGrid::rowOf(n.pitch) != row) {
            continue;
        }
        const auto first = static_cast<double>(grid.column(n.start));
        const auto last = static_cast<double>(grid.column(n.end));
        if (column < first - 0.5 || column > last + 0.5) {
            continue;
        }
        hit.index = static_cast<int>(i);
        // Only the right half of a note can be its end, so a short note can still be moved.
        const bool end = column >= last - endReach && column > (first + last) / 2;
        hit.part = end ? NotePart::End : NotePart::Body;
    }
    return hit;
}

std::vector<int> notesInBox(std::span<const TrackNote> notes, const RollGrid& grid, double c0, int r0, double c1,
                            int r1)
{
    const double lo = std::min(c0, c1);
    const double hi = std::max(c0, c1);
    const int top = std::min(r0, r1);
    const int bottom = std::max(r0, r1);
    std::vector<int> out;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const TrackNote& n = notes[i];
        const int row = RollGrid::rowOf(n.pitch);
        if (row < top || row > bottom) {
            continue;
        }
        if (static_cast<double>(grid.column(n.end)) >= lo && static_cast<double>(grid.column(n.start)) <= hi) {
            out.push_back(static_cast<int>(i));
        }
    }
    return out;
}

} // namespace qw
