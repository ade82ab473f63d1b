/*
 * Checks how a song, a meter and the metronome setting become a queue of timed messages, and how a
 * time in that queue leads back to a time in the song. The clicks and the cut-out passage are
 * tested alone first, then the plans for playing, looping and recording that combine them. Queue
 * times count from the start of playback, so a start inside the song moves its events towards 0
 * and a count-in moves them later. Expected clicks come from a helper that works in song time and
 * then shifts the result.
 */
#include "live/PlaybackPlan.h"

#include "model/PackedMsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <ostream>
#include <vector>

namespace qw {

// Lets gtest print events readably when a comparison fails. It stands outside the unnamed
// namespace because argument-dependent lookup would not find it there. The status is the lowest
// byte, then the two data bytes: a note-on of 60 on channel 0 at time 0 prints as {0: 144 60 96}.
std::ostream& operator<<(std::ostream& os, const SongEvent& e)
{
    return os << '{' << e.time << ": " << (e.msg & 0xFF) << ' ' << ((e.msg >> 8) & 0xFF) << ' '
              << ((e.msg >> 16) & 0xFF) << '}';
}

namespace {

using Events = std::vector<SongEvent>;

SongEvent on(int32_t t, int ch, int note, int vel = 96) { return {t, packMessage(0x90 + ch, note, vel)}; }
// A true note-off, 0x80, and not a note-on with velocity 0. Events are compared whole, so the two
// forms are different here.
SongEvent off(int32_t t, int ch, int note) { return {t, packMessage(0x80 + ch, note, 0)}; }
SongEvent cc(int32_t t, int ch, int number, int value) { return {t, packMessage(0xB0 + ch, number, value)}; }
SongEvent wheel(int32_t t, int ch, int value) { return {t, packMessage(0xE0 + ch, 0, value)}; }
SongEvent click(int32_t t, bool accent)
{
    return accent ? on(t, 9, kAccentClickNote, kAccentClickVelocity) : on(t, 9, kClickNote, kClickVelocity);
}
// The release has to name the same note as its click, and an accented click has a note of its own.
SongEvent clickOff(int32_t t, bool accent) { return off(t, 9, accent ? kAccentClickNote : kClickNote); }

struct Song {
    EventList list;
    explicit Song(const Events& events)
    {
        for (const auto& e : events) {
            list.push(e);
        }
    }
};

// A beat has 8 steps, so a step lasts 400 / 8 = 50 ms and column 32 lies at 1600 ms in either
// meter.
constexpr Grid k44{400, 32, 8}; // 4/4: 400 ms beats, 1600 ms measures
constexpr Grid k34{400, 24, 8}; // 3/4: 400 ms beats, 1200 ms measures

int32_t measureMs(const Grid& g) { return static_cast<int32_t>(g.timeOf(g.stepsPerMeasure)); }

/// The clicks of `beats` beats from song time `first`, moved by `shift`, in a meter of
/// `perMeasure` beats.
Events clicks(int32_t first, int beats, int perMeasure, int32_t shift = 0)
{
    Events out;
    for (int i = 0; i < beats; ++i) {
        const int32_t songTime = first + 400 * i;
        // Judged by song time before the shift, so accents stay on the song's measures wherever
        // playback begins. In 3/4, a start at 1600 gives a plain first click, as 1600 % 1200 is
        // 400.
        const bool accent = songTime % (400 * perMeasure) == 0;
        out.push_back(click(songTime - shift, accent));
        // A click lasts half a beat, 200 ms.
        out.push_back(clickOff(songTime - shift + 200, accent));
    }
    return out;
}

TEST(PlaybackPlan, MetronomeClicksEveryBeatWithTheFirstOfEachMeasureAccented)
{
    // The end of the span limits where clicks begin, not where they are released. From 1000 to
    // 1700 the beats at 1200 and 1600 play at 200 and 600, and the last release comes at 800,
    // after the span's 700 ms.
    const struct {
        const char* what;
        Grid meter;
        int32_t from, to;
        Events want;
    } cases[] = {
        {"4/4, two measures", k44, 0, 3200, clicks(0, 8, 4)},
        {"3/4, two measures", k34, 0, 2400, clicks(0, 6, 3)},
        {"4/4 from the second measure", k44, 1600, 3200, clicks(1600, 4, 4, 1600)},
        {"3/4 from the second measure", k34, 1200, 2400, clicks(1200, 3, 3, 1200)},
        {"3/4 to the middle of a beat", k34, 0, 1000, clicks(0, 3, 3)},
        {"from within a beat: the next beat", k34, 1000, 1700, clicks(1200, 2, 3, 1000)},
        {"nothing in an empty span", k44, 800, 800, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(metronomeClicks(c.meter, c.from, c.to), c.want) << c.what;
    }
    // A step is at least 1 ms, so beats fall at 0 and 8 within the 16 ms: two clicks of two
    // messages.
    EXPECT_EQ(metronomeClicks(Grid{0, 32, 8}, 0, 16).size(), 4u) << "a tempo of 0 clicks every 8 ms, not endlessly";
}

TEST(PlaybackPlan, PassageKeepsWhatTheSongHoldsAndReleasesWhatHangsOverItsEnd)
{
    const Song song({
        on(0, 0, 60),       // before the passage, released inside it
        wheel(100, 0, 80),  // held state before it: kept
        wheel(200, 0, 90),  //   the last one wins
        cc(300, 1, 7, 100), //   a controller on another channel
        cc(350, 1, 123, 0), //   all notes off holds nothing: not kept
        off(1700, 0, 60),   // release of a note struck before: left out
        on(1800, 0, 62),    // inside, released inside
        {1900, packMessage(0x90, 62, 0)},
        on(2000, 1, 64),      // hangs over the end
        cc(2100, 1, 64, 127), // pedal pressed inside
        on(3200, 0, 65),      // at the end: the next passage's
    });
    // Times lose the passage's start, so 1800 becomes 200. Held wheel and controller values are
    // set at time 0, ahead of the notes. At 1600, the passage's length, the note still sounding is
    // released and then the pedal is lifted.
    const Events want{
        wheel(0, 0, 90), cc(0, 1, 7, 100),    on(200, 0, 62),   {300, packMessage(0x90, 62, 0)},
        on(400, 1, 64),  cc(500, 1, 64, 127), off(1600, 1, 64), cc(1600, 1, 64, 0),
    };
    EXPECT_EQ(songPassage(song.list, 1600, 3200), want);

    // To the end of the song: nothing is added at the end.
    const Events tail = songPassage(song.list, 1600, std::numeric_limits<int32_t>::max());
    // The last note is never released in the song, yet it stays the last event: with an open end,
    // no release follows it.
    EXPECT_EQ(tail.back(), on(1600, 0, 65));
}

TEST(PlaybackPlan, PlayQueuesTheSongFromItsStartOrFromAMeasureWithTheTracksPrograms)
{
    std::array<int16_t, 17> patches{};
    patches[0] = 5;
    patches[9] = 1;
    const Song song({on(0, 9, 36), off(100, 9, 36), on(1600, 0, 60), off(2000, 0, 60)});

    const Playback whole = planPlay(song.list, patches, k44, 0, false, 24000);
    // One program change for each of the 16 channels, though the array has 17 entries.
    ASSERT_EQ(whole.setup.size(), 16u);
    EXPECT_EQ(whole.setup[0], (SongEvent{0, packMessage(0xC0, 5, 0)}));
    EXPECT_EQ(whole.setup[9], (SongEvent{0, packMessage(0xC9, 1, 0)}));
    EXPECT_EQ(whole.queue, (Events{on(0, 9, 36), off(100, 9, 36), on(1600, 0, 60), off(2000, 0, 60)}));
    EXPECT_EQ(whole.passLength, 0);
    EXPECT_EQ(whole.songMessages, 4);

    for (const Grid& meter : {k44, k34}) {
        // From column 32 (1600 ms): playback starts there at time 0.
        const Playback from = planPlay(song.list, patches, meter, 32, true, 24000);
        Events want{on(0, 0, 60), off(400, 0, 60)};
        const int perMeasure = meter.stepsPerMeasure / 8;
        // Beats from 1600 up to the song's end at 2000: one.
        const Events c = clicks(1600, 1, perMeasure, 1600);
        // At equal times the song's own message comes before the click, so the click and its
        // release go between the note at 0 and its release at 400.
        want.insert(want.begin() + 1, c[0]);
        want.insert(want.begin() + 2, c[1]);
        EXPECT_EQ(from.queue, want) << meter.stepsPerMeasure;
        EXPECT_EQ(from.songStart, 1600);
        EXPECT_EQ(songTimeAt(from, 250), 1850);
    }
}

TEST(PlaybackPlan, PlayReleasesWhatTheSongLeavesOnJustAfterItsLastEvent)
{
    const std::array<int16_t, 17> patches{};
    // A take that ended with a key held, under a held pedal.
    const Song song({cc(0, 1, 64, 127), on(100, 1, 60), on(300, 0, 62), off(500, 0, 62)});
    const Playback p = planPlay(song.list, patches, k44, 0, false, 24000);
    // The song's last event is at 500, so the missing releases come 1 ms later, the note before
    // the pedal. Note 62 was released by the song and gets no second release.
    EXPECT_EQ(p.queue, (Events{cc(0, 1, 64, 127), on(100, 1, 60), on(300, 0, 62), off(500, 0, 62), off(501, 1, 60),
                               cc(501, 1, 64, 0)}));
    // Counts the song's own messages, not the two that were added.
    EXPECT_EQ(p.songMessages, 4);
}

TEST(PlaybackPlan, NothingToPlayGivesTheMetronomeAloneOrAnEmptyQueue)
{
    const std::array<int16_t, 17> patches{};
    const Song empty({});
    for (const Grid& meter : {k44, k34}) {
        const int perMeasure = meter.stepsPerMeasure / 8;
        const Playback alone = planPlay(empty.list, patches, meter, 0, true, 24000);
        EXPECT_EQ(alone.queue, clicks(0, perMeasure, perMeasure));
        // With no song to end the playback, a pass length other than 0 makes it repeat.
        EXPECT_EQ(alone.passLength, measureMs(meter)) << "a measure of clicks again and again";
        EXPECT_EQ(alone.songMessages, 0);
    }
    const Playback nothing = planPlay(empty.list, patches, k44, 0, false, 24000);
    EXPECT_TRUE(nothing.queue.empty());
    EXPECT_EQ(nothing.songMessages, 0);

    // Past the song's end from a selected measure.
    const Song song({on(0, 0, 60), off(100, 0, 60)});
    // Column 64 is at 3200 ms, well after the last event at 100.
    EXPECT_TRUE(planPlay(song.list, patches, k44, 64, false, 24000).queue.empty());
}

TEST(PlaybackPlan, ClicksThatDoNotFitTheQueueAreLeftOutInWholeClicks)
{
    const std::array<int16_t, 17> patches{};
    const Song song({on(0, 0, 60), off(16000, 0, 60)}); // 40 beats
    // Room for 7 messages: the song takes two, and the five left hold two clicks of two messages.
    // The seventh place stays empty, as half a click would have no release.
    const Playback p = planPlay(song.list, patches, k44, 0, true, 7);
    EXPECT_TRUE(p.clicksCut);
    ASSERT_EQ(p.queue.size(), 6u) << "the song's two messages and two whole clicks";
    EXPECT_EQ(p.queue.back(), off(16000, 0, 60));
    EXPECT_FALSE(planPlay(song.list, patches, k44, 0, true, 24000).clicksCut);
}

TEST(PlaybackPlan, LoopRepeatsTheSelectedMeasuresWithNotesReleasedAtTheLoopPoint)
{
    const std::array<int16_t, 17> patches{};
    const Song song(
        {on(0, 9, 36), off(100, 9, 36), on(1500, 0, 60), on(1700, 0, 62), off(3300, 0, 62), off(4000, 0, 60)});
    const struct {
        Grid meter;
        int32_t passLength;
        Events want;
    } cases[] = {
        // The second measure, 1600..3200: 60 was struck before it, 62 hangs over its end.
        {k44, 1600, {on(100, 0, 62), off(1600, 0, 62)}},
        // The second measure, 1200..2400: both notes hang over its end.
        {k34, 1200, {on(300, 0, 60), on(500, 0, 62), off(1200, 0, 60), off(1200, 0, 62)}},
    };
    for (const auto& c : cases) {
        const int spm = c.meter.stepsPerMeasure;
        const Playback p = planLoop(song.list, patches, c.meter, spm, 2 * spm, false, 24000);
        EXPECT_EQ(p.passLength, c.passLength) << spm;
        EXPECT_EQ(p.songStart, measureMs(c.meter));
        EXPECT_EQ(p.queue, c.want) << spm;
        // Whole passes are taken off first: three of them and 10 ms lead back to 10 ms after the
        // start of the selection.
        EXPECT_EQ(songTimeAt(p, 3 * c.passLength + 10), measureMs(c.meter) + 10) << "the fourth pass";

        // With the metronome: the measure's clicks, the first accented, all within the pass.
        const Playback ticking = planLoop(song.list, patches, c.meter, spm, 2 * spm, true, 24000);
        Events clicked;
        // The channel alone is enough to pick out the clicks, since the song's own notes on
        // channel 9 lie at 0 and 100, before either selection.
        std::copy_if(ticking.queue.begin(), ticking.queue.end(), std::back_inserter(clicked),
                     [](const SongEvent& e) { return (e.msg & 0x0F) == kClickChannel; });
        EXPECT_EQ(clicked, clicks(measureMs(c.meter), spm / 8, spm / 8, measureMs(c.meter))) << spm;
        // Together with the comparison above, this shows that the metronome adds its clicks and
        // nothing else.
        EXPECT_EQ(ticking.queue.size(), c.want.size() + clicked.size());
    }
    // Start and end are the same column; even the metronome adds nothing then.
    EXPECT_TRUE(planLoop(song.list, patches, k44, 32, 32, true, 24000).queue.empty()) << "an empty selection";
}

TEST(PlaybackPlan, CountInPlaysAMeasureOfClicksBeforeTheSongAndIsTakenOffCapturedTimes)
{
    const std::array<int16_t, 17> patches{};
    const Song song({on(0, 9, 36), off(100, 9, 36), on(500, 0, 60), off(900, 0, 60)});
    for (const Grid& meter : {k44, k34}) {
        const int perMeasure = meter.stepsPerMeasure / 8;
        const int32_t measure = measureMs(meter);
        const Playback p = planTake(song.list, patches, meter, false, true, 24000);
        EXPECT_EQ(p.countIn, measure);
        EXPECT_EQ(p.passLength, 0);
        Events want = clicks(0, perMeasure, perMeasure);
        for (const auto& e : song.list) {
            // The whole song moves back by the count-in: in 4/4 the note at 500 is due at 2100.
            want.push_back({e.time + measure, e.msg});
        }
        std::stable_sort(want.begin(), want.end(),
                         [](const SongEvent& a, const SongEvent& b) { return a.time < b.time; });
        EXPECT_EQ(p.queue, want) << meter.stepsPerMeasure;

        // A key during the count-in lands at the song's start; later ones lose the count-in.
        EXPECT_EQ(songTimeAt(p, 0), 0);
        // Times within the count-in would be negative in the song and are held at 0.
        EXPECT_EQ(songTimeAt(p, measure - 1), 0);
        EXPECT_EQ(songTimeAt(p, measure + 250), 250);

        // With the metronome as well: the song's clicks follow the count-in's.
        const Playback ticking = planTake(song.list, patches, meter, true, true, 24000);
        // The negative shift adds the count-in, so in 4/4 these clicks are expected at 1600, 2000
        // and 2400.
        const Events songClicks = clicks(0, 3, perMeasure, -measure); // beats at 0, 400, 800 before the end at 900
        size_t found = 0;
        for (const auto& c : songClicks) {
            // Each click must occur exactly once, wherever it stands among song events of the same
            // time.
            found += std::count(ticking.queue.begin(), ticking.queue.end(), c) == 1 ? 1 : 0;
        }
        EXPECT_EQ(found, songClicks.size()) << meter.stepsPerMeasure;
        EXPECT_EQ(ticking.queue.size(), want.size() + songClicks.size());
    }
    const Playback plain = planTake(song.list, patches, k44, false, false, 24000);
    EXPECT_EQ(plain.countIn, 0);
    EXPECT_EQ(plain.queue.size(), 4u);
    // Without a count-in, playback time and song time are the same.
    EXPECT_EQ(songTimeAt(plain, 700), 700);
}

} // namespace
} // namespace qw
