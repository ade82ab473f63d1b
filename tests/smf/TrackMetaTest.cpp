/*
 * Checks how a song's track names, mute and solo toggles, volume and pan travel between program
 * state and the bytes of a MIDI file. The writing tests set up a two-note song, call encodeSong()
 * and compare the result with a file that fileOf() puts together by hand. The reading tests send
 * bytes through readSongBytes(), and in the round trip on through applySongFile() into a second
 * state. The last test hands a saved file to the Python library mido, so the format is also judged
 * by a reader other than the program's own. The tests share no state, since each builds its own
 * Fixture.
 */
#include "model/PackedMsg.h"
#include "smf/SmfTestSupport.h"
#include "smf/SmfWriter.h"
#include "smf/SongFile.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace qw {
namespace {

using test::Bytes;
using test::Fixture;

// What the program writes ahead of the song events at tempo 50, 4/4, all patches 0.
Bytes trackStart()
{
    // The tempo event holds 0x061A80 = 400000 microseconds a quarter note, which is 400 ms or 8 x
    // 50. With 400 ticks to that quarter, one tick is one millisecond, so event times in these
    // tests equal delta times in the file. The time signature stores its lower number as a power
    // of two: 0x04, 0x02 is 4/4.
    Bytes b = {0x00, 0xFF, 0x51, 0x03, 0x06, 0x1A, 0x80, 0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08};
    for (uint8_t c = 0; c < 16; ++c) {
        // A program change on each of the 16 channels, 0xC0 to 0xCF, at delta time 0.
        b.insert(b.end(), {0x00, static_cast<uint8_t>(0xC0 + c), 0x00});
    }
    return b;
}

// Delta time 0: the track ends at the moment of its last event.
Bytes endOfTrack() { return {0x00, 0xFF, 0x2F, 0x00}; }

// Both arguments go into the track as they are, so they must bring their own delta times. The
// fixed start from trackStart() makes the result right only for a song at tempo 50 in 4/4 with all
// patches 0.
Bytes fileOf(const Bytes& afterPatches, const Bytes& events)
{
    // The program writes 8 x tempo ticks a quarter note: 400 at tempo 50.
    return test::cat(
        {test::header(1, 1, 400), test::track(test::cat({trackStart(), afterPatches, events, endOfTrack()}))});
}

void setTwoNotes(Fixture& f)
{
    // The note ends with a note-on of velocity 0, and the file is expected to keep that form, not
    // turn it into a 0x8n note-off.
    f.setSong({{0, packMessage(kNoteOn + 1, 60, 100)}, {250, packMessage(kNoteOn + 1, 60, 0)}});
}

// 0x81 0x7A is the 250 tick gap as a variable length number: 1 x 128 + 122. Status 0x91 is a
// note-on for index 1, the second track.
const Bytes kTwoNoteEvents = {0x00, 0x91, 60, 100, 0x81, 0x7A, 0x91, 60, 0x00};

TEST(TrackMetaTest, AnUntouchedSongWritesNoneOfIt)
{
    Fixture f;
    setTwoNotes(f);
    EXPECT_EQ(encodeSong(f.state), fileOf({}, kTwoNoteEvents));

    // Names emptied again, toggles off again and settings back at their defaults write nothing either.
    f.state.trackNames[3] = "Lead";
    f.state.trackSwitches.muted[2] = true;
    // Puts a real setting into the song events first, so that going back to the default below has
    // something to undo.
    ASSERT_TRUE(setTrackSetting(f.state.songEvents, 1, kVolumeController, 90, kDefaultTrackVolume));
    f.state.trackNames[3].clear();
    f.state.trackSwitches.muted[2] = false;
    ASSERT_TRUE(setTrackSetting(f.state.songEvents, 1, kVolumeController, kDefaultTrackVolume, kDefaultTrackVolume));
    // No pan was set before this: asking for the default where none is stored must succeed and
    // still add no bytes.
    ASSERT_TRUE(setTrackSetting(f.state.songEvents, 1, kPanController, kDefaultTrackPan, kDefaultTrackPan));
    EXPECT_EQ(encodeSong(f.state), fileOf({}, kTwoNoteEvents));
}

TEST(TrackMetaTest, NamesTogglesVolumeAndPanAreTheseBytes)
{
    Fixture f;
    setTwoNotes(f);
    f.state.trackNames[1] = "Bass";
    // The umlaut takes two bytes in UTF-8, so this five-letter name has length byte 0x06 below:
    // name lengths count bytes, not characters.
    f.state.trackNames[9] = "Dr\xC3\xBCms";
    f.state.trackSwitches.muted[2] = true;
    f.state.trackSwitches.soloed[1] = true;
    ASSERT_TRUE(setTrackSetting(f.state.songEvents, 1, kVolumeController, 90, kDefaultTrackVolume));
    ASSERT_TRUE(setTrackSetting(f.state.songEvents, 1, kPanController, 0, kDefaultTrackPan));

    // A name is a pair of events: a channel prefix (FF 20 01 and the track index), then the track
    // name (FF 03). The toggles share one sequencer-specific event of 0x14 = 20 bytes: three id
    // bytes, one layout byte and 16 track bytes, where 1 is mute and 2 is solo. Unnamed tracks
    // write no pair.
    const Bytes meta = {
        0x00, 0xFF, 0x20, 0x01, 0x01, 0x00, 0xFF, 0x03, 0x04, 'B',  'a',  's',  's',  //
        0x00, 0xFF, 0x20, 0x01, 0x09, 0x00, 0xFF, 0x03, 0x06, 'D',  'r',  0xC3, 0xBC, 'm', 's', //
        0x00, 0xFF, 0x7F, 0x14, 0x7D, 0x51, 0x57, 0x01, // then track 1 nothing, 2 Solo, 3 Mute
        0x00, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    };
    // The setting made last stands first.
    const Bytes settings = {0x00, 0xB1, 10, 0, 0x00, 0xB1, 7, 90};
    EXPECT_EQ(encodeSong(f.state), fileOf(meta, test::cat({settings, kTwoNoteEvents})));
}

TEST(TrackMetaTest, RoundTripKeepsNamesTogglesAndSettings)
{
    Fixture f;
    setTwoNotes(f);
    // 62 single-byte letters and three characters of three bytes each make 65 characters in 71
    // bytes. A cut by bytes could split a character.
    const std::string longName = std::string(62, 'x') + "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"; // 65 characters
    f.state.trackNames[0] = longName;
    f.state.trackNames[15] = "\xF0\x9F\x8E\xB9 Keys";
    f.state.trackSwitches.muted[15] = true;
    f.state.trackSwitches.soloed[0] = true;
    f.state.trackSwitches.soloed[9] = true;
    ASSERT_TRUE(setTrackSetting(f.state.songEvents, 1, kVolumeController, 127, kDefaultTrackVolume));
    ASSERT_TRUE(setTrackSetting(f.state.songEvents, 15, kPanController, 127, kDefaultTrackPan));

    const Bytes bytes = encodeSong(f.state);
    const SongFileRead read = readSongBytes(bytes.data(), bytes.size(), currentSongSettings(f.state));
    ASSERT_TRUE(read.song) << read.refusal;
    // The first 64 characters are 62 + 2 x 3 = 68 bytes, so the last three-byte character goes as
    // a whole.
    EXPECT_EQ(read.song->names[0], longName.substr(0, 62 + 6)) << "cut after 64 characters";
    EXPECT_EQ(read.song->names[15], f.state.trackNames[15]);
    EXPECT_EQ(read.song->names[5], "");
    EXPECT_EQ(read.song->switches, f.state.trackSwitches);
    EXPECT_FALSE(read.song->foreign.any()) << "the program's own file: a save drops nothing";

    Fixture g;
    ASSERT_TRUE(applySongFile(g.state, *read.song));
    EXPECT_EQ(trackSetting(g.state.songEvents, 1, kVolumeController, kDefaultTrackVolume), 127);
    EXPECT_EQ(trackSetting(g.state.songEvents, 15, kPanController, kDefaultTrackPan), 127);
    EXPECT_EQ(g.state.trackSwitches, f.state.trackSwitches);
    // f still holds the 65-character name, so both states get the same result of trackNameFrom()
    // before the files are compared. Equal bytes then also require that the other name, the
    // toggles and the settings came through applySongFile().
    g.state.trackNames[0] = trackNameFrom(longName); // what was read back
    f.state.trackNames[0] = trackNameFrom(longName);
    EXPECT_EQ(encodeSong(g.state), encodeSong(f.state)) << "saved again, the same bytes";
}

TEST(TrackMetaTest, DamagedOrForeignEventsAreIgnoredNeverRefused)
{
    const auto flags = [](uint8_t first) {
        Bytes b(16, 0);
        b[0] = first;
        return b;
    };
    // The length is written as a single byte, which is a valid variable length number up to 127.
    // The longest body here has 20 bytes.
    const auto seqEvent = [](const Bytes& body) {
        return test::cat({{0x00, 0xFF, 0x7F, static_cast<uint8_t>(body.size())}, body});
    };
    const Bytes ours = {0x7D, 0x51, 0x57};
    // The text in what is more than a label: the loop below searches it for "name" or "prefix" to
    // decide whether a dropped name must be reported, so rewording a case can change what is
    // expected of it.
    struct Case {
        const char* what;
        Bytes meta;
        bool mutedFirst;
        std::string name0;
    };
    // Most cases spoil one detail of a good event. The short block sets its ten flags to 1, yet
    // must mute nothing: a block counts whole or not at all. Flag 9 includes the mute bit but is
    // ignored for its extra bit. Prefix 0x10 is 16, one past the last channel index.
    const std::vector<Case> cases = {
        {"whole", seqEvent(test::cat({ours, {0x01}, flags(1)})), true, ""},
        {"cut short", seqEvent(test::cat({ours, {0x01}, Bytes(10, 1)})), false, ""},
        {"another layout", seqEvent(test::cat({ours, {0x02}, flags(1)})), false, ""},
        {"flags out of range", seqEvent(test::cat({ours, {0x01}, flags(9)})), false, ""},
        {"only the id", seqEvent(ours), false, ""},
        {"empty", seqEvent({}), false, ""},
        {"another maker's", seqEvent(test::cat({{0x00, 0x20, 0x29}, {0x01}, flags(1)})), false, ""},
        {"name without prefix", {0x00, 0xFF, 0x03, 0x02, 'N', 'o'}, false, ""},
        {"prefix out of range", {0x00, 0xFF, 0x20, 0x01, 0x10, 0x00, 0xFF, 0x03, 0x02, 'N', 'o'}, false, ""},
        {"prefix too long", {0x00, 0xFF, 0x20, 0x02, 0x00, 0x00, 0x00, 0xFF, 0x03, 0x02, 'N', 'o'}, false, ""},
        {"name later than time 0", {0x00, 0xFF, 0x20, 0x01, 0x00, 0x05, 0xFF, 0x03, 0x02, 'N', 'o'}, false, ""},
        {"named", {0x00, 0xFF, 0x20, 0x01, 0x00, 0x00, 0xFF, 0x03, 0x02, 'O', 'k'}, false, "Ok"},
    };
    Fixture f;
    for (const Case& c : cases) {
        const Bytes file = fileOf(c.meta, kTwoNoteEvents);
        const SongFileRead read = readSongBytes(file.data(), file.size(), currentSongSettings(f.state));
        ASSERT_TRUE(read.song) << c.what;
        EXPECT_EQ(read.song->switches.muted[0], c.mutedFirst) << c.what;
        EXPECT_EQ(read.song->names[0], c.name0) << c.what;
        // Only the note-on and note-off count as song events; the meta events under test must not
        // be among them.
        EXPECT_EQ(read.song->events.size(), 2U) << c.what;
        // What the program does not keep is what a save drops: a name it does not take is one.
        const bool nameNotTaken = std::string(c.what).find("name") != std::string::npos ||
                                  std::string(c.what).find("prefix") != std::string::npos;
        // The case "named" also contains "name", so the test for an empty name0 keeps it out: its
        // name was taken and nothing is dropped.
        EXPECT_EQ(read.song->foreign.trackNames, nameNotTaken && c.name0.empty()) << c.what;
    }
}

// Returns what the command printed to standard output, gathered in pieces of up to 255 characters.
// A command that could not be started gives an empty string, the same as one that printed nothing,
// and the exit status is not looked at.
std::string run(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) {
        return out;
    }
    std::array<char, 256> buf{};
    while (fgets(buf.data(), buf.size(), p) != nullptr) {
        out += buf.data();
    }
    pclose(p);
    return out;
}

TEST(TrackMetaTest, AnotherReaderSeesTheNamesAndSettings)
{
    // Prints 1 only if the import worked; the error text of a failed import is thrown away, so the
    // comparison fails and the test is skipped.
    if (run("/usr/bin/python3 -c 'import mido; print(1)' 2>/dev/null") != "1\n") {
        GTEST_SKIP() << "python3-mido is not installed (scripts/setup.sh installs it)";
    }
    Fixture f;
    setTwoNotes(f);
    f.state.trackNames[1] = "Bass \xC3\xA9t\xC3\xA9";
    f.state.trackSwitches.muted[1] = true;
    ASSERT_TRUE(setTrackSetting(f.state.songEvents, 1, kVolumeController, 90, kDefaultTrackVolume));
    ASSERT_TRUE(setTrackSetting(f.state.songEvents, 1, kPanController, 20, kDefaultTrackPan));
    test::TempDir dir;
    ASSERT_TRUE(writeSongFile(f.state, dir.path("song.mid")));

    // mido reads text as Latin-1 unless told otherwise, hence the charset for the accented name.
    // Only the first four data bytes of the toggles are printed: 125, 81, 87, 1 are 0x7D 0x51 0x57
    // 0x01.
    const std::string script =
        "import mido, sys\n"
        "m = mido.MidiFile(sys.argv[1], charset='utf-8')\n"
        "for msg in m.tracks[0]:\n"
        "    if msg.type == 'channel_prefix': print('prefix', msg.channel)\n"
        "    elif msg.type == 'track_name': print('name', msg.name)\n"
        "    elif msg.type == 'sequencer_specific': print('seq', list(msg.data[:4]))\n"
        "    elif msg.type == 'control_change': print('cc', msg.time, msg.channel, msg.control, msg.value)\n";
    std::FILE* py = std::fopen(dir.path("read.py").c_str(), "w");
    ASSERT_NE(py, nullptr);
    std::fputs(script.c_str(), py);
    // Closing flushes the script to disk, which must happen before Python is started on it.
    std::fclose(py);
    // mido counts channels from 0, so the second track shows as 1. Pan (10) precedes volume (7)
    // because it was set later.
    EXPECT_EQ(run("/usr/bin/python3 " + dir.path("read.py") + " " + dir.path("song.mid")),
              "prefix 1\nname Bass \xC3\xA9t\xC3\xA9\nseq [125, 81, 87, 1]\ncc 0 1 10 20\ncc 0 1 7 90\n");
}

} // namespace
} // namespace qw
