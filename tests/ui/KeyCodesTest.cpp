#include "ui/KeyCodes.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace qw {
namespace {

// The keys of the piano layout on a US keyboard: the XKB keycode of each (evdev + 8) and
// the Qt key it types there. Both ways must give the same virtual-key code.
struct UsKey {
    const char* name;
    uint32_t xkb;
    int qtKey;
};
const UsKey kPianoKeys[] = {
    {"Z", 52, Qt::Key_Z},
    {"S", 39, Qt::Key_S},
    {"X", 53, Qt::Key_X},
    {"D", 40, Qt::Key_D},
    {"C", 54, Qt::Key_C},
    {"V", 55, Qt::Key_V},
    {"G", 42, Qt::Key_G},
    {"B", 56, Qt::Key_B},
    {"H", 43, Qt::Key_H},
    {"N", 57, Qt::Key_N},
    {"J", 44, Qt::Key_J},
    {"M", 58, Qt::Key_M},
    {"comma", 59, Qt::Key_Comma},
    {"Q", 24, Qt::Key_Q},
    {"L", 46, Qt::Key_L},
    {"2", 11, Qt::Key_2},
    {"period", 60, Qt::Key_Period},
    {"W", 25, Qt::Key_W},
    {"semicolon", 47, Qt::Key_Semicolon},
    {"3", 12, Qt::Key_3},
    {"slash", 61, Qt::Key_Slash},
    {"E", 26, Qt::Key_E},
    {"left Shift", 50, Qt::Key_Shift},
    {"right Shift", 62, Qt::Key_Shift},
    {"R", 27, Qt::Key_R},
    {"5", 14, Qt::Key_5},
    {"T", 28, Qt::Key_T},
    {"6", 15, Qt::Key_6},
    {"Y", 29, Qt::Key_Y},
    {"7", 16, Qt::Key_7},
    {"U", 30, Qt::Key_U},
    {"I", 31, Qt::Key_I},
    {"9", 18, Qt::Key_9},
    {"O", 32, Qt::Key_O},
    {"0", 19, Qt::Key_0},
    {"P", 33, Qt::Key_P},
    {"[", 34, Qt::Key_BracketLeft},
    {"=", 21, Qt::Key_Equal},
    {"]", 35, Qt::Key_BracketRight},
    {"Backspace", 22, Qt::Key_Backspace},
    {"backslash", 51, Qt::Key_Backslash},
};

TEST(KeyCodes, ScanCodesAndUsKeysGiveTheSameVirtualKeys)
{
    for (const UsKey& k : kPianoKeys) {
        const int vk = virtualKeyFromQtKey(k.qtKey);
        EXPECT_NE(vk, 0) << k.name;
        EXPECT_EQ(virtualKeyFromScanCode(k.xkb), vk) << k.name;
    }
    EXPECT_EQ(virtualKeyFromQtKey(Qt::Key_Shift), 16);
    EXPECT_EQ(virtualKeyFromQtKey(Qt::Key_Semicolon), 186);
    EXPECT_EQ(virtualKeyFromQtKey(Qt::Key_BracketRight), 221);
}

TEST(KeyCodes, UnknownKeysAndOtherKeysGiveNoPianoKey)
{
    for (uint32_t xkb : {0U, 7U, 255U, 100000U}) {
        EXPECT_EQ(virtualKeyFromScanCode(xkb), 0) << xkb;
    }
    EXPECT_EQ(virtualKeyFromQtKey(Qt::Key_Eacute), 0);
    // Keypad digits have codes of their own, not those of the digit row.
    QKeyEvent keypad2(QEvent::KeyPress, Qt::Key_2, Qt::KeypadModifier);
    EXPECT_EQ(virtualKey(keypad2), 98);
    // With a scan code the key's place decides, not what it types.
    QKeyEvent german(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, 29, 0, 0, QStringLiteral("z"));
    EXPECT_EQ(virtualKey(german), 'Y');
}

} // namespace
} // namespace qw
