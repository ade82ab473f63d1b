// The main window's controls at their places, with their captions, the patch names and the
// keyboard drawing.

#include "MainWindowHarness.h"

#include "ui/KeyboardPicture.h"

#include <QGroupBox>
#include <QListWidget>

#include <gtest/gtest.h>

#include <utility>

namespace qw {
namespace {

using namespace test;

TEST(MainWindowLayout, ControlsStandAtTheirDesignedPlaces)
{
    MainWindowHarness m;
    struct Place {
        const char* name;
        QRect rect;
    };
    // Twips divided by 15; frame children relative to the frame.
    const Place places[] = {
        {"CmdRecord", {16, 0, 49, 17}},   {"CmdStop", {72, 0, 49, 17}},     {"Label2", {168, 0, 33, 17}},
        {"LstInst", {208, 0, 177, 69}},   {"Label5", {392, 0, 41, 17}},     {"LblTempo", {432, 0, 25, 17}},
        {"VScTempo", {456, 0, 17, 17}},   {"Picture1", {8, 24, 193, 41}},   {"Label3", {392, 24, 41, 17}},
        {"LblVol", {432, 24, 25, 17}},    {"VScVol", {456, 24, 17, 17}},    {"Label4", {392, 48, 49, 17}},
        {"LblOctave", {432, 48, 17, 17}}, {"VScOctave", {456, 48, 17, 17}}, {"Label1", {8, 72, 33, 17}},
        {"Frame1", {48, 72, 409, 41}},    {"OptTrack0", {16, 16, 17, 17}},  {"OptTrack15", {376, 16, 17, 17}},
        {"PicRoll", {0, 0, 9600, 128}},   {"HScRoll", {0, 248, 473, 17}},   {"LblStatus", {0, 280, 473, 17}},
    };
    for (const Place& p : places) {
        EXPECT_EQ(m.find<QWidget>(p.name)->geometry(), p.rect) << p.name;
    }
    // The roll shows through a window-wide clip under the track frame.
    EXPECT_EQ(m.find<QWidget>("PicRoll")->parentWidget()->geometry(), QRect(0, 120, 474, 128));

    EXPECT_EQ(m.window->innerWidth(), 474);
    // It starts at its designed size, which is also the smallest; it may grow and be maximised.
    EXPECT_EQ(m.window->centralWidget()->size(), QSize(474, 297));
    EXPECT_EQ(m.window->minimumSize(), m.window->size());
    EXPECT_TRUE(m.window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(m.window->windowIcon().isNull());

    const QString caption = m.find<QGroupBox>("Frame1")->title();
    EXPECT_EQ(caption.size(), 105);
    EXPECT_TRUE(caption.startsWith("   1      2      3 "));
    EXPECT_TRUE(caption.endsWith("    15    16  "));

    auto* list = m.find<QListWidget>("LstInst");
    ASSERT_EQ(list->count(), 128);
    const std::pair<int, const char*> names[] = {{0, "piano 1"}, {3, "Honky -tonk"}, {19, "Church org. 1"},
                                                 {70, "Basson"}, {87, "Bass& Lead"}, {127, "Gun Shot"}};
    for (auto [row, name] : names) {
        EXPECT_EQ(list->item(row)->text().toStdString(), name);
    }

    // The keyboard drawing: white border, black ground, white keys with black keys over them.
    const QImage kb = KeyboardPicture::drawKeyboard();
    EXPECT_EQ(kb.size(), QSize(189, 38));
    EXPECT_EQ(kb.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(kb.pixel(1, 1), 0xFF000000u);
    EXPECT_EQ(kb.pixel(4, 34), 0xFFFFFFFFu); // foot of the first white key
    EXPECT_EQ(kb.pixel(9, 5), 0xFF000000u);  // the black key after C
}

} // namespace
} // namespace qw
