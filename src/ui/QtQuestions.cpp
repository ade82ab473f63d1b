#include "ui/QtQuestions.h"

#include "ui/FileBrowser.h"
#include "ui/SettingsStore.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

namespace qw {

namespace {

QMessageBox::Icon toQtIcon(Icon icon)
{
    switch (icon) {
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Error: return QMessageBox::Critical;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

QString toQString(const std::string& s) { return QString::fromStdString(s); }

} // namespace

QtQuestions::QtQuestions(QWidget* parent) : parent_(parent) {}

QtQuestions::~QtQuestions()
{
    // A browser without a parent window is ours; one with a parent goes with that window.
    if (browser_ != nullptr && browser_->parent() == nullptr) {
        delete browser_.data();
    }
}

void QtQuestions::setParentWidget(QWidget* parent) { parent_ = parent; }

void QtQuestions::keepBrowserFolderIn(SettingsStore& settings) { settings_ = &settings; }

void QtQuestions::message(const std::string& text, const std::string& title, Icon icon)
{
    QMessageBox box(toQtIcon(icon), toQString(title), toQString(text), QMessageBox::Ok, parent_);
    // Messages carry file names and reasons: shown as written, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool QtQuestions::askYesNo(const std::string& text, const std::string& title, Icon icon)
{
    QMessageBox box(toQtIcon(icon), toQString(title), toQString(text), QMessageBox::Yes | QMessageBox::No, parent_);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    // Closing the box (or the program ending while it is shown) answers No.
    return box.exec() == QMessageBox::Yes;
}

SaveChoice QtQuestions::askSaveChanges(const std::string& text, const std::string& title)
{
    QMessageBox box(QMessageBox::Warning, toQString(title), toQString(text),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent_);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    // Closing the box is Cancel: everything stays as it was.
    switch (box.exec()) {
    case QMessageBox::Save: return SaveChoice::Save;
    case QMessageBox::Discard: return SaveChoice::Discard;
    default: return SaveChoice::Cancel;
    }
}

SaveOntoChoice QtQuestions::askSaveOnto(const std::string& text, const std::string& title)
{
    QMessageBox box(QMessageBox::Warning, toQString(title), toQString(text), QMessageBox::NoButton, parent_);
    box.setTextFormat(Qt::PlainText);
    QPushButton* save = box.addButton(QMessageBox::Save);
    QPushButton* saveAs = box.addButton(QStringLiteral("Save As…"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(saveAs);
    box.setEscapeButton(cancel);
    box.exec();
    // Closing the box is Cancel: nothing is written.
    if (box.clickedButton() == save) {
        return SaveOntoChoice::Save;
    }
    return box.clickedButton() == saveAs ? SaveOntoChoice::SaveAs : SaveOntoChoice::Cancel;
}

std::string QtQuestions::inputBox(const std::string& prompt, const std::string& title)
{
    QInputDialog box(parent_);
    box.setWindowTitle(toQString(title));
    box.setLabelText(toQString(prompt));
    box.setInputMode(QInputDialog::TextInput);
    box.setTextEchoMode(QLineEdit::Normal);
    if (box.exec() != QDialog::Accepted) {
        return {};
    }
    return box.textValue().toStdString();
}

std::string QtQuestions::browseFile(const std::string& caption, const std::string& pattern)
{
    return browseFile(BrowseRequest{caption, {pattern}});
}

std::string QtQuestions::browseFile(const BrowseRequest& request)
{
    if (browser_ == nullptr) {
        browser_ = new FileBrowser(*this, parent_);
        if (settings_ != nullptr) {
            browser_->startIn(QString::fromStdString(settings_->values().text(Setting::BrowserFolder)));
            SettingsStore* settings = settings_;
            // The folders of exports and soundfonts follow the song and the soundfont instead.
            FileBrowser* browser = browser_;
            QObject::connect(browser, &FileBrowser::folderEntered, browser, [settings, browser](const QString& folder) {
                if (browser->purpose() == BrowsePurpose::Song) {
                    settings->setText(Setting::BrowserFolder, folder.toStdString());
                }
            });
        }
    }
    std::string chosen = browser_->browseFile(request);
    // The browser is a window of its own: give the keyboard back to the window below it.
    if (parent_ != nullptr) {
        parent_->activateWindow();
    }
    return chosen;
}

} // namespace qw
