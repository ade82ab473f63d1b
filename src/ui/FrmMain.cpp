#include "ui/FrmMain.h"

#include "drums/DrumPattern.h"
#include "model/Editing.h"
#include "model/Numbers.h"
#include "model/ProgramState.h"
#include "model/Questions.h"
#include "model/Song.h"
#include "perform/Keyboard.h"
#include "perform/MidiEngine.h"
#include "perform/Recording.h"
#include "smf/FileCommands.h"
#include "smf/SongFile.h"
#include "ui/AppIcon.h"
#include "ui/FrmAbout.h"
#include "ui/FrmBeat.h"
#include "ui/KeyboardPicture.h"
#include "ui/PatchNames.h"
#include "ui/RollWidget.h"
#include "ui/Twips.h"

#include <QActionGroup>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QString>

#include <algorithm>
#include <utility>

namespace qw {

namespace {

// The caption of the track frame: each number stands over its option button.
const char* const kTrackCaption =
    "   1      2      3      4      5      6      7      8      9     10    11    12    13    14    15    16  ";

constexpr int kRollTop = 1800;
constexpr int kRollScrollMax = 9125;
constexpr int kRollScrollSmall = 32;
constexpr int kRollScrollLarge = 320;

QLabel* makeLabel(QWidget* parent, const char* name, const char* text, QRect geometry)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The status line shows file names: text as written, never markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QScrollBar* makeBar(QWidget* parent, const char* name, Qt::Orientation orientation, QRect geometry, int minimum,
                    int maximum, int value, int small, int large)
{
    auto* bar = new QScrollBar(orientation, parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setGeometry(geometry);
    bar->setRange(minimum, maximum);
    bar->setSingleStep(small);
    bar->setPageStep(large);
    bar->setValue(value);
    bar->setFocusPolicy(Qt::NoFocus);
    return bar;
}

// A rule drawn as a filled strip of one system colour.
QWidget* makeRule(QWidget* parent, const char* name, QRect geometry, QPalette::ColorRole role)
{
    auto* rule = new QWidget(parent);
    rule->setObjectName(QString::fromLatin1(name));
    rule->setGeometry(geometry);
    QPalette pal = rule->palette();
    pal.setColor(QPalette::Window, pal.color(role));
    rule->setPalette(pal);
    rule->setAutoFillBackground(true);
    return rule;
}

// The numbers of the track caption stand 24 pixels apart over the option buttons when the
// caption is 384 pixels wide, starting over the first button: the frame takes the largest
// font that keeps the caption within that width, spaced out to fill it.
void fitTrackCaption(QGroupBox* frame)
{
    constexpr int kCaptionWidth = 384;
    QFont f = frame->font();
    int advance = 0;
    for (int size = 11; size > 6; --size) {
        f.setPixelSize(size);
        advance = QFontMetrics(f).horizontalAdvance(frame->title());
        if (advance <= kCaptionWidth) {
            break;
        }
    }
    if (advance > 0 && advance < kCaptionWidth) {
        f.setLetterSpacing(QFont::AbsoluteSpacing,
                           static_cast<qreal>(kCaptionWidth - advance) / static_cast<qreal>(frame->title().size()));
    }
    frame->setFont(f);
    frame->setStyleSheet(QStringLiteral("QGroupBox::title { subcontrol-origin: margin; left: 12px; }"));
}

} // namespace

FrmMain::FrmMain(ProgramState& state, MidiEngine& engine, Questions& questions, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      state_(state), engine_(engine), questions_(questions),
      roll_(state, *this), ctx_{state, engine, *this, questions, roll_}
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QStringLiteral("Qwertone"));
    setWindowIcon(appIcon());
    buildControls();
    buildMenus();
    // A fixed window: nothing here follows a change of its size.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // The engine may report the end of playback on its own thread: the report is posted to
    // this window's thread, and dropped if the window is gone by then.
    QPointer<FrmMain> self(this);
    engine_.setPlaybackEndedHandler([self] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (self != nullptr) {
                    emit self->playbackEnded();
                }
            },
            Qt::QueuedConnection);
    });
}

FrmMain::~FrmMain() { engine_.setPlaybackEndedHandler({}); }

void FrmMain::buildControls()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(kInnerWidth, kInnerHeight);
    // The controls are sized for an 8-point sans serif font at 96 dots per inch.
    QFont small = client->font();
    small.setPixelSize(11);
    client->setFont(small);
    setCentralWidget(client);

    cmdRecord_ = new QPushButton(QStringLiteral("Record"), client);
    cmdRecord_->setObjectName(QStringLiteral("CmdRecord"));
    cmdRecord_->setGeometry(twipsRect(240, 0, 735, 255));
    cmdRecord_->setFocusPolicy(Qt::NoFocus);
    connect(cmdRecord_, &QPushButton::clicked, this, [this] { CmdRecord_Click(ctx_); });

    cmdStop_ = new QPushButton(QStringLiteral("Stop"), client);
    cmdStop_->setObjectName(QStringLiteral("CmdStop"));
    cmdStop_->setGeometry(twipsRect(1080, 0, 735, 255));
    cmdStop_->setFocusPolicy(Qt::NoFocus);
    cmdStop_->setEnabled(false);
    connect(cmdStop_, &QPushButton::clicked, this, [this] { CmdStop_Click(ctx_); });

    makeLabel(client, "Label2", "Patch:", twipsRect(2520, 0, 495, 255));
    lstInst_ = new QListWidget(client);
    lstInst_->setObjectName(QStringLiteral("LstInst"));
    lstInst_->setGeometry(twipsRect(3120, 0, 2655, 1035));
    lstInst_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list is used by clicking and never keeps the keyboard focus.
    lstInst_->setFocusPolicy(Qt::NoFocus);
    lstInst_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(lstInst_, &QListWidget::currentRowChanged, this, [this](int row) { LstInst_Click(row); });
    // A click on the patch the list shows already chooses it too: after New or
    // Open the list may show a patch that the track does not have.
    lstInst_->viewport()->installEventFilter(this);
    connect(lstInst_, &QListWidget::itemPressed, this, [this](QListWidgetItem* item) {
        const int row = lstInst_->row(item);
        if (row == instRowAtPress_) {
            LstInst_Click(row);
        }
    });

    makeLabel(client, "Label5", "Tempo:", twipsRect(5880, 0, 615, 255));
    lblTempo_ = makeLabel(client, "LblTempo", "50", twipsRect(6480, 0, 375, 255));
    // The thumb stands where the bar's rule (tempo = 200 - position) gives the start-up tempo 50.
    vscTempo_ = makeBar(client, "VScTempo", Qt::Vertical, twipsRect(6840, 0, 255, 255), 1, 200, 150, 1, 1);

    picture1_ = new KeyboardPicture(ctx_, client);
    picture1_->setObjectName(QStringLiteral("Picture1"));
    picture1_->setGeometry(twipsRect(120, 360, 2895, 615));

    makeLabel(client, "Label3", "Volume:", twipsRect(5880, 360, 615, 255));
    lblVol_ = makeLabel(client, "LblVol", "96", twipsRect(6480, 360, 375, 255));
    vscVol_ = makeBar(client, "VScVol", Qt::Vertical, twipsRect(6840, 360, 255, 255), 0, 127, 32, 1, 10);

    makeLabel(client, "Label4", "Octave:", twipsRect(5880, 720, 735, 255));
    lblOctave_ = makeLabel(client, "LblOctave", "0", twipsRect(6480, 720, 255, 255));
    vscOctave_ = makeBar(client, "VScOctave", Qt::Vertical, twipsRect(6840, 720, 255, 255), -3, 3, 0, 1, 1);

    // Change (an arrow, a click beside the thumb, the end of a drag) and Scroll (the thumb
    // being dragged) do the same.
    for (auto [bar, handler] :
         {std::pair{vscTempo_, &FrmMain::VScTempo_Change}, std::pair{vscVol_, &FrmMain::VScVol_Change},
          std::pair{vscOctave_, &FrmMain::VScOctave_Change}}) {
        connect(bar, &QScrollBar::valueChanged, this, handler);
        connect(bar, &QScrollBar::sliderMoved, this, handler);
    }

    makeLabel(client, "Label1", "Track:", twipsRect(120, 1080, 495, 255));
    frame1_ = new QGroupBox(QString::fromLatin1(kTrackCaption), client);
    frame1_->setObjectName(QStringLiteral("Frame1"));
    frame1_->setGeometry(twipsRect(720, 1080, 6135, 615));
    frame1_->setFocusPolicy(Qt::NoFocus);
    fitTrackCaption(frame1_);
    auto* tracks = new QButtonGroup(this);
    tracks->setExclusive(true);
    for (int i = 0; i < 16; ++i) {
        auto* opt = new QRadioButton(frame1_);
        opt->setObjectName(QStringLiteral("OptTrack%1").arg(i));
        opt->setGeometry(twipsRect(240 + 360 * i, 240, 255, 255));
        opt->setFocusPolicy(Qt::NoFocus);
        opt->setToolTip(QStringLiteral("Track %1").arg(i + 1));
        opt->setChecked(i == 0);
        tracks->addButton(opt, i);
        optTrack_[static_cast<std::size_t>(i)] = opt;
        connect(opt, &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) {
                OptTrack_Click(i);
            }
        });
    }

    // The roll is far wider than the window: a clipping parent shows the part at -left.
    rollClip_ = new QWidget(client);
    rollClip_->setObjectName(QStringLiteral("PicRollClip"));
    rollClip_->setGeometry(0, px(kRollTop), kInnerWidth, RollImage::kHeight);
    picRoll_ = new RollWidget(roll_, rollClip_);
    picRoll_->setObjectName(QStringLiteral("PicRoll"));
    picRoll_->move(0, 0);

    hscRoll_ = makeBar(client, "HScRoll", Qt::Horizontal, twipsRect(0, 3720, 7095, 255), 0, kRollScrollMax, 0,
                       kRollScrollSmall, kRollScrollLarge);
    connect(hscRoll_, &QScrollBar::valueChanged, this, &FrmMain::HScRoll_Change);
    connect(hscRoll_, &QScrollBar::sliderMoved, this, &FrmMain::HScRoll_Change);

    // An etched rule above the status line: a button-shadow line with a light one under it.
    makeRule(client, "Line1", QRect(0, px(4080) - 1, px(7080) + 1, 2), QPalette::Dark);
    makeRule(client, "Line2", QRect(0, px(4080), px(7080) + 1, 1), QPalette::Light);

    // A label paints no background of its own: the status line is transparent.
    lblStatus_ = makeLabel(client, "LblStatus", "Qwertone", twipsRect(0, 4200, 7095, 255));
}

QAction* FrmMain::addItem(QMenu* menu, const char* name, const char* caption, std::function<void()> command)
{
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, [command = std::move(command)] { command(); });
    return action;
}

void FrmMain::buildMenus()
{
    auto command = [this](void (*f)(Context&)) { return [this, f] { f(ctx_); }; };
    auto submenu = [](QMenu* parent, const char* name, const char* caption) {
        QMenu* menu = parent->addMenu(QString::fromUtf8(caption));
        menu->setObjectName(QString::fromLatin1(name));
        menu->menuAction()->setObjectName(QString::fromLatin1(name));
        return menu;
    };
    auto topMenu = [this](const char* name, const char* caption) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(caption));
        menu->setObjectName(QString::fromLatin1(name));
        menu->menuAction()->setObjectName(QString::fromLatin1(name));
        return menu;
    };
    auto separator = [](QMenu* menu, const char* name) {
        menu->addSeparator()->setObjectName(QString::fromLatin1(name));
    };

    QMenu* file = topMenu("mnufile", "&File");
    addItem(file, "mnufilenew", "&New", command(&newSong));
    addItem(file, "mnufileopen", "&Open", command(&mnufileopen_Click));
    addItem(file, "mnufilesave", "&Save", command(&mnufilesave_Click));
    addItem(file, "mnufilesaveas", "Save &as ...", command(&mnufilesaveas_Click));
    separator(file, "mnufilehyph");
    addItem(file, "mnufileexit", "E&xit", [this] { Form_Unload(); });

    QMenu* edit = topMenu("mnuedit", "&Edit");
    mnueditcut_ = addItem(edit, "mnueditcut", "C&ut", command(&mnueditcut_Click));
    mnueditcut_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    mnueditcut_->setEnabled(false);
    mnueditcopy_ = addItem(edit, "mnueditcopy", "&Copy", command(&mnueditcopy_Click));
    mnueditcopy_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    mnueditcopy_->setEnabled(false);
    mnueditpaste_ = addItem(edit, "mnueditpaste", "&Paste", command(&pasteClipboard));
    mnueditpaste_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    mnueditpaste_->setEnabled(false);
    mnueditpastespecial_ = submenu(edit, "mnueditpastespecial", "Paste &Special");
    addItem(mnueditpastespecial_, "mnueditpastetransposed", "&Transpose", command(&pasteTransposed));
    addItem(mnueditpastespecial_, "mnueditpastevolume", "Change &Volume", command(&pasteChangedVelocity));
    mnueditpastespecial_->setEnabled(false);
    mnueditpastespecial_->menuAction()->setEnabled(false);

    QMenu* midi = topMenu("mnurecorder", "&Midi");
    // Record and Stop are never disabled here, unlike the buttons they stand for.
    addItem(midi, "mnumidirecord", "&Record", command(&CmdRecord_Click));
    addItem(midi, "mnumidistop", "&Stop", command(&CmdStop_Click));
    separator(midi, "mnurecorderhyph");
    mnumidiPitchWheel_ =
        addItem(midi, "mnumidiPitchWheel", "&Pitch Wheel Active", [this] { mnumidiPitchWheel_Click(); });
    mnumidiPitchWheel_->setCheckable(true);
    mnumidiPitchWheel_->setChecked(false);
    mnumidioutput_ = submenu(midi, "mnumidioutput", "&Output");
    connect(mnumidioutput_, &QMenu::aboutToShow, this, &FrmMain::rebuildOutputMenu);
    rebuildOutputMenu();
    QMenu* del = submenu(midi, "mnumididelete", "&Delete");
    addItem(del, "mnumidideletepitchwheel", "Pitch &Wheel", command(&mnumidideletepitchwheel_Click));
    addItem(del, "mnumidideletepatch", "Patch &Changes", command(&mnumidideletepatch_Click));
    addItem(del, "mnumidideletetrack", "Whole &Track", command(&mnumidideletetrack_Click));
    separator(midi, "mnumidihyph2");
    mnumidieditdrums_ = addItem(midi, "mnumidieditdrums", "&Edit Drums", command(&mnumidieditdrums_Click));
    mnumidieditdrums_->setEnabled(false);

    QMenu* help = topMenu("mnuhelp", "&Help");
    addItem(help, "mnuhelpabout", "&About", [this] { mnuhelpabout_Click(); });
}

void FrmMain::rebuildOutputMenu()
{
    mnumidioutput_->clear();
    qDeleteAll(mnumidioutput_->findChildren<QActionGroup*>(QString(), Qt::FindDirectChildrenOnly));
    auto* group = new QActionGroup(mnumidioutput_);
    group->setExclusive(true);
    const std::vector<std::string> names = engine_.outputNames();
    const int current = engine_.currentOutput();
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        QAction* action = mnumidioutput_->addAction(QString::fromStdString(names[static_cast<std::size_t>(i)]));
        action->setObjectName(QStringLiteral("mnumidioutput%1").arg(i));
        action->setCheckable(true);
        action->setChecked(i == current);
        group->addAction(action);
        // Queued: the menu being rebuilt is the one whose item was chosen.
        connect(
            action, &QAction::triggered, this, [this, i] { chooseOutput(i); }, Qt::QueuedConnection);
    }
}

void FrmMain::chooseOutput(int index)
{
    const std::vector<std::string> names = engine_.outputNames();
    const int current = engine_.currentOutput();
    if (index != current && !engine_.selectOutput(index)) {
        auto name = [&names](int i) {
            return i >= 0 && i < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(i)] : std::string("?");
        };
        questions_.message("The MIDI output \"" + name(index) + "\" could not be opened. The program goes on with \"" +
                               name(engine_.currentOutput()) + "\".",
                           kTitle, Icon::Error);
    }
    rebuildOutputMenu();
}

void FrmMain::Form_Load()
{
    state_.black = kBlack;
    state_.darkGreen = kDarkGreen;
    state_.white = kWhite;
    state_.red = kRed;
    state_.stepsPerMeasure = 32;
    // The song is empty and the tempo still 0: only the grid is drawn.
    roll_.drawRoll();
    setFileName(ctx_, "noname.mid");
    // Shown before the window: the program starts normally after it.
    if (engine_.beginMidi(kEngineQueueSize) == 0) {
        questions_.message("Unable to open the midimapper.");
    }
    state_.velocity = 96;
    state_.curTrack = 0;
    state_.tempo = 50;
    // Selecting the first patch sends its program change on channel 0.
    lstInst_->clear();
    for (const char* name : kPatchNames) {
        lstInst_->addItem(QString::fromLatin1(name));
    }
    lstInst_->setCurrentRow(0);
    fillKeyMap(state_);
    show();
    focusKeyboard();
}

void FrmMain::Form_Unload() { shutdown(ctx_); }

void FrmMain::openSong(const std::string& path)
{
    if (loadSong(ctx_, path)) {
        setFileName(ctx_, path);
    }
    roll_.drawRoll();
}

void FrmMain::closeEvent(QCloseEvent* event)
{
    // Closing cannot be refused and asks nothing, also during a take.
    if (!state_.ending) {
        Form_Unload();
    }
    event->accept();
}

void FrmMain::OptTrack_Click(int index)
{
    state_.curTrack = static_cast<int16_t>(index);
    // Selecting another entry runs the patch selection on the new track's channel.
    lstInst_->setCurrentRow(state_.patches[static_cast<std::size_t>(index)]);
    roll_.drawRoll();
    focusKeyboard();
}

bool FrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lstInst_->viewport() && event->type() == QEvent::MouseButtonPress) {
        instRowAtPress_ = lstInst_->currentRow();
    }
    return QMainWindow::eventFilter(watched, event);
}

void FrmMain::LstInst_Click(int row)
{
    if (row < 0) {
        return;
    }
    selectPatch(ctx_, static_cast<int16_t>(row));
}

// The bars read the thumb's position, which is the value except while a drag without
// tracking moves the thumb alone.
void FrmMain::VScTempo_Change()
{
    // The bar's far end would give 0 ms per step, which nothing can divide by: 1 instead.
    state_.tempo = static_cast<int16_t>(std::max(1, 200 - vscTempo_->sliderPosition()));
    lblTempo_->setText(QString::fromStdString(formatNumber(state_.tempo)));
    focusKeyboard();
}

void FrmMain::VScVol_Change()
{
    state_.velocity = static_cast<int16_t>(127 - vscVol_->sliderPosition());
    lblVol_->setText(QString::fromStdString(formatNumber(state_.velocity)));
    focusKeyboard();
}

void FrmMain::VScOctave_Change()
{
    state_.octaveShift = static_cast<int16_t>(-vscOctave_->sliderPosition());
    lblOctave_->setText(QString::fromStdString(formatNumber(state_.octaveShift)));
    focusKeyboard();
}

void FrmMain::HScRoll_Change(int value)
{
    roll_.scrollTo(value);
    placeRoll(roll_.left());
}

void FrmMain::mnumidiPitchWheel_Click()
{
    state_.pitchWheelActive = !state_.pitchWheelActive;
    mnumidiPitchWheel_->setChecked(state_.pitchWheelActive);
}

void FrmMain::mnuhelpabout_Click()
{
    if (frmAbout_ == nullptr) {
        frmAbout_ = new FrmAbout(state_, this);
    }
    frmAbout_->runModal();
    takeBackKeyboard();
}

FrmBeat& FrmMain::drumWindow()
{
    if (frmBeat_ == nullptr) {
        frmBeat_ = new FrmBeat(state_, engine_, this);
    }
    return *frmBeat_;
}

void FrmMain::placeRoll(int left)
{
    if (picRoll_->x() == left) {
        return;
    }
    picRoll_->move(left, 0);
    // At once: a drag that scrolls the roll draws the box at its new place in the same move.
    rollClip_->repaint();
}

void FrmMain::setStatus(const std::string& text) { lblStatus_->setText(QString::fromStdString(text)); }

void FrmMain::setCaption(const std::string& text) { setWindowTitle(QString::fromStdString(text)); }

void FrmMain::setEnabled(Control control, bool enabled)
{
    switch (control) {
    case Control::EditCut: mnueditcut_->setEnabled(enabled); break;
    case Control::EditCopy: mnueditcopy_->setEnabled(enabled); break;
    case Control::EditPaste:
        mnueditpaste_->setEnabled(enabled);
        mnueditpastespecial_->setEnabled(enabled);
        mnueditpastespecial_->menuAction()->setEnabled(enabled);
        break;
    case Control::EditDrums: mnumidieditdrums_->setEnabled(enabled); break;
    case Control::RecordButton: cmdRecord_->setEnabled(enabled); break;
    case Control::StopButton: cmdStop_->setEnabled(enabled); break;
    }
}

void FrmMain::focusKeyboard() { picture1_->setFocus(Qt::OtherFocusReason); }

void FrmMain::takeBackKeyboard()
{
    // A window of our own that was just hidden may still hold the keyboard focus
    // where the window system does not hand it back: the keys belong to the piano.
    if (!state_.ending) {
        activateWindow();
        focusKeyboard();
    }
}

void FrmMain::rollChanged() { picRoll_->update(); }

void FrmMain::setRollLeft(int left) { placeRoll(left); }

int FrmMain::innerWidth() { return centralWidget()->width(); }

void FrmMain::processEvents() { QCoreApplication::processEvents(); }

void FrmMain::waitForPlayback()
{
    if (state_.ending) {
        return;
    }
    // Every wait that runs, nested ones too, ends with the same report.
    QEventLoop loop;
    connect(this, &FrmMain::playbackEnded, &loop, &QEventLoop::quit);
    // Connected first, asked second: an end between the two is not missed.
    if (engine_.midiPlaying() != 1 || state_.ending) {
        return;
    }
    loop.exec();
}

void FrmMain::showDrumWindow()
{
    FrmBeat& beat = drumWindow();
    beat.showsettings();
    beat.runModal();
    takeBackKeyboard();
}

void FrmMain::meterChanged() { drumWindow().syncMeter(); }

void FrmMain::tempoChanged()
{
    // Moved without running the bar's handlers: the tempo is the song's, not the user's choice.
    const QSignalBlocker blocker(vscTempo_);
    // A file's tempo may be slower than the bar's end (199): the bar then reaches that far, so
    // that its next step changes the tempo by one.
    vscTempo_->setMinimum(std::min(1, 200 - state_.tempo));
    vscTempo_->setValue(200 - state_.tempo);
    lblTempo_->setText(QString::fromStdString(formatNumber(state_.tempo)));
}

void FrmMain::exitProgram()
{
    // Leaves every running event loop (a take's wait, a dialog, the main loop) and makes
    // any loop started while they unwind return at once.
    QCoreApplication::exit(0);
}

} // namespace qw
