#pragma once

#include "model/Questions.h"

#include <QPointer>

#include <string>

class QWidget;

namespace qw {

class FileBrowser;
class SettingsStore;

/// The modal questions as Qt dialogs: message boxes, a one-line input box and the program's
/// file browser, which is created on first use.
class QtQuestions final : public Questions {
public:
    explicit QtQuestions(QWidget* parent = nullptr);
    ~QtQuestions() override;

    QtQuestions(const QtQuestions&) = delete;
    QtQuestions& operator=(const QtQuestions&) = delete;

    /// The window the dialogs belong to (the main window); set before the first question.
    void setParentWidget(QWidget* parent);
    /// The file browser starts in the folder kept in `settings` and keeps there each folder it
    /// enters while it browses for songs; set before the first question.
    void keepBrowserFolderIn(SettingsStore& settings);

    void message(const std::string& text, const std::string& title = kTitle, Icon icon = Icon::None) override;
    bool askYesNo(const std::string& text, const std::string& title = kTitle, Icon icon = Icon::None) override;
    SaveChoice askSaveChanges(const std::string& text, const std::string& title = kTitle) override;
    SaveOntoChoice askSaveOnto(const std::string& text, const std::string& title = kTitle) override;
    std::string inputBox(const std::string& prompt, const std::string& title = kTitle) override;
    std::string browseFile(const BrowseRequest& request) override;
    /// Browses for songs with the one pattern `pattern`.
    std::string browseFile(const std::string& caption, const std::string& pattern);

private:
    QPointer<QWidget> parent_;
    QPointer<FileBrowser> browser_;
    SettingsStore* settings_ = nullptr;
};

} // namespace qw
