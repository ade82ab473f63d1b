#pragma once

#include <vector>

class QLabel;

namespace qw {

/// Gives `label` the largest point size, from `largest` down in quarter points to
/// `smallest`, at which its whole text fits its box (wrapped if the label wraps), so
/// that a sans font wider than the layout was made for never cuts a text off.
void fitLabelText(QLabel* label, double largest, double smallest = 6.0);

/// The same for a group of labels that share one point size: the largest at which
/// every one of them fits.
void fitLabelsText(const std::vector<QLabel*>& labels, double largest, double smallest = 6.0);

/// Whether `label`'s whole text fits its box in its current font.
bool labelTextFits(const QLabel* label);

} // namespace qw
