/*
 * Lays out one grid row of controls per track and moves data both ways between them and the song.
 * showTracks copies the program state into the widgets, while the widgets' signals pass the user's
 * changes to the track commands through ctx_. The flag showing_ keeps the two directions apart:
 * while showTracks fills the rows, the handlers ignore the signals this causes. The rows are
 * filled at construction, when the window is shown and after a click on a track number, so a state
 * changed elsewhere appears with the next call of showTracks. The meters have a path of their own
 * through showSounding.
 */
#include "ui/TracksWindow.h"

#include "commands/Context.h"
#include "commands/Tracks.h"
#include "model/ProgramState.h"
#include "model/TrackMix.h"
#include "roll/PianoRoll.h"
#include "ui/PatchNames.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <utility>

namespace qw {

namespace {

// Object names count from 1 as the captions do: track 0's mute box is "trackMute1".
QString indexed(const char* name, int track) { return QString::fromLatin1(name) + QString::number(track + 1); }

/// The meter's colours: dark while the track is silent, green while it sounds.
const QString kMeterOff = QStringLiteral("background-color: #303030; border-radius: 2px;");
const QString kMeterOn = QStringLiteral("background-color: #30d030; border-radius: 2px;");

} // namespace

TracksWindow::TracksWindow(Context& ctx, std::function<void(int)> chooseTrack, QWidget* parent)
    : QWidget(parent, Qt::Window), ctx_(ctx), chooseTrack_(std::move(chooseTrack))
{
    setObjectName(QStringLiteral("tracksWindow"));
    setWindowTitle(QStringLiteral("Tracks"));
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    int column = 0;
    for (const char* caption : {"Track", "Name", "", "", "Volume", "Pan", "Patch", ""}) {
        auto* head = new QLabel(QString::fromUtf8(caption), this);
        grid->addWidget(head, 0, column++);
    }
    // Grid row 0 holds the captions, so track 0 sits in row 1. The widgets below must stay in the
    // order of the captions, since only their position ties them to a column.
    for (int track = 0; track < kTrackCount; ++track) {
        buildRow(track);
        const Row& r = rows_[static_cast<size_t>(track)];
        column = 0;
        for (QWidget* w : std::initializer_list<QWidget*>{r.number, r.name, r.mute, r.solo, r.volume, r.pan, r.patch,
                                                          r.meter}) {
            grid->addWidget(w, track + 1, column++);
        }
    }
    grid->setColumnStretch(1, 1);
    showTracks();
}

TracksWindow::~TracksWindow()
{
    // A name being edited loses the focus as its field goes, after this window has gone.
    for (const Row& r : rows_) {
        // The name handler uses rows_ and ctx_, but QWidget's destructor deletes the fields only
        // after the members of this class are destroyed.
        disconnect(r.name, nullptr, this, nullptr);
    }
}

void TracksWindow::buildRow(int track)
{
    Row& r = rows_[static_cast<size_t>(track)];
    r.number = new QPushButton(QString::number(track + 1), this);
    r.number->setObjectName(indexed("trackNumber", track));
    r.number->setCheckable(true);
    r.number->setFlat(true);
    r.number->setFixedWidth(r.number->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 16);
    r.number->setToolTip(QStringLiteral("Choose track %1").arg(track + 1));
    // A click toggles a checkable button, so clicking the current track again would uncheck it;
    // showTracks puts the mark back on curTrack. setChecked does not emit clicked, hence no test
    // of showing_ here.
    connect(r.number, &QPushButton::clicked, this, [this, track] {
        chooseTrack_(track);
        showTracks();
    });

    r.name = new QLineEdit(this);
    r.name->setObjectName(indexed("trackName", track));
    r.name->setMinimumWidth(r.name->fontMetrics().horizontalAdvance(QStringLiteral("M")) * 12);
    connect(r.name, &QLineEdit::editingFinished, this, [this, track] {
        if (!showing_) {
            renameTrack(ctx_, track, rows_[static_cast<size_t>(track)].name->text().toStdString());
        }
    });

    r.mute = new QCheckBox(QStringLiteral("Mute"), this);
    r.mute->setObjectName(indexed("trackMute", track));
    // toggled also comes from setChecked, so without the test filling the row would send the shown
    // state back as a change by the user.
    connect(r.mute, &QCheckBox::toggled, this, [this, track](bool on) {
        if (!showing_) {
            setTrackMuted(ctx_, track, on);
        }
    });
    r.solo = new QCheckBox(QStringLiteral("Solo"), this);
    r.solo->setObjectName(indexed("trackSolo", track));
    connect(r.solo, &QCheckBox::toggled, this, [this, track](bool on) {
        if (!showing_) {
            setTrackSoloed(ctx_, track, on);
        }
    });

    r.volume = new QSlider(Qt::Horizontal, this);
    r.volume->setObjectName(indexed("trackVolume", track));
    r.volume->setToolTip(QStringLiteral("Volume"));
    connectSlider(r.volume, track, kVolumeController);
    r.pan = new QSlider(Qt::Horizontal, this);
    r.pan->setObjectName(indexed("trackPan", track));
    r.pan->setToolTip(QStringLiteral("Pan: left, centre, right"));
    connectSlider(r.pan, track, kPanController);

    r.patch = new QLabel(this);
    r.patch->setObjectName(indexed("trackPatch", track));
    r.patch->setMinimumWidth(r.patch->fontMetrics().horizontalAdvance(QStringLiteral("Tango Accordion")));

    r.meter = new QFrame(this);
    r.meter->setObjectName(indexed("trackMeter", track));
    r.meter->setFixedSize(12, 12);
    r.meter->setStyleSheet(kMeterOff);
    r.meter->setProperty("lit", false);
}

void TracksWindow::connectSlider(QSlider* slider, int track, int controller)
{
    // The range must be set before showTracks fills in values: a slider's default maximum is 99
    // and would cut a value of 100.
    slider->setRange(0, 127);
    slider->setPageStep(8);
    slider->setFixedWidth(110);
    connect(slider, &QSlider::valueChanged, this, [this, slider, track, controller](int value) {
        if (showing_) {
            return;
        }
        // During a drag each value is only tried; keys, the wheel and clicks beside the handle
        // arrive with the slider not down and are set at once.
        if (slider->isSliderDown()) {
            tryTrackSetting(ctx_, track, controller, value);
        } else {
            setTrackSettingOfSong(ctx_, track, controller, value);
        }
    });
    // Ends a drag by setting its last value: dragging from 100 to 90 tries the values passed on
    // the way, then sets 90 once.
    connect(slider, &QSlider::sliderReleased, this, [this, slider, track, controller] {
        setTrackSettingOfSong(ctx_, track, controller, slider->value());
    });
}

void TracksWindow::showTracks()
{
    const ProgramState& state = ctx_.state;
    showing_ = true;
    for (int track = 0; track < kTrackCount; ++track) {
        const auto t = static_cast<size_t>(track);
        Row& r = rows_[t];
        r.number->setChecked(track == state.curTrack);
        QFont font = r.number->font();
        font.setBold(track == state.curTrack);
        r.number->setFont(font);
        // A patch below 0 takes the name of patch 0, one above 127 that of 127, so the index stays
        // in that range.
        const QString patch = QString::fromLatin1(kPatchNames[static_cast<size_t>(std::clamp<int>(state.patches[t], 0, 127))]);
        // An empty name shows the patch's, greyed, as the placeholder.
        r.name->setPlaceholderText(patch);
        const QString name = QString::fromStdString(state.trackNames[t]);
        // Setting equal text again would still move the cursor, and a field with the focus and
        // unsaved typing must not be overwritten.
        if (r.name->text() != name && !(r.name->hasFocus() && r.name->isModified())) {
            r.name->setText(name);
        }
        r.mute->setChecked(state.trackSwitches.muted[t]);
        r.solo->setChecked(state.trackSwitches.soloed[t]);
        // A held slider stays under the user's hand; its value reaches the song on release.
        if (!r.volume->isSliderDown()) {
            r.volume->setValue(trackSetting(state.songEvents, track, kVolumeController, kDefaultTrackVolume));
        }
        if (!r.pan->isSliderDown()) {
            r.pan->setValue(trackSetting(state.songEvents, track, kPanController, kDefaultTrackPan));
        }
        r.patch->setText(patch);
    }
    showing_ = false;
}

// Bit n of the mask stands for track n, so 5 lights the meters of tracks 0 and 2. With 16 bits, it
// has no room for a larger kTrackCount.
void TracksWindow::showSounding(int32_t position, bool playing)
{
    const uint16_t lit = soundingTracks(ctx_.state, ctx_.roll.notes(), position, playing);
    if (lit == lit_) {
        return;
    }
    lit_ = lit;
    for (int track = 0; track < kTrackCount; ++track) {
        const bool on = ((lit >> track) & 1u) != 0;
        QFrame* meter = rows_[static_cast<size_t>(track)].meter;
        // Only meters that change get a new style sheet, as applying one makes Qt restyle the
        // widget: going from 5 to 4 touches track 0 alone.
        if (meter->property("lit").toBool() != on) {
            meter->setProperty("lit", on);
            meter->setStyleSheet(on ? kMeterOn : kMeterOff);
        }
    }
}

void TracksWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    showTracks();
    emit placeChanged();
}

void TracksWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    emit placeChanged();
}

void TracksWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    emit placeChanged();
}

void TracksWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    emit placeChanged();
}

} // namespace qw
