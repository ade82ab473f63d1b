#pragma once

#include <QIcon>
#include <QPixmap>

namespace qw {

/// The program's icon, drawn in code.
QPixmap appIconPixmap(int size);
QIcon appIcon();

} // namespace qw
