#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace qw {

struct Context;

/// The tracks window: one row per track with its number (a click chooses the track), its name,
/// Mute and Solo, volume and pan sliders, its patch and a meter that lights while it sounds. It
/// changes the song only through the tracks' commands, and shows what the song holds again
/// whenever showTracks() is called.
class TracksWindow final : public QWidget {
    Q_OBJECT
public:
    /// `chooseTrack` makes a track the current one, as its track button in the main window does.
    TracksWindow(Context& ctx, std::function<void(int)> chooseTrack, QWidget* parent = nullptr);
    ~TracksWindow() override;

    /// Every row as the song and the program's state have it now.
    void showTracks();
    /// Lights the meters of the tracks that sound at `position` ms of the running Play or take,
    /// or (with `playing` false) of the track whose keys are held.
    void showSounding(int32_t position, bool playing);

signals:
    /// The window was shown or hidden by the user, or moved or resized.
    void placeChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Row {
        QPushButton* number = nullptr;
        QLineEdit* name = nullptr;
        QCheckBox* mute = nullptr;
        QCheckBox* solo = nullptr;
        QSlider* volume = nullptr;
        QSlider* pan = nullptr;
        QLabel* patch = nullptr;
        QFrame* meter = nullptr;
    };
    void buildRow(int track);
    /// Connects a volume or pan slider: tried while it is dragged, the song's at its release or
    /// at a step from the keyboard or a click beside the handle.
    void connectSlider(QSlider* slider, int track, int controller);

    Context& ctx_;
    std::function<void(int)> chooseTrack_;
    std::array<Row, 16> rows_{};
    uint16_t lit_ = 0;
    bool showing_ = false; ///< the rows are being set from the state: their signals are not the user's
};

} // namespace qw
