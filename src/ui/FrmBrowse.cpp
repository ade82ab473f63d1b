/*
 * Keeps the questions reference; browseFile ignores its arguments and returns an empty path.
 */
#include "ui/FrmBrowse.h"

namespace qw {

FrmBrowse::FrmBrowse(Questions& questions, QWidget* parent) : QWidget(parent), questions_(questions) {}

std::string FrmBrowse::browseFile(const std::string&, const std::string&) { return {}; }

} // namespace qw
