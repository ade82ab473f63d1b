/*
 * Builds the fixed-size About dialog once, in the constructor, from coordinates that px() and
 * twipsRect() turn into pixels. Labels are created first and their text is fitted afterwards,
 * since the fitting works on the finished labels. runModal() redraws the key picture from the
 * shared program state and then enters the modal loop, which the OK button ends by hiding the
 * window. Close requests go through closeEvent(), which weighs visibility against the state's
 * ending flag.
 */
#include "ui/AboutWindow.h"

#include "commands/UsageNotes.h"
#include "model/ProgramState.h"
#include "ui/AppIcon.h"
#include "ui/FitLabel.h"
#include "ui/KeyLayoutPicture.h"
#include "ui/Twips.h"

#include <QCloseEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>

#ifndef QWERTONE_VERSION
// Must stay a string literal, because the title text joins it to its neighbours at compile time.
#define QWERTONE_VERSION "unknown"
#endif

namespace qw {

namespace {

constexpr double kTextPoints = 8.25;

// Below the three steps, one line for each of the program's other features.
constexpr int kNotesTop = 5280;
constexpr int kNoteHeight = 255;
// Follows the number of notes, so a new note also moves the last rule, the OK button and the
// window's height. Four notes, for example, would give 5280 + 4 * 255 = 6300.
constexpr int kNotesBottom = kNotesTop + static_cast<int>(kUsageNotes.size()) * kNoteHeight;

QFont sansFont(bool bold)
{
    QFont font(QStringLiteral("Sans Serif"));
    // The hint lets Qt choose another sans-serif face when no family has the requested name.
    font.setStyleHint(QFont::SansSerif);
    font.setBold(bold);
    return font;
}

// A black rule `thickness` pixels high, centred on the row of its design line.
QWidget* makeRule(QWidget* parent, int left, int right, int y, int thickness)
{
    auto* rule = new QWidget(parent);
    // Integer division does the centring: a thickness of 3 starts one pixel above the row and ends
    // one below it, while a thickness of 1 stays on the row. The + 1 includes the right-hand pixel
    // column.
    rule->setGeometry(px(left), px(y) - thickness / 2, px(right) - px(left) + 1, thickness);
    // A plain QWidget does not fill itself with its palette's Window colour unless this is set.
    rule->setAutoFillBackground(true);
    QPalette pal = rule->palette();
    pal.setColor(QPalette::Window, Qt::black);
    rule->setPalette(pal);
    return rule;
}

} // namespace

// The state is held by reference and read again on later calls, so it must outlive the window.
AboutWindow::AboutWindow(const ProgramState& state, QWidget* parent)
    : ModalWindow(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), state_(state)
{
    setWindowTitle(QStringLiteral("qwertone"));
    setWindowIcon(appIcon());
    setWindowModality(Qt::ApplicationModal);
    // The OK button ends at kNotesBottom + 165 + 375 = kNotesBottom + 540, which leaves 45 units
    // below it.
    setFixedSize(px(7140), px(kNotesBottom + 585));
    setFont(sansFont(false));

    iconImage_ = new QLabel(this);
    iconImage_->setGeometry(twipsRect(120, 120, 960, 960));
    iconImage_->setScaledContents(true);
    // The geometry has to be set before this, as the label's width decides the size at which the
    // icon is drawn.
    iconImage_->setPixmap(appIconPixmap(iconImage_->width()));

    struct Text {
        // Counts from 1 and picks the slot in labels_, so the table may list the texts in any
        // order as long as the numbers 1 to 10 each appear once.
        int number;
        QRect place;
        const char* text;
        bool bold;
        bool wraps;
    };
    const Text texts[] = {
        {1, twipsRect(1920, 360, 3495, 375), "Qwertone " QWERTONE_VERSION ", by the Qwertone developers", false, false},
        {2, twipsRect(240, 1200, 4815, 255), "Qwertone lets you record Midi files with your computer's keyboard.",
         false, false},
        {3, twipsRect(240, 1440, 615, 255), "Layout:", false, false},
        {10, twipsRect(840, 2640, 5535, 375), "HOW TO CREATE A QWERTONE MIDI FILE.", true, false},
        {6, twipsRect(0, 3240, 495, 255), "Step 1", false, false},
        {5, twipsRect(600, 3240, 6495, 615),
         "Create a drum track.  Switch to track 10 and highlight a measure in the piano roll graphic.  "
         "Select Edit Drums from the Midi menu.  Create drum patterns for the different drum instruments.  "
         "Click OK.  Use the copy and paste clipboard functions to fill up the drum track.",
         false, true},
        {7, twipsRect(0, 3840, 495, 255), "Step 2", false, false},
        {8, twipsRect(600, 3840, 6495, 615),
         "Select track one, click Record and play along with the drum track.  If you don't like the track you "
         "are recording just click Stop and try it again.  Repeat this for all the tracks you want to fill.",
         false, true},
        {9, twipsRect(0, 4440, 495, 255), "Step 3", false, false},
        {4, twipsRect(600, 4440, 6495, 615),
         "Save your song with a .mid extension.  Qwertone saves files as single track, multi channel midi files "
         "with channel 10 as a drum track.  In qwertone channels are called tracks!  If you try to load another "
         "type of midi file the results are unknown.",
         false, true},
    };
    for (const Text& t : texts) {
        auto* label = new QLabel(QString::fromUtf8(t.text), this);
        label->setGeometry(t.place);
        label->setFont(sansFont(t.bold));
        label->setWordWrap(t.wraps);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Plain text: the steps' "&" and "<" must show as written.
        label->setTextFormat(Qt::PlainText);
        labels_[t.number - 1] = label;
    }
    for (const std::string_view text : kUsageNotes) {
        // notes_.size() is the number of notes already placed: the first gets top 5280, the second
        // 5535.
        const int top = kNotesTop + static_cast<int>(notes_.size()) * kNoteHeight;
        // A string_view need not end in a null character, so its length is passed along.
        auto* note = new QLabel(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), this);
        note->setGeometry(twipsRect(240, top, 6720, kNoteHeight));
        note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        note->setTextFormat(Qt::PlainText);
        notes_.push_back(note);
    }

    // The title lines keep their own sizes; the body texts and the feature lines share one.
    fitLabelText(labels_[0], 13.5);
    fitLabelText(labels_[9], 12);
    // Takes labels_[1] to labels_[8], which are texts 2 to 9; the end pointer is exclusive and
    // leaves out the heading, text 10.
    std::vector<QLabel*> body(labels_ + 1, labels_ + 9);
    body.insert(body.end(), notes_.begin(), notes_.end());
    fitLabelsText(body, kTextPoints);

    layoutImage_ = new QLabel(this);
    layoutImage_->setGeometry(twipsRect(840, 1440, 5460, 1065));
    // Needs layoutImage_ to exist already, since it sets the pixmap on that label.
    drawKeyLayout();

    rules_[0] = makeRule(this, 1920, 5160, 960, 3);
    rules_[1] = makeRule(this, 120, 6960, 3120, 1);
    rules_[2] = makeRule(this, 120, 6960, 5160, 1);
    rules_[3] = makeRule(this, 120, 6960, kNotesBottom + 45, 1);

    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setGeometry(twipsRect(6480, kNotesBottom + 165, 615, 375));
    okButton_->setAutoDefault(true);
    // Connected to hide rather than close, because closeEvent() refuses a close while the window
    // is visible.
    connect(okButton_, &QPushButton::clicked, this, &QWidget::hide);
}

// Numbers run from 1 to 10 and are not checked here.
QLabel* AboutWindow::label(int number) const { return labels_[number - 1]; }

// Takes 1 to 4, also unchecked.
QWidget* AboutWindow::rule(int number) const { return rules_[number - 1]; }

// Replaces the whole picture on each call, so it can be repeated whenever the key map has changed.
void AboutWindow::drawKeyLayout() { layoutImage_->setPixmap(QPixmap::fromImage(keyLayoutPicture(state_.keyMap))); }

void AboutWindow::runModal()
{
    // The key map is filled at start-up, possibly after this window was made.
    drawKeyLayout();
    runModalLoop(okButton_);
}

// The OK button does not pass through here, as hiding a widget sends no close event.
void AboutWindow::closeEvent(QCloseEvent* event)
{
    // The window has no close box; a close request while it is shown is refused.
    // A hidden window, or the program ending, must not hold up the application's quit.
    if (isVisible() && !state_.ending) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace qw
