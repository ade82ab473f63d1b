/*
 * Checks muting, soloing, naming, volume and pan of tracks, for the most part against a fake
 * engine, shell and set of answers. The tests call the commands and then read what they left
 * behind: the engine's mask of silent channels, the messages sent, the song's events, the undo
 * caption and the status lines. Tracks count from 0 in the calls and from 1 in the status texts,
 * so track 0 is reported as Track 1. Whatever must happen in the middle of a take is queued as a
 * wait step before recordTake, which runs it.
 */
#include "commands/Tracks.h"

#include "commands/FileCommands.h"
#include "commands/History.h"
#include "commands/Program.h"
#include "commands/Takes.h"
#include "engine/LiveEngine.h"
#include "engine/QueuePlayer.h"
#include "live/Keyboard.h"
#include "model/PackedMsg.h"
#include "support/FakeClock.h"
#include "support/FakeOutput.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace qw {
namespace {

using test::Sent;

// Starts with a song of exactly two events, one drum hit and its end, so a test that expects a
// count of 2 is saying that no setting event was added.
struct TracksFixture : test::Fixture {
    TracksFixture()
    {
        // The second event is a note-on with velocity 0, which MIDI reads as the end of the note.
        setSong({{0, packMessage(kNoteOn + 9, 36, 100)}, {200, packMessage(kNoteOn + 9, 36, 0)}});
        showSongState(ctx);
        // Showing the song may send messages of its own; they are dropped so that a test sees only
        // what its own commands send.
        engine.sent.clear();
    }
    // Looks through the whole history, not just the current line, because a take shows several
    // texts one after another.
    bool statusShown(const std::string& text) const
    {
        return std::find(shell.statusHistory.begin(), shell.statusHistory.end(), text) != shell.statusHistory.end();
    }
};

TEST(Tracks, MuteAndSoloActOnTheEngineAtOnceAndAreNoUndoSteps)
{
    TracksFixture f;
    const int shown = f.shell.tracksChangedCount;
    setTrackMuted(f.ctx, 2, true);
    // Bit n of the mask stands for track n, so muting track 2 gives 1 << 2 = 0x0004.
    EXPECT_EQ(f.engine.silentChannels, 0x0004);
    setTrackSoloed(f.ctx, 0, true);
    // With track 0 soloed, the other fifteen bits are set: 0xFFFF without bit 0. Track 2 is silent
    // on both counts, by its mute and by the solo.
    EXPECT_EQ(f.engine.silentChannels, 0xFFFE);
    setTrackSoloed(f.ctx, 0, false);
    setTrackMuted(f.ctx, 2, false);
    EXPECT_EQ(f.engine.silentChannels, 0x0000);
    setTrackMuted(f.ctx, 16, true); // no such track
    EXPECT_EQ(f.engine.silentChannels, 0x0000);
    EXPECT_FALSE(f.shell.canUndo);
    // Four calls named a real track and each announced a change; the call for track 16 announced
    // none.
    EXPECT_EQ(f.shell.tracksChangedCount, shown + 4);
    EXPECT_TRUE(f.engine.sent.empty());
}

TEST(Tracks, ANameIsCutAtSixtyFourCharactersAndUndoBringsTheOldOneBack)
{
    TracksFixture f;
    renameTrack(f.ctx, 3, std::string(70, 'n'));
    EXPECT_EQ(f.state.trackNames[3], std::string(64, 'n'));
    EXPECT_EQ(f.shell.undoCaption, "Undo Track Name");
    renameTrack(f.ctx, 3, std::string(64, 'n') + "more"); // the same name once cut: no step
    renameTrack(f.ctx, 3, "Strings");
    // Two steps exist here, the cut name and "Strings"; the rename between them added none, so two
    // undos reach the empty name.
    undoStep(f.ctx);
    EXPECT_EQ(f.state.trackNames[3], std::string(64, 'n'));
    undoStep(f.ctx);
    EXPECT_EQ(f.state.trackNames[3], "");
    EXPECT_FALSE(f.shell.canUndo);
    redoStep(f.ctx);
    EXPECT_EQ(f.state.trackNames[3], std::string(64, 'n'));
}

TEST(Tracks, VolumeAndPanGoOutAtOnceAndBecomeTheSongsAtTheSlidersRelease)
{
    TracksFixture f;
    // Trying a value is what happens while the slider moves: it reaches the synthesizer but leaves
    // the song and the history alone.
    tryTrackSetting(f.ctx, 1, kVolumeController, 80);
    tryTrackSetting(f.ctx, 1, kVolumeController, 70);
    // 177 is 176 + 1, a control change on channel 1; controller 7 is volume and 10 is pan.
    EXPECT_EQ(f.engine.sent, (std::vector<Sent>{{177, 7, 80}, {177, 7, 70}}));
    EXPECT_EQ(f.state.songEvents.count(), 2) << "the song changes only at the release";
    EXPECT_FALSE(f.shell.canUndo);

    ASSERT_TRUE(setTrackSettingOfSong(f.ctx, 1, kVolumeController, 60));
    ASSERT_TRUE(setTrackSettingOfSong(f.ctx, 1, kPanController, 0));
    // Both settings stand at time 0, ahead of the drum hit. The pan was set later and comes before
    // the volume.
    EXPECT_EQ(f.state.songEvents[0], (SongEvent{0, packMessage(177, 10, 0)}));
    EXPECT_EQ(f.state.songEvents[1], (SongEvent{0, packMessage(177, 7, 60)}));
    EXPECT_EQ(f.shell.undoCaption, "Undo Track Pan");

    // Undo takes the setting back out of the song, and the synthesizer follows it, also while
    // the song plays.
    f.state.listening = true;
    f.engine.sent.clear();
    undoStep(f.ctx);
    undoStep(f.ctx);
    EXPECT_EQ(f.state.songEvents.count(), 2);
    // The steps come back in reverse order, pan first. The song then holds neither setting, so the
    // defaults go out: 64, the middle, for pan and 100 for volume.
    EXPECT_EQ(f.engine.sent, (std::vector<Sent>{{177, 10, 64}, {177, 7, 100}}));
    f.state.listening = false;

    // Back at the default the song holds nothing for it.
    ASSERT_TRUE(setTrackSettingOfSong(f.ctx, 1, kVolumeController, 100));
    // The call still returns true when it has nothing to add, so the result alone does not tell
    // whether a step was made.
    EXPECT_EQ(f.state.songEvents.count(), 2);
    EXPECT_EQ(f.shell.undoCaption, "Undo") << "nothing changed: no step";
}

TEST(Tracks, NewSongForgetsNamesAndTogglesAndTheSynthesizerGoesBackToTheDefaults)
{
    TracksFixture f;
    renameTrack(f.ctx, 0, "Lead");
    setTrackMuted(f.ctx, 5, true);
    ASSERT_TRUE(setTrackSettingOfSong(f.ctx, 5, kPanController, 127));
    // The pan has changed the song, so newSong asks about saving; the answer has to be queued
    // beforehand.
    f.questions.saveAnswers.push_back(SaveChoice::Discard);
    f.engine.sent.clear();
    newSong(f.ctx);
    EXPECT_EQ(f.state.trackNames, TrackNames{});
    EXPECT_FALSE(f.state.trackSwitches.any());
    EXPECT_EQ(f.engine.silentChannels, 0);
    // Only the pan of track 5 (176 + 5 = 181) had left its default, so this is the only message;
    // untouched tracks and the volume are not sent again.
    EXPECT_EQ(f.engine.sent, (std::vector<Sent>{{181, 10, 64}}));
}

TEST(Tracks, ATakeOnATrackThatIsNotHeardRecordsAndSaysSo)
{
    TracksFixture f;
    setTrackMuted(f.ctx, 0, true);
    // Runs inside recordTake. The track goes from muted to heard, then to silent because another
    // track is soloed, and each change gives its own status text. Finishing the playback lets the
    // take end.
    f.shell.waitSteps.push_back([&] {
        setTrackMuted(f.ctx, 0, false);
        setTrackSoloed(f.ctx, 4, true);
        f.engine.finishPlayback();
    });
    recordTake(f.ctx);
    EXPECT_TRUE(f.statusShown("Now playing  1 notes as well as recording. Track 1 is muted: the take records all "
                              "the same."));
    EXPECT_TRUE(f.statusShown("Track 1 is heard again."));
    EXPECT_TRUE(f.statusShown("Track 1 is not soloed: the take records all the same."));
}

// A take through the live engine on a fake clock: muting the drums ends their held note at once
// and their next notes are not sent; keys on the muted current track sound all the same.
TEST(Tracks, MutingDuringATakeSilencesTheSongsNotesButNotTheKeys)
{
    using namespace std::chrono_literals;
    auto clock = std::make_shared<test::FakeClock>();
    std::vector<std::unique_ptr<MidiOutput>> outputs;
    outputs.push_back(std::make_unique<test::FakeOutput>("Synth"));
    // The pointers to the output and the player are taken before ownership moves on, first into
    // the player and then into the engine. They stay usable only as long as the engine lives.
    auto* out = static_cast<test::FakeOutput*>(outputs[0].get());
    auto queue = std::make_unique<QueuePlayer>(std::move(outputs), clock);
    QueuePlayer* player = queue.get();
    LiveEngine engine(std::move(queue), {}, 1, clock);

    ProgramState state;
    test::FakeShell shell;
    test::ScriptedQuestions questions;
    PianoRoll roll(state, shell);
    Session session;
    Context ctx{state, engine, shell, questions, roll, session};
    applyStartupDefaults(state);
    for (const SongEvent& e : {SongEvent{0, packMessage(0x99, 36, 100)}, SongEvent{1000, packMessage(0x89, 36, 0)},
                               SongEvent{2000, packMessage(0x99, 38, 100)}, SongEvent{2100, packMessage(0x89, 38, 0)}}) {
        state.songEvents.push(e);
    }
    ASSERT_EQ(engine.beginMidi(kEngineQueueSize), 1);

    std::vector<test::Msg> atMute;
    shell.waitSteps.push_back([&] {
        // Waits until the player sleeps towards the event at 1000 ms. By then the drum of time 0
        // has been sent, and the 500 ms that follow land in the middle of that note.
        ASSERT_TRUE(clock->waitForWaiter(player->playbackStart() + 1000ms));
        clock->advance(500ms);
        setTrackMuted(ctx, 9, true);
        // A copy taken at this moment, so that the drum's end is shown to come from the mute and
        // not from the song's own event at 1000 ms.
        atMute = out->messages();
        setTrackMuted(ctx, 0, true);
        pressKey(ctx, 81); // Q: note 60 on track 1
        releaseKey(ctx, 81);
        // 500 + 2000 = 2500 ms, past the second drum at 2000 and its end at 2100, so it would have
        // gone out by now if it were not muted.
        clock->advance(2000ms);
    });
    questions.yesNoAnswers.push_back(false);
    recordTake(ctx);

    // A failed assertion in the wait step leaves only that lambda, so the list can still be empty
    // here, and back() needs at least one message.
    ASSERT_FALSE(atMute.empty());
    EXPECT_EQ(atMute.back(), (test::Msg{0x89, 36, 0})) << "the held drum ends at once";
    const auto sent = out->messages();
    EXPECT_NE(std::find(sent.begin(), sent.end(), test::Msg{0x90, 60, 96}), sent.end()) << "the key sounds";
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const test::Msg& m) { return m.data1 == 38; }), 0)
        << "the muted drums' next note is not sent";
}

TEST(Tracks, SoundingTracksAreThoseWithANoteOnThatAreHeard)
{
    TracksFixture f;
    f.setSong({
        {0, packMessage(kNoteOn + 0, 60, 90)},
        {100, packMessage(kNoteOn + 0, 60, 0)},
        {50, packMessage(kNoteOn + 3, 64, 90)},
        {300, packMessage(kNoteOff + 3, 64, 0)},
    });
    // The events above are listed track by track, so 50 follows 100; sorting puts them in the
    // order 0, 50, 100, 300.
    std::stable_sort(f.state.songEvents.begin(), f.state.songEvents.end(),
                     [](const SongEvent& a, const SongEvent& b) { return a.time < b.time; });
    struct Case {
        int32_t at;
        bool playing;
        bool mute3;
        bool held;
        uint16_t sounding;
    };
    // Track 0 sounds from 0 up to but not including 100, track 3 from 50 to 300. At 60 both sound,
    // 0x0001 + 0x0008 = 0x0009, and at 100 only track 3 is left. When nothing plays, the song's
    // notes do not count, but a held key still counts for the current track, 2, as 0x0004.
    const std::vector<Case> cases = {
        {0, true, false, false, 0x0001},   {60, true, false, false, 0x0009}, {100, true, false, false, 0x0008},
        {60, true, true, false, 0x0001},   {400, true, false, false, 0x0000}, {60, false, false, false, 0x0000},
        {400, false, false, true, 0x0004}, {60, true, true, true, 0x0005},
    };
    f.state.curTrack = 2;
    for (const Case& c : cases) {
        f.state.trackSwitches.muted[3] = c.mute3;
        f.state.heldNotes[0] = c.held ? 60 : 0;
        EXPECT_EQ(soundingTracks(f.state, f.roll.notes(), c.at, c.playing), c.sounding) << c.at;
    }
}

} // namespace
} // namespace qw
