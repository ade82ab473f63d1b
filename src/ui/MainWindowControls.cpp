// The main window's controls: where each stands, what it shows at first and which
// slot it drives.

#include "ui/MainWindow.h"

#include "commands/KeptSettings.h"
#include "commands/Playing.h"
#include "commands/Takes.h"
#include "live/Keyboard.h"
#include "roll/RollFrame.h"
#include "roll/RollImage.h"
#include "roll/RollScale.h"
#include "ui/KeyboardPicture.h"
#include "ui/RollAxes.h"
#include "ui/RollWidget.h"
#include "ui/SettingsStore.h"
#include "ui/TracksWindow.h"
#include "ui/Twips.h"

#include <QButtonGroup>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QString>
#include <QTimer>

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
constexpr int kKeyAxisWidth = 40;
constexpr int kRulerHeight = 18;
constexpr int kRowScrollStep = 3; // rows per notch of the wheel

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

void MainWindow::buildControls()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setMinimumSize(kInnerWidth, kInnerHeight);
    client->resize(kInnerWidth, kInnerHeight);
    // The controls are sized for an 8-point sans serif font at 96 dots per inch.
    QFont small = client->font();
    small.setPixelSize(11);
    client->setFont(small);
    setCentralWidget(client);

    recordButton_ = new QPushButton(QStringLiteral("Record"), client);
    recordButton_->setObjectName(QStringLiteral("CmdRecord"));
    recordButton_->setGeometry(twipsRect(240, 0, 735, 255));
    recordButton_->setFocusPolicy(Qt::NoFocus);
    connect(recordButton_, &QPushButton::clicked, this, [this] { recordTake(ctx_); });

    stopButton_ = new QPushButton(QStringLiteral("Stop"), client);
    stopButton_->setObjectName(QStringLiteral("CmdStop"));
    stopButton_->setGeometry(twipsRect(1080, 0, 735, 255));
    stopButton_->setFocusPolicy(Qt::NoFocus);
    stopButton_->setEnabled(false);
    connect(stopButton_, &QPushButton::clicked, this, [this] { stopPlayback(ctx_); });

    // In the gap between Stop and "Patch:", as far from Stop as Stop is from Record.
    playButton_ = new QPushButton(QStringLiteral("Play"), client);
    playButton_->setObjectName(QStringLiteral("CmdPlay"));
    playButton_->setGeometry(twipsRect(1920, 0, 495, 255));
    playButton_->setFocusPolicy(Qt::NoFocus);
    connect(playButton_, &QPushButton::clicked, this, [this] { playSong(ctx_); });

    // Edit Notes, in the free space left of Record so that every other control keeps its place.
    editNotesButton_ = new QPushButton(QString::fromUtf8("\u270E"), client);
    editNotesButton_->setObjectName(QStringLiteral("CmdEditNotes"));
    editNotesButton_->setToolTip(QStringLiteral("Edit Notes (Ctrl+E)"));
    editNotesButton_->setGeometry(twipsRect(0, 0, 240, 255));
    editNotesButton_->setFocusPolicy(Qt::NoFocus);
    editNotesButton_->setCheckable(true);
    connect(editNotesButton_, &QPushButton::clicked, this, [this](bool on) { setEditNotes(on); });

    makeLabel(client, "Label2", "Patch:", twipsRect(2520, 0, 495, 255));
    patchList_ = new QListWidget(client);
    patchList_->setObjectName(QStringLiteral("LstInst"));
    patchList_->setGeometry(twipsRect(3120, 0, 2655, 1035));
    patchList_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list is used by clicking and never keeps the keyboard focus.
    patchList_->setFocusPolicy(Qt::NoFocus);
    patchList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(patchList_, &QListWidget::currentRowChanged, this, [this](int row) { choosePatchRow(row); });
    // A click on the patch the list shows already chooses it too: after New or
    // Open the list may show a patch that the track does not have.
    patchList_->viewport()->installEventFilter(this);
    connect(patchList_, &QListWidget::itemPressed, this, [this](QListWidgetItem* item) {
        const int row = patchList_->row(item);
        if (row == patchRowAtPress_) {
            choosePatchRow(row);
        }
    });

    makeLabel(client, "Label5", "Tempo:", twipsRect(5880, 0, 615, 255));
    tempoLabel_ = makeLabel(client, "LblTempo", "50", twipsRect(6480, 0, 375, 255));
    // The thumb stands where the bar's rule (tempo = 200 - position) gives the start-up tempo 50.
    tempoBar_ = makeBar(client, "VScTempo", Qt::Vertical, twipsRect(6840, 0, 255, 255), 1, 200, 150, 1, 1);

    keyboard_ = new KeyboardPicture(ctx_, client);
    // The tracks window's meter of the current track lights while a key is held; during Play
    // and takes the position line's timer looks.
    connect(keyboard_, &KeyboardPicture::keysChanged, this, [this] {
        if (!tracksWindow_.isNull() && tracksWindow_->isVisible() && !positionTimer_->isActive()) {
            tracksWindow_->showSounding(0, false);
        }
    });
    keyboard_->setObjectName(QStringLiteral("Picture1"));
    keyboard_->setGeometry(twipsRect(120, 360, 2895, 615));

    makeLabel(client, "Label3", "Volume:", twipsRect(5880, 360, 615, 255));
    velocityLabel_ = makeLabel(client, "LblVol", "96", twipsRect(6480, 360, 375, 255));
    velocityBar_ = makeBar(client, "VScVol", Qt::Vertical, twipsRect(6840, 360, 255, 255), 0, 127, 32, 1, 10);

    makeLabel(client, "Label4", "Octave:", twipsRect(5880, 720, 735, 255));
    octaveLabel_ = makeLabel(client, "LblOctave", "0", twipsRect(6480, 720, 255, 255));
    octaveBar_ = makeBar(client, "VScOctave", Qt::Vertical, twipsRect(6840, 720, 255, 255), -3, 3, 0, 1, 1);

    // A new value (an arrow, a click beside the thumb, the end of a drag) and the thumb
    // being dragged do the same.
    for (auto [bar, handler] :
         {std::pair{tempoBar_, &MainWindow::changeTempo}, std::pair{velocityBar_, &MainWindow::changeVelocity},
          std::pair{octaveBar_, &MainWindow::changeOctave}}) {
        connect(bar, &QScrollBar::valueChanged, this, handler);
        connect(bar, &QScrollBar::sliderMoved, this, handler);
    }

    makeLabel(client, "Label1", "Track:", twipsRect(120, 1080, 495, 255));
    trackFrame_ = new QGroupBox(QString::fromLatin1(kTrackCaption), client);
    trackFrame_->setObjectName(QStringLiteral("Frame1"));
    trackFrame_->setGeometry(twipsRect(720, 1080, 6135, 615));
    trackFrame_->setFocusPolicy(Qt::NoFocus);
    fitTrackCaption(trackFrame_);
    auto* tracks = new QButtonGroup(this);
    tracks->setExclusive(true);
    for (int i = 0; i < 16; ++i) {
        auto* opt = new QRadioButton(trackFrame_);
        opt->setObjectName(QStringLiteral("OptTrack%1").arg(i));
        opt->setGeometry(twipsRect(240 + 360 * i, 240, 255, 255));
        opt->setFocusPolicy(Qt::NoFocus);
        opt->setToolTip(QStringLiteral("Track %1").arg(i + 1));
        opt->setChecked(i == 0);
        tracks->addButton(opt, i);
        trackButtons_[static_cast<std::size_t>(i)] = opt;
        connect(opt, &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) {
                chooseTrack(i);
            }
        });
    }

    // The roll is far wider than the window: a clipping parent shows the part at -left.
    rollClip_ = new QWidget(client);
    rollClip_->setObjectName(QStringLiteral("PicRollClip"));
    rollClip_->setGeometry(0, px(kRollTop), kInnerWidth, RollImage::kHeight);
    rollView_ = new RollWidget(roll_, state_, rollClip_);
    rollView_->setObjectName(QStringLiteral("PicRoll"));
    rollView_->move(0, 0);
    keyAxis_ = new KeyAxis(*rollView_, rollClip_);
    keyAxis_->setObjectName(QStringLiteral("RollKeys"));
    keyAxis_->hide();
    // A key of the axis plays its own note on the current track as a key of the keyboard
    // would, with no octave shift: the rows name the notes they sound.
    connect(keyAxis_, &KeyAxis::notePressed, this, [this](int note) { pressSoundingNote(ctx_, note); });
    connect(keyAxis_, &KeyAxis::noteReleased, this, [this](int note) { releaseSoundingNote(ctx_, note); });
    ruler_ = new MeasureRuler(roll_, *rollView_, rollClip_);
    ruler_->setObjectName(QStringLiteral("RollRuler"));
    ruler_->hide();
    rowBar_ = new QScrollBar(Qt::Vertical, rollClip_);
    rowBar_->setObjectName(QStringLiteral("VScRoll"));
    rowBar_->setFocusPolicy(Qt::NoFocus);
    rowBar_->hide();
    connect(rowBar_, &QScrollBar::valueChanged, this, [this](int top) {
        rollView_->setRows(rowHeight_, top);
        keyAxis_->update();
    });
    connect(rollView_, &RollWidget::scrollWheeled, this, &MainWindow::wheelRoll);
    connect(rollView_, &RollWidget::zoomWheeled, this, [this](int steps, double x) {
        int zoom = rollView_->scale().zoom;
        for (; steps > 0; --steps) {
            zoom = RollScale::zoomedIn(zoom);
        }
        for (; steps < 0; ++steps) {
            zoom = RollScale::zoomedOut(zoom);
        }
        zoomRoll(zoom, rollView_->drawn() ? x : x + rollView_->x());
    });

    rollBar_ = makeBar(client, "HScRoll", Qt::Horizontal, twipsRect(0, 3720, 7095, 255), 0, kRollScrollMax, 0,
                       kRollScrollSmall, kRollScrollLarge);
    connect(rollBar_, &QScrollBar::valueChanged, this, &MainWindow::scrollRoll);
    connect(rollBar_, &QScrollBar::sliderMoved, this, &MainWindow::scrollRoll);

    // An etched rule above the status line: a button-shadow line with a light one under it.
    QWidget* rule = makeRule(client, "Line1", QRect(0, px(4080) - 1, px(7080) + 1, 2), QPalette::Dark);
    QWidget* light = makeRule(client, "Line2", QRect(0, px(4080), px(7080) + 1, 1), QPalette::Light);

    // A label paints no background of its own: the status line is transparent.
    statusLine_ = makeLabel(client, "LblStatus", "Qwertone", twipsRect(0, 4200, 7095, 255));

    for (QWidget* w : {static_cast<QWidget*>(rollBar_), rule, light, static_cast<QWidget*>(statusLine_)}) {
        belowRoll_.emplace_back(w, w->geometry());
    }
    // The roll follows the window's size.
    client->installEventFilter(this);
}

void MainWindow::fitRollToWindow()
{
    const QSize inner = centralWidget()->size();
    const int extraWidth = std::max(0, inner.width() - kInnerWidth);
    const int extraHeight = std::max(0, inner.height() - kInnerHeight);
    rollClip_->setGeometry(0, px(kRollTop), kInnerWidth + extraWidth, RollImage::kHeight + extraHeight);
    for (const auto& [w, designed] : belowRoll_) {
        w->setGeometry(designed.adjusted(0, extraHeight, extraWidth, extraHeight));
    }
    layOutRoll();
}

void MainWindow::layOutRoll()
{
    const QSize clip = rollClip_->size();
    const int zoom = rollView_->scale().zoom;
    rollColumns_ = roll_.columns();
    const bool grown = clip.width() > kInnerWidth || clip.height() > RollImage::kHeight;
    const bool drawn = grown || zoom != 1 || otherTracks_ || rowHeight_ != 0 || rollColumns_ > RollImage::kWidth;
    keyAxis_->setVisible(drawn && grown);
    ruler_->setVisible(drawn && grown);
    if (!drawn) {
        rowBar_->hide();
        rollView_->setDrawn(false);
        rollView_->setRows(0, 0);
        if (rollView_->scale().height != clip.height()) {
            rollView_->setScale(RollScale::fitted(zoom, clip.height()));
        }
        rollView_->move(static_cast<int>(rollView_->scale().pixelOf(roll_.left())), 0);
        updateRollBar();
        enableRowHeightItems();
        return;
    }
    QRect area(0, 0, clip.width(), clip.height());
    if (grown) {
        area.adjust(kKeyAxisWidth, kRulerHeight, 0, 0);
    }
    const bool rowsFit = rowHeight_ == 0 || rowHeight_ * RollFrame::kRows <= area.height();
    if (!rowsFit) {
        const int barWidth = rowBar_->sizeHint().width();
        area.setRight(area.right() - barWidth);
        rowBar_->setGeometry(area.right() + 1, area.top(), barWidth, area.height());
    }
    rowBar_->setVisible(!rowsFit);
    rollView_->setDrawn(true, area.size());
    rollView_->move(area.topLeft());
    keyAxis_->setGeometry(0, area.top(), kKeyAxisWidth, area.height());
    ruler_->setGeometry(area.left(), 0, area.width(), kRulerHeight);
    const int rowsHeight = rowHeight_ * RollFrame::kRows;
    rowBar_->setRange(0, rowsFit ? 0 : rowsHeight - area.height());
    rowBar_->setPageStep(area.height());
    rowBar_->setSingleStep(std::max(1, rowHeight_));
    if (!rowsFit && !middleCPlaced_) {
        // Middle C starts in the middle of the view.
        middleCPlaced_ = true;
        rowBar_->setValue(RollFrame::rowOfNote(60) * rowHeight_ + rowHeight_ / 2 - area.height() / 2);
    }
    rollView_->setRows(rowHeight_, rowsFit ? 0 : rowBar_->value());
    updateRollBar();
    enableRowHeightItems();
    rollView_->setFirstColumn(-roll_.left());
    keyAxis_->update();
    ruler_->update();
}

void MainWindow::updateRollBar()
{
    const RollScale& scale = rollView_->scale();
    const int view = rollView_->drawn() ? rollView_->width() : rollClip_->width();
    const int64_t last = std::max<int64_t>(0, rollColumns_ - 1 - scale.visibleColumns(view));
    rollBar_->setRange(0, static_cast<int>(std::min<int64_t>(last, INT32_MAX)));
    rollBar_->setPageStep(scale.pageStep());
}

void MainWindow::setRowHeight(int height)
{
    height = height < kMinRowHeight ? 0 : std::min(height, kMaxRowHeight);
    if (height == rowHeight_) {
        return;
    }
    // The note in the middle of the view stays there.
    const double middle = rollView_->height() / 2.0;
    const int note = rollView_->noteAt(middle);
    rowHeight_ = height;
    settings_->setNumber(Setting::RollRowHeight, height);
    // The first time the rows need the bar, the layout puts middle C in the middle.
    const bool placed = middleCPlaced_;
    layOutRoll();
    if (placed && note >= 0 && !rowBar_->isHidden()) {
        rowBar_->setValue(static_cast<int>(RollFrame::rowOfNote(note) * height + height / 2 - middle));
    }
}

int MainWindow::fillingRowHeight() const
{
    return std::max(1, (rollView_->drawn() ? rollView_->height() : rollClip_->height()) / RollFrame::kRows);
}

int MainWindow::nextRowHeight(int step) const
{
    const int shown = shownRowHeight();
    const int filling = fillingRowHeight();
    // The nearest set height beyond the shown one, in the step's direction.
    int set = -1;
    for (int h = kMinRowHeight; h <= kMaxRowHeight; h += 2) {
        if ((step < 0 && h < shown) || (step > 0 && h > shown && set < 0)) {
            set = h;
        }
    }
    // The filling rows come next when they lie between the shown height and that set one.
    const bool fillingBeyond = rowHeight_ != 0 && (step < 0 ? filling < shown : filling > shown);
    if (fillingBeyond && (set < 0 || (step < 0 ? filling >= set : filling <= set))) {
        return 0;
    }
    return set;
}

void MainWindow::enableRowHeightItems()
{
    if (tallerRowsItem_ == nullptr || shorterRowsItem_ == nullptr) {
        return; // the menus are not made yet
    }
    tallerRowsItem_->setEnabled(nextRowHeight(1) >= 0);
    shorterRowsItem_->setEnabled(nextRowHeight(-1) >= 0);
}

int MainWindow::shownRowHeight() const
{
    if (rowHeight_ > 0) {
        return rowHeight_;
    }
    return std::max(1, (rollView_->drawn() ? rollView_->height() : rollClip_->height()) / RollFrame::kRows);
}

void MainWindow::wheelRoll(int angle, bool sideways)
{
    constexpr int kNotch = 120;
    if (sideways) {
        const int columns = angle * rollBar_->singleStep() / kNotch;
        rollBar_->setValue(rollBar_->value() - columns);
        return;
    }
    if (!rowBar_->isHidden()) {
        rowBar_->setValue(rowBar_->value() - angle * kRowScrollStep * std::max(1, rowHeight_) / kNotch);
    }
}

} // namespace qw
