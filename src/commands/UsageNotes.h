#pragma once

// What the program does besides the three steps of making a song, one line per feature, as
// `qwertone --help` and the About window show it. Each line stays within 78 columns, so that
// the help's two-column indent keeps it on one terminal line.

#include <array>
#include <string_view>

namespace qw {

inline constexpr std::array<std::string_view, 11> kUsageNotes = {
    "Play (or Space on the keyboard picture) plays the song; Space again stops it.",
    "Midi > Loop Selection makes Play repeat the selected measures until Stop.",
    "Midi > Metronome clicks every beat during Play and takes.",
    "Midi > Count-in gives a take one measure of clicks before the song.",
    "Midi > Capture (Ctrl+K) puts what was just played, without Record, on a track.",
    "Edit > Undo (Ctrl+Z) and Redo (Ctrl+Shift+Z) take back or redo any change.",
    "A changed song is copied every 30 s; after a crash the next start offers it.",
    "Midi > Input plays and records a MIDI keyboard, also through port Qwertone.",
    "Midi > Soundfont… chooses the built-in synthesizer's .sf2 or .sf3 soundfont.",
    "File > Export Audio… writes the song as a WAV or FLAC file.",
    "View > Zoom In and Zoom Out, or Ctrl and the mouse wheel, zoom the roll.",
};

} // namespace qw
