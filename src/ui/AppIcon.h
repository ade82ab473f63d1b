#pragma once

#include <QIcon>
#include <QPixmap>

namespace qw {

/// The program's icon, drawn in code: four piano keys under a red eighth note on a
/// dark rounded square (data/qwertone.svg is the same drawing for the desktop).
QPixmap appIconPixmap(int size);
/// The icon in the usual sizes, for window icons.
QIcon appIcon();

} // namespace qw
