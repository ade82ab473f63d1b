#pragma once

#include "commands/FileBrowsing.h"
#include "ui/ModalWindow.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

class QCloseEvent;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace qw {

class Questions;

/// The program's own file browser: drive, directory, file and pattern lists and a name box.
/// What the lists show of the file system comes from commands/FileBrowsing.h.
class FileBrowser : public ModalWindow {
    Q_OBJECT
public:
    using VolumeProvider = std::function<std::vector<Volume>()>;

    explicit FileBrowser(Questions& questions, QWidget* parent = nullptr);

    /// Shows the browser modally with `caption` and `pattern`; the chosen path, or "" for none.
    std::string browseFile(const std::string& caption, const std::string& pattern);

    /// Shows `folder` in the lists instead of the program's current folder, without touching the
    /// name box; a folder that cannot be read leaves them where they are.
    void startIn(const QString& folder);

    /// Replaces where the drive list comes from (the machine's volumes by default) and
    /// fills the drive list from it anew.
    void setVolumeProvider(VolumeProvider provider);

    /// The folder the directory list shows.
    QString folderPath() const { return folderPath_; }
    /// The folder and the pattern of the file list.
    QString fileFolder() const { return fileFolder_; }
    QString filePattern() const { return filePattern_; }
    /// The root of the drive the drive list shows.
    QString drive() const;

    QLineEdit* nameBox() const { return nameBox_; }
    QComboBox* driveList() const { return driveList_; }
    QListWidget* folderList() const { return folderList_; }
    QListWidget* fileList() const { return fileList_; }
    QListWidget* patternList() const { return patternList_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QLabel* label(int number) const; ///< the captions 1 .. 5: name, folders, pattern, drives, files
    /// The full path that entry `row` of the directory list stands for.
    QString folderEntryPath(int row) const;

signals:
    /// The directory list entered another folder.
    void folderEntered(const QString& folder);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    /// Empties the name box and hides the dialog: no choice.
    void cancel();
    /// The file list shows the pattern selected in the pattern list.
    void choosePattern();
    /// The directory list entered another folder: the file list and the name box follow.
    void folderChanged();
    /// Puts the path of the file in row `row` of the file list into the name box.
    void pickFile(int row);
    /// Picks the file in row `row` and hides the dialog with it chosen.
    void chooseFile(int row);
    /// Enters the root of drive `index`, asking again while the drive is not ready.
    void chooseDrive(int index);

private:
    /// Sets the directory list's path; 0, or the errno of reading the folder (nothing changes then).
    int enterFolder(const QString& path);
    void setFileFolder(const QString& path);
    void setFilePattern(const QString& pattern);
    void fillFolderList();
    void fillFileList();
    void fillDriveList();
    /// Index in the drive list of the volume holding `path`, -1 for none.
    int driveIndexOf(const QString& path) const;
    /// The root of the drive list's entry `index`.
    QString driveRoot(int index) const;
    void selectDrive(int index);

    Questions& questions_;
    VolumeProvider volumes_;
    QString folderPath_;
    QString fileFolder_;
    QString filePattern_ = QStringLiteral("*.*");

    QLabel* labels_[5] = {};
    QLineEdit* nameBox_ = nullptr;
    QComboBox* driveList_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QListWidget* patternList_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QListWidget* folderList_ = nullptr;
    QListWidget* fileList_ = nullptr;
};

} // namespace qw
