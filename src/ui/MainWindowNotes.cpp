// Editing single notes on the roll: the mode's menu items, button and keys, and the quantize
// and velocity dialogs.

#include "ui/MainWindow.h"

#include "commands/EditCommands.h"
#include "commands/EditNotes.h"
#include "commands/KeptSettings.h"
#include "model/Numbers.h"
#include "model/ProgramState.h"
#include "model/Questions.h"
#include "roll/Quantize.h"
#include "ui/RollWidget.h"
#include "ui/SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>

#include <string>

namespace qw {

// Runs from buildMenus once both menus hold their other items, because it appends to them and
// looks for one of the Midi menu's separators by name. The roll must exist by then, since the last
// line hands it the context. Everything starts in the state of a mode that is off: the item
// unchecked, the keys disabled.
void MainWindow::buildNoteItems(QMenu* edit, QMenu* midi)
{
    edit->addSeparator()->setObjectName(QStringLiteral("mnuedithyph2"));
    // A checkable item flips before it reports being triggered, so isChecked() here is already the
    // state the user wants.
    editNotesItem_ = addItem(edit, "mnueditnotes", "Edit No&tes", [this] { setEditNotes(editNotesItem_->isChecked()); });
    editNotesItem_->setCheckable(true);
    editNotesItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    addItem(edit, "mnueditquantize", "&Quantize…", [this] { askQuantize(); });
    addItem(edit, "mnueditnotevelocity", "Note &Velocity…", [this] { askNoteVelocity(); });

    quantizeTakesItem_ = addItem(midi, "mnumidiquantizetakes", "&Quantize Takes", [this] {
        ctx_.notes.quantizeTakes = quantizeTakesItem_->isChecked();
        settings_->setFlag(Setting::QuantizeTakes, ctx_.notes.quantizeTakes);
    });
    quantizeTakesItem_->setCheckable(true);
    // With the other options for the next take, after Count-in.
    for (QAction* a : midi->actions()) {
        if (a->objectName() == QStringLiteral("mnumidihyph3")) {
            // addItem put the item at the menu's end; inserting an action the menu already holds
            // moves it instead of doubling it.
            midi->insertAction(a, quantizeTakesItem_);
            break;
        }
    }

    // None of these keys plays the piano; they belong to the notes only while the mode is on.
    auto key = [this](const char* name, QKeySequence sequence, std::function<void()> run) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(sequence);
        action->setEnabled(false);
        // An action in no menu answers its shortcut only once it is added to a widget, here the
        // window.
        addAction(action);
        connect(action, &QAction::triggered, this, [this, run = std::move(run)] {
            run();
            rollView_->update();
        });
        // setEditNotes goes through this list to switch the keys, so a key left out of it would
        // stay disabled.
        noteKeys_.push_back(action);
    };
    key("notedelete", QKeySequence(Qt::Key_Delete), [this] { deleteNotes(ctx_); });
    key("noteescape", QKeySequence(Qt::Key_Escape), [this] { clearNoteSelection(ctx_); });
    // The first number moves sideways, the second in pitch: 1 for a step, 12 for an octave.
    key("noteleft", QKeySequence(Qt::Key_Left), [this] { moveNotes(ctx_, -1, 0); });
    key("noteright", QKeySequence(Qt::Key_Right), [this] { moveNotes(ctx_, 1, 0); });
    key("noteup", QKeySequence(Qt::Key_Up), [this] { moveNotes(ctx_, 0, 1); });
    key("notedown", QKeySequence(Qt::Key_Down), [this] { moveNotes(ctx_, 0, -1); });
    key("noteoctaveup", QKeySequence(Qt::CTRL | Qt::Key_Up), [this] { moveNotes(ctx_, 0, 12); });
    key("noteoctavedown", QKeySequence(Qt::CTRL | Qt::Key_Down), [this] { moveNotes(ctx_, 0, -12); });
    key("notecopy", QKeySequence(Qt::CTRL | Qt::Key_C), [this] { copyNotes(ctx_); });
    key("notepaste", QKeySequence(Qt::CTRL | Qt::Key_V), [this] {
        // The play column is -1 while nothing plays; the paste then asks for column 0.
        pasteNotes(ctx_, pasteColumn(ctx_, std::max<int64_t>(rollView_->playColumn(), 0)));
    });
    rollView_->editNotesWith(ctx_);
}

// Brings the context, both controls, the keys, the shortcuts and the kept setting to the same
// state. Checking the menu item from here does not call this again, as the item runs its command
// on triggered, which setChecked does not emit.
void MainWindow::setEditNotes(bool on)
{
    ctx_.notes.on = on;
    if (!on) {
        clearNoteSelection(ctx_);
    }
    editNotesItem_->setChecked(on);
    editNotesButton_->setChecked(on);
    for (QAction* key : noteKeys_) {
        key->setEnabled(on);
    }
    // Ctrl+C and Ctrl+V copy and paste notes while the mode is on; the menu items stay.
    copyItem_->setShortcut(on ? QKeySequence() : QKeySequence(Qt::CTRL | Qt::Key_C));
    // Two enabled actions with one shortcut in the same window are ambiguous to Qt, which then
    // triggers neither; so the menu items give theirs up while the note keys hold them.
    pasteItem_->setShortcut(on ? QKeySequence() : QKeySequence(Qt::CTRL | Qt::Key_V));
    settings_->setFlag(Setting::EditNotes, on);
    rollView_->update();
}

// Shows the kept settings in a modal dialog. OK keeps the new ones and quantizes with them; Cancel
// or Escape changes neither settings nor notes.
void MainWindow::askQuantize()
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("FrmQuantize"));
    dialog.setWindowTitle(QStringLiteral("Quantize"));
    auto* form = new QFormLayout(&dialog);
    auto* grid = new QComboBox(&dialog);
    grid->setObjectName(QStringLiteral("CboGrid"));
    for (std::string_view name : kQuantizeGridNames) {
        grid->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    }
    const QuantizeSettings kept = quantizeSettingsOf(settings_->values());
    // A row's index is the grid's enum value, here and when read back below, so the names must
    // stay in the enum's order.
    grid->setCurrentIndex(static_cast<int>(kept.grid));
    auto* strength = new QSpinBox(&dialog);
    strength->setObjectName(QStringLiteral("SpnStrength"));
    // The range comes before the value: a spin box ends at 99 by default and would cut a kept 100
    // to 99.
    strength->setRange(0, 100);
    strength->setSuffix(QStringLiteral(" %"));
    strength->setValue(kept.strength);
    auto* swing = new QSpinBox(&dialog);
    swing->setObjectName(QStringLiteral("SpnSwing"));
    swing->setRange(0, 75);
    swing->setSuffix(QStringLiteral(" %"));
    swing->setValue(kept.swing);
    auto* ends = new QCheckBox(QStringLiteral("Ends too"), &dialog);
    ends->setObjectName(QStringLiteral("ChkEnds"));
    ends->setChecked(kept.ends);
    form->addRow(QStringLiteral("Grid:"), grid);
    form->addRow(QStringLiteral("Strength:"), strength);
    form->addRow(QStringLiteral("Swing:"), swing);
    form->addRow(QString(), ends);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const QuantizeSettings chosen{static_cast<QuantizeGrid>(grid->currentIndex()), strength->value(), swing->value(),
                                  ends->isChecked()};
    settings_->setNumber(Setting::QuantizeGrid, static_cast<int>(chosen.grid));
    settings_->setNumber(Setting::QuantizeStrength, chosen.strength);
    settings_->setNumber(Setting::QuantizeSwing, chosen.swing);
    settings_->setFlag(Setting::QuantizeEnds, chosen.ends);
    // Set before the call, as quantize is given nothing but the context.
    ctx_.notes.quantize = chosen;
    quantize(ctx_);
    rollView_->update();
}

// An empty answer leaves the notes as they are.
void MainWindow::askNoteVelocity()
{
    const std::string answer = ctx_.questions.inputBox("Enter the velocity of the selected notes (1 to 127):");
    if (!answer.empty()) {
        // Clamped while still 64 bits wide, so a huge number cannot wrap when narrowed to int: 200
        // gives 127, and 0 gives 1, since a MIDI note-on with velocity 0 means note-off.
        setNoteVelocity(ctx_, static_cast<int>(std::clamp<int64_t>(answerToNumber(answer), 1, 127)));
        rollView_->update();
    }
}

} // namespace qw
