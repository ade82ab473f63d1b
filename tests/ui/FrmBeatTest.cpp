/*
 * Drives the drum pattern window with synthetic mouse and key events and compares three things:
 * the grid, accents and meter in the shared state, what the cells show, and the messages the fake
 * engine recorded. One group of tests uses the window alone. The other runs the Edit Drums
 * command, whose shell shows the real window modally; the command blocks until OK, so the user's
 * actions are queued on a zero timer before the call and run inside the modal loop. The edited
 * measure is then read back from the song.
 */
#include "ui/FrmBeat.h"

#include "drums/DrumPattern.h"
#include "model/PackedMsg.h"
#include "support/Fakes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "Mouse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace qw {
namespace {

using test::click;
using test::Fixture;
using test::mouse;
using test::Sent;

// Goes through a real mouse click on the list's viewport, because setCurrentRow selects a drum
// silently while a click plays it. The row is scrolled into view first, since visualItemRect gives
// viewport coordinates and a row out of view could not be hit there.
void clickDrum(FrmBeat& frm, int row)
{
    QListWidget* list = frm.lstDrum();
    list->scrollToItem(list->item(row));
    click(list->viewport(), list->visualItemRect(list->item(row)).center());
}

// sendEvent delivers straight to the target before returning, so the widget needs no keyboard
// focus and the effect can be checked at once.
void key(QWidget* target, int code)
{
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

// Keeps the event loop turning so that timers can fire while it waits. The condition is evaluated
// once more at the end, so a success in the last round still counts; the limit only bounds how
// long a failing test takes.
bool waitFor(const std::function<bool()>& done, int ms = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// Which cells of a row show "on".
std::vector<int> onCells(FrmBeat& frm, bool beatRow)
{
    std::vector<int> on;
    // Asks all 32 cells whatever the meter, so a caller that wants the last eight to count as
    // shown must switch to 4/4 first.
    for (int i = 0; i < 32; ++i) {
        if (FrmBeat::cellIsOn(beatRow ? frm.lblBeat(i) : frm.lblAccent(i))) {
            on.push_back(i);
        }
    }
    return on;
}

// The base class is built first and destroyed last, so the state and engine that the window is
// given outlive it.
struct BeatFixture : Fixture {
    FrmBeat frm{state, engine};
    BeatFixture() { frm.show(); }
};

TEST(FrmBeat, WindowLayoutAndStartState)
{
    BeatFixture f;
    FrmBeat& frm = f.frm;
    EXPECT_EQ(frm.windowTitle(), "Drum Pattern");
    const Qt::WindowFlags flags = frm.windowFlags();
    // Qt's window types share bits (Tool contains those of Dialog and Popup), so the masked value
    // is compared as a whole instead of testing one bit.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint));
    EXPECT_EQ(frm.size(), QSize(472, 75));
    EXPECT_EQ(frm.windowModality(), Qt::ApplicationModal);

    ASSERT_EQ(frm.lstDrum()->count(), 47);
    for (int d = 0; d < 47; ++d) {
        EXPECT_EQ(frm.lstDrum()->item(d)->text().toStdString(), kDrumNames[d]);
    }
    EXPECT_EQ(frm.lstDrum()->currentRow(), 0);
    EXPECT_TRUE(frm.lstDrum()->item(0)->isSelected());
    EXPECT_EQ(frm.label1()->text(), "Accent:");
    EXPECT_EQ(frm.label2()->text(), "Beat:");
    EXPECT_EQ(frm.fraBeat()->geometry(), QRect(176, 0, 289, 49));
    // 9 px squares at 8 px pitch: neighbours share a border line.
    EXPECT_EQ(frm.lblAccent(0)->geometry(), QRect(16, 16, 9, 9));
    EXPECT_EQ(frm.lblAccent(1)->geometry(), QRect(24, 16, 9, 9));
    // The left edge is 16 + 8 * step, here 16 + 8 * 31 = 264; the beat row lies 16 px below the
    // accent row.
    EXPECT_EQ(frm.lblBeat(31)->geometry(), QRect(264, 32, 9, 9));
    EXPECT_TRUE(onCells(frm, true).empty());
    EXPECT_TRUE(onCells(frm, false).empty());

    EXPECT_EQ(frm.opt44()->text(), "4/4");
    EXPECT_TRUE(frm.opt44()->isChecked());
    EXPECT_EQ(frm.opt34()->text(), "3/4");
    EXPECT_EQ(frm.cmdClear()->text(), "Clear");
    EXPECT_EQ(frm.cmdClearall()->text(), "Clear All");
    EXPECT_EQ(frm.cmdOK()->text(), "OK");
    EXPECT_EQ(frm.cmdOK()->geometry(), QRect(424, 56, 41, 17));
    EXPECT_TRUE(f.engine.sent.empty()); // selecting the first drum at load plays nothing
}

TEST(FrmBeat, RulerNumbersStandCentredOverTheirCellsAndEveryNameShowsInFull)
{
    BeatFixture f;
    FrmBeat& frm = f.frm;
    QCoreApplication::processEvents();

    // The numbers' ink, as drawn, is centred over the cells of steps 0, 4, ..., 28.
    const QImage frame = frm.fraBeat()->grab().toImage();
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(4 * k);
        const QLabel* number = frm.rulerNumber(k);
        const QRect cell = frm.lblAccent(4 * k)->geometry();
        EXPECT_EQ(number->text(), QString::number(4 * k));
        ASSERT_EQ(number->parentWidget(), frm.fraBeat());
        // The number must end above the cells, or the pixel scan below would take cell borders for
        // ink.
        ASSERT_LT(number->geometry().bottom(), cell.top());
        // The bounds start crossed over, so a label without a single dark pixel leaves right below
        // left and fails the assertion after the scan.
        int left = frame.width();
        int right = -1;
        for (int y = 0; y < cell.top(); ++y) {
            for (int x = number->x(); x <= number->geometry().right(); ++x) {
                if (qGray(frame.pixel(x, y)) < 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        ASSERT_GE(right, left) << "the number is drawn";
        EXPECT_GT(left, number->x()) << "not cut at the left";
        EXPECT_LT(right, number->geometry().right()) << "not cut at the right";
        // Ink from left to right inclusive covers right + 1 - left pixels, hence the + 1 in its
        // centre. The cell of step 0 spans 16 to 25 with its centre at 20.5, which ink in columns
        // 18 to 22 meets exactly; one pixel of rounding is allowed.
        EXPECT_NEAR((left + right + 1) / 2.0, cell.left() + cell.width() / 2.0, 1.0);
    }

    // Every drum name fits beside the scroll bar (the list draws its items as
    // wide as its viewport and cuts a longer name short), in the list's own place.
    const QListWidget* list = frm.lstDrum();
    EXPECT_EQ(list->geometry(), QRect(0, 0, 129, 69));
    EXPECT_GE(list->font().pixelSize(), 8);
    for (int d = 0; d < list->count(); ++d) {
        const QModelIndex index = list->model()->index(d, 0);
        EXPECT_LE(list->sizeHintForIndex(index).width(), list->viewport()->width() - 2 * list->spacing())
            << kDrumNames[d];
    }
}

TEST(FrmBeat, CellsToggleOnClickAndFollowTheSelectedDrum)
{
    BeatFixture f;
    FrmBeat& frm = f.frm;
    click(frm.lblBeat(5));
    click(frm.lblAccent(7));
    // The grid is indexed by step first and drum second. Drum 0 is selected at the start, so the
    // click on beat 5 lands in [5][0]; accents have no drum index.
    EXPECT_EQ(f.state.drumGrid[5][0], 1);
    EXPECT_EQ(f.state.accents[7], 1);
    EXPECT_EQ(onCells(frm, true), std::vector<int>{5});
    EXPECT_EQ(onCells(frm, false), std::vector<int>{7});

    // Another drum: its own beat row, the same accents.
    frm.lstDrum()->setCurrentRow(3);
    EXPECT_TRUE(onCells(frm, true).empty());
    EXPECT_EQ(onCells(frm, false), std::vector<int>{7});
    click(frm.lblBeat(31));
    EXPECT_EQ(f.state.drumGrid[31][3], 1);
    EXPECT_EQ(f.state.drumGrid[31][0], 0);

    // A second click undoes the first; a quick one arrives as a double click.
    click(frm.lblBeat(31));
    mouse(frm.lblAccent(7), QEvent::MouseButtonDblClick, {4, 4});
    EXPECT_EQ(f.state.drumGrid[31][3], 0);
    EXPECT_EQ(f.state.accents[7], 0);
    EXPECT_TRUE(onCells(frm, true).empty());
    EXPECT_TRUE(onCells(frm, false).empty());

    frm.lstDrum()->setCurrentRow(0);
    EXPECT_EQ(onCells(frm, true), std::vector<int>{5});
}

TEST(FrmBeat, ShowsettingsPaintsFromTheGrid)
{
    BeatFixture f;
    f.state.drumGrid[2][0] = 1;
    f.state.drumGrid[30][0] = 1;
    f.state.drumGrid[3][1] = 1;
    f.state.accents[0] = 1;
    // The arrays were written behind the window's back, so the cells need this call to catch up.
    // Step 3 belongs to drum 1 and must not appear while drum 0 is selected.
    f.frm.showsettings();
    EXPECT_EQ(onCells(f.frm, true), (std::vector<int>{2, 30}));
    EXPECT_EQ(onCells(f.frm, false), std::vector<int>{0});
    // A cell painted from the data toggles by what it shows.
    click(f.frm.lblBeat(2));
    EXPECT_EQ(f.state.drumGrid[2][0], 0);
}

TEST(FrmBeat, ClearTakesOneDrumAndClearAllEverythingAlsoHiddenSteps)
{
    BeatFixture f;
    FrmBeat& frm = f.frm;
    f.state.drumGrid[1][4] = 1;
    f.state.drumGrid[28][4] = 1;
    f.state.drumGrid[1][5] = 1;
    f.state.accents[28] = 1;
    // Clear works on the selected drum, so drum 4 is chosen before the click. Step 28 is out of
    // sight in 3/4 but must be emptied too, while drum 5 and the shared accents stay.
    frm.lstDrum()->setCurrentRow(4);
    frm.opt34()->click();
    frm.cmdClear()->click();
    EXPECT_EQ(f.state.drumGrid[1][4], 0);
    EXPECT_EQ(f.state.drumGrid[28][4], 0);
    EXPECT_EQ(f.state.drumGrid[1][5], 1);
    EXPECT_EQ(f.state.accents[28], 1);

    f.state.drumGrid[29][46] = 1;
    frm.cmdClearall()->click();
    // A fresh state serves as the reference, so the whole arrays are compared, including step 29
    // of the last drum, which was hidden when Clear All was clicked.
    const ProgramState clear{};
    EXPECT_EQ(f.state.drumGrid, clear.drumGrid);
    EXPECT_EQ(f.state.accents, clear.accents);
    frm.opt44()->click();
    EXPECT_TRUE(onCells(frm, true).empty());
    EXPECT_TRUE(onCells(frm, false).empty());
}

TEST(FrmBeat, MeterOptionsSetStepsAndHideTheLastEightSteps)
{
    BeatFixture f;
    FrmBeat& frm = f.frm;
    click(frm.lblBeat(26));
    frm.opt34()->click();
    // A beat has 8 steps here, so three beats give 24 and steps 24 to 31 drop out.
    EXPECT_EQ(f.state.stepsPerMeasure, 24);
    EXPECT_FALSE(frm.opt44()->isChecked());
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(frm.lblBeat(i)->isHidden(), i >= 24) << i;
        EXPECT_EQ(frm.lblAccent(i)->isHidden(), i >= 24) << i;
    }
    EXPECT_EQ(f.state.drumGrid[26][0], 1); // hidden, not cleared

    frm.opt44()->click();
    EXPECT_EQ(f.state.stepsPerMeasure, 32);
    EXPECT_FALSE(frm.lblBeat(26)->isHidden());
    EXPECT_TRUE(FrmBeat::cellIsOn(frm.lblBeat(26)));

    // The song file reader's meter: the option follows stepsPerMeasure, with its effects.
    f.state.stepsPerMeasure = 24;
    frm.syncMeter();
    EXPECT_TRUE(frm.opt34()->isChecked());
    EXPECT_TRUE(frm.lblAccent(30)->isHidden());
    f.state.stepsPerMeasure = 24;
    // Checking a radio button that is already checked emits no toggled signal in Qt, so this
    // covers the call in which the option does not change.
    frm.syncMeter(); // already selected
    EXPECT_TRUE(frm.lblAccent(30)->isHidden());
    f.state.stepsPerMeasure = 32;
    frm.syncMeter();
    EXPECT_TRUE(frm.opt44()->isChecked());
    EXPECT_FALSE(frm.lblAccent(30)->isHidden());

    // A 3/4 song read before the window's first use.
    Fixture g;
    g.state.stepsPerMeasure = 24;
    // The meter is set before construction: the constructor has to take it from the state and must
    // not write the 4/4 default over it.
    FrmBeat late(g.state, g.engine);
    EXPECT_TRUE(late.opt34()->isChecked());
    EXPECT_TRUE(late.lblBeat(24)->isHidden());
    EXPECT_EQ(g.state.stepsPerMeasure, 24);
}

TEST(FrmBeat, ClickingADrumNamePlaysItOnceWithItsRelease)
{
    BeatFixture f;
    FrmBeat& frm = f.frm;
    clickDrum(frm, 3);
    EXPECT_EQ(frm.lstDrum()->currentRow(), 3);
    // The note is the row plus 35, so row 3 plays 38. 0x99 is a note-on for MIDI channel 10, the
    // percussion channel, and the release is the same message with velocity 0.
    EXPECT_EQ(f.engine.sent, (std::vector<Sent>{{0x99, 38, 64}})); // the release comes a moment later
    ASSERT_TRUE(waitFor([&] { return f.engine.sent.size() >= 2; }));
    EXPECT_EQ(f.engine.sent, (std::vector<Sent>{{0x99, 38, 64}, {0x99, 38, 0}}));

    // The drum already selected plays again; choosing by the arrow key plays too.
    f.engine.sent.clear();
    clickDrum(frm, 3);
    key(frm.lstDrum(), Qt::Key_Down);
    ASSERT_TRUE(waitFor([&] { return f.engine.sent.size() >= 4; }));
    QCoreApplication::processEvents();
    // Both strikes are sent at once and their releases later, so the second drum starts before the
    // first ends. The extra round of events above would let a surplus message show up in this
    // exact comparison.
    EXPECT_EQ(f.engine.sent, (std::vector<Sent>{{0x99, 38, 64}, {0x99, 39, 64}, {0x99, 38, 0}, {0x99, 39, 0}}));

    // The program's own selection, cells, meter and buttons make no sound.
    f.engine.sent.clear();
    frm.lstDrum()->setCurrentRow(10);
    click(frm.lblBeat(0));
    click(frm.lblAccent(0));
    frm.opt34()->click();
    frm.cmdClear()->click();
    frm.cmdClearall()->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.engine.sent.empty());
}

// The real window standing in the shell: Edit Drums shows it modally.
class WindowShell : public test::FakeShell {
public:
    // Not owned, and set by the fixture, because the window is built after the shell.
    FrmBeat* frm = nullptr;
    void showDrumWindow() override
    {
        ++drumWindowShown;
        // The command has filled the grid by now, so the cells are painted before the window
        // appears. runModal returns only when the window is finished, and the command then goes on
        // with the edited grid.
        frm->showsettings();
        frm->runModal();
    }
};

// Declaration order matters: the roll takes the shell, and the context refers to the members above
// it.
struct EditFixture {
    ProgramState state;
    test::FakeEngine engine;
    WindowShell shell;
    test::ScriptedQuestions questions;
    PianoRoll roll{state, shell};
    Context ctx{state, engine, shell, questions, roll};
    FrmBeat frm{state, engine};

    EditFixture()
    {
        shell.frm = &frm;
        // With 32 steps of 50 ms a measure lasts 1600 ms, so a selection starting at step 32
        // covers 1600 to 3200 ms.
        state.stepsPerMeasure = 32;
        state.tempo = 50;
        state.selStart = 32; // the measure from 1600 ms
    }
    std::vector<SongEvent> song() const { return {state.songEvents.begin(), state.songEvents.end()}; }
};

// Builds a drum strike as the song stores it; 64 is the plain velocity and an accented step gets
// 96. Its partner below is a true note-off (0x89), unlike the velocity 0 release the window sends
// when a name is clicked.
packedMsg hit(int note, int velocity = 64) { return packMessage(0x99, note, velocity); }
packedMsg end(int note) { return packMessage(0x89, note, 0); }

TEST(EditDrumsWindow, UserEditsTheMeasureAndOKInsertsIt)
{
    EditFixture f;
    const SongEvent bass{1610, packMessage(0x92, 40, 90)};
    f.state.songEvents.push({1600, hit(36)});
    f.state.songEvents.push(bass);
    f.state.songEvents.push({1649, end(36)});
    f.state.songEvents.push({1700, hit(38)});

    bool shownWithGrid = false;
    bool stayedOpen = false;
    // Must be queued before the command is called, and must end by clicking OK, or the modal loop
    // would never return. Results are kept in flags and checked afterwards.
    QTimer::singleShot(0, [&] {
        shownWithGrid = f.frm.isVisible() && onCells(f.frm, true) == std::vector<int>{}; // drum 0 has none
        clickDrum(f.frm, 1);
        shownWithGrid = shownWithGrid && onCells(f.frm, true) == std::vector<int>{0};
        // Neither Escape nor a close attempt ends the window.
        key(f.frm.lstDrum(), Qt::Key_Escape);
        f.frm.close();
        // A close event sent directly must be refused as well as the close() call above.
        QCloseEvent closeAttempt;
        QCoreApplication::sendEvent(&f.frm, &closeAttempt);
        QCoreApplication::processEvents();
        stayedOpen = f.frm.isVisible();
        click(f.frm.lblBeat(4));   // bass drum on step 4
        click(f.frm.lblAccent(4)); // accented
        click(f.frm.lblBeat(0));   // and off on step 0
        f.frm.cmdOK()->click();
    });
    mnumidieditdrums_Click(f.ctx);

    EXPECT_TRUE(shownWithGrid);
    EXPECT_TRUE(stayedOpen);
    EXPECT_FALSE(f.frm.isVisible());
    EXPECT_EQ(f.shell.drumWindowShown, 1);
    // The note on another channel stays. The snare at 1700 is step 2, (1700 - 1600) / 50, and
    // comes back with an end 49 ms after its start, which it lacked before. Step 4 gives 1600 + 4
    // * 50 = 1800 with the accent's 96, and the strike at 1600 is gone because step 0 was switched
    // off.
    EXPECT_EQ(f.song(),
              (std::vector<SongEvent>{bass, {1700, hit(38)}, {1749, end(38)}, {1800, hit(36, 96)}, {1849, end(36)}}));
    EXPECT_EQ(f.shell.status, "Inserted new drum pattern.");
    // Looks at the first message alone, since the release depends on a timer that may not have
    // fired yet.
    EXPECT_EQ(f.engine.sent.front(), (Sent{0x99, 36, 64})); // the user's click on the name
}

TEST(EditDrumsWindow, ThreeFourInsertsTwentyFourStepsAndTheWindowKeepsItsChoices)
{
    EditFixture f;
    f.state.songEvents.push({1600 + 20 * 50, hit(40)});
    // Step 28 lies in the measure while it is 4/4 but beyond the 24 steps that OK inserts in 3/4,
    // so this strike at 3000 ms is missing from the result; step 20 at 2600 ms survives.
    f.state.songEvents.push({1600 + 28 * 50, hit(40)});
    QTimer::singleShot(0, [&] {
        f.frm.lstDrum()->setCurrentRow(5);
        f.frm.opt34()->click();
        f.frm.cmdOK()->click();
    });
    mnumidieditdrums_Click(f.ctx);
    EXPECT_EQ(f.state.stepsPerMeasure, 24);
    EXPECT_EQ(f.song(), (std::vector<SongEvent>{{2600, hit(40)}, {2649, end(40)}}));

    // The next Edit Drums finds the same drum and meter; the grid is the new measure's.
    f.state.selStart = 24 * 3;
    // Step 72 is 3600 ms, past the remaining strike. Row 5 is note 40, the drum of that strike, so
    // a grid left over from the first edit would show at step 20. The starting values -1 and {-1}
    // make the checks fail if the timer's code never ran.
    int drumShown = -1;
    bool threeFour = false;
    std::vector<int> cells{-1};
    QTimer::singleShot(0, [&] {
        drumShown = f.frm.lstDrum()->currentRow();
        threeFour = f.frm.opt34()->isChecked() && f.frm.lblBeat(24)->isHidden();
        cells = onCells(f.frm, true);
        f.frm.cmdOK()->click();
    });
    mnumidieditdrums_Click(f.ctx);
    EXPECT_EQ(drumShown, 5);
    EXPECT_TRUE(threeFour);
    EXPECT_TRUE(cells.empty());
    EXPECT_EQ(f.shell.drumWindowShown, 2);
}

} // namespace
} // namespace qw
