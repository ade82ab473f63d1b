#include "ui/MainWindow.h"

#include "commands/EditNotes.h"
#include "commands/Controls.h"
#include "commands/FileCommands.h"
#include "commands/KeptSettings.h"
#include "commands/MidiPorts.h"
#include "commands/Playing.h"
#include "commands/Program.h"
#include "commands/RecentSongs.h"
#include "commands/Takes.h"
#include "commands/Recovery.h"
#include "commands/Soundfont.h"
#include "model/Numbers.h"
#include "model/ProgramState.h"
#include "model/Questions.h"
#include "model/Song.h"
#include "live/Capture.h"
#include "engine/InputHost.h"
#include "engine/MidiEngine.h"
#include "ui/AboutWindow.h"
#include "ui/AppIcon.h"
#include "ui/DrumWindow.h"
#include "ui/PatchNames.h"
#include "ui/PostToWindow.h"
#include "ui/RollAxes.h"
#include "ui/RollWidget.h"
#include "ui/SettingsStore.h"
#include "ui/TracksWindow.h"

#include <QAction>
#include <QByteArray>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <bitset>
#include <span>

namespace qw {

namespace {

// The position line moves once a column, and at most about 30 times a second: smooth to the
// eye, and the window's thread wakes only when the line has somewhere to go.
constexpr int kPositionIntervalMs = 33;
constexpr int kLongestPositionWaitMs = 500;

} // namespace

MainWindow::MainWindow(ProgramState& state, Session& session, MidiEngine& engine, Questions& questions,
                       QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      state_(state), engine_(engine), questions_(questions),
      roll_(state, *this), ctx_{state, engine, *this, questions, roll_, session},
      ownSettings_(std::make_unique<SettingsStore>()), settings_(ownSettings_.get())
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QStringLiteral("Qwertone"));
    setWindowIcon(appIcon());
    buildControls();
    buildMenus();
    recoveryTimer_ = new QTimer(this);
    recoveryTimer_->setObjectName(QStringLiteral("recoveryTimer"));
    connect(recoveryTimer_, &QTimer::timeout, this,
            [this] { keepRecoveryCopy(ctx_, std::chrono::system_clock::now()); });
    // The designed size is the smallest; a larger window gives the roll the room.
    resize(sizeHint());

    positionTimer_ = new QTimer(this);
    positionTimer_->setObjectName(QStringLiteral("positionTimer"));
    positionTimer_->setInterval(kPositionIntervalMs);
    positionTimer_->setSingleShot(true);
    positionTimer_->setTimerType(Qt::PreciseTimer);
    connect(positionTimer_, &QTimer::timeout, this, &MainWindow::showPlaybackPosition);
    // Play returns at once; the end of its song comes back here.
    connect(this, &MainWindow::playbackEnded, this, [this] { finishEndedPlay(ctx_); });

    // The engine may report the end of playback on its own thread: the report is posted to
    // this window's thread, and dropped if the window is gone by then.
    engine_.setPlaybackEndedHandler(
        [self = QPointer(this)] { postToWindow(self, [](MainWindow& w) { emit w.playbackEnded(); }); });
    // The loss of the output (its MIDI server ended) is reported on a thread of the server's
    // library: it is posted here, where the synthesizer takes over and the menus are made again.
    engine_.setOutputLostHandler(
        [self = QPointer(this)] { postToWindow(self, [](MainWindow& w) { w.outputWentAway(); }); });
}

void MainWindow::outputWentAway()
{
    outputLost(ctx_);
    rebuildOutputMenu();
    rebuildInputMenu();
}

MainWindow::~MainWindow()
{
    stopAudioExport();
    // Gone before the settings it reports its place to.
    delete tracksWindow_.data();
    engine_.setPlaybackEndedHandler({});
    if (InputHost* input = engine_.inputHost()) {
        input->setInputArrivedHandler({});
    }
    engine_.setOutputLostHandler({});
}

void MainWindow::keepSettingsIn(SettingsStore& settings)
{
    settings_ = &settings;
    ownSettings_.reset();
}

void MainWindow::startUp()
{
    const KeptSettings& kept = settings_->values();
    // The kept output is chosen before the engine opens, so that it is the one opened. One
    // that is gone or cannot be opened leaves the built-in synthesizer, and nothing is said.
    const int output = outputIndexNamed(engine_.outputNames(), kept.text(Setting::Output));
    if (output > 0) {
        engine_.selectOutput(output);
    }
    qw::startUp(ctx_);
    // The MIDI input plays its notes on its own thread; what it played waits in the engine until
    // this window's thread takes it, so the song and the take are only ever touched here. The
    // engine calls on its thread: the call that takes them is posted, and dropped if the window
    // is gone by then.
    // The kept input, when it is still offered; else the engine's own choice stays, silently.
    if (InputHost* input = engine_.inputHost()) {
        input->setInputArrivedHandler(
            [self = QPointer(this)] { postToWindow(self, [](MainWindow& w) { captureMidiInput(w.ctx_); }); });
        const std::vector<std::string> inputs = input->inputNames();
        if (const std::string& name = kept.text(Setting::Input); !name.empty()) {
            const auto it = std::find(inputs.begin(), inputs.end(), name);
            const int index = static_cast<int>(it - inputs.begin());
            if (it != inputs.end() && index != input->currentInput()) {
                input->selectInput(index);
            }
        }
    }
    state_.pitchWheelActive = kept.flag(Setting::PitchWheel);
    pitchWheelItem_->setChecked(state_.pitchWheelActive);
    // Checking the items sets the state through their toggles.
    loopItem_->setChecked(kept.flag(Setting::LoopSelection));
    metronomeItem_->setChecked(kept.flag(Setting::Metronome));
    countInItem_->setChecked(kept.flag(Setting::CountIn));
    otherTracksItem_->setChecked(kept.flag(Setting::OtherTracks));
    setRowHeight(kept.number(Setting::RollRowHeight));
    ctx_.notes.quantize = quantizeSettingsOf(kept);
    ctx_.notes.quantizeTakes = kept.flag(Setting::QuantizeTakes);
    quantizeTakesItem_->setChecked(ctx_.notes.quantizeTakes);
    setEditNotes(kept.flag(Setting::EditNotes));
    zoomRoll(kept.number(Setting::RollZoom));
    rebuildRecentMenu();
    // Selecting the first patch sends its program change on channel 0.
    patchList_->clear();
    for (const char* name : kPatchNames) {
        patchList_->addItem(QString::fromLatin1(name));
    }
    patchList_->setCurrentRow(0);
    // Said last, so that it stays in the status line.
    reportRefusedSoundfont(ctx_);
    // A damaged record leaves the designed size at the window system's place.
    restoreGeometry(QByteArray::fromStdString(kept.text(Setting::WindowGeometry)));
    show();
    // Middle C in the middle of the rows at the size the window starts with.
    middleCPlaced_ = false;
    layOutRoll();
    if (kept.flag(Setting::TracksWindow)) {
        showTracksWindow(true);
        activateWindow();
    }
    focusKeyboard();
}

void MainWindow::openFile(const std::string& path) { openNamedSong(ctx_, path); }

void MainWindow::keepRecoveryCopies(const std::string& folder, std::chrono::milliseconds interval)
{
    ctx_.session.recovery.file = RecoveryFile(folder);
    recoveryInterval_ = interval;
}

void MainWindow::offerRecovery() { qw::offerRecovery(ctx_); }

void MainWindow::endOnSignal(int signalNumber)
{
    if (state_.ending) {
        return;
    }
    exitStatus_ = 128 + signalNumber;
    stopAudioExport();
    qw::endWithoutQuestions(ctx_, std::chrono::system_clock::now());
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A changed song asks first, also during a take; Cancel keeps the window open.
    endAsExit();
    if (state_.ending) {
        event->accept();
    } else {
        event->ignore();
    }
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    if (isVisible() && !state_.ending) {
        settings_->setText(Setting::WindowGeometry, saveGeometry().toStdString());
    }
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (isVisible() && !state_.ending) {
        settings_->setText(Setting::WindowGeometry, saveGeometry().toStdString());
    }
}

void MainWindow::chooseTrack(int index)
{
    state_.curTrack = static_cast<int16_t>(index);
    if (InputHost* input = engine_.inputHost()) {
        input->setInputChannel(index);
    }
    // Selecting another entry runs the patch selection on the new track's channel.
    patchList_->setCurrentRow(state_.patches[static_cast<std::size_t>(index)]);
    roll_.drawRoll();
    tracksChanged();
    focusKeyboard();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == patchList_->viewport() && event->type() == QEvent::MouseButtonPress) {
        patchRowAtPress_ = patchList_->currentRow();
    }
    if (watched == centralWidget() && event->type() == QEvent::Resize) {
        fitRollToWindow();
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::choosePatchRow(int row)
{
    if (row < 0) {
        return;
    }
    changePatch(ctx_, static_cast<int16_t>(row));
    tracksChanged();
}

// The bars read the thumb's position, which is the value except while a drag without
// tracking moves the thumb alone.
void MainWindow::changeTempo()
{
    // The bar's far end would give 0 ms per step, which nothing can divide by: 1 instead.
    qw::changeTempo(ctx_, static_cast<int16_t>(std::max(1, 200 - tempoBar_->sliderPosition())),
                    std::chrono::steady_clock::now());
    tempoLabel_->setText(QString::fromStdString(stepLengthText(state_.quarterMs)));
    focusKeyboard();
}

void MainWindow::changeVelocity()
{
    state_.velocity = static_cast<int16_t>(127 - velocityBar_->sliderPosition());
    velocityLabel_->setText(QString::fromStdString(formatNumber(state_.velocity)));
    focusKeyboard();
}

void MainWindow::changeOctave()
{
    state_.octaveShift = static_cast<int16_t>(-octaveBar_->sliderPosition());
    octaveLabel_->setText(QString::fromStdString(formatNumber(state_.octaveShift)));
    focusKeyboard();
}

void MainWindow::scrollRoll(int value)
{
    roll_.scrollTo(value);
    placeRoll(roll_.left());
}

void MainWindow::togglePitchWheel()
{
    state_.pitchWheelActive = !state_.pitchWheelActive;
    pitchWheelItem_->setChecked(state_.pitchWheelActive);
    settings_->setFlag(Setting::PitchWheel, state_.pitchWheelActive);
}

void MainWindow::zoomRoll(int zoom, double anchor)
{
    const RollScale old = rollView_->scale();
    const RollScale next = RollScale::fitted(zoom, old.height);
    zoomInItem_->setEnabled(next.zoom < RollScale::kMaxZoom);
    zoomOutItem_->setEnabled(next.zoom > RollScale::kMinZoom);
    if (next.zoom == old.zoom) {
        return;
    }
    const double column = anchor / old.zoom - roll_.left();
    rollView_->setScale(next);
    layOutRoll();
    const int first =
        static_cast<int>(std::clamp<int64_t>(roundHalfEven(column - anchor / next.zoom), 0, rollBar_->maximum()));
    if (rollBar_->value() != first) {
        rollBar_->setValue(first);
    } else {
        scrollRoll(first);
    }
    settings_->setNumber(Setting::RollZoom, next.zoom);
}

void MainWindow::openRecent(const std::string& path)
{
    if (openRecentSong(ctx_, path) == RecentSongOpened::Missing) {
        settings_->setList(Setting::RecentSongs,
                           withoutRecentSong(settings_->values().list(Setting::RecentSongs), path));
        rebuildRecentMenu();
    }
}

void MainWindow::showPlaybackPosition()
{
    showTakeProgress(ctx_);
    const int32_t time = playbackPosition(state_, engine_);
    const bool meters = !tracksWindow_.isNull() && tracksWindow_->isVisible();
    if (followingPlayback_) {
        // Columns change half way between the starts of two steps (times round to the nearest
        // column): the next wake-up is just after the next change, unless the tracks window's
        // meters move as well.
        const Grid grid = gridOf(state_);
        const int64_t shown = roll_.column(time);
        const int64_t next = (grid.timeOf(shown) + grid.timeOf(shown + 1)) / 2 + 1;
        positionTimer_->start(meters ? kPositionIntervalMs
                                     : static_cast<int>(std::clamp<int64_t>(next - time, kPositionIntervalMs,
                                                                            kLongestPositionWaitMs)));
    }
    const int64_t column = roll_.column(time);
    rollView_->setPlayColumn(column);
    if (keyAxis_->isVisible()) {
        lightSoundingKeys(time);
    }
    if (meters) {
        tracksWindow_->showSounding(time, true);
    }
    // The roll turns to the page where the line is, unless the user is dragging it (a selection
    // or the scroll bar's thumb).
    if (roll_.dragging() || rollBar_->isSliderDown()) {
        return;
    }
    const int first = -roll_.left();
    if (column >= first && column < first + innerWidth()) {
        return;
    }
    const int value = static_cast<int>(std::clamp<int64_t>(column, 0, rollBar_->maximum()));
    if (rollBar_->value() == value) {
        scrollRoll(value); // a drag left the roll away from the bar's value
    } else {
        rollBar_->setValue(value);
    }
}

void MainWindow::showAbout()
{
    if (aboutWindow_ == nullptr) {
        aboutWindow_ = new AboutWindow(state_, this);
    }
    aboutWindow_->runModal();
    takeBackKeyboard();
}

DrumWindow& MainWindow::drumWindow()
{
    if (drumWindow_ == nullptr) {
        drumWindow_ = new DrumWindow(state_, engine_, this);
    }
    return *drumWindow_;
}

void MainWindow::lightSoundingKeys(int32_t time)
{
    std::bitset<128> lit;
    const RollNotes& notes = roll_.notes();
    const std::span<const RollNote> list = notes.track(state_.curTrack);
    for (std::size_t i = notes.firstEndingFrom(state_.curTrack, time + 1); i < list.size() && list[i].on <= time; ++i) {
        if (!list[i].bend && list[i].off > time) {
            lit.set(list[i].key);
        }
    }
    // And what is played into a take.
    for (int16_t held : state_.heldNotes) {
        if (held > 0 && held < 128) {
            lit.set(static_cast<std::size_t>(held));
        }
    }
    keyAxis_->setLit(lit);
}

void MainWindow::placeRoll(int left)
{
    if (rollView_->drawn()) {
        if (rollView_->firstColumn() == -left) {
            return;
        }
        rollView_->setFirstColumn(-left);
        // At once: a drag that scrolls the roll draws the box at its new place in the same move.
        rollView_->repaint();
        ruler_->repaint();
        return;
    }
    const int x =
        static_cast<int>(std::clamp<int64_t>(rollView_->scale().pixelOf(left), -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    if (rollView_->x() == x) {
        return;
    }
    rollView_->move(x, 0);
    // At once: a drag that scrolls the roll draws the box at its new place in the same move.
    rollClip_->repaint();
}

} // namespace qw
