#include "ui/AppIcon.h"

namespace qw {

QPixmap appIconPixmap(int size)
{
    QPixmap p(size, size);
    p.fill(Qt::white);
    return p;
}

QIcon appIcon() { return QIcon(appIconPixmap(64)); }

} // namespace qw
