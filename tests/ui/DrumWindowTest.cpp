/*
 * Drives the drum pattern window as a user would and checks the state, the cells shown and the
 * MIDI messages sent. The first group shows the window without blocking and looks at the grid,
 * accents, meter and sound one by one. The second group runs the whole Edit Drums command:
 * editDrums() reads a measure of the song into the grid, the shell shows the window modally, a
 * timer clicks in it, and OK lets the command write the measure back. Grid entries are addressed
 * as step first, then drum, while accents belong to a step and are shared by all drums.
 */
#include "ui/DrumWindow.h"

#include "commands/EditDrums.h"
#include "drums/DrumPattern.h"
#include "model/PackedMsg.h"
#include "support/Fakes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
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

// The row is scrolled into view first, because a row outside the visible part has a rectangle
// outside the viewport. Both the rectangle and the click are in the viewport's coordinates.
void clickDrum(DrumWindow& window, int row)
{
    QListWidget* list = window.drumList();
    list->scrollToItem(list->item(row));
    click(list->viewport(), list->visualItemRect(list->item(row)).center());
}

// Keeps the event loop turning, so that timers such as the one for a drum's release can fire. The
// condition is called many times and once more at the end, so it must change nothing; if it
// becomes true just at the time limit, that still counts.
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
std::vector<int> onCells(DrumWindow& window, bool beatRow)
{
    std::vector<int> on;
    // Goes through all 32 cells, hidden ones too, so in 3/4 a lit cell behind the hidden part
    // would still be listed.
    for (int i = 0; i < 32; ++i) {
        if (DrumWindow::cellIsOn(beatRow ? window.beatCell(i) : window.accentCell(i))) {
            on.push_back(i);
        }
    }
    return on;
}

// The window refers to the state and engine of the base class, which are built before it and
// destroyed after it. It is opened with show(), which returns at once, so a test can act on it
// directly.
struct BeatFixture : Fixture {
    DrumWindow window{state, engine};
    BeatFixture() { window.show(); }
};

TEST(DrumWindow, WindowLayoutAndStartState)
{
    BeatFixture f;
    DrumWindow& window = f.window;
    EXPECT_EQ(window.windowTitle(), "Drum Pattern");
    const Qt::WindowFlags flags = window.windowFlags();
    // Qt::Tool is made up of bits that dialogs and popups also carry, so the type is masked out
    // and compared as a whole.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint));
    EXPECT_EQ(window.size(), QSize(472, 75));
    EXPECT_EQ(window.windowModality(), Qt::ApplicationModal);

    ASSERT_EQ(window.drumList()->count(), 47);
    for (int d = 0; d < 47; ++d) {
        EXPECT_EQ(window.drumList()->item(d)->text().toStdString(), kDrumNames[d]);
    }
    EXPECT_EQ(window.drumList()->currentRow(), 0);
    EXPECT_TRUE(window.drumList()->item(0)->isSelected());
    EXPECT_EQ(window.accentLabel()->text(), "Accent:");
    EXPECT_EQ(window.beatLabel()->text(), "Beat:");
    EXPECT_EQ(window.stepFrame()->geometry(), QRect(176, 0, 289, 49));
    // 9 px squares at 8 px pitch: neighbours share a border line.
    EXPECT_EQ(window.accentCell(0)->geometry(), QRect(16, 16, 9, 9));
    // Cell i starts at 16 + 8 x i: cell 1 at 24, cell 31 at 264.
    EXPECT_EQ(window.accentCell(1)->geometry(), QRect(24, 16, 9, 9));
    EXPECT_EQ(window.beatCell(31)->geometry(), QRect(264, 32, 9, 9));
    EXPECT_TRUE(onCells(window, true).empty());
    EXPECT_TRUE(onCells(window, false).empty());

    EXPECT_EQ(window.fourFourOption()->text(), "4/4");
    EXPECT_TRUE(window.fourFourOption()->isChecked());
    EXPECT_EQ(window.threeFourOption()->text(), "3/4");
    EXPECT_EQ(window.clearButton()->text(), "Clear");
    EXPECT_EQ(window.clearAllButton()->text(), "Clear All");
    EXPECT_EQ(window.okButton()->text(), "OK");
    EXPECT_EQ(window.okButton()->geometry(), QRect(424, 56, 41, 17));
    EXPECT_TRUE(f.engine.sent.empty()); // selecting the first drum at load plays nothing
}

TEST(DrumWindow, RulerNumbersStandCentredOverTheirCellsAndEveryNameShowsInFull)
{
    BeatFixture f;
    DrumWindow& window = f.window;
    QCoreApplication::processEvents();

    // The numbers' ink, as drawn, is centred over the cells of steps 0, 4, ..., 28.
    const QImage frame = window.stepFrame()->grab().toImage();
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(4 * k);
        const QLabel* number = window.rulerNumber(k);
        const QRect cell = window.accentCell(4 * k)->geometry();
        EXPECT_EQ(number->text(), QString::number(4 * k));
        ASSERT_EQ(number->parentWidget(), window.stepFrame());
        ASSERT_LT(number->geometry().bottom(), cell.top());
        // The start values are crossed on purpose: if no dark pixel is found, right stays below
        // left and the check after the loops reports it.
        int left = frame.width();
        int right = -1;
        // Stops above the cells, so that their border lines are not taken for ink.
        for (int y = 0; y < cell.top(); ++y) {
            for (int x = number->x(); x <= number->geometry().right(); ++x) {
                if (qGray(frame.pixel(x, y)) < 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        ASSERT_GE(right, left) << "the number is drawn";
        // Ink in the label's outermost column counts as cut off, since more of the digit might
        // have been lost there.
        EXPECT_GT(left, number->x()) << "not cut at the left";
        EXPECT_LT(right, number->geometry().right()) << "not cut at the right";
        // Pixel columns have a width, hence the + 1: ink from column 18 to 22 has its centre at
        // 20.5, the same as cell 0, which starts at 16 and is 9 wide. One pixel of difference is
        // allowed for the shape of the digits.
        EXPECT_NEAR((left + right + 1) / 2.0, cell.left() + cell.width() / 2.0, 1.0);
    }

    // Every drum name fits beside the scroll bar (the list draws its items as
    // wide as its viewport and cuts a longer name short), in the list's own place.
    const QListWidget* list = window.drumList();
    EXPECT_EQ(list->geometry(), QRect(0, 0, 129, 69));
    // pixelSize() is -1 for a font set in points, so this also requires a size given in pixels.
    EXPECT_GE(list->font().pixelSize(), 8);
    for (int d = 0; d < list->count(); ++d) {
        const QModelIndex index = list->model()->index(d, 0);
        EXPECT_LE(list->sizeHintForIndex(index).width(), list->viewport()->width() - 2 * list->spacing())
            << kDrumNames[d];
    }
}

TEST(DrumWindow, CellsToggleOnClickAndFollowTheSelectedDrum)
{
    BeatFixture f;
    DrumWindow& window = f.window;
    click(window.beatCell(5));
    click(window.accentCell(7));
    EXPECT_EQ(f.state.drumGrid[5][0], 1);
    EXPECT_EQ(f.state.accents[7], 1);
    EXPECT_EQ(onCells(window, true), std::vector<int>{5});
    EXPECT_EQ(onCells(window, false), std::vector<int>{7});

    // Another drum: its own beat row, the same accents.
    window.drumList()->setCurrentRow(3);
    EXPECT_TRUE(onCells(window, true).empty());
    EXPECT_EQ(onCells(window, false), std::vector<int>{7});
    click(window.beatCell(31));
    EXPECT_EQ(f.state.drumGrid[31][3], 1);
    EXPECT_EQ(f.state.drumGrid[31][0], 0);

    // A second click undoes the first; a quick one arrives as a double click.
    click(window.beatCell(31));
    // Qt sends the second press of a quick pair as a double click event, not as another press. A
    // cell that ignored it would miss every other click. {4, 4} is the middle of a 9 px cell.
    mouse(window.accentCell(7), QEvent::MouseButtonDblClick, {4, 4});
    EXPECT_EQ(f.state.drumGrid[31][3], 0);
    EXPECT_EQ(f.state.accents[7], 0);
    EXPECT_TRUE(onCells(window, true).empty());
    EXPECT_TRUE(onCells(window, false).empty());

    // Drum 0 kept its step while drum 3 was being edited.
    window.drumList()->setCurrentRow(0);
    EXPECT_EQ(onCells(window, true), std::vector<int>{5});
}

TEST(DrumWindow, ShowGridPaintsFromTheGrid)
{
    BeatFixture f;
    // Written behind the window's back; the cells must follow once showGrid() is called. The step
    // set for drum 1 must not appear, as drum 0 is selected.
    f.state.drumGrid[2][0] = 1;
    f.state.drumGrid[30][0] = 1;
    f.state.drumGrid[3][1] = 1;
    f.state.accents[0] = 1;
    f.window.showGrid();
    EXPECT_EQ(onCells(f.window, true), (std::vector<int>{2, 30}));
    EXPECT_EQ(onCells(f.window, false), std::vector<int>{0});
    // A cell painted from the data toggles by what it shows.
    click(f.window.beatCell(2));
    EXPECT_EQ(f.state.drumGrid[2][0], 0);
}

TEST(DrumWindow, ClearTakesOneDrumAndClearAllEverythingAlsoHiddenSteps)
{
    BeatFixture f;
    DrumWindow& window = f.window;
    f.state.drumGrid[1][4] = 1;
    f.state.drumGrid[28][4] = 1;
    f.state.drumGrid[1][5] = 1;
    f.state.accents[28] = 1;
    window.drumList()->setCurrentRow(4);
    // In 3/4, steps 24 to 31 are hidden. Clear must still empty step 28 of the selected drum, but
    // leave the other drum and the accents alone.
    window.threeFourOption()->click();
    window.clearButton()->click();
    EXPECT_EQ(f.state.drumGrid[1][4], 0);
    EXPECT_EQ(f.state.drumGrid[28][4], 0);
    EXPECT_EQ(f.state.drumGrid[1][5], 1);
    EXPECT_EQ(f.state.accents[28], 1);

    // The last drum on a hidden step, neither selected nor visible, to show that Clear All reaches
    // the corner of the grid.
    f.state.drumGrid[29][46] = 1;
    window.clearAllButton()->click();
    // A fresh state is compared as a whole, so a single entry left behind anywhere fails.
    const ProgramState clear{};
    EXPECT_EQ(f.state.drumGrid, clear.drumGrid);
    EXPECT_EQ(f.state.accents, clear.accents);
    window.fourFourOption()->click();
    EXPECT_TRUE(onCells(window, true).empty());
    EXPECT_TRUE(onCells(window, false).empty());
}

TEST(DrumWindow, MeterOptionsSetStepsAndHideTheLastEightSteps)
{
    BeatFixture f;
    DrumWindow& window = f.window;
    click(window.beatCell(26));
    window.threeFourOption()->click();
    EXPECT_EQ(f.state.stepsPerMeasure, 24);
    EXPECT_FALSE(window.fourFourOption()->isChecked());
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(window.beatCell(i)->isHidden(), i >= 24) << i;
        EXPECT_EQ(window.accentCell(i)->isHidden(), i >= 24) << i;
    }
    EXPECT_EQ(f.state.drumGrid[26][0], 1); // hidden, not cleared

    window.fourFourOption()->click();
    EXPECT_EQ(f.state.stepsPerMeasure, 32);
    EXPECT_FALSE(window.beatCell(26)->isHidden());
    EXPECT_TRUE(DrumWindow::cellIsOn(window.beatCell(26)));

    // The song file reader's meter: the option follows stepsPerMeasure, with its effects.
    f.state.stepsPerMeasure = 24;
    window.syncMeter();
    EXPECT_TRUE(window.threeFourOption()->isChecked());
    EXPECT_TRUE(window.accentCell(30)->isHidden());
    f.state.stepsPerMeasure = 24;
    // Choosing a radio button that is already chosen sends no toggled signal, so this call is
    // checked on its own: the cells must stay hidden.
    window.syncMeter(); // already selected
    EXPECT_TRUE(window.accentCell(30)->isHidden());
    f.state.stepsPerMeasure = 32;
    window.syncMeter();
    EXPECT_TRUE(window.fourFourOption()->isChecked());
    EXPECT_FALSE(window.accentCell(30)->isHidden());

    // A 3/4 song read before the window's first use.
    Fixture g;
    g.state.stepsPerMeasure = 24;
    // The constructor has to take its meter from the state. If it chose 4/4 first, it could
    // overwrite the 24 that the song brought.
    DrumWindow late(g.state, g.engine);
    EXPECT_TRUE(late.threeFourOption()->isChecked());
    EXPECT_TRUE(late.beatCell(24)->isHidden());
    EXPECT_EQ(g.state.stepsPerMeasure, 24);
}

TEST(DrumWindow, ClickingADrumNamePlaysItOnceWithItsRelease)
{
    BeatFixture f;
    DrumWindow& window = f.window;
    clickDrum(window, 3);
    EXPECT_EQ(window.drumList()->currentRow(), 3);
    // 0x99 is a note-on for channel 10, and row 3 plays note 35 + 3 = 38. The click is delivered
    // directly and no events are processed before this check, so the release is still to come.
    EXPECT_EQ(f.engine.sent, (std::vector<Sent>{{0x99, 38, 64}})); // the release comes a moment later
    ASSERT_TRUE(waitFor([&] { return f.engine.sent.size() >= 2; }));
    EXPECT_EQ(f.engine.sent, (std::vector<Sent>{{0x99, 38, 64}, {0x99, 38, 0}}));

    // The drum already selected plays again; choosing by the arrow key plays too.
    f.engine.sent.clear();
    // The current row does not change here, so a window that listened only for a change of row
    // would stay silent.
    clickDrum(window, 3);
    QTest::keyClick(window.drumList(), Qt::Key_Down);
    ASSERT_TRUE(waitFor([&] { return f.engine.sent.size() >= 4; }));
    QCoreApplication::processEvents();
    // Both hits come before both releases: the second drum must neither cancel nor hurry the
    // release of the first.
    EXPECT_EQ(f.engine.sent, (std::vector<Sent>{{0x99, 38, 64}, {0x99, 39, 64}, {0x99, 38, 0}, {0x99, 39, 0}}));

    // The program's own selection, cells, meter and buttons make no sound.
    f.engine.sent.clear();
    // Moves the selection as the arrow key does, but from code; the window must tell the two
    // apart.
    window.drumList()->setCurrentRow(10);
    click(window.beatCell(0));
    click(window.accentCell(0));
    window.threeFourOption()->click();
    window.clearButton()->click();
    window.clearAllButton()->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.engine.sent.empty());
}

// The real window standing in the shell: Edit Drums shows it modally.
class WindowShell : public test::FakeShell {
public:
    // Not owned. It must be set before showDrumWindow() is called; EditFixture does so in its
    // constructor.
    DrumWindow* window = nullptr;
    void showDrumWindow() override
    {
        ++drumWindowShown;
        // The grid must be painted before runModal(), which returns only when the window is done.
        // Painted afterwards, the user would be looking at the previous measure.
        window->showGrid();
        window->runModal();
    }
};

// The order of the members matters: roll, ctx and window are given references to members above
// them, so those are built earlier and destroyed later. The shell comes before the window and
// therefore receives its pointer in the constructor body.
struct EditFixture {
    ProgramState state;
    test::FakeEngine engine;
    WindowShell shell;
    test::ScriptedQuestions questions;
    PianoRoll roll{state, shell};
    Session session;
    Context ctx{state, engine, shell, questions, roll, session};
    DrumWindow window{state, engine};

    EditFixture()
    {
        shell.window = &window;
        state.stepsPerMeasure = 32;
        // Eight steps a quarter note at 50 ms each. The selection starts at step 32, which is 32 x
        // 50 = 1600 ms.
        state.quarterMs = 8 * 50;
        roll.selection().start = 32; // the measure from 1600 ms
    }
    // Copies the events into a vector, so that they can be compared with a written list in one
    // step.
    std::vector<SongEvent> song() const { return {state.songEvents.begin(), state.songEvents.end()}; }
};

// Channel 10 messages as the drum editor writes them: 0x99 starts a hit, 0x89 ends it. 64 is the
// velocity without an accent.
packedMsg hit(int note, int velocity = 64) { return packMessage(0x99, note, velocity); }
packedMsg end(int note) { return packMessage(0x89, note, 0); }

TEST(EditDrumsWindow, UserEditsTheMeasureAndOKInsertsIt)
{
    EditFixture f;
    // On channel 3 and in the middle of the measure being edited: replacing the drums must leave
    // it where it is.
    const SongEvent bass{1610, packMessage(0x92, 40, 90)};
    f.state.songEvents.push({1600, hit(36)});
    f.state.songEvents.push(bass);
    f.state.songEvents.push({1649, end(36)});
    // Has no end in the song. Step (1700 - 1600) / 50 = 2 is read from the start alone, and the
    // rewritten measure supplies the end.
    f.state.songEvents.push({1700, hit(38)});

    bool shownWithGrid = false;
    bool stayedOpen = false;
    // Queued before editDrums(), which blocks while the window is open. The results go into
    // variables outside, to be checked after it returns.
    QTimer::singleShot(0, [&] {
        shownWithGrid = f.window.isVisible() && onCells(f.window, true) == std::vector<int>{}; // drum 0 has none
        clickDrum(f.window, 1);
        shownWithGrid = shownWithGrid && onCells(f.window, true) == std::vector<int>{0};
        // Neither Escape nor a close attempt ends the window.
        QTest::keyClick(f.window.drumList(), Qt::Key_Escape);
        f.window.close();
        // Sent straight to the window, the way a request from the window system arrives, in
        // addition to close() above.
        QCloseEvent closeAttempt;
        QCoreApplication::sendEvent(&f.window, &closeAttempt);
        QCoreApplication::processEvents();
        stayedOpen = f.window.isVisible();
        click(f.window.beatCell(4));   // bass drum on step 4
        click(f.window.accentCell(4)); // accented
        click(f.window.beatCell(0));   // and off on step 0
        f.window.okButton()->click();
    });
    editDrums(f.ctx);

    EXPECT_TRUE(shownWithGrid);
    EXPECT_TRUE(stayedOpen);
    EXPECT_FALSE(f.window.isVisible());
    EXPECT_EQ(f.shell.drumWindowShown, 1);
    // Step 4 falls at 1600 + 4 x 50 = 1800, with velocity 96 for its accent. Each hit ends 49 ms
    // after its start, one short of the next step. The old hit at 1600 is gone together with its
    // end, because step 0 was switched off.
    EXPECT_EQ(f.song(),
              (std::vector<SongEvent>{bass, {1700, hit(38)}, {1749, end(38)}, {1800, hit(36, 96)}, {1849, end(36)}}));
    EXPECT_EQ(f.shell.status, "Inserted new drum pattern.");
    // Looks at the first message only, as the release may or may not have been sent before OK.
    EXPECT_EQ(f.engine.sent.front(), (Sent{0x99, 36, 64})); // the user's click on the name
}

TEST(EditDrumsWindow, ThreeFourInsertsTwentyFourStepsAndTheWindowKeepsItsChoices)
{
    EditFixture f;
    // Steps 20 and 28 of the measure, at 2600 and 3000 ms. The measure is read in 4/4, then
    // changed to 3/4: step 20 is inserted again, while step 28 lies past the 24 steps and
    // disappears from the song.
    f.state.songEvents.push({1600 + 20 * 50, hit(40)});
    f.state.songEvents.push({1600 + 28 * 50, hit(40)});
    QTimer::singleShot(0, [&] {
        f.window.drumList()->setCurrentRow(5);
        f.window.threeFourOption()->click();
        f.window.okButton()->click();
    });
    editDrums(f.ctx);
    EXPECT_EQ(f.state.stepsPerMeasure, 24);
    EXPECT_EQ(f.song(), (std::vector<SongEvent>{{2600, hit(40)}, {2649, end(40)}}));

    // The next Edit Drums finds the same drum and meter; the grid is the new measure's.
    f.roll.selection().start = 24 * 3;
    // Start values that fail the checks below, in case the timer's function never runs.
    int drumShown = -1;
    bool threeFour = false;
    std::vector<int> cells{-1};
    QTimer::singleShot(0, [&] {
        drumShown = f.window.drumList()->currentRow();
        threeFour = f.window.threeFourOption()->isChecked() && f.window.beatCell(24)->isHidden();
        cells = onCells(f.window, true);
        f.window.okButton()->click();
    });
    editDrums(f.ctx);
    // Drum and meter live on in the window and the state between two uses, while the cells are
    // read anew from the song.
    EXPECT_EQ(drumShown, 5);
    EXPECT_TRUE(threeFour);
    EXPECT_TRUE(cells.empty());
    EXPECT_EQ(f.shell.drumWindowShown, 2);
}

} // namespace
} // namespace qw
