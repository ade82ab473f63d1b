#pragma once

namespace qw {

/// Controls of the main window whose enabled state the program's logic sets.
enum class Control {
    EditCut,
    EditCopy,
    EditPaste, ///< Paste together with the Paste Special submenu
    EditDrums,
    RecordButton,
    StopButton,
    PlayButton,  ///< the Play button together with Midi > Play
    CaptureItem, ///< Midi > Capture
};

/// What the piano roll asks of the window that shows it: the controls its selection enables,
/// a repaint, its place, and how much of it is visible.
class RollView {
public:
    virtual ~RollView() = default;

    virtual void setEnabled(Control control, bool enabled) = 0;
    /// The roll image changed: repaint the roll from it.
    virtual void rollChanged() = 0;
    /// Places the roll at horizontal position `left` (0 or negative) and repaints at once.
    virtual void setRollLeft(int left) = 0;
    /// Width of the roll's visible part in roll columns: the main window's inner width in pixels
    /// while the window has its designed size and the roll one pixel per column.
    virtual int innerWidth() = 0;
};

} // namespace qw
