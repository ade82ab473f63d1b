#pragma once

#include "commands/BackgroundExport.h"
#include "commands/Context.h"
#include "model/Shell.h"
#include "roll/PianoRoll.h"

#include <QMainWindow>
#include <QPointer>
#include <QRect>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QCloseEvent;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QProgressBar;
class QProgressDialog;
class QMoveEvent;
class QPushButton;
class QRadioButton;
class QResizeEvent;
class QScrollBar;
class QTimer;

namespace qw {

struct ProgramState;
class MidiEngine;
class Questions;
class AboutWindow;
class DrumWindow;
class KeyboardPicture;
class KeyAxis;
class MeasureRuler;
class RollWidget;
class SettingsStore;
class TracksWindow;

/// The main window: Record, Stop and Play, the keyboard picture, the patch list, the tempo, volume
/// and octave bars, the track selector, the piano roll with its scroll bar, the status line
/// and the menus. It is also what the program's logic shows things through (Shell).
///
/// MainWindow.cpp holds start-up, closing and the controls' slots; MainWindowControls.cpp
/// builds the controls, MainWindowMenus.cpp the menus, and MainWindowShell.cpp answers Shell.
class MainWindow final : public QMainWindow, public Shell {
    Q_OBJECT

public:
    /// Inner size of the window in pixels: the designed width, and room down to the status line.
    static constexpr int kInnerWidth = 474;
    static constexpr int kInnerHeight = 297;

    /// A window on `state` and its `session`, which outlive it.
    MainWindow(ProgramState& state, Session& session, MidiEngine& engine, Questions& questions,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    /// Start-up: the program's settings, the engine, the patch list and the key map, then the
    /// window is shown with the keyboard focus on the keyboard picture. A soundfont the run was
    /// to start with that could not be used is told in the status line.
    void startUp();
    /// Opens a song as File > Open does with a chosen file (the file named at start-up);
    /// a changed song asks first whether to save it.
    void openFile(const std::string& path);
    /// Keeps the recovery copy of a changed song in `folder`, written every `interval`
    /// while the song is changed. Without this call no copy is kept.
    void keepRecoveryCopies(const std::string& folder, std::chrono::milliseconds interval);
    /// After start-up: offers to restore the songs of the recovery copies left by runs that
    /// did not end cleanly.
    void offerRecovery();
    /// SIGTERM or SIGINT `signalNumber` arrived: the program ends as a close without any
    /// question. A running export is cancelled and its file removed, the changed song's
    /// recovery copy is kept, the notes are released; exitStatus() is then 128 + the signal.
    void endOnSignal(int signalNumber);
    /// What the program ends with: 0, or 128 + the signal that ended it.
    int exitStatus() const { return exitStatus_; }
    /// Keeps the output, the Pitch Wheel check, the recent songs, the roll's zoom and the
    /// window's place and size in `settings` from now on, and starts up with what it holds.
    /// Without it they are kept for this run only. Set before start-up.
    void keepSettingsIn(SettingsStore& settings);

    Context& context() { return ctx_; }
    PianoRoll& roll() { return roll_; }
    /// The soundfont that File > Export Audio… renders with; empty (the default): the built-in
    /// synthesizer's.
    void setExportSoundfont(const std::string& path) { exportSoundfont_ = path; }

    using QMainWindow::setEnabled;

    // Shell, in MainWindowShell.cpp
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
    void followPlayback(bool running) override;
    void processEvents() override;
    void waitForPlayback() override;
    void showDrumWindow() override;
    void meterChanged() override;
    void showUndoRedo(const std::string& undoCaption, bool canUndo, const std::string& redoCaption,
                      bool canRedo) override;
    void showModified(bool modified) override;
    void patchChanged() override;
    void tempoChanged() override;
    void exitProgram() override;
    void songFileUsed(const std::string& path) override;
    void tracksChanged() override;

    /// The tracks window (View > Tracks); made on first use.
    TracksWindow& tracksWindow();

signals:
    /// The engine reported the end of a playback (delivered on the window's thread).
    void playbackEnded();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    /// Makes track `index` the current one: its patch in the list, its events on the roll.
    void chooseTrack(int index);
    /// Chooses the patch of list row `row` for the current track.
    void choosePatchRow(int row);
    /// The value bars: each sets its value from the thumb's position and shows it.
    void changeTempo();
    void changeVelocity();
    void changeOctave();
    /// Places the roll at the scroll bar's value.
    void scrollRoll(int value);
    void togglePitchWheel();
    /// Zooms the roll's width to `zoom` pixels per column, keeping the column that stands at
    /// `anchor` pixels from the roll's left edge in the window where it is.
    void zoomRoll(int zoom, double anchor = 0);
    /// Opens the recent song `path` as File > Open would; one that is gone leaves the list.
    void openRecent(const std::string& path);
    /// Shows the About window modally.
    void showAbout();
    /// File > Export Audio…: asks for the file, then renders on a thread of its own behind a
    /// progress dialog with Cancel.
    void startAudioExport();
    /// Moves the position line to where the running playback is, and the roll after it.
    void showPlaybackPosition();

private:
    void buildControls();
    void buildMenus();
    /// Edit > Edit Notes, Quantize… and Note Velocity…, Midi > Quantize Takes and the keys of
    /// the note editing mode.
    void buildNoteItems(QMenu* edit, QMenu* midi);
    /// Turns the note editing mode on or off: the menu item, the button, the keys and the roll follow.
    void setEditNotes(bool on);
    /// Edit > Quantize…: asks for the settings, keeps them and quantizes.
    void askQuantize();
    void askNoteVelocity();
    QAction* addItem(QMenu* menu, const char* name, const char* caption, std::function<void()> command);
    /// Lists the engine's outputs in Midi > Output with the current one checked.
    /// The output's MIDI server went away: the synthesizer takes over and the menus are made again.
    void outputWentAway();
    void rebuildOutputMenu();
    /// Switches the engine to output `index`; says so when it cannot be opened.
    void chooseOutput(int index);
    /// Lists the engine's MIDI inputs in Midi > Input with the current one checked.
    void rebuildInputMenu();
    /// Switches the engine to input `index`; says so when it cannot be opened.
    void chooseInput(int index);
    /// Fills `menu` with one checkable item per port, named `name` and its index, `current`
    /// checked; choosing one calls `choose` with its index.
    void fillPortMenu(QMenu* menu, const char* name, const std::vector<std::string>& ports, int current,
                      const std::function<void(int)>& choose);
    /// Says that port `chosen` (an "input" or "output") could not be opened and `current` stays.
    void reportPortFailure(const std::string& kind, const std::vector<std::string>& ports, int chosen, int current);
    // Midi > Soundfont…, in MainWindowSoundfont.cpp: the chosen soundfont loads on the engine's
    // thread while the window goes on; the item is disabled until the load has ended.
    void chooseSoundfont();
    void finishSoundfontLoad(const std::string& path, const std::string& error);
    /// Moves the roll inside its clipping parent and repaints at once.
    void placeRoll(int left);
    /// The roll takes the window's width and height beyond its designed size; the controls
    /// under it keep their places from the window's bottom edge.
    void fitRollToWindow();
    /// The roll's scroll bar over the columns that the roll's view leaves unseen.
    void updateRollBar();
    /// Shows the roll's picture at the designed size, zoom 1 and the view options off, else
    /// the roll drawn for the screen, with the key axis and the measure ruler once the window is
    /// larger than designed and a vertical scroll bar when the rows do not fit.
    void layOutRoll();
    /// The drawn roll's rows `height` pixels high (0: sharing the roll's height), keeping the
    /// row in the middle of the view where it is.
    void setRowHeight(int height);
    /// The rows' height the roll shows now, in pixels.
    int shownRowHeight() const;
    /// The rows' height when they share the roll's height, in pixels.
    int fillingRowHeight() const;
    /// The next row height shorter (step -1) or taller (step 1) than the one shown: a set height
    /// of 4 to 24 pixels in steps of 2, or 0 where the rows sharing the roll's height come
    /// next; -1 when there is none.
    int nextRowHeight(int step) const;
    /// View > Taller Rows and Shorter Rows can be chosen while there is a next height.
    void enableRowHeightItems();
    /// The wheel over the roll without Ctrl: sideways along the song, else up and down the rows.
    void wheelRoll(int angle, bool sideways);
    /// Lights the key axis's keys of the current track's notes sounding at `time`.
    void lightSoundingKeys(int32_t time);
    /// Lists the recent songs in File > Recent Songs, newest first.
    void rebuildRecentMenu();
    DrumWindow& drumWindow();
    /// View > Tracks: shows or hides the tracks window, which is kept open or closed and in its
    /// place between runs.
    void showTracksWindow(bool show);
    /// The tracks window was shown, hidden, moved or resized: the item and the settings follow.
    void keepTracksWindowPlace();
    // The audio export, in MainWindowExport.cpp. Reports of export `serial` arrive here
    // queued from its thread; those of an export that was stopped meanwhile are dropped.
    void showExportProgress(unsigned serial, double fraction);
    void finishAudioExport(unsigned serial, const ExportResult& result);
    /// Cancels a running export and waits for its thread, which removes its file; false when
    /// none ran.
    bool stopAudioExport();
    /// Closing the window and File > Exit: a running export is cancelled and its file removed,
    /// then the program ends as Exit does (a changed song asks first).
    void endAsExit();
    void closeExportProgress();

    ProgramState& state_;
    MidiEngine& engine_;
    Questions& questions_;
    PianoRoll roll_;
    Context ctx_;

    QPushButton* recordButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QPushButton* playButton_ = nullptr;
    QListWidget* patchList_ = nullptr;
    int patchRowAtPress_ = -1; ///< the patch list's row when the mouse was last pressed on it
    QLabel* tempoLabel_ = nullptr;
    QScrollBar* tempoBar_ = nullptr;
    KeyboardPicture* keyboard_ = nullptr;
    QLabel* velocityLabel_ = nullptr;
    QScrollBar* velocityBar_ = nullptr;
    QLabel* octaveLabel_ = nullptr;
    QScrollBar* octaveBar_ = nullptr;
    QGroupBox* trackFrame_ = nullptr;
    std::array<QRadioButton*, 16> trackButtons_{};
    QWidget* rollClip_ = nullptr;
    RollWidget* rollView_ = nullptr;
    QScrollBar* rollBar_ = nullptr;
    KeyAxis* keyAxis_ = nullptr;
    MeasureRuler* ruler_ = nullptr;
    QScrollBar* rowBar_ = nullptr; ///< the drawn roll's rows, when they do not fit
    bool otherTracks_ = false;
    int rowHeight_ = 0;            ///< pixels per row; 0: the rows share the roll's height
    bool middleCPlaced_ = false;   ///< the rows were scrolled to middle C once
    int64_t rollColumns_ = 0;      ///< the roll's columns when it was last laid out
    QLabel* statusLine_ = nullptr;
    /// The controls under the roll, with their places at the designed size.
    std::vector<std::pair<QWidget*, QRect>> belowRoll_;

    QAction* undoItem_ = nullptr;
    QAction* redoItem_ = nullptr;
    QAction* cutItem_ = nullptr;
    QAction* copyItem_ = nullptr;
    QAction* pasteItem_ = nullptr;
    QMenu* pasteSpecialMenu_ = nullptr;
    QAction* pitchWheelItem_ = nullptr;
    QMenu* outputMenu_ = nullptr;
    QMenu* inputMenu_ = nullptr;
    QAction* soundfontItem_ = nullptr;
    QAction* editDrumsItem_ = nullptr;
    QAction* exportAudioItem_ = nullptr;

    int exitStatus_ = 0;
    std::string exportSoundfont_;
    std::unique_ptr<BackgroundExport> audioExport_;
    unsigned audioExportSerial_ = 0;
    QPointer<QProgressDialog> exportDialog_;
    QProgressBar* exportBar_ = nullptr; ///< owned by exportDialog_

    /// Writes the recovery copy; runs only while the song is changed.
    QTimer* recoveryTimer_ = nullptr;
    std::chrono::milliseconds recoveryInterval_{0};
    QAction* playItem_ = nullptr;
    QAction* captureItem_ = nullptr;
    QAction* loopItem_ = nullptr;
    QAction* metronomeItem_ = nullptr;
    QAction* countInItem_ = nullptr;
    /// Runs only while Play or a take plays: moves the position line.
    QTimer* positionTimer_ = nullptr;
    bool followingPlayback_ = false; ///< the position line follows a running Play or take
    QMenu* recentMenu_ = nullptr;
    QAction* zoomInItem_ = nullptr;
    QAction* zoomOutItem_ = nullptr;
    QAction* otherTracksItem_ = nullptr;
    QAction* tallerRowsItem_ = nullptr;
    QAction* shorterRowsItem_ = nullptr;
    QAction* tracksItem_ = nullptr;
    QAction* editNotesItem_ = nullptr;
    QAction* quantizeTakesItem_ = nullptr;
    QPushButton* editNotesButton_ = nullptr;
    /// The keys of the note editing mode, enabled only while it is on.
    std::vector<QAction*> noteKeys_;
    QPointer<TracksWindow> tracksWindow_;

    std::unique_ptr<SettingsStore> ownSettings_; ///< this run's, until keepSettingsIn
    SettingsStore* settings_ = nullptr;

    QPointer<DrumWindow> drumWindow_;
    QPointer<AboutWindow> aboutWindow_;
};

} // namespace qw
