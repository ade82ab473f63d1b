#include "ui/FileBrowser.h"

#include "model/Questions.h"
#include "ui/AppIcon.h"
#include "ui/FitLabel.h"
#include "ui/Twips.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qw {

namespace {

constexpr double kFontPoints = 8.25;
constexpr int kPathRole = Qt::UserRole;
constexpr int kLevelRole = Qt::UserRole + 1;
constexpr int kIndentPixels = 10;

const QString kSeparator = QStringLiteral("/");

QString cleanAbsolute(const QString& path) { return QDir::cleanPath(QDir(path).absolutePath()); }

/// `dir` and `name` with one separator between them, also when `dir` is the root.
QString joinPath(const QString& dir, const QString& name)
{
    return dir.endsWith(kSeparator) ? dir + name : dir + kSeparator + name;
}

/// 0 when the folder can be listed, else the errno of trying.
int readFolderError(const QString& path)
{
    DIR* dir = ::opendir(QFile::encodeName(path).constData());
    if (dir == nullptr) {
        return errno;
    }
    ::closedir(dir);
    return 0;
}

// The failures that mean "the device is unavailable" or "the disk is not ready": the volume
// is gone, has no medium, or does not answer. The user can fix these and try again.
bool isDiskNotReady(int error)
{
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case EIO:
    case ENOTCONN:
    case ESTALE:
    case EHOSTDOWN:
    case ETIMEDOUT: return true;
    default: return false;
    }
}

/// Whether `name` opens for reading as a file. Opened without blocking, so that a named
/// pipe cannot hang the dialog; only a regular file counts, never a folder or a device.
bool opensForReading(const QString& name)
{
    if (name.isEmpty()) {
        return false;
    }
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    const bool isFile = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return isFile;
}

/// The name filters of a pattern such as "*.mid" or "*.mid;*.midi". "*.*" means every
/// file, also one without an extension.
QStringList nameFilters(const QString& pattern)
{
    QStringList filters;
    for (const QString& part : pattern.split(';', Qt::SkipEmptyParts)) {
        const QString p = part.trimmed();
        if (!p.isEmpty()) {
            filters << (p == QStringLiteral("*.*") ? QStringLiteral("*") : p);
        }
    }
    if (filters.isEmpty()) {
        filters << QStringLiteral("*");
    }
    return filters;
}

// Indents each folder of the directory list by its depth below the volume's root.
class FolderDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->rect.adjust(index.data(kLevelRole).toInt() * kIndentPixels, 0, 0, 0);
    }
};

} // namespace

FileBrowser::FileBrowser(Questions& questions, QWidget* parent)
    : ModalWindow(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                              Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      questions_(questions), volumes_(&FileBrowser::mountedVolumes)
{
    setWindowTitle(QStringLiteral("Browse"));
    setWindowIcon(appIcon());
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(px(5880), px(3345));
    move(px(870), px(1395));
    QFont bold(QStringLiteral("Sans Serif"));
    bold.setStyleHint(QFont::SansSerif);
    bold.setBold(true);
    bold.setPointSizeF(kFontPoints);
    setFont(bold);

    auto makeLabel = [this](int number, const char* text, QRect place) {
        auto* label = new QLabel(QString::fromUtf8(text), this);
        label->setGeometry(place);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        labels_[number - 1] = label;
        return label;
    };

    makeLabel(1, "File &Name:", twipsRect(120, 0, 915, 195));
    txtFileName_ = new QLineEdit(this);
    txtFileName_->setGeometry(twipsRect(1080, 0, 4695, 285));
    makeLabel(4, "Dri&ves:", twipsRect(120, 360, 615, 195));
    drive1_ = new QComboBox(this);
    drive1_->setGeometry(twipsRect(1080, 360, 1935, 315));
    makeLabel(3, "&List Files of type:", twipsRect(3240, 360, 1575, 255));
    cmdOK_ = new QPushButton(QStringLiteral("OK"), this);
    cmdOK_->setGeometry(twipsRect(4920, 360, 855, 375));
    lstPattern_ = new QListWidget(this);
    lstPattern_->setGeometry(twipsRect(3240, 600, 1455, 420));
    makeLabel(2, "&Directories:", twipsRect(120, 720, 990, 195));
    cmdCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel_->setGeometry(twipsRect(4920, 840, 855, 375));
    dir1_ = new QListWidget(this);
    dir1_->setGeometry(twipsRect(120, 960, 3015, 2340));
    dir1_->setItemDelegate(new FolderDelegate(dir1_));
    makeLabel(5, "&Files:", twipsRect(3240, 1080, 465, 195));
    file1_ = new QListWidget(this);
    file1_->setGeometry(twipsRect(3240, 1320, 2535, 1980));
    fitLabelsText({labels_[0], labels_[1], labels_[2], labels_[3], labels_[4]}, kFontPoints);

    for (QListWidget* list : {lstPattern_, dir1_, file1_}) {
        list->setSelectionMode(QAbstractItemView::SingleSelection);
    }

    // Each label's access key leads to the control it names.
    labels_[0]->setBuddy(txtFileName_);
    labels_[1]->setBuddy(dir1_);
    labels_[2]->setBuddy(lstPattern_);
    labels_[3]->setBuddy(drive1_);
    labels_[4]->setBuddy(file1_);

    // Enter presses OK wherever the focus is, except on Cancel, which takes it itself.
    cmdOK_->setDefault(true);
    cmdOK_->setAutoDefault(true);
    cmdCancel_->setAutoDefault(true);

    setTabOrder(file1_, dir1_);
    setTabOrder(dir1_, drive1_);
    setTabOrder(drive1_, cmdOK_);
    setTabOrder(cmdOK_, cmdCancel_);
    setTabOrder(cmdCancel_, txtFileName_);
    setTabOrder(txtFileName_, lstPattern_);

    connect(cmdOK_, &QPushButton::clicked, this, [this] { CmdOK_Click(); });
    connect(cmdCancel_, &QPushButton::clicked, this, [this] { CmdCancel_Click(); });
    connect(lstPattern_, &QListWidget::itemSelectionChanged, this, [this] { LstPattern_Click(); });
    connect(dir1_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // A folder that cannot be read (gone, no permission) is not entered; the list is
        // read again so that a vanished folder leaves it.
        if (setDirPath(item->data(kPathRole).toString()) != 0) {
            fillDirList();
        }
    });
    // A file is picked by a click or by moving the selection with the keys.
    connect(file1_, &QListWidget::itemSelectionChanged, this, [this] {
        if (file1_->currentItem() != nullptr && file1_->currentItem()->isSelected()) {
            File1_Click(file1_->currentRow());
        }
    });
    connect(file1_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { File1_Click(file1_->row(item)); });
    connect(file1_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { File1_DblClick(file1_->row(item)); });
    connect(drive1_, &QComboBox::currentIndexChanged, this, [this](int index) { Drive1_Change(index); });

    // The lists start at the program's current folder.
    dirPath_ = cleanAbsolute(QDir::currentPath());
    fillDriveList();
    fillDirList();
    setFileListPath(dirPath_);
}

std::vector<FileBrowser::Volume> FileBrowser::mountedVolumes()
{
    std::vector<Volume> volumes;
    for (const QStorageInfo& info : QStorageInfo::mountedVolumes()) {
        const QString root = cleanAbsolute(info.rootPath());
        const bool known =
            std::any_of(volumes.begin(), volumes.end(), [&](const Volume& v) { return v.rootPath == root; });
        if (!known) {
            volumes.push_back({root, info.name()});
        }
    }
    if (std::none_of(volumes.begin(), volumes.end(), [](const Volume& v) { return v.rootPath == kSeparator; })) {
        volumes.push_back({kSeparator, {}});
    }
    std::sort(volumes.begin(), volumes.end(), [](const Volume& a, const Volume& b) {
        if ((a.rootPath == kSeparator) != (b.rootPath == kSeparator)) {
            return a.rootPath == kSeparator;
        }
        return a.rootPath < b.rootPath;
    });
    return volumes;
}

void FileBrowser::setVolumeProvider(VolumeProvider provider)
{
    volumes_ = std::move(provider);
    fillDriveList();
}

QString FileBrowser::drive() const { return drive1_->currentData(kPathRole).toString(); }

QLabel* FileBrowser::label(int number) const { return labels_[number - 1]; }

QString FileBrowser::dirEntryPath(int row) const
{
    const QListWidgetItem* item = dir1_->item(row);
    return item != nullptr ? item->data(kPathRole).toString() : QString();
}

std::string FileBrowser::browseFile(const std::string& caption, const std::string& pattern)
{
    if (inModalLoop()) {
        return {};
    }
    const QString patternText = QString::fromStdString(pattern);
    // Volumes may have come or gone, and folders and files changed, since the last call.
    fillDriveList();
    fillDirList();
    setFilePattern(patternText);
    while (lstPattern_->count() > 0) {
        delete lstPattern_->takeItem(lstPattern_->count() - 1);
    }
    lstPattern_->addItem(patternText);
    lstPattern_->setCurrentRow(0);
    lstPattern_->addItem(QStringLiteral("*.*"));
    setWindowTitle(QString::fromStdString(caption));

    runModalLoop(txtFileName_);

    const QString upper = QString::fromStdString(caption).toUpper();
    if (upper == QStringLiteral("OPEN") || upper == QStringLiteral("LOAD")) {
        if (!opensForReading(txtFileName_->text())) {
            txtFileName_->clear();
        }
    }
    return txtFileName_->text().toStdString();
}

bool FileBrowser::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        Form_Activate();
    }
    return ModalWindow::event(event);
}

void FileBrowser::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        cmdOK_->click();
        event->accept();
        return;
    default: ModalWindow::keyPressEvent(event);
    }
}

void FileBrowser::closeEvent(QCloseEvent* event)
{
    // Closing through the window frame is Cancel: the caller gets no choice.
    if (isVisible()) {
        CmdCancel_Click();
    }
    event->accept();
}

void FileBrowser::Form_Activate() { txtFileName_->setFocus(); }

void FileBrowser::CmdOK_Click() { hide(); }

void FileBrowser::CmdCancel_Click()
{
    txtFileName_->clear();
    hide();
}

void FileBrowser::LstPattern_Click()
{
    const QListWidgetItem* item = lstPattern_->currentItem();
    if (item != nullptr && item->isSelected()) {
        setFilePattern(item->text());
    }
}

void FileBrowser::Dir1_Change()
{
    setFileListPath(dirPath_);
    txtFileName_->setText(dirPath_);
}

void FileBrowser::File1_Click(int row)
{
    const QListWidgetItem* item = file1_->item(row);
    if (item != nullptr) {
        txtFileName_->setText(joinPath(filePath_, item->text()));
    }
}

void FileBrowser::File1_DblClick(int row)
{
    File1_Click(row);
    hide();
}

void FileBrowser::Drive1_Change(int index)
{
    if (index < 0) {
        return;
    }
    const QString root = drive1_->itemData(index, kPathRole).toString();
    for (;;) {
        const int error = setDirPath(root);
        if (error == 0) {
            return;
        }
        if (isDiskNotReady(error)) {
            if (questions_.askYesNo("Please check the disk. Try Again?", "", Icon::Warning)) {
                continue;
            }
            const int back = driveIndexOf(dirPath_);
            if (back >= 0) {
                selectDrive(back);
            }
            return;
        }
        // The drive list keeps showing the chosen drive; the folders stay where they were.
        questions_.message("Unrecoverable error: " + std::generic_category().message(error),
                           "PLEASE COPY DOWN:", Icon::Error);
        return;
    }
}

int FileBrowser::setDirPath(const QString& path)
{
    const QString clean = cleanAbsolute(path);
    const int error = readFolderError(clean);
    if (error != 0) {
        return error;
    }
    const bool changed = clean != dirPath_;
    dirPath_ = clean;
    fillDirList();
    if (changed) {
        Dir1_Change();
    }
    return 0;
}

void FileBrowser::setFileListPath(const QString& path)
{
    filePath_ = path;
    fillFileList();
}

void FileBrowser::setFilePattern(const QString& pattern)
{
    filePattern_ = pattern;
    fillFileList();
}

void FileBrowser::fillDirList()
{
    const QSignalBlocker blocker(dir1_);
    dir1_->clear();
    const int driveIndex = driveIndexOf(dirPath_);
    const QString root = driveIndex >= 0 ? drive1_->itemData(driveIndex, kPathRole).toString() : kSeparator;
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);

    auto add = [this](const QIcon& icon, const QString& text, const QString& path, int level) {
        auto* item = new QListWidgetItem(icon, text, dir1_);
        item->setData(kPathRole, path);
        item->setData(kLevelRole, level);
    };
    // The chain of folders from the volume's root down to the current folder ...
    add(open, root, root, 0);
    QString path = root;
    int level = 0;
    for (const QString& name : dirPath_.mid(root.size()).split(kSeparator, Qt::SkipEmptyParts)) {
        path = joinPath(path, name);
        add(open, name, path, ++level);
    }
    dir1_->setCurrentRow(level);
    // ... then the current folder's subfolders.
    const QStringList subfolders =
        QDir(dirPath_).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : subfolders) {
        add(closed, name, joinPath(dirPath_, name), level + 1);
    }
}

void FileBrowser::fillFileList()
{
    const QSignalBlocker blocker(file1_);
    file1_->clear();
    if (filePath_.isEmpty()) {
        return;
    }
    file1_->addItems(QDir(filePath_).entryList(nameFilters(filePattern_), QDir::Files | QDir::NoDotAndDotDot,
                                               QDir::Name | QDir::IgnoreCase));
}

void FileBrowser::fillDriveList()
{
    const QString shown = drive();
    const QSignalBlocker blocker(drive1_);
    drive1_->clear();
    for (const Volume& v : volumes_()) {
        const QString root = cleanAbsolute(v.rootPath);
        const QString text = v.label.isEmpty() ? root : root + QStringLiteral(" [") + v.label + QStringLiteral("]");
        drive1_->addItem(text, root);
    }
    int index = shown.isEmpty() ? -1 : drive1_->findData(shown, kPathRole);
    if (index < 0) {
        index = driveIndexOf(dirPath_);
    }
    drive1_->setCurrentIndex(index >= 0 ? index : 0);
}

int FileBrowser::driveIndexOf(const QString& path) const
{
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < drive1_->count(); ++i) {
        const QString root = drive1_->itemData(i, kPathRole).toString();
        const bool holds = root == kSeparator || path == root || path.startsWith(root + kSeparator);
        if (holds && root.size() > bestLength) {
            best = i;
            bestLength = root.size();
        }
    }
    return best;
}

void FileBrowser::selectDrive(int index)
{
    const QSignalBlocker blocker(drive1_);
    drive1_->setCurrentIndex(index);
}

} // namespace qw
