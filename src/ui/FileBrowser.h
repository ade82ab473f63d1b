#pragma once

#include "files/FileBrowsing.h"
#include "model/Questions.h"
#include "ui/ModalWindow.h"

#include <QString>

#include <functional>
#include <map>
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

/// The program's own file browser: drive, directory, file and pattern lists and a name box.
/// What the lists show of the file system comes from commands/FileBrowsing.h.
class FileBrowser : public ModalWindow {
    Q_OBJECT
public:
    using VolumeProvider = std::function<std::vector<Volume>()>;

    explicit FileBrowser(Questions& questions, QWidget* parent = nullptr);

    /// Shows the browser modally for `request`; the chosen path, or "" for none. The folder and
    /// the name box are the ones the request's purpose left, or those of its suggestion when
    /// that changed; the patterns are the request's, the first chosen, then "*.*".
    std::string browseFile(const BrowseRequest& request);
    /// Browses for songs with the one pattern `pattern`.
    std::string browseFile(const std::string& caption, const std::string& pattern);

    /// Shows `folder` in the lists instead of the program's current folder, without touching the
    /// name box, and starts there each purpose that has not been browsed for yet; a folder that
    /// cannot be read leaves them where they are.
    void startIn(const QString& folder);

    /// What the browser was last shown for.
    BrowsePurpose purpose() const { return purpose_; }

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
    /// Shows the folder at `path` in the lists, without a word to the name box; false when it
    /// cannot be read (nothing changes then).
    bool showFolder(const QString& path);
    /// Keeps the folder and name box of the purpose shown so far and shows those of `purpose`.
    void switchPurpose(BrowsePurpose purpose);
    /// Shows the folder of `path` and puts `path` into the name box, unless it is empty or was
    /// the last suggestion for the purpose shown.
    void suggest(const std::string& path);
    /// Enter on a folder opens it: the row of the directory list that has the keys, or the
    /// folder the name box names. False when Enter names no folder to open.
    bool openFolderOfEnter();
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

    /// A purpose's folder and name box while another one is shown.
    struct Place {
        QString folder;
        QString name;
    };

    Questions& questions_;
    VolumeProvider volumes_;
    BrowsePurpose purpose_ = BrowsePurpose::Song;
    std::map<BrowsePurpose, Place> places_;
    std::map<BrowsePurpose, std::string> suggestions_;
    /// Where a purpose not browsed for yet starts.
    QString startFolder_;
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
