// Song files written by other programs (abc2midi, csvmidi), read back with the
// times the standard's formula gives. setup.sh installs both tools; without them
// the tests are skipped.

#include "model/PackedMsg.h"
#include "smf/SmfTestSupport.h"
#include "smf/SongFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qw {
namespace {

using test::TempDir;

// The shell's own lookup exits with 0 when it finds the program; its output is discarded so that
// only the exit status counts.
bool haveProgram(const std::string& name) { return std::system(("command -v " + name + " >/dev/null").c_str()) == 0; }

// The temporary stream closes at the end of the statement, so the text is on disk before a tool is
// started on it.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

/// What midicsv makes of a file: its lines, split at the commas.
std::vector<std::vector<std::string>> csvOf(const std::string& path)
{
    // Stays empty when the pipe cannot be opened, which the caller notices because no header row
    // gives it a division.
    std::vector<std::vector<std::string>> rows;
    FILE* pipe = ::popen(("midicsv '" + path + "'").c_str(), "r");
    if (pipe == nullptr) {
        return rows;
    }
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::vector<std::string> fields;
        std::stringstream in(line);
        std::string field;
        while (std::getline(in, field, ',')) {
            // midicsv puts a space after each comma and fgets keeps the line's newline; both are
            // trimmed so that fields compare equal to plain names. A field of blanks alone becomes
            // an empty string, as there is no first character to cut from.
            const auto first = field.find_first_not_of(" \n");
            const auto last = field.find_last_not_of(" \n");
            fields.push_back(first == std::string::npos ? "" : field.substr(first, last - first + 1));
        }
        rows.push_back(fields);
    }
    ::pclose(pipe);
    return rows;
}

SongFileContents startValues()
{
    // What the song holds before the file is read: a quarter of 400 ms and 32 steps a measure. The
    // files here give other tempos, so a value left over from this start shows up as a failure.
    SongFileContents start;
    start.quarterMs = 8 * 50;
    start.stepsPerMeasure = 32;
    return start;
}

TEST(OtherTools, AnAbcTuneTurnedIntoMidiByAbc2midiPlaysAtTheStandardsTimes)
{
    // Both are needed: one makes the file, the other gives an account of it that does not come
    // from the reader under test.
    if (!haveProgram("abc2midi") || !haveProgram("midicsv")) {
        GTEST_SKIP() << "abc2midi or midicsv is not installed";
    }
    TempDir dir;
    writeText(dir.path("tune.abc"), "X:1\nT:Scale\nM:3/4\nL:1/8\nQ:1/4=100\nK:G\nGABc d2|e2 f2 g2|]\n");
    ASSERT_EQ(std::system(("abc2midi '" + dir.path("tune.abc") + "' -o '" + dir.path("tune.mid") + "' >/dev/null")
                              .c_str()),
              0);

    // The expected times from midicsv's ticks: one tempo of 600000 us a quarter
    // (100 a minute), as the tune says, at the file's division.
    int division = 0;
    std::vector<SongEvent> want;
    for (const auto& row : csvOf(dir.path("tune.mid"))) {
        if (row.size() >= 6 && row[2] == "Header") {
            division = std::stoi(row[5]);
        } else if (row.size() >= 6 && (row[2] == "Note_on_c" || row[2] == "Note_off_c")) {
            // The tick is multiplied before it is divided and rounded only once, below. At a
            // division of 480, tick 240 gives 240 * 600000 / 480 / 1000 = 300 ms.
            const double ms = std::stod(row[1]) * 600000.0 / division / 1000.0;
            // midicsv lists the channel in its own column, while a status byte carries it in the
            // low four bits.
            const int status = (row[2] == "Note_on_c" ? 0x90 : 0x80) + std::stoi(row[3]);
            want.push_back({static_cast<int32_t>(std::nearbyint(ms)),
                            packMessage(status, std::stoi(row[4]), std::stoi(row[5]))});
        }
    }
    // Also catches a run of midicsv that gave no output, which would otherwise leave nothing to
    // compare.
    ASSERT_GT(division, 0);
    ASSERT_EQ(want.size(), 16u); // eight notes

    const SongFileRead read = readSongFile(dir.path("tune.mid"), startValues());
    ASSERT_TRUE(read.song) << read.refusal;
    EXPECT_EQ(read.song->events, want);
    EXPECT_EQ(read.song->quarterMs, 600);
    // Three quarters of eight steps each.
    EXPECT_EQ(read.song->stepsPerMeasure, 24);
    // The tune's K:G line becomes a key signature event, which is noted as foreign instead of
    // being kept as an event.
    EXPECT_TRUE(read.song->foreign.keySignatures);
}

TEST(OtherTools, ThreeChunksWrittenByCsvmidiMergeByTimeThroughTheWholeFilesTempoMap)
{
    if (!haveProgram("csvmidi")) {
        GTEST_SKIP() << "csvmidi is not installed";
    }
    TempDir dir;
    // The tempo changes stand in the first chunk alone, while the notes are in the other two, so
    // right times need one tempo map for the whole file. The header's 96 is the number of ticks in
    // a quarter.
    writeText(dir.path("song.csv"), "0, 0, Header, 1, 3, 96\n"
                                    "1, 0, Start_track\n"
                                    "1, 0, Tempo, 500000\n"
                                    "1, 192, Tempo, 1000000\n"
                                    "1, 384, Tempo, 250000\n"
                                    "1, 400, End_track\n"
                                    "2, 0, Start_track\n"
                                    "2, 0, Program_c, 1, 40\n"
                                    "2, 0, Note_on_c, 1, 60, 90\n"
                                    "2, 96, Control_c, 1, 64, 127\n"
                                    "2, 200, Note_off_c, 1, 60, 0\n"
                                    "2, 288, Program_c, 1, 41\n"
                                    "2, 300, Pitch_bend_c, 1, 9000\n"
                                    "2, 300, Channel_aftertouch_c, 1, 33\n"
                                    "2, 390, Control_c, 1, 64, 0\n"
                                    "2, 400, End_track\n"
                                    "3, 0, Start_track\n"
                                    "3, 100, Note_on_c, 9, 36, 100\n"
                                    "3, 200, Note_on_c, 9, 36, 0\n"
                                    "3, 400, End_track\n"
                                    "0, 0, End_of_file\n");
    ASSERT_EQ(std::system(("csvmidi '" + dir.path("song.csv") + "' '" + dir.path("song.mid") + "'").c_str()), 0);

    // Milliseconds at a tick by the standard's formula, segment by segment of
    // the tempo map of the first chunk.
    const auto ms = [](double tick) {
        // Each entry is a start tick and the microseconds per quarter from there on. The last
        // entry only closes the third segment, because the loop reads the start of the next one.
        const double segments[][2] = {{0, 500000}, {192, 1000000}, {384, 250000}, {1e9, 0}};
        double us = 0;
        for (int i = 0; i < 3; ++i) {
            // Takes just the part of the segment before the tick. For tick 390 the parts are 192,
            // 192 and 6 ticks: 1000 ms, 2000 ms and 15.625 ms, which rounds to 3016.
            const double end = std::min(tick, segments[i + 1][0]);
            if (end > segments[i][0]) {
                us += (end - segments[i][0]) * segments[i][1] / 96.0;
            }
        }
        return static_cast<int32_t>(std::nearbyint(us / 1000.0));
    };
    // At equal times the second chunk's events come before the third's, as at tick 200. The bend
    // 9000 is split into seven-bit halves, 40 and 70. Program 40 at tick 0 is missing here because
    // it becomes the channel's patch; program 41 at tick 288 stays an event.
    const std::vector<SongEvent> want{
        {ms(0), packMessage(0x91, 60, 90)},    {ms(96), packMessage(0xB1, 64, 127)},
        {ms(100), packMessage(0x99, 36, 100)}, {ms(200), packMessage(0x81, 60, 0)},
        {ms(200), packMessage(0x99, 36, 0)},   {ms(288), packMessage(0xC1, 41, 0)},
        {ms(300), packMessage(0xE1, 9000 & 0x7F, 9000 >> 7)},
        {ms(300), packMessage(0xD1, 33, 0)},   {ms(390), packMessage(0xB1, 64, 0)},
    };
    const SongFileRead read = readSongFile(dir.path("song.mid"), startValues());
    ASSERT_TRUE(read.song) << read.refusal;
    EXPECT_EQ(read.song->events, want);
    EXPECT_EQ(ms(390), 3016); // 1000 + 2000 + 15.6
    EXPECT_EQ(read.song->patches[1], 40);
    // The first tempo, at tick 0, becomes the song's own, so only the two later ones count as
    // dropped.
    EXPECT_EQ(read.song->quarterMs, 500);
    EXPECT_EQ(whatSavingDrops(read.song->foreign), "merges its 3 track chunks into one and drops its 2 tempo changes");
}

} // namespace
} // namespace qw
