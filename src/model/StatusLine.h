#pragma once

#include <string>

namespace qw {

/// The status line at the bottom of the main window, where progress and results are reported.
class StatusLine {
public:
    virtual ~StatusLine() = default;

    /// Text of the status line.
    virtual void setStatus(const std::string& text) = 0;
};

} // namespace qw
