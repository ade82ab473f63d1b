#include "commands/Recovery.h"

#include "commands/Context.h"
#include "commands/FileCommands.h"
#include "commands/History.h"
#include "model/ProgramState.h"
#include "model/Questions.h"
#include "model/Shell.h"
#include "roll/PianoRoll.h"
#include "smf/SongFile.h"

#include <ctime>

namespace qw {

namespace {

/// Says on the status line why the copy failed, once until the next success:
/// the timer tries again every time and must not fill the status line.
void reportFailure(Context& ctx, const std::string& text)
{
    if (!ctx.session.recovery.failureShown) {
        ctx.shell.setStatus(text);
        ctx.session.recovery.failureShown = true;
    }
}

} // namespace

RecoveryAction RecoveryTracker::due(bool songModified, uint64_t songVersion) const
{
    if (songModified) {
        return held_ == songVersion ? RecoveryAction::Nothing : RecoveryAction::Write;
    }
    return held_.has_value() ? RecoveryAction::Remove : RecoveryAction::Nothing;
}

bool writeRecoveryCopy(RecoveryFile& file, const ProgramState& state, std::chrono::system_clock::time_point time,
                       std::string* error)
{
    // Without a folder the copy's own reason comes first.
    if (!file.folder().empty() && state.songFileName.size() > kMaxRecoveryNameBytes) {
        if (error != nullptr) {
            *error = "the name of the song's file is too long";
        }
        return false;
    }
    return file.write(encodeRecovery(state, std::chrono::floor<std::chrono::seconds>(time)), error);
}

RecoveryCheck checkRecoveryCopy(RecoveryFile& file)
{
    RecoveryCheck result;
    RecoveryFile::Contents read = file.read(kMaxRecoveryBytes);
    using Found = RecoveryFile::Contents::Found;
    if (read.found == Found::Nothing) {
        return result;
    }
    result.path = file.path();
    std::string problem = read.found == Found::TooLarge ? "it is larger than any song" : read.problem;
    if (read.found == Found::Bytes) {
        if (std::optional<RecoveredSong> song = decodeRecovery(read.bytes, problem)) {
            result.found = RecoveryCheck::Found::Song;
            result.song = std::move(*song);
            return result;
        }
    }
    result.found = RecoveryCheck::Found::Damaged;
    result.problem = problem;
    result.keptAs = file.moveAside(result.moveError);
    return result;
}

std::string damagedRecoveryMessage(const RecoveryCheck& check)
{
    std::string text = "The unsaved song kept in " + check.path + " could not be restored: " + check.problem + ".";
    if (!check.keptAs.empty()) {
        text += " The file was kept as " + check.keptAs + ".";
    } else {
        text += " The file could not be moved aside (" + check.moveError + ") and stays where it is.";
    }
    return text;
}

std::string recoveryTimeText(std::chrono::sys_seconds time)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    char text[64] = "";
    if (localtime_r(&t, &local) == nullptr || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) {
        return std::to_string(t);
    }
    return text;
}

namespace {

/// Offers one copy whose program has ended; true when its song was restored.
bool offerCopy(Context& ctx, RecoveryFile& found)
{
    const RecoveryCheck check = checkRecoveryCopy(found);
    if (check.found == RecoveryCheck::Found::Nothing) {
        return false;
    }
    if (check.found == RecoveryCheck::Found::Damaged) {
        // The file has been moved aside already: nothing is lost, and the user knows where it is.
        ctx.questions.message(damagedRecoveryMessage(check), kTitle, Icon::Warning);
        return false;
    }
    const RecoveredSong& song = check.song;
    const bool restore = ctx.questions.askYesNo(
        "Changes to " + song.songFileName +
        " were not saved when the program last ended. A copy of the song as it was at " + recoveryTimeText(song.time) +
        " was kept. Do you want to restore it? No deletes the copy.");
    // The program ended while it asked (a signal): the box's answer is no one's, and the copy stays.
    if (ctx.state.ending) {
        return false;
    }
    if (!restore) {
        std::string error;
        if (!found.remove(&error)) {
            ctx.questions.message("The recovery copy " + found.path() + " could not be deleted: " + error + ".",
                                  kTitle, Icon::Warning);
        }
        return false;
    }
    // A song restored from an earlier copy in this start is still changed: it is saved or given
    // up first, as before opening another song. Cancel keeps this copy for the next start.
    if (!saveChangesFirst(ctx)) {
        return false;
    }
    dropRecoveryCopy(ctx);
    const int16_t meter = ctx.state.stepsPerMeasure;
    applySongFile(ctx.state, song.contents);
    ctx.shell.tempoChanged();
    if (ctx.state.stepsPerMeasure != meter) {
        ctx.shell.meterChanged();
    }
    setFileName(ctx, song.songFileName);
    ctx.session.history.clear();
    ctx.session.history.markChanged();
    // The song goes into this program's own copy, with the time it was kept at; the found one
    // goes only once that copy holds it, so that a crash now still finds one of them.
    keepRecoveryCopy(ctx, song.time);
    if (ctx.session.recovery.tracker.due(true, ctx.session.history.version()) == RecoveryAction::Nothing) {
        std::string error;
        if (!found.remove(&error)) {
            ctx.questions.message("The recovery copy " + found.path() + " could not be deleted: " + error + ".",
                                  kTitle, Icon::Warning);
        }
    }
    ctx.roll.drawRoll();
    showSongState(ctx);
    return true;
}

} // namespace

bool offerRecovery(Context& ctx)
{
    bool restored = false;
    for (RecoveryFile& found : orphanedRecoveryFiles(ctx.session.recovery.file.folder())) {
        if (ctx.state.ending) {
            break;
        }
        restored = offerCopy(ctx, found) || restored;
    }
    return restored;
}

void keepRecoveryCopy(Context& ctx, std::chrono::system_clock::time_point now)
{
    // A write waits for the disk; during a take that would hold up the keys and
    // shift the times they are captured at. The start of a take writes instead.
    // Once the program ends, its copy is gone for good.
    if (ctx.state.recording || ctx.state.ending) {
        return;
    }
    RecoveryCopy& copy = ctx.session.recovery;
    const UndoHistory& h = ctx.session.history;
    switch (copy.tracker.due(h.isModified(), h.version())) {
    case RecoveryAction::Nothing: return;
    case RecoveryAction::Remove: dropRecoveryCopy(ctx); return;
    case RecoveryAction::Write: break;
    }
    std::string error;
    if (!writeRecoveryCopy(copy.file, ctx.state, now, &error)) {
        reportFailure(ctx, "The changed song could not be kept for recovery: " + error + ".");
        return;
    }
    copy.tracker.written(h.version());
    copy.failureShown = false;
}

void dropRecoveryCopy(Context& ctx)
{
    RecoveryCopy& copy = ctx.session.recovery;
    // The tracker asks for a removal exactly when this run holds a copy.
    if (copy.tracker.due(false, 0) != RecoveryAction::Remove) {
        return;
    }
    std::string error;
    if (!copy.file.remove(&error)) {
        reportFailure(ctx, "The recovery copy " + copy.file.path() + " could not be deleted: " + error + ".");
        return;
    }
    copy.tracker.removed();
    copy.failureShown = false;
}

} // namespace qw
