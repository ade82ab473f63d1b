/*
 * Holds the About window to fixed positions, texts and closing rules, and checks the keyboard
 * picture it shows. The window tests read its labels, rules and images through accessors and run
 * it modally, with a timer acting as the user. The picture tests first check layoutKeys(), which
 * turns the key map into piano keys with labels, and then use those same keys to find where
 * keyLayoutPicture() must have drawn black, white and red. The key map is empty until fillKeyMap()
 * is called, so tests that expect labels call it first.
 */
#include "ui/AboutWindow.h"

#include "commands/UsageNotes.h"
#include "model/ProgramState.h"
#include "live/Keyboard.h"
#include "ui/AppIcon.h"
#include "ui/FitLabel.h"
#include "ui/KeyLayoutPicture.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qw {
namespace {

// Loose bounds let the softened edges of drawn text count as well. White fails on green and blue,
// black on red.
bool isRed(QRgb c) { return qRed(c) > 150 && qGreen(c) < 100 && qBlue(c) < 100; }

// QRect's right() and bottom() are the last pixels inside the box, so both loops include them: a
// box 11 high from row 0 covers rows 0 to 10. The box must lie within the image. The plain
// function pointer accepts isRed as well as a lambda that captures nothing.
int countPixels(const QImage& image, const QRect& box, bool (*test)(QRgb))
{
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            n += test(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return n;
}

// Keeps the order of the keys, so the result can be compared with the lists below position by
// position.
std::vector<std::string> labels(const std::vector<LayoutKey>& keys, bool black)
{
    std::vector<std::string> out;
    for (const auto& k : keys) {
        if (k.black == black) {
            out.push_back(k.label);
        }
    }
    return out;
}

// 20 white and 14 black keys make up the 34 notes from 48 to 81.
const std::vector<std::string> kWhiteLabels = {"z", "x", "c", "v", "b", "n", "m", "q", "w", "e",
                                               "r", "t", "y", "u", "i", "o", "p", "[", "]", "\\"};
// The black key of note 80 is played by Backspace, which has no character to show.
const std::vector<std::string> kBlackLabels = {"s", "d", "g", "h", "j", "2", "3", "5", "6", "7", "9", "0", "=", ""};

TEST(AboutWindow, WindowLayoutAndTexts)
{
    ProgramState state;
    AboutWindow about(state);
    EXPECT_EQ(about.windowTitle(), "qwertone");
    // Equal smallest and largest sizes mean the user cannot resize the window.
    EXPECT_EQ(about.minimumSize(), QSize(476, 578));
    EXPECT_EQ(about.maximumSize(), QSize(476, 578));
    EXPECT_EQ(about.windowModality(), Qt::ApplicationModal);
    const Qt::WindowFlags flags = about.windowFlags();
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    // The result is zero only if none of these flags is set, so one check rules out all the title
    // bar buttons and the system menu.
    EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint));

    struct TextCase {
        int number;
        QRect place;
        QString text;
    };
    // The numbers are the arguments of label() and do not run from top to bottom. Each step's
    // caption and text share a top edge, and the steps follow 40 px apart; with a height of 41, a
    // text box shares one pixel row with the next. QWERTONE_VERSION is joined to its neighbours at
    // compile time, so it must be a string literal.
    const TextCase cases[] = {
        {1, {128, 24, 233, 25}, "Qwertone " QWERTONE_VERSION ", by the Qwertone developers"},
        {2, {16, 80, 321, 17}, "Qwertone lets you record Midi files with your computer's keyboard."},
        {3, {16, 96, 41, 17}, "Layout:"},
        {10, {56, 176, 369, 25}, "HOW TO CREATE A QWERTONE MIDI FILE."},
        {6, {0, 216, 33, 17}, "Step 1"},
        {5,
         {40, 216, 433, 41},
         "Create a drum track.  Switch to track 10 and highlight a measure in the piano roll graphic.  Select Edit "
         "Drums from the Midi menu.  Create drum patterns for the different drum instruments.  Click OK.  Use the "
         "copy and paste clipboard functions to fill up the drum track."},
        {7, {0, 256, 33, 17}, "Step 2"},
        {8,
         {40, 256, 433, 41},
         "Select track one, click Record and play along with the drum track.  If you don't like the track you are "
         "recording just click Stop and try it again.  Repeat this for all the tracks you want to fill."},
        {9, {0, 296, 33, 17}, "Step 3"},
        {4,
         {40, 296, 433, 41},
         "Save your song with a .mid extension.  Qwertone saves files as single track, multi channel midi files "
         "with channel 10 as a drum track.  In qwertone channels are called tracks!  If you try to load another "
         "type of midi file the results are unknown."},
    };
    for (const TextCase& c : cases) {
        const QLabel* label = about.label(c.number);
        EXPECT_EQ(label->text(), c.text) << c.number;
        EXPECT_EQ(label->geometry(), c.place) << c.number;
        // The whole text shows: no font may cut it off.
        EXPECT_TRUE(labelTextFits(label)) << c.number;
    }
    EXPECT_TRUE(about.label(10)->font().bold());
    EXPECT_FALSE(about.label(1)->font().bold());
    EXPECT_GT(about.label(1)->font().pointSizeF(), about.label(2)->font().pointSizeF());

    EXPECT_EQ(about.iconImage()->geometry(), QRect(8, 8, 64, 64));
    // Pixmaps have no comparison of their own, so both are turned into images and compared pixel
    // by pixel.
    EXPECT_EQ(about.iconImage()->pixmap().toImage(), appIconPixmap(64).toImage());
    EXPECT_EQ(about.layoutImage()->geometry(), QRect(56, 96, 364, 71));
    EXPECT_EQ(about.rule(1)->geometry(), QRect(128, 63, 217, 3));
    EXPECT_EQ(about.rule(2)->geometry(), QRect(8, 208, 457, 1));
    EXPECT_EQ(about.rule(3)->geometry(), QRect(8, 344, 457, 1));
    EXPECT_EQ(about.rule(4)->geometry(), QRect(8, 542, 457, 1));
    EXPECT_EQ(about.okButton()->text(), "OK");
    EXPECT_EQ(about.okButton()->geometry(), QRect(432, 550, 41, 25));

    // Below the steps, a line on each feature, each whole on its row between the two rules.
    ASSERT_EQ(about.notes().size(), kUsageNotes.size());
    for (std::size_t i = 0; i < kUsageNotes.size(); ++i) {
        const QLabel* note = about.notes()[i];
        EXPECT_EQ(note->text().toStdString(), kUsageNotes[i]);
        // Rows start at 352 and are 17 px high. Eleven of them end at 538, above the rule at 542;
        // a twelfth would reach 555, so a longer list of notes needs a new layout.
        EXPECT_EQ(note->geometry(), QRect(16, 352 + 17 * static_cast<int>(i), 448, 17)) << i;
        EXPECT_FALSE(note->wordWrap()) << i;
        EXPECT_TRUE(labelTextFits(note)) << i;
        EXPECT_EQ(note->font().pointSizeF(), about.label(5)->font().pointSizeF()) << "one size with the steps";
    }
}

TEST(AboutWindow, OnlyOkEndsItAndItShowsTheSameEachTime)
{
    ProgramState state;
    AboutWindow about(state);
    // The key map is filled at start-up, after the window may have been made.
    fillKeyMap(state);

    // Filled from inside the timer's function, one picture a round, and compared once both rounds
    // are over.
    std::vector<QImage> shown;
    for (int round = 0; round < 2; ++round) {
        // runModal() does not return until the window is done, so the user's actions are queued
        // beforehand and run from its event loop. Capturing by reference works because the
        // function runs while this loop body is still waiting in runModal().
        QTimer::singleShot(0, &about, [&] {
            // Escape is tried on the window and on the focusable button, then close() directly;
            // the window must outlast all three.
            QTest::keyClick(&about, Qt::Key_Escape);
            QTest::keyClick(about.okButton(), Qt::Key_Escape);
            about.close();
            EXPECT_TRUE(about.isVisible());
            // Whether OK shows the focus depends on the window system's activation, which
            // the offscreen platform gives only to the first showing.
            QImage image = about.grab().toImage();
            // Covers the button with one flat colour in both pictures, so a focus frame cannot
            // make them differ. The painter is a temporary and is finished at the end of this
            // statement, before the image is copied.
            QPainter(&image).fillRect(about.okButton()->geometry(), Qt::magenta);
            shown.push_back(image);
            about.okButton()->click();
            // runModal() is still waiting at this point. Hiding the window by hand after recording
            // the failure gives the test a way to go on.
            if (about.isVisible()) {
                ADD_FAILURE() << "OK left the window shown";
                about.hide();
            }
        });
        about.runModal();
        EXPECT_FALSE(about.isVisible());
    }
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], shown[1]);
    // The window was built while the map was empty, so a picture made once in the constructor
    // would have no labels and fail here.
    EXPECT_EQ(about.layoutImage()->pixmap().toImage(), keyLayoutPicture(state.keyMap));

    // Hidden, it no longer refuses to close (the program ending).
    EXPECT_TRUE(about.close());
}

TEST(KeyLayoutPicture, ShowsTheMainKeyOfEveryPianoKey)
{
    ProgramState state;
    fillKeyMap(state);
    const auto keys = layoutKeys(state.keyMap);
    // Must hold before front(), back() and the index below are used.
    ASSERT_EQ(keys.size(), 34u);
    EXPECT_EQ(keys.front().note, 48);
    EXPECT_EQ(keys.back().note, 81);
    EXPECT_EQ(labels(keys, false), kWhiteLabels);
    EXPECT_EQ(labels(keys, true), kBlackLabels);

    // The labels follow the map: without Q, the comma that also plays 60 is shown.
    auto noQ = state.keyMap;
    // 81 is the key code of Q, the index into the map, and has nothing to do with note 81. A zero
    // entry means that the key plays no note.
    noQ[81] = 0;
    // The keys start at note 48, so index 12 is note 60.
    EXPECT_EQ(layoutKeys(noQ)[12].label, ",");
    const std::array<int16_t, 256> empty{};
    for (const auto& k : layoutKeys(empty)) {
        EXPECT_EQ(k.label, "") << k.note;
    }
}

TEST(KeyLayoutPicture, DrawsKeysNameAndRedLabels)
{
    ProgramState state;
    fillKeyMap(state);
    const QImage image = keyLayoutPicture(state.keyMap);
    ASSERT_EQ(image.size(), QSize(kLayoutWidth, kLayoutHeight));
    EXPECT_EQ(image.pixel(0, kLayoutHeight - 1), qRgb(0, 0, 0));

    // The labels must stay clear of the sampled points: two pixels below the top of a black key,
    // one above the last row of a white key. Red ink there would fail the colour check.
    for (const auto& k : layoutKeys(state.keyMap)) {
        if (k.black) {
            EXPECT_EQ(image.pixel(k.key.center().x(), k.key.top() + 2), qRgb(0, 0, 0)) << k.note;
        } else {
            // Low on the key, below the black keys.
            EXPECT_EQ(image.pixel(k.key.center().x(), k.key.bottom() - 1), qRgb(255, 255, 255)) << k.note;
        }
        const int red = countPixels(image, k.labelBox, isRed);
        // Works both ways: a labelled key must show red, and the Backspace key, whose label is
        // empty, must show none.
        EXPECT_EQ(red > 0, !k.label.empty()) << k.note;
    }
    // Red appears only in the labels' boxes.
    int redTotal = countPixels(image, image.rect(), isRed);
    // Takes away the red of each box from the total. This needs boxes that do not overlap: a red
    // pixel in two boxes would be subtracted twice and make the result negative.
    for (const auto& k : layoutKeys(state.keyMap)) {
        redTotal -= countPixels(image, k.labelBox, isRed);
    }
    EXPECT_EQ(redTotal, 0);

    // The name sits at the top right, in white, above the keys.
    auto isWhite = [](QRgb c) { return qRed(c) > 150 && qGreen(c) > 150 && qBlue(c) > 150; };
    EXPECT_GT(countPixels(image, QRect(kLayoutWidth - 80, 0, 80, 11), isWhite), 0);
    // The strip is rows 0 to 10, so this also requires that the white keys start below it.
    EXPECT_EQ(countPixels(image, QRect(0, 0, kLayoutWidth - 80, 11), isWhite), 0);

    const std::array<int16_t, 256> empty{};
    // An empty map must still give a picture, one without red labels.
    const QImage blank = keyLayoutPicture(empty);
    EXPECT_EQ(countPixels(blank, blank.rect(), isRed), 0);
}

} // namespace
} // namespace qw
