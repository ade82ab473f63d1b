// The value bars and the track selector reach the settings, the labels, the patch list and
// the roll, and give the keys back to the keyboard picture.

#include "MainWindowHarness.h"

#include "model/PackedMsg.h"
#include "model/ProgramState.h"

#include <QApplication>
#include <QListWidget>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qw {
namespace {

// What each bar sets, as the bar's label shows it.
int stepMs(const ProgramState& s) { return s.quarterMs / 8; }
int velocityOf(const ProgramState& s) { return s.velocity; }
int octaveOf(const ProgramState& s) { return s.octaveShift; }

using namespace test;

TEST(MainWindowControls, ValueBarsSetTheirValueAndLabelWithTheSignBlank)
{
    struct Case {
        const char* bar;
        int position;
        int (*variable)(const ProgramState&);
        int expected;
        const char* label;
        const char* text;
    };
    const Case cases[] = {
        {"VScTempo", 149, &stepMs, 51, "LblTempo", " 51"},
        {"VScTempo", 151, &stepMs, 49, "LblTempo", " 49"},
        {"VScTempo", 199, &stepMs, 1, "LblTempo", " 1"},
        {"VScTempo", 200, &stepMs, 1, "LblTempo", " 1"}, // never 0
        {"VScVol", 31, &velocityOf, 96, "LblVol", " 96"},
        {"VScVol", 33, &velocityOf, 94, "LblVol", " 94"},
        {"VScVol", 127, &velocityOf, 0, "LblVol", " 0"},
        {"VScOctave", 1, &octaveOf, -1, "LblOctave", "-1"},
        {"VScOctave", -3, &octaveOf, 3, "LblOctave", " 3"},
    };
    for (bool drag : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.bar) + " at " + std::to_string(c.position) + (drag ? " (drag)" : ""));
            MainWindowHarness m;
            auto* bar = m.find<QScrollBar>(c.bar);
            m.picture()->clearFocus();
            if (drag) {
                // Scroll alone: the thumb moves while the value waits for the drag's end.
                bar->setTracking(false);
                bar->setSliderDown(true);
                bar->setSliderPosition(c.position);
            } else {
                bar->setValue(c.position);
            }
            EXPECT_EQ(c.variable(m.state), c.expected);
            EXPECT_EQ(m.label(c.label), c.text);
            EXPECT_EQ(QApplication::focusWidget(), m.picture());
        }
    }
}

TEST(MainWindowControls, AnArrowClickAfterStartUpStepsTheTempoByOne)
{
    // The top arrow lowers the position and so raises the value; the volume bar
    // keeps its designed start, one below the velocity's rule.
    struct Case {
        const char* bar;
        QAbstractSlider::SliderAction arrow;
        int (*variable)(const ProgramState&);
        int expected;
    };
    const Case cases[] = {
        {"VScTempo", QAbstractSlider::SliderSingleStepSub, &stepMs, 51},
        {"VScTempo", QAbstractSlider::SliderSingleStepAdd, &stepMs, 49},
        {"VScVol", QAbstractSlider::SliderSingleStepSub, &velocityOf, 96},
        {"VScVol", QAbstractSlider::SliderSingleStepAdd, &velocityOf, 94},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bar) + (c.arrow == QAbstractSlider::SliderSingleStepSub ? " up" : " down"));
        MainWindowHarness m;
        m.find<QScrollBar>(c.bar)->triggerAction(c.arrow);
        EXPECT_EQ(c.variable(m.state), c.expected);
    }
}

TEST(MainWindowControls, TrackSelectionSendsTheTracksPatchOnlyWhenTheListChanges)
{
    MainWindowHarness m;
    // A note on track 2 shows only once track 2 is chosen.
    m.setSong({{0, packMessage(145, 60, 100)}, {500, packMessage(145, 60, 0)}});
    auto* list = m.find<QListWidget>("LstInst");
    const auto patchClick = [&](int row) { click(list->viewport(), list->visualItemRect(list->item(row)).center()); };

    patchClick(3);
    EXPECT_EQ(m.sentFrom(1), (std::vector<Sent>{{192, 3, 0}}));
    EXPECT_EQ(m.state.patches[0], 3);

    // After New the list still shows patch 3 while the track has 0 again: a
    // click on the shown patch chooses it. The new patch changed the song.
    m.questions.saveAnswers = {SaveChoice::Discard};
    m.action("mnufilenew")->trigger();
    ASSERT_EQ(m.state.patches[0], 0);
    patchClick(3);
    EXPECT_EQ(m.state.patches[0], 3);
    EXPECT_EQ(m.engine.sent.back(), (Sent{192, 3, 0}));
    EXPECT_EQ(m.engine.sent.size(), 3U);
    m.setSong({{0, packMessage(145, 60, 100)}, {500, packMessage(145, 60, 0)}});

    m.clickRoll(40); // a selection, which choosing a track hides
    ASSERT_TRUE(m.action("mnueditcopy")->isEnabled());
    std::size_t before = m.engine.sent.size();
    m.window->setStatus("");
    m.clickTrack(1);
    EXPECT_EQ(m.state.curTrack, 1);
    EXPECT_EQ(m.sentFrom(before), (std::vector<Sent>{{193, 0, 0}}));
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(m.status(), "Selected new instrument.");
    EXPECT_FALSE(m.action("mnueditcopy")->isEnabled());
    EXPECT_EQ(m.window->roll().image().pixel(5, 128 - 60), kDarkGreen);
    EXPECT_EQ(QApplication::focusWidget(), m.picture());

    // Track 3 has patch 0 as well, which the list shows already: nothing is sent.
    before = m.engine.sent.size();
    m.clickTrack(2);
    EXPECT_EQ(m.state.curTrack, 2);
    EXPECT_TRUE(m.sentFrom(before).empty());
    EXPECT_NE(m.window->roll().image().pixel(5, 128 - 60), kDarkGreen);

    // Back on track 1 its patch 3 is selected and sent again on channel 0.
    m.clickTrack(0);
    EXPECT_EQ(list->currentRow(), 3);
    EXPECT_EQ(m.engine.sent.back(), (Sent{192, 3, 0}));
}

} // namespace
} // namespace qw
