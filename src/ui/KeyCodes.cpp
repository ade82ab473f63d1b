/*
 * Turns a Qt key event into a Windows virtual-key code, with 0 meaning that the key has none here.
 * virtualKey is the entry point: a non-zero native scan code goes to virtualKeyFromScanCode, which
 * looks up the physical key in a constant table. Without a scan code it works from Qt's key value,
 * trying the keypad first and then virtualKeyFromQtKey. The table follows US key positions, so on
 * a French layout the key that types A still gives 'Q' by scan code but 'A' by key value. No state
 * changes between calls, so their order does not matter.
 */
#include "ui/KeyCodes.h"

#include <QKeyEvent>

#include <array>

namespace qw {

namespace {

// XKB keycodes are Linux evdev codes plus 8.
constexpr uint32_t kXkbOffset = 8;

// Windows virtual-key codes that have no ASCII letter or digit.
constexpr int kVkBack = 8;
constexpr int kVkTab = 9;
constexpr int kVkReturn = 13;
constexpr int kVkShift = 16;
constexpr int kVkControl = 17;
constexpr int kVkMenu = 18; // Alt
constexpr int kVkPause = 19;
constexpr int kVkCapital = 20;
constexpr int kVkEscape = 27;
constexpr int kVkSpace = 32;
constexpr int kVkPrior = 33;
constexpr int kVkNext = 34;
constexpr int kVkEnd = 35;
constexpr int kVkHome = 36;
constexpr int kVkLeft = 37;
constexpr int kVkUp = 38;
constexpr int kVkRight = 39;
constexpr int kVkDown = 40;
constexpr int kVkInsert = 45;
constexpr int kVkDelete = 46;
constexpr int kVkLWin = 91;
constexpr int kVkRWin = 92;
constexpr int kVkApps = 93;
// Keypad digits are counted up from this code, so keypad 7 is 96 + 7 = 103, distinct from '7' (55)
// on the digit row.
constexpr int kVkNumpad0 = 96;
constexpr int kVkMultiply = 106;
constexpr int kVkAdd = 107;
constexpr int kVkSubtract = 109;
constexpr int kVkDecimal = 110;
constexpr int kVkDivide = 111;
// The other function keys are counted from F1: F12 is 112 + 11 = 123.
constexpr int kVkF1 = 112;
constexpr int kVkNumLock = 144;
constexpr int kVkScroll = 145;
constexpr int kVkSemicolon = 186;
constexpr int kVkEquals = 187;
constexpr int kVkComma = 188;
constexpr int kVkMinus = 189;
constexpr int kVkPeriod = 190;
constexpr int kVkSlash = 191;
constexpr int kVkGrave = 192;
constexpr int kVkLeftBracket = 219;
constexpr int kVkBackslash = 220;
constexpr int kVkRightBracket = 221;
constexpr int kVkQuote = 222;
constexpr int kVkOem102 = 226; // the extra key left of Z on ISO keyboards

/// Virtual-key code per evdev code, for the keys of a PC keyboard.
constexpr std::array<uint8_t, 128> makeEvdevTable()
{
    // Zero-filled first, so an evdev code that is not set below reads as 0, no key.
    std::array<uint8_t, 128> t{};
    // The table is built at compile time, so an evdev code above 127 stops the build, while a
    // virtual-key code above 255 would be cut to a byte silently.
    auto set = [&t](int evdev, int vk) { t[static_cast<std::size_t>(evdev)] = static_cast<uint8_t>(vk); };
    set(1, kVkEscape);
    // Digit row: 1..9 then 0.
    for (int i = 0; i < 9; ++i) {
        set(2 + i, '1' + i);
    }
    set(11, '0');
    set(12, kVkMinus);
    set(13, kVkEquals);
    set(14, kVkBack);
    set(15, kVkTab);
    // Evdev numbers run along the physical row, so the position in the string gives the code: Q is
    // 16 and P is 25.
    const char* qRow = "QWERTYUIOP";
    for (int i = 0; qRow[i] != '\0'; ++i) {
        set(16 + i, qRow[i]);
    }
    set(26, kVkLeftBracket);
    set(27, kVkRightBracket);
    set(28, kVkReturn);
    set(29, kVkControl);
    const char* aRow = "ASDFGHJKL";
    for (int i = 0; aRow[i] != '\0'; ++i) {
        set(30 + i, aRow[i]);
    }
    set(39, kVkSemicolon);
    set(40, kVkQuote);
    set(41, kVkGrave);
    set(42, kVkShift);
    set(43, kVkBackslash);
    const char* zRow = "ZXCVBNM";
    for (int i = 0; zRow[i] != '\0'; ++i) {
        set(44 + i, zRow[i]);
    }
    set(51, kVkComma);
    set(52, kVkPeriod);
    set(53, kVkSlash);
    set(54, kVkShift);
    set(55, kVkMultiply);
    set(56, kVkMenu);
    set(57, kVkSpace);
    set(58, kVkCapital);
    // F1 to F10 are evdev 59 to 68; F11 and F12 do not follow on and are set separately as 87 and
    // 88.
    for (int i = 0; i < 10; ++i) {
        set(59 + i, kVkF1 + i);
    }
    set(69, kVkNumLock);
    set(70, kVkScroll);
    // Keypad, as with Num Lock on.
    set(71, kVkNumpad0 + 7);
    set(72, kVkNumpad0 + 8);
    set(73, kVkNumpad0 + 9);
    set(74, kVkSubtract);
    set(75, kVkNumpad0 + 4);
    set(76, kVkNumpad0 + 5);
    set(77, kVkNumpad0 + 6);
    set(78, kVkAdd);
    set(79, kVkNumpad0 + 1);
    set(80, kVkNumpad0 + 2);
    set(81, kVkNumpad0 + 3);
    set(82, kVkNumpad0 + 0);
    set(83, kVkDecimal);
    set(86, kVkOem102);
    set(87, kVkF1 + 10);
    set(88, kVkF1 + 11);
    set(96, kVkReturn);
    set(97, kVkControl);
    set(98, kVkDivide);
    set(100, kVkMenu);
    set(102, kVkHome);
    set(103, kVkUp);
    set(104, kVkPrior);
    set(105, kVkLeft);
    set(106, kVkRight);
    set(107, kVkEnd);
    set(108, kVkDown);
    set(109, kVkNext);
    set(110, kVkInsert);
    set(111, kVkDelete);
    set(119, kVkPause);
    set(125, kVkLWin);
    set(126, kVkRWin);
    set(127, kVkApps);
    return t;
}

constexpr std::array<uint8_t, 128> kEvdevToVk = makeEvdevTable();

} // namespace

// XKB keycode 24 is evdev 16 and gives 'Q' (81). Keycodes outside the table and unset entries both
// give 0.
int virtualKeyFromScanCode(uint32_t xkbKeycode)
{
    // The accepted range is 8 to 135; testing the lower bound first keeps the unsigned subtraction
    // from wrapping.
    if (xkbKeycode < kXkbOffset || xkbKeycode - kXkbOffset >= kEvdevToVk.size()) {
        return 0;
    }
    return kEvdevToVk[xkbKeycode - kXkbOffset];
}

// Cannot tell keypad keys from the main block, so virtualKey has to deal with those first.
int virtualKeyFromQtKey(int qtKey)
{
    // Letters and digits are their upper-case ASCII codes in both systems.
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) {
        return qtKey;
    }
    // Relies on Qt numbering F1 to F12 consecutively: F3 gives 112 + 2 = 114. F13 and above end in
    // the default case as 0.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) {
        return kVkF1 + (qtKey - Qt::Key_F1);
    }
    // Symbols need a mapping because their Qt values collide with other virtual keys:
    // Qt::Key_Period is 46, which is kVkDelete here.
    switch (qtKey) {
    case Qt::Key_Backspace: return kVkBack;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab, yet it is the same physical key.
    case Qt::Key_Backtab: return kVkTab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return kVkReturn;
    case Qt::Key_Shift: return kVkShift;
    case Qt::Key_Control: return kVkControl;
    case Qt::Key_Alt: return kVkMenu;
    case Qt::Key_Pause: return kVkPause;
    case Qt::Key_CapsLock: return kVkCapital;
    case Qt::Key_Escape: return kVkEscape;
    case Qt::Key_Space: return kVkSpace;
    case Qt::Key_PageUp: return kVkPrior;
    case Qt::Key_PageDown: return kVkNext;
    case Qt::Key_End: return kVkEnd;
    case Qt::Key_Home: return kVkHome;
    case Qt::Key_Left: return kVkLeft;
    case Qt::Key_Up: return kVkUp;
    case Qt::Key_Right: return kVkRight;
    case Qt::Key_Down: return kVkDown;
    case Qt::Key_Insert: return kVkInsert;
    case Qt::Key_Delete: return kVkDelete;
    case Qt::Key_NumLock: return kVkNumLock;
    case Qt::Key_ScrollLock: return kVkScroll;
    // The US keyboard's symbol keys, unshifted and shifted.
    case Qt::Key_Semicolon:
    // Both symbols of a key share a code, so letting go of Shift between press and release does
    // not change the result.
    case Qt::Key_Colon: return kVkSemicolon;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return kVkEquals;
    case Qt::Key_Comma:
    case Qt::Key_Less: return kVkComma;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return kVkMinus;
    case Qt::Key_Period:
    case Qt::Key_Greater: return kVkPeriod;
    case Qt::Key_Slash:
    case Qt::Key_Question: return kVkSlash;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return kVkGrave;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return kVkLeftBracket;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return kVkBackslash;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return kVkRightBracket;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return kVkQuote;
    // Shifted digits.
    case Qt::Key_Exclam: return '1';
    // The pairs assume a US layout: '(' gives '9' even where the layout types it with Shift+8.
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_Asterisk: return '8';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    default: return 0;
    }
}

int virtualKey(const QKeyEvent& event)
{
    // The scan code is the same on press and release whatever the layout and
    // the modifiers; the key code and the text are not.
    if (event.nativeScanCode() != 0) {
        // Final even when the result is 0: an unknown scan code does not fall back to the Qt key.
        return virtualKeyFromScanCode(event.nativeScanCode());
    }
    const int key = event.key();
    // Must come before virtualKeyFromQtKey, since Qt uses Key_7 for both sevens and only this
    // modifier separates 103 from 55.
    if (event.modifiers().testFlag(Qt::KeypadModifier)) {
        // The keypad has codes of its own; none of them plays a note.
        if (key >= Qt::Key_0 && key <= Qt::Key_9) {
            return kVkNumpad0 + (key - Qt::Key_0);
        }
        switch (key) {
        case Qt::Key_Asterisk: return kVkMultiply;
        case Qt::Key_Plus: return kVkAdd;
        case Qt::Key_Minus: return kVkSubtract;
        case Qt::Key_Period:
        // The decimal key types a comma on some layouts.
        case Qt::Key_Comma: return kVkDecimal;
        case Qt::Key_Slash: return kVkDivide;
        // Other keypad keys take their general codes, such as Enter (13), or Home (36) when Qt
        // reports navigation instead of digits.
        default: break;
        }
    }
    return virtualKeyFromQtKey(key);
}

} // namespace qw
