#pragma once

#include "commands/History.h"
#include "commands/KeptSettings.h"
#include "commands/NoteEditing.h"
#include "roll/TrackNotes.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qw {

struct Context;

/// The notes of the current track, each marked when it is selected.
std::vector<TrackNote> currentNotes(const Context& ctx);
/// The selection becomes the marked notes of `notes`.
void keepSelection(Context& ctx, const std::vector<TrackNote>& notes);

/// A click on a note: it alone is selected (with Ctrl: it joins or leaves the selection), and it
/// sounds. `index` is into currentNotes().
void clickNote(Context& ctx, int index, bool toggle);
/// The notes at `indices` (into currentNotes()) join the selection (a rubber band).
void selectNotes(Context& ctx, const std::vector<int>& indices);
void clearNoteSelection(Context& ctx);
/// The button is released: the note a click sounded ends.
void endNoteSound(Context& ctx);

/// "Add Note": a note at `column` on `row` of the length last used and the Volume bar's
/// velocity; it alone is selected, and it sounds.
void addNote(Context& ctx, int64_t column, int row);
/// "Delete Notes": the selected notes, or the note at `index` when it is not -1.
void deleteNotes(Context& ctx, int index = -1);
/// "Move Notes": the selection by `steps` steps and `semitones`, kept on the roll as a whole.
void moveNotes(Context& ctx, int64_t steps, int semitones);
/// "Note Velocity": the selection's velocities set to `value`, or changed by `amount`, kept
/// within 1..127.
void setNoteVelocity(Context& ctx, int value);
void changeNoteVelocity(Context& ctx, int amount);
/// Ctrl+C: the selected notes; Ctrl+V, "Paste Notes": them at `column`, selected.
void copyNotes(Context& ctx);
void pasteNotes(Context& ctx, int64_t column);
/// Where Ctrl+V pastes: the first selected measure's column while a selection is shown, else
/// `positionColumn`.
int64_t pasteColumn(const Context& ctx, int64_t positionColumn);

/// "Quantize": the selected notes, else the notes starting in the selected measures (while the
/// box is shown), else the whole current track.
void quantize(Context& ctx);
/// The notes of the current track that the take `take` (song times) started, quantized with the
/// kept settings as a step of its own, "Quantize Take", so that Undo brings back the take as played.
void quantizeTake(Context& ctx, std::span<const SongEvent> take);

/// The quantize settings as kept between runs, and keeping them.
QuantizeSettings quantizeSettingsOf(const KeptSettings& kept);
void keepQuantizeSettings(KeptSettings& kept, const QuantizeSettings& settings);

/// One drag on the roll as one undo step: from the press to the release every move places
/// the notes anew from where they were at the press.
class NoteDrag {
public:
    enum class Kind { Move, Resize, Add };
    /// A drag of the selection (Move), of note `index`'s end (Resize) or of the length of the
    /// note added at `column`, `row` (Add).
    NoteDrag(Context& ctx, Kind kind, int index, int64_t column, int row);
    ~NoteDrag();
    NoteDrag(const NoteDrag&) = delete;
    NoteDrag& operator=(const NoteDrag&) = delete;

    /// The pointer is `columns` and `rows` away from the press; `milliseconds` moves by time
    /// (`columns` then counts in milliseconds) instead of whole steps.
    void moveTo(double columns, int rows, bool milliseconds);
    /// The drag changed the song.
    bool changed() const { return changed_; }

private:
    Context& ctx_;
    Kind kind_;
    int index_;
    std::vector<TrackNote> original_;
    std::optional<UndoStep> step_;
    bool changed_ = false;
};

} // namespace qw
