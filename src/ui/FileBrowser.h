#pragma once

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
class FileBrowser : public ModalWindow {
    Q_OBJECT
public:
    /// A mounted volume, the "drive" of the drive list.
    struct Volume {
        QString rootPath;
        QString label; ///< shown after the path when not empty
    };
    using VolumeProvider = std::function<std::vector<Volume>()>;

    explicit FileBrowser(Questions& questions, QWidget* parent = nullptr);

    /// Shows the browser modally with `caption` and `pattern`; the chosen path, or "" for none.
    std::string browseFile(const std::string& caption, const std::string& pattern);

    /// The machine's mounted volumes, the root "/" first.
    static std::vector<Volume> mountedVolumes();
    /// Replaces where the drive list comes from (the machine's volumes by default) and
    /// fills the drive list from it anew.
    void setVolumeProvider(VolumeProvider provider);

    /// The directory list's path (Dir1.Path).
    QString dirPath() const { return dirPath_; }
    /// The file list's path and pattern (File1.Path, File1.Pattern).
    QString filePath() const { return filePath_; }
    QString filePattern() const { return filePattern_; }
    /// The root of the drive the drive list shows.
    QString drive() const;

    QLineEdit* txtFileName() const { return txtFileName_; }
    QComboBox* drive1() const { return drive1_; }
    QListWidget* dir1() const { return dir1_; }
    QListWidget* file1() const { return file1_; }
    QListWidget* lstPattern() const { return lstPattern_; }
    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }
    QLabel* label(int number) const; ///< Label1 .. Label5
    /// The full path that entry `row` of the directory list stands for.
    QString dirEntryPath(int row) const;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Activate();
    void CmdOK_Click();
    void CmdCancel_Click();
    void LstPattern_Click();
    void Dir1_Change();
    void File1_Click(int row);
    void File1_DblClick(int row);
    void Drive1_Change(int index);

    /// Sets the directory list's path; 0, or the errno of reading the folder (nothing changes then).
    int setDirPath(const QString& path);
    void setFileListPath(const QString& path);
    void setFilePattern(const QString& pattern);
    void fillDirList();
    void fillFileList();
    void fillDriveList();
    /// Index in the drive list of the volume holding `path`, -1 for none.
    int driveIndexOf(const QString& path) const;
    void selectDrive(int index);

    Questions& questions_;
    VolumeProvider volumes_;
    QString dirPath_;
    QString filePath_;
    QString filePattern_ = QStringLiteral("*.*");

    QLabel* labels_[5] = {};
    QLineEdit* txtFileName_ = nullptr;
    QComboBox* drive1_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QListWidget* lstPattern_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QListWidget* dir1_ = nullptr;
    QListWidget* file1_ = nullptr;
};

} // namespace qw
