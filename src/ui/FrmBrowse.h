#pragma once

#include <QWidget>

#include <string>

namespace qw {

class Questions;

/// The program's own file browser: drive, directory, file and pattern lists and a name box.
class FrmBrowse : public QWidget {
    Q_OBJECT
public:
    explicit FrmBrowse(Questions& questions, QWidget* parent = nullptr);

    /// Shows the browser modally with `caption` and `pattern`; the chosen path, or "" for none.
    std::string browseFile(const std::string& caption, const std::string& pattern);

private:
    Questions& questions_;
};

} // namespace qw
