#include "ui/DrumWindow.h"

#include "drums/DrumPattern.h"
#include "model/ProgramState.h"
#include "engine/MidiEngine.h"
#include "ui/Twips.h"

#include <QCloseEvent>
#include <QColor>
#include <QFont>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QStyle>
#include <QTimer>

#include <functional>
#include <utility>

namespace qw {

namespace {

constexpr int kShownIn34 = 24;
constexpr int kDrumStatus = 0x99; // note on, drum channel
constexpr int kAuditionVelocity = 64;
constexpr int kAuditionMs = 300;
constexpr int kSmallestNameFont = 8; // pixels

// Colours are kept as 0x00BBGGRR.
QColor toQColor(uint32_t bgr)
{
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

void paintCell(QLabel* cell, bool on)
{
    QPalette pal = cell->palette();
    pal.setColor(QPalette::Window, toQColor(on ? kBlack : kWhite));
    pal.setColor(QPalette::WindowText, toQColor(kBlack));
    cell->setPalette(pal);
}

// The drum list, telling which drum the user picked with the mouse or the
// keyboard; a selection made by the program goes unnoticed.
class DrumList : public QListWidget {
public:
    DrumList(QWidget* parent, std::function<void(int)> picked) : QListWidget(parent), picked_(std::move(picked)) {}

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        QListWidget::mousePressEvent(event);
        pickedAt(event);
    }
    // A quick second click comes as a double click; it plays again.
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        QListWidget::mouseDoubleClickEvent(event);
        pickedAt(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const int before = currentRow();
        QListWidget::mouseMoveEvent(event);
        pickedIfMoved(before);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        const int before = currentRow();
        QListWidget::keyPressEvent(event);
        pickedIfMoved(before);
    }

private:
    void pickedAt(QMouseEvent* event)
    {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && index.isValid()) {
            picked_(index.row());
        }
    }
    void pickedIfMoved(int before)
    {
        if (currentRow() != before && currentRow() >= 0) {
            picked_(currentRow());
        }
    }

    std::function<void(int)> picked_;
};

// The ruler's number of a step, centred over the step's accent cell, in the
// strip above it.
QLabel* makeRulerNumber(QWidget* parent, int step)
{
    constexpr int kWidth = 23; // odd, as the cells are: one middle column for both
    const QRect cell = twipsRect(240 + 120 * step, 240, 135, 135);
    auto* number = new QLabel(QString::number(step), parent);
    number->setGeometry(cell.left() + (cell.width() - kWidth) / 2, 1, kWidth, cell.top() - 1);
    number->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    return number;
}

// The largest font, up to the list's own, in which every drum name fits the
// list beside its scroll bar.
void fitDrumNames(QListWidget* list)
{
    const int room =
        list->width() - 2 * list->frameWidth() - list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    QFont font = list->font();
    for (int size = font.pixelSize(); size > kSmallestNameFont; --size) {
        if (list->sizeHintForColumn(0) <= room) {
            break;
        }
        font.setPixelSize(size - 1);
        list->setFont(font);
    }
}

QLabel* makeCell(QWidget* parent, int left, int top)
{
    auto* cell = new QLabel(parent);
    cell->setGeometry(twipsRect(left, top, 135, 135));
    cell->setFrameStyle(QFrame::Box | QFrame::Plain);
    cell->setLineWidth(1);
    cell->setAutoFillBackground(true);
    paintCell(cell, false);
    return cell;
}

} // namespace

DrumWindow::DrumWindow(ProgramState& state, MidiEngine& engine, QWidget* parent)
    : ModalWindow(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), state_(state), engine_(engine)
{
    setWindowTitle("Drum Pattern");
    setWindowModality(Qt::ApplicationModal);
    resize(px(7080), px(1125));
    move(px(1740), px(2220));
    // The controls are laid out for a small 8-point face.
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);

    drumList_ = new DrumList(this, [this](int drum) { playDrum(drum); });
    drumList_->setGeometry(twipsRect(0, 0, 1935, 1035));
    drumList_->setSelectionMode(QAbstractItemView::SingleSelection);
    drumList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    accentLabel_ = new QLabel("Accent:", this);
    accentLabel_->setGeometry(twipsRect(2040, 120, 615, 255));
    beatLabel_ = new QLabel("Beat:", this);
    beatLabel_->setGeometry(twipsRect(2040, 480, 495, 255));

    // The ruler: numbers over steps 0, 4, ..., 28, each centred over its cell,
    // in place of a caption whose blanks could never line up in every font.
    stepFrame_ = new QGroupBox(this);
    stepFrame_->setGeometry(twipsRect(2640, 0, 4335, 735));
    for (int step = 0; step < kDrumSteps; step += 4) {
        rulerNumbers_[step / 4] = makeRulerNumber(stepFrame_, step);
    }
    for (int i = 0; i < kDrumSteps; ++i) {
        accentCells_[i] = makeCell(stepFrame_, 240 + 120 * i, 240);
        beatCells_[i] = makeCell(stepFrame_, 240 + 120 * i, 480);
        accentCells_[i]->installEventFilter(this);
        beatCells_[i]->installEventFilter(this);
    }

    fourFourOption_ = new QRadioButton("4/4", this);
    fourFourOption_->setGeometry(twipsRect(2040, 840, 615, 255));
    fourFourOption_->setChecked(true);
    threeFourOption_ = new QRadioButton("3/4", this);
    threeFourOption_->setGeometry(twipsRect(2760, 840, 735, 255));
    clearButton_ = new QPushButton("Clear", this);
    clearButton_->setGeometry(twipsRect(4200, 840, 735, 255));
    clearAllButton_ = new QPushButton("Clear All", this);
    clearAllButton_->setGeometry(twipsRect(5280, 840, 735, 255));
    okButton_ = new QPushButton("OK", this);
    okButton_->setGeometry(twipsRect(6360, 840, 615, 255));

    connect(threeFourOption_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            chooseThreeFour();
        }
    });
    connect(fourFourOption_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            chooseFourFour();
        }
    });
    connect(clearButton_, &QPushButton::clicked, this, &DrumWindow::clearDrum);
    connect(clearAllButton_, &QPushButton::clicked, this, &DrumWindow::clearAllDrums);
    connect(okButton_, &QPushButton::clicked, this, &QWidget::hide);

    connect(drumList_, &QListWidget::currentRowChanged, this, &DrumWindow::showGrid);
    // The list always has one drum selected, as the beat row always shows one.
    connect(drumList_, &QListWidget::itemSelectionChanged, this, [this] {
        if (drumList_->selectedItems().isEmpty() && drumList_->currentItem() != nullptr) {
            drumList_->currentItem()->setSelected(true);
        }
    });

    for (const std::string& name : kDrumNames) {
        drumList_->addItem(QString::fromStdString(name));
    }
    fitDrumNames(drumList_);
    drumList_->setCurrentRow(0);

    // Normally the window starts in 4/4; a 3/4 song read before the window's
    // first use must show 3/4 here too.
    if (state_.stepsPerMeasure == kShownIn34) {
        threeFourOption_->setChecked(true);
    }
}

bool DrumWindow::cellIsOn(const QLabel* cell) { return cell->palette().color(QPalette::Window) != toQColor(kWhite); }

int DrumWindow::selectedDrum() const
{
    const int row = drumList_->currentRow();
    return row >= 0 && row < kDrumCount ? row : 0;
}

void DrumWindow::showGrid()
{
    const int drum = selectedDrum();
    for (int i = 0; i < kDrumSteps; ++i) {
        paintCell(accentCells_[i], state_.accents[i] == 1);
        paintCell(beatCells_[i], state_.drumGrid[i][drum] == 1);
    }
}

void DrumWindow::runModal() { runModalLoop(); }

void DrumWindow::syncMeter()
{
    // A meter the window has no option for (a file's 2/4 or 12/8) stays the song's: the window
    // does not open on such a song, and an option's effects would change its measure.
    if (!drumWindowHoldsMeter(state_)) {
        return;
    }
    QRadioButton* option = state_.stepsPerMeasure == kShownIn34 ? threeFourOption_ : fourFourOption_;
    if (option->isChecked()) {
        // Already selected: no toggle comes, but its effects still apply.
        if (option == threeFourOption_) {
            chooseThreeFour();
        } else {
            chooseFourFour();
        }
    } else {
        option->setChecked(true);
    }
}

bool DrumWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) {
        return QWidget::eventFilter(watched, event);
    }
    // A quick second click arrives as a double click; it toggles as well.
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) {
        return QWidget::eventFilter(watched, event);
    }
    for (int i = 0; i < kDrumSteps; ++i) {
        if (watched == beatCells_[i]) {
            toggleBeat(i);
            return true;
        }
        if (watched == accentCells_[i]) {
            toggleAccent(i);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DrumWindow::closeEvent(QCloseEvent* event)
{
    // While shown, only OK ends the window. A hidden window, or the program
    // ending, must not hold up the application's quit.
    if (isVisible() && !state_.ending) {
        event->ignore();
        return;
    }
    event->accept();
}

void DrumWindow::toggleBeat(int index)
{
    const int drum = selectedDrum();
    const bool on = !cellIsOn(beatCells_[index]);
    state_.drumGrid[index][drum] = on ? 1 : 0;
    paintCell(beatCells_[index], on);
}

void DrumWindow::toggleAccent(int index)
{
    const bool on = !cellIsOn(accentCells_[index]);
    state_.accents[index] = on ? 1 : 0;
    paintCell(accentCells_[index], on);
}

void DrumWindow::chooseThreeFour()
{
    state_.stepsPerMeasure = kShownIn34;
    showLastSteps(false);
}

void DrumWindow::chooseFourFour()
{
    state_.stepsPerMeasure = kDrumSteps;
    showLastSteps(true);
}

void DrumWindow::showLastSteps(bool shown)
{
    for (int i = kShownIn34; i < kDrumSteps; ++i) {
        accentCells_[i]->setVisible(shown);
        beatCells_[i]->setVisible(shown);
    }
}

void DrumWindow::clearDrum()
{
    const int drum = selectedDrum();
    for (int i = 0; i < kDrumSteps; ++i) {
        state_.drumGrid[i][drum] = 0;
    }
    showGrid();
}

void DrumWindow::clearAllDrums()
{
    clearDrumGrid(state_);
    showGrid();
}

void DrumWindow::playDrum(int drum)
{
    const auto note = static_cast<int16_t>(kFirstDrumNote + drum);
    engine_.cmdMidi(kDrumStatus, note, kAuditionVelocity);
    QTimer::singleShot(kAuditionMs, this, [this, note] { engine_.cmdMidi(kDrumStatus, note, 0); });
}

} // namespace qw
