// The real dialogs behind the questions, answered from a timer as a user would.

#include "ui/QtQuestions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace qw {
namespace {

/// Runs `answer` on the dialog that the next question shows. The flag it returns is set once
/// the dialog was answered: a question that returned without showing its dialog leaves it unset.
[[nodiscard]] std::shared_ptr<bool> whenShown(std::function<void(QDialog*)> answer)
{
    // The flag is shared by the timer's function and the caller, so it stays valid for whichever
    // of them finishes last.
    auto answered = std::make_shared<bool>(false);
    // A question blocks in its dialog's event loop, and this zero timer fires there. It must
    // therefore be set before the question is asked, and `answer` must close the dialog so that
    // the question returns.
    QTimer::singleShot(0, [answer, answered] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // A failed ASSERT leaves only this function, so the flag stays false and the caller's
        // check fails as well.
        ASSERT_NE(dialog, nullptr) << "no dialog is shown";
        answer(dialog);
        *answered = true;
    });
    return answered;
}

TEST(QtQuestions, MessageShowsItsTextAsWrittenWithTitleAndIcon)
{
    QtQuestions questions;
    const auto shown = whenShown([](QDialog* d) {
        auto* box = qobject_cast<QMessageBox*>(d);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle().toStdString(), "PLEASE COPY DOWN:");
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        // Under Qt's automatic format the tags in this text would count as markup: the path would
        // turn bold and its "<b>" would vanish.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->text().toStdString(), "Unrecoverable error: <b>/tmp/a&b</b>");
        box->button(QMessageBox::Ok)->click();
    });
    questions.message("Unrecoverable error: <b>/tmp/a&b</b>", "PLEASE COPY DOWN:", Icon::Error);
    EXPECT_TRUE(*shown) << "the dialog was not shown";
}

TEST(QtQuestions, YesNoAnswersAndClosingTheBoxIsNo)
{
    QtQuestions questions;
    const auto yes = whenShown([](QDialog* d) {
        auto* box = qobject_cast<QMessageBox*>(d);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        EXPECT_EQ(box->windowTitle().toStdString(), "qwertone");
        box->button(QMessageBox::Yes)->click();
    });
    // Title and icon are given here, while the two questions below leave both to their defaults.
    EXPECT_TRUE(questions.askYesNo("Please check the disk. Try Again?", "qwertone", Icon::Warning));
    EXPECT_TRUE(*yes) << "the dialog was not shown";

    const auto no = whenShown([](QDialog* d) {
        qobject_cast<QMessageBox*>(d)->button(QMessageBox::No)->click();
    });
    EXPECT_FALSE(questions.askYesNo("Do you wish to keep the recording?"));
    EXPECT_TRUE(*no) << "the dialog was not shown";

    // reject() ends the box without a press on either button, and that must not count as consent.
    const auto closed = whenShown([](QDialog* d) { d->reject(); });
    EXPECT_FALSE(questions.askYesNo("Do you wish to keep the recording?"));
    EXPECT_TRUE(*closed) << "the dialog was not shown";
}

TEST(QtQuestions, SaveChangesOffersSaveDiscardAndCancelAndClosingTheBoxIsCancel)
{
    QtQuestions questions;
    // The file name carries a tag and an ampersand, so the text check below shows that neither is
    // interpreted.
    const std::string text = "Do you want to save the changes to <b>a&b.mid</b> first?";
    for (const auto& [button, choice] :
         {std::pair{QMessageBox::Save, SaveChoice::Save}, std::pair{QMessageBox::Discard, SaveChoice::Discard},
          std::pair{QMessageBox::Cancel, SaveChoice::Cancel}}) {
        // The binding is copied into a capture of its own, because a C++17 lambda cannot capture a
        // structured binding by name.
        const auto shown = whenShown([&text, button = button](QDialog* d) {
            auto* box = qobject_cast<QMessageBox*>(d);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle().toStdString(), "qwertone");
            EXPECT_EQ(box->text().toStdString(), text);
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            // The default button is the one Enter presses, so a hasty Enter saves the song rather
            // than dropping the changes.
            EXPECT_EQ(box->standardButton(box->defaultButton()), QMessageBox::Save);
            box->button(button)->click();
        });
        EXPECT_EQ(questions.askSaveChanges(text), choice);
        EXPECT_TRUE(*shown) << "the dialog was not shown";
    }
    // QMessageBox treats closing the window as a press of its escape button, and with a Cancel
    // button present that is Cancel.
    const auto closed = whenShown([](QDialog* d) { d->close(); });
    EXPECT_EQ(questions.askSaveChanges(text), SaveChoice::Cancel);
    EXPECT_TRUE(*closed) << "the dialog was not shown";
}

TEST(QtQuestions, SaveOntoOffersSaveSaveAsAndCancelAndClosingTheBoxIsCancel)
{
    QtQuestions questions;
    const std::string text = "a.mid was written by another program. Saving it here keeps every note and controller "
                             "but drops its lyrics.";
    // The buttons are told apart by caption, since QMessageBox has no standard button for "Save
    // As…".
    for (const auto& [caption, choice] : {std::pair{"Save", SaveOntoChoice::Save},
                                          std::pair{"Save As…", SaveOntoChoice::SaveAs},
                                          std::pair{"Cancel", SaveOntoChoice::Cancel}}) {
        const auto shown = whenShown([&text, caption = std::string(caption)](QDialog* d) {
            auto* box = qobject_cast<QMessageBox*>(d);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle().toStdString(), "qwertone");
            EXPECT_EQ(box->text().toStdString(), text);
            ASSERT_EQ(box->buttons().size(), 3);
            // Here Enter leads to Save As, unlike in the save question above: the default must not
            // be the choice that drops the lyrics.
            EXPECT_EQ(box->defaultButton()->text().toStdString(), "Save As…");
            for (QAbstractButton* b : box->buttons()) {
                // Qt may mark a shortcut letter with '&', as in "&Save", so the mark is removed
                // before comparing. text() returns a copy, and the button keeps its caption.
                if (b->text().remove('&').toStdString() == caption) {
                    b->click();
                    // The click has already answered the dialog; going on would reach the failure
                    // below the loop.
                    return;
                }
            }
            ADD_FAILURE() << "no button " << caption;
            // The dialog is closed even when no caption matched, so the question returns and the
            // test fails instead of hanging.
            d->reject();
        });
        EXPECT_EQ(questions.askSaveOnto(text), choice);
        EXPECT_TRUE(*shown) << "the dialog was not shown";
    }
    const auto closed = whenShown([](QDialog* d) { d->close(); });
    EXPECT_EQ(questions.askSaveOnto(text), SaveOntoChoice::Cancel);
    EXPECT_TRUE(*closed) << "the dialog was not shown";
}

TEST(QtQuestions, InputBoxGivesTheTypedTextOrNothingOnCancel)
{
    QtQuestions questions;
    const auto typed = whenShown([](QDialog* d) {
        auto* box = qobject_cast<QInputDialog*>(d);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle().toStdString(), "qwertone");
        EXPECT_EQ(box->labelText().toStdString(), "Transpose by how many half steps?");
        // The spaces must come back untouched: the box hands over what was typed, and trimming or
        // reading the number is left to the caller.
        box->setTextValue(QStringLiteral(" -12 "));
        box->accept();
    });
    EXPECT_EQ(questions.inputBox("Transpose by how many half steps?"), " -12 ");
    EXPECT_TRUE(*typed) << "the dialog was not shown";

    const auto cancelled = whenShown([](QDialog* d) {
        // Text is entered before the cancel to show that it is dropped: the result must be empty
        // and not "5".
        qobject_cast<QInputDialog*>(d)->setTextValue(QStringLiteral("5"));
        d->reject();
    });
    EXPECT_EQ(questions.inputBox("Transpose by how many half steps?"), "");
    EXPECT_TRUE(*cancelled) << "the dialog was not shown";
}

} // namespace
} // namespace qw
