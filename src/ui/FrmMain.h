#pragma once

#include "model/Context.h"
#include "model/Shell.h"
#include "ui/roll/PianoRoll.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <string>

class QAction;
class QCloseEvent;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace qw {

struct ProgramState;
class MidiEngine;
class Questions;
class FrmAbout;
class FrmBeat;
class KeyboardPicture;
class RollWidget;

/// The main window: Record and Stop, the keyboard picture, the patch list, the tempo, volume
/// and octave bars, the track selector, the piano roll with its scroll bar, the status line
/// and the menus. It is also what the program's logic shows things through (Shell).
class FrmMain final : public QMainWindow, public Shell {
    Q_OBJECT

public:
    /// Inner size of the window in pixels: the designed width, and room down to the status line.
    static constexpr int kInnerWidth = 474;
    static constexpr int kInnerHeight = 297;

    FrmMain(ProgramState& state, MidiEngine& engine, Questions& questions, QWidget* parent = nullptr);
    ~FrmMain() override;

    FrmMain(const FrmMain&) = delete;
    FrmMain& operator=(const FrmMain&) = delete;

    /// Start-up: the program's settings, the engine, the patch list and the key map, then the
    /// window is shown with the keyboard focus on the keyboard picture.
    void Form_Load();
    /// Closing the window and File > Exit: stop, close the engine, end the program.
    void Form_Unload();
    /// Opens a song as File > Open does with a chosen file (the file named at start-up).
    void openSong(const std::string& path);

    Context& context() { return ctx_; }
    PianoRoll& roll() { return roll_; }

    using QMainWindow::setEnabled;

    // Shell
    void setStatus(const std::string& text) override;
    void setCaption(const std::string& text) override;
    void setEnabled(Control control, bool enabled) override;
    void focusKeyboard() override;
    /// Activates the main window with the keyboard picture focused, after one of
    /// the program's own modal windows has closed.
    void takeBackKeyboard();
    void rollChanged() override;
    void setRollLeft(int left) override;
    int innerWidth() override;
    void processEvents() override;
    void waitForPlayback() override;
    void showDrumWindow() override;
    void meterChanged() override;
    void tempoChanged() override;
    void exitProgram() override;

signals:
    /// The engine reported the end of a playback (delivered on the window's thread).
    void playbackEnded();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    QAction* addItem(QMenu* menu, const char* name, const char* caption, std::function<void()> command);
    void rebuildOutputMenu();
    void chooseOutput(int index);

    void OptTrack_Click(int index);
    void LstInst_Click(int row);
    void VScTempo_Change();
    void VScVol_Change();
    void VScOctave_Change();
    void HScRoll_Change(int value);
    void mnumidiPitchWheel_Click();
    void mnuhelpabout_Click();

    /// Moves the roll inside its clipping parent and repaints at once.
    void placeRoll(int left);
    FrmBeat& drumWindow();

    ProgramState& state_;
    MidiEngine& engine_;
    Questions& questions_;
    PianoRoll roll_;
    Context ctx_;

    QPushButton* cmdRecord_ = nullptr;
    QPushButton* cmdStop_ = nullptr;
    QListWidget* lstInst_ = nullptr;
    int instRowAtPress_ = -1; ///< the patch list's row when the mouse was last pressed on it
    QLabel* lblTempo_ = nullptr;
    QScrollBar* vscTempo_ = nullptr;
    KeyboardPicture* picture1_ = nullptr;
    QLabel* lblVol_ = nullptr;
    QScrollBar* vscVol_ = nullptr;
    QLabel* lblOctave_ = nullptr;
    QScrollBar* vscOctave_ = nullptr;
    QGroupBox* frame1_ = nullptr;
    std::array<QRadioButton*, 16> optTrack_{};
    QWidget* rollClip_ = nullptr;
    RollWidget* picRoll_ = nullptr;
    QScrollBar* hscRoll_ = nullptr;
    QLabel* lblStatus_ = nullptr;

    QAction* mnueditcut_ = nullptr;
    QAction* mnueditcopy_ = nullptr;
    QAction* mnueditpaste_ = nullptr;
    QMenu* mnueditpastespecial_ = nullptr;
    QAction* mnumidiPitchWheel_ = nullptr;
    QMenu* mnumidioutput_ = nullptr;
    QAction* mnumidieditdrums_ = nullptr;

    QPointer<FrmBeat> frmBeat_;
    QPointer<FrmAbout> frmAbout_;
};

} // namespace qw
