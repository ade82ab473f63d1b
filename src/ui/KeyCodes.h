#pragma once

#include <cstdint>

class QKeyEvent;

namespace qw {

/// Windows virtual-key code of the key at an XKB keycode (Linux evdev code + 8, as X11 and
/// Wayland report it), named by the key's place on a US keyboard; 0 for a key without one.
int virtualKeyFromScanCode(uint32_t xkbKeycode);

/// Windows virtual-key code of a Qt key code, read as a US keyboard would give it (shifted
/// symbols give the code of their unshifted key); 0 for a key without one.
int virtualKeyFromQtKey(int qtKey);

/// The virtual-key code of a key event: by the key's physical place when the platform gives
/// a scan code, so that every keyboard layout plays the same piano keys, else by its Qt key.
int virtualKey(const QKeyEvent& event);

} // namespace qw
