/*
 * Holds a plain table of instrument names, with no code around it, which a reader indexes directly
 * with a program number from 0 to 127.
 */
#include "ui/PatchNames.h"

namespace qw {

// The position of a name is its only key, so an entry added, dropped or moved shifts the names
// after it: "piano 1" is 0, "French Horn" 60 and "Gun Shot" 127. Two easy slips still compile: a
// lost comma joins two neighbours into one string, and too few names leave null pointers at the
// end. The header has to stay included, as its extern declaration gives this const array external
// linkage.
const std::array<const char*, 128> kPatchNames = {
    "piano 1",       "piano 2",       "piano 3",      "Honky -tonk",  "E.piano 1",    "E.piano 2",
    "Harpsichord",   "Clavinet",      "Celesta",      "Glockenspiel", "Music Box",    "Vibraphone",
    "Marimba",       "Xylophone",     "Tubular Bell", "Dulcimer",     "Organ 1",      "Organ 2",
    "Organ 3",       "Church org. 1", "Reed Organ",   "Accordion Fr", "Harmonica",    "Tango Accordion",
    "Nylon-str Gt",  "Steel-str Gt",  "Jazz Gt",      "Clean Gt",     "Muted Gt",     "Overdrive Gt",
    "Distortion Gt", "Gt.Harmonics",  "Acoustic Bs.", "Fingered Bs.", "Picked Bs.",   "Fretless Bs.",
    "Slap Bs. 1",    "Slap Bs. 2",    "Synth Bs. 1",  "Synth Bs. 2",  "Violin",       "Viola",
    "Cello",         "Contrabass",    "Tremolo Str",  "Pizzicato",    "Harp",         "Timpani",
    "Strings",       "Slow Str.",     "Syn Str. 1",   "Syn Str. 2",   "Choir Aahs",   "Voice Oohs",
    "SynVox",        "Orchestra Hit", "Trumpet",      "Trombone",     "Tuba",         "Muted Tr.",
    "French Horn",   "Brass 1",       "Synth Br.1",   "Synth Br.2",   "Soprano Sax",  "Alto Sax",
    "Tenor Sax",     "Baritone Sax",  "Oboe",         "English Horn", "Basson",       "Clarinet",
    "Piccolo",       "Flute",         "Recorder",     "Pan Flute",    "Bottle Blow",  "Shakuhachi",
    "Whistle",       "Ocarina",       "Square Wave",  "Saw Wave",     "Syn.Calliope", "Chiffer Lead",
    "Charang",       "Solo Vox",      "5th Saw Wave", "Bass& Lead",   "Fantasia",     "Warm Pad",
    "PolySynth",     "Space Voice",   "Bowed Glass",  "Metal Pad",    "Halo Pad",     "Sweep Pad",
    "Ice Rain",      "Sound Track",   "Crystal",      "Atmosphere",   "Brightness",   "Goblin",
    "Echo Drops",    "Star Theme",    "Sitar",        "Banjo",        "Shamisen",     "Koto",
    "Kalimba",       "Bag Pipe",      "Fiddle",       "Shanai",       "Tinkle Bell",  "Agogo",
    "Steel Drums",   "Woodblock",     "Taiko",        "Melo Tom 1",   "Synth Drum",   "Reverse Cym.",
    "Gt.FretNoise",  "Breath Noise",  "Seashore",     "Bird",         "Telephone 1",  "Helicopter",
    "Applause",      "Gun Shot",
};

} // namespace qw
