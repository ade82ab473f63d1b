// The tracks window: its rows, what they do to the song and to what sounds, and that it is kept
// open or closed in its place between runs.

#include "MainWindowHarness.h"

#include "ui/SettingsStore.h"
#include "ui/TracksWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qw {
namespace {

using namespace test;

// With `load` false the test calls `startUp()` itself, after it has given the window a settings
// store.
struct TracksHarness : MainWindowHarness {
    explicit TracksHarness(bool load = true) : MainWindowHarness(load) {}

    // The menu item is a toggle, so this opens the window only when it is closed; a second call
    // would hide it again.
    TracksWindow* open()
    {
        action("mnuviewtracks")->trigger();
        settle();
        return tracks();
    }
    // Null until the window has been opened for the first time. It is looked up anew at each call,
    // so no stale pointer is kept.
    TracksWindow* tracks() const { return window->findChild<TracksWindow*>(QStringLiteral("tracksWindow")); }
    // `track` counts from 0 and the widgets' names from 1: `row<QSlider>("trackPan", 2)` finds
    // `trackPan3`. The window has to exist already, since `tracks()` is used unchecked. The type
    // has to fit too, or the search finds nothing.
    template <class T> T* row(const char* name, int track) const
    {
        T* w = tracks()->findChild<T*>(QString::fromLatin1(name) + QString::number(track + 1));
        EXPECT_NE(w, nullptr) << name << track + 1;
        return w;
    }
};

TEST(TracksWindow, ViewTracksOpensANonModalWindowWithSixteenRows)
{
    TracksHarness m;
    QAction* item = m.action("mnuviewtracks");
    EXPECT_EQ(item->text().toStdString(), "&Tracks");
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    // Its access key is its own among the View items.
    auto* view = m.find<QMenu>("mnuview");
    // Counts the View items with T as access key in either case. The one that is found is the
    // Tracks item itself.
    int withT = 0;
    for (QAction* a : view->actions()) {
        withT += a->text().contains(QStringLiteral("&T"), Qt::CaseInsensitive) ? 1 : 0;
    }
    EXPECT_EQ(withT, 1);

    TracksWindow* w = m.open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(w->windowTitle().toStdString(), "Tracks");
    EXPECT_TRUE(item->isChecked());
    for (int t = 0; t < 16; ++t) {
        EXPECT_EQ(m.row<QPushButton>("trackNumber", t)->text().toStdString(), std::to_string(t + 1));
        EXPECT_EQ(m.row<QSlider>("trackVolume", t)->value(), 100);
        EXPECT_EQ(m.row<QSlider>("trackPan", t)->value(), 64);
        // The instrument is shown as the placeholder, so a track without a name still has an empty
        // text.
        EXPECT_EQ(m.row<QLineEdit>("trackName", t)->placeholderText().toStdString(), "piano 1");
    }
    EXPECT_TRUE(m.row<QPushButton>("trackNumber", 0)->isChecked()) << "the current track is marked";

    // A click on a row's number chooses the track as its button does.
    m.row<QPushButton>("trackNumber", 4)->click();
    settle();
    EXPECT_EQ(m.state.curTrack, 4);
    // The main window's buttons count from 0, unlike the rows: `OptTrack4` and `trackNumber5` are
    // the same track.
    EXPECT_TRUE(m.find<QRadioButton>("OptTrack4")->isChecked());
    EXPECT_TRUE(m.row<QPushButton>("trackNumber", 4)->isChecked());
    EXPECT_FALSE(m.row<QPushButton>("trackNumber", 0)->isChecked());

    // The same item closes the window. It is hidden and not deleted, as `w` is still used below.
    item->trigger();
    settle();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(item->isChecked());
}

TEST(TracksWindow, MuteAndSoloRowsDecideWhatTheEngineLetsSound)
{
    TracksHarness m;
    m.open();
    // Which channels are silent, for each set of toggles.
    struct Case {
        std::vector<int> mute, solo;
        uint16_t silent;
    };
    const std::vector<Case> cases = {
        {{}, {}, 0x0000}, {{1}, {}, 0x0002}, {{}, {3}, 0xFFF7}, {{3}, {3}, 0xFFFF}, {{0}, {2, 9}, 0xFDFB},
    };
    for (const Case& c : cases) {
        for (int t = 0; t < 16; ++t) {
            const bool mute = std::find(c.mute.begin(), c.mute.end(), t) != c.mute.end();
            const bool solo = std::find(c.solo.begin(), c.solo.end(), t) != c.solo.end();
            // The toggles keep their state from the case before, so only those that differ are
            // clicked.
            if (m.row<QCheckBox>("trackMute", t)->isChecked() != mute) {
                m.row<QCheckBox>("trackMute", t)->click();
            }
            if (m.row<QCheckBox>("trackSolo", t)->isChecked() != solo) {
                m.row<QCheckBox>("trackSolo", t)->click();
            }
        }
        EXPECT_EQ(m.engine.silentChannels, c.silent);
    }
    EXPECT_FALSE(m.action("mnueditundo")->isEnabled()) << "Mute and Solo are no undo steps";
}

TEST(TracksWindow, NamesAndSlidersChangeTheSongOneUndoStepEach)
{
    TracksHarness m;
    m.open();
    QLineEdit* name = m.row<QLineEdit>("trackName", 2);
    name->setFocus();
    name->setText(QString::fromUtf8("Stri\xC3\xB1gs"));
    // Setting the text from code does not emit this signal, and a name is taken over when editing
    // ends.
    emit name->editingFinished();
    EXPECT_EQ(m.state.trackNames[2], "Stri\xC3\xB1gs");
    EXPECT_EQ(m.action("mnueditundo")->text().toStdString(), "U&ndo Track Name");

    // A step from the keyboard is one change of the song, sent at once.
    QSlider* volume = m.row<QSlider>("trackVolume", 2);
    const std::size_t sent = m.engine.sent.size();
    volume->triggerAction(QAbstractSlider::SliderPageStepSub);
    // 178 is 0xB2, a control change on channel 2 counted from 0, and controller 7 is the volume.
    // The page step is 8, so 100 becomes 92.
    EXPECT_EQ(m.sentFrom(sent), (std::vector<Sent>{{178, 7, 92}}));
    EXPECT_EQ(m.state.songEvents.count(), 1);
    EXPECT_EQ(m.state.songEvents[0], (SongEvent{0, packMessage(178, 7, 92)}));

    // A drag is tried as it goes and becomes one step at the release.
    QSlider* pan = m.row<QSlider>("trackPan", 2);
    // While the slider is held down its values go to the engine but not into the song: the count
    // of events stays at 1 until the release.
    pan->setSliderDown(true);
    pan->setValue(20);
    pan->setValue(10);
    EXPECT_EQ(m.state.songEvents.count(), 1);
    pan->setSliderDown(false);
    EXPECT_EQ(m.state.songEvents.count(), 2);
    // `sent` was taken before the volume step, so that message comes first. The pan, controller
    // 10, is sent for both values of the drag and once more with the final 10 at the release.
    EXPECT_EQ(m.sentFrom(sent), (std::vector<Sent>{{178, 7, 92}, {178, 10, 20}, {178, 10, 10}, {178, 10, 10}}));
    EXPECT_EQ(m.action("mnueditundo")->text().toStdString(), "U&ndo Track Pan");

    // Three steps go back in reverse order: pan, volume, name. The drag took one of them, or three
    // would not be enough to empty the song and the name.
    m.action("mnueditundo")->trigger();
    m.action("mnueditundo")->trigger();
    m.action("mnueditundo")->trigger();
    settle();
    EXPECT_EQ(pan->value(), 64);
    EXPECT_EQ(volume->value(), 100);
    EXPECT_EQ(name->text().toStdString(), "");
    EXPECT_EQ(m.state.songEvents.count(), 0);
}

TEST(TracksWindow, TheMeterLightsWhileTheTrackSounds)
{
    TracksHarness m;
    // A note on channel 1, the second row, from 0 to 5000: a note-on with velocity 0 ends it. The
    // times 100 and 120 used below lie within it.
    m.setSong({{0, packMessage(0x91, 60, 90)}, {5000, packMessage(0x91, 60, 0)}});
    m.open();
    QFrame* meter = m.row<QFrame>("trackMeter", 1);
    EXPECT_FALSE(meter->property("lit").toBool());
    m.find<QPushButton>("CmdPlay")->click();
    m.engine.timer = 100;
    settle();
    m.tracks()->showSounding(100, true);
    EXPECT_TRUE(meter->property("lit").toBool());
    m.row<QCheckBox>("trackMute", 1)->click();
    // The meter is brought up to date by this call, so the mute is looked at only after it.
    m.tracks()->showSounding(120, true);
    EXPECT_FALSE(meter->property("lit").toBool()) << "a muted track does not sound";
    m.action("mnumidistop")->trigger();
    settle();
    EXPECT_FALSE(meter->property("lit").toBool());
}

TEST(TracksWindow, IsKeptOpenOrClosedInItsPlaceBetweenRuns)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qwertone.conf"));
    {
        // The store is declared before the harness and so outlives the window that writes to it.
        // It has to be handed over before `startUp()`, which opens the tracks window again if the
        // settings say so.
        SettingsStore store(path);
        TracksHarness m(false);
        m.window->keepSettingsIn(store);
        m.startUp();
        EXPECT_EQ(m.tracks(), nullptr) << "closed until asked for";
        m.open()->move(300, 200);
        settle();
    }
    EXPECT_TRUE(SettingsStore(path).values().flag(Setting::TracksWindow)) << "the program's end does not close it";
    {
        SettingsStore store(path);
        TracksHarness m(false);
        m.window->keepSettingsIn(store);
        m.startUp();
        ASSERT_NE(m.tracks(), nullptr);
        EXPECT_TRUE(m.tracks()->isVisible());
        EXPECT_TRUE(m.action("mnuviewtracks")->isChecked());
        // Closed by the window itself this time, not by the menu item. The item's check mark and
        // the kept flag have to follow all the same.
        m.tracks()->close();
        settle();
        EXPECT_FALSE(m.action("mnuviewtracks")->isChecked());
    }
    EXPECT_FALSE(SettingsStore(path).values().flag(Setting::TracksWindow));
}

} // namespace
} // namespace qw
