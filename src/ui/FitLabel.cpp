/*
 * Shrinks label texts until they fit their boxes; single labels and groups share one search and
 * one measurement.
 */
#include "ui/FitLabel.h"

#include <QFontMetrics>
#include <QLabel>

#include <algorithm>

namespace qw {

namespace {

bool fitsIn(const QLabel* label, double points)
{
    QFont font = label->font();
    font.setPointSizeF(points);
    const QRect box = label->contentsRect();
    // Makes the "&" of an access key count as an underline, not as a character of the width.
    int flags = Qt::TextShowMnemonic;
    if (label->wordWrap()) {
        flags |= Qt::TextWordWrap;
    }
    const QRect needed = QFontMetrics(font).boundingRect(box, flags, label->text());
    return needed.width() <= box.width() && needed.height() <= box.height();
}

} // namespace

bool labelTextFits(const QLabel* label) { return fitsIn(label, label->font().pointSizeF()); }

void fitLabelText(QLabel* label, double largest, double smallest) { fitLabelsText({label}, largest, smallest); }

void fitLabelsText(const std::vector<QLabel*>& labels, double largest, double smallest)
{
    double size = largest;
    // From 8.25 the sizes tried are 8.25, 8.0, 7.75 and so on. `smallest` is applied unmeasured,
    // even if a text still overflows.
    while (size > smallest &&
           !std::all_of(labels.begin(), labels.end(), [size](const QLabel* l) { return fitsIn(l, size); })) {
        size -= 0.25;
    }
    for (QLabel* label : labels) {
        QFont font = label->font();
        font.setPointSizeF(size);
        label->setFont(font);
    }
}

} // namespace qw
