/*
 * Runs a modal file chooser whose result is the text the name box holds when the dialog hides; an
 * empty box means no choice. The current folder, the file list's folder and the pattern are kept
 * as strings, and the fill methods rebuild the lists from them. Double clicks, Enter and the drive
 * list go through enterFolder, which also puts a newly entered folder into the name box, while
 * restored and suggested places go through showFolder, which leaves that box alone. The drive list
 * has to be filled before the folder list, whose root is looked up in it.
 */
#include "ui/FileBrowser.h"

#include "model/Questions.h"
#include "ui/AppIcon.h"
#include "ui/FitLabel.h"
#include "ui/Twips.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>

#include <system_error>

namespace qw {

namespace {

constexpr double kFontPoints = 8.25;
// Folder and drive entries carry their full path here, apart from the text shown: a drive shown as
// "/media/a [DISK]" still yields "/media/a".
constexpr int kPathRole = Qt::UserRole;
constexpr int kLevelRole = Qt::UserRole + 1;
constexpr int kIndentPixels = 10;

std::string toPath(const QString& path) { return path.toStdString(); }

QString fromPath(const std::string& path) { return QString::fromStdString(path); }

// Indents each folder of the directory list by its depth below the volume's root.
class FolderDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Only the left edge moves: an entry of level 3 starts 30 pixels further right and ends
        // where it did.
        option->rect.adjust(index.data(kLevelRole).toInt() * kIndentPixels, 0, 0, 0);
    }
};

} // namespace

FileBrowser::FileBrowser(Questions& questions, QWidget* parent)
    : ModalWindow(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                              Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      questions_(questions), volumes_(&mountedVolumes)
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

    // `number` counts from 1 as in label(), so caption 4 lands in labels_[3] whatever the order of
    // creation.
    auto makeLabel = [this](int number, const char* text, QRect place) {
        auto* label = new QLabel(QString::fromUtf8(text), this);
        label->setGeometry(place);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        labels_[number - 1] = label;
        return label;
    };

    makeLabel(1, "File &Name:", twipsRect(120, 0, 915, 195));
    nameBox_ = new QLineEdit(this);
    nameBox_->setGeometry(twipsRect(1080, 0, 4695, 285));
    makeLabel(4, "Dri&ves:", twipsRect(120, 360, 615, 195));
    driveList_ = new QComboBox(this);
    driveList_->setGeometry(twipsRect(1080, 360, 1935, 315));
    makeLabel(3, "&List Files of type:", twipsRect(3240, 360, 1575, 255));
    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setGeometry(twipsRect(4920, 360, 855, 375));
    patternList_ = new QListWidget(this);
    patternList_->setGeometry(twipsRect(3240, 600, 1455, 420));
    makeLabel(2, "&Directories:", twipsRect(120, 720, 990, 195));
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton_->setGeometry(twipsRect(4920, 840, 855, 375));
    folderList_ = new QListWidget(this);
    folderList_->setGeometry(twipsRect(120, 960, 3015, 2340));
    folderList_->setItemDelegate(new FolderDelegate(folderList_));
    makeLabel(5, "&Files:", twipsRect(3240, 1080, 465, 195));
    fileList_ = new QListWidget(this);
    fileList_->setGeometry(twipsRect(3240, 1320, 2535, 1980));
    // The captions share one size, so the tightest box decides for all five. Their boxes must be
    // set before this, since the text is measured against them.
    fitLabelsText({labels_[0], labels_[1], labels_[2], labels_[3], labels_[4]}, kFontPoints);

    for (QListWidget* list : {patternList_, folderList_, fileList_}) {
        list->setSelectionMode(QAbstractItemView::SingleSelection);
    }

    // Each label's access key leads to the control it names.
    labels_[0]->setBuddy(nameBox_);
    labels_[1]->setBuddy(folderList_);
    labels_[2]->setBuddy(patternList_);
    labels_[3]->setBuddy(driveList_);
    labels_[4]->setBuddy(fileList_);

    // Enter presses OK wherever the focus is, except on Cancel, which takes it itself.
    okButton_->setDefault(true);
    okButton_->setAutoDefault(true);
    cancelButton_->setAutoDefault(true);

    // Each call puts its second widget right behind its first, so the pairs have to follow the
    // order of the chain.
    setTabOrder(fileList_, folderList_);
    setTabOrder(folderList_, driveList_);
    setTabOrder(driveList_, okButton_);
    setTabOrder(okButton_, cancelButton_);
    setTabOrder(cancelButton_, nameBox_);
    setTabOrder(nameBox_, patternList_);

    // OK leaves the name box as it is, because browseFile reads the choice from there after the
    // dialog is hidden.
    connect(okButton_, &QPushButton::clicked, this, &QWidget::hide);
    connect(cancelButton_, &QPushButton::clicked, this, &FileBrowser::cancel);
    connect(patternList_, &QListWidget::itemSelectionChanged, this, [this] { choosePattern(); });
    connect(folderList_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // A folder that cannot be read (gone, no permission) is not entered; the list is
        // read again so that a vanished folder leaves it.
        if (enterFolder(item->data(kPathRole).toString()) != 0) {
            fillFolderList();
        }
    });
    // A file is picked by a click or by moving the selection with the keys.
    connect(fileList_, &QListWidget::itemSelectionChanged, this, [this] {
        // The signal also comes when a selection is taken away; the name box then keeps its text.
        if (fileList_->currentItem() != nullptr && fileList_->currentItem()->isSelected()) {
            pickFile(fileList_->currentRow());
        }
    });
    // A click on the row already selected changes no selection, so this connection is what puts
    // its path back after the user has typed something else.
    connect(fileList_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { pickFile(fileList_->row(item)); });
    connect(fileList_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { chooseFile(fileList_->row(item)); });
    connect(driveList_, &QComboBox::currentIndexChanged, this, [this](int index) { chooseDrive(index); });

    // The lists start at the program's current folder.
    folderPath_ = fromPath(cleanAbsolutePath("."));
    // Kept apart from the current folder: a purpose shown for the first time begins here even
    // after another one has moved on.
    startFolder_ = folderPath_;
    fillDriveList();
    fillFolderList();
    setFileFolder(folderPath_);
}

void FileBrowser::startIn(const QString& folder)
{
    if (!folder.isEmpty() && showFolder(folder)) {
        // Takes the cleaned absolute path that showFolder has stored, not the argument as given.
        startFolder_ = folderPath_;
    }
}

bool FileBrowser::showFolder(const QString& path)
{
    const QString clean = fromPath(cleanAbsolutePath(toPath(path)));
    // Checked before any member changes, so a failure leaves the lists and the current folder as
    // they were.
    if (folderReadError(toPath(clean)) != 0) {
        return false;
    }
    folderPath_ = clean;
    const int drive = driveIndexOf(folderPath_);
    // A folder on none of the listed volumes leaves the drive list's choice alone.
    if (drive >= 0) {
        selectDrive(drive);
    }
    fillFolderList();
    setFileFolder(folderPath_);
    return true;
}

void FileBrowser::switchPurpose(BrowsePurpose purpose)
{
    // The same purpose again keeps everything in place, including the path chosen last time.
    if (purpose == purpose_) {
        return;
    }
    // Must come before purpose_ changes, since the place is filed under the purpose being left.
    places_[purpose_] = {folderPath_, nameBox_->text()};
    purpose_ = purpose;
    const auto kept = places_.find(purpose);
    // Leaving songs at /music for a purpose not seen before gives the start folder and an empty
    // name box; going back to songs gives /music and its old name again.
    const Place place = kept != places_.end() ? kept->second : Place{startFolder_, QString()};
    // A folder gone meanwhile leaves the lists where they are.
    showFolder(place.folder);
    nameBox_->setText(place.name);
}

void FileBrowser::suggest(const std::string& path)
{
    // A repeated suggestion is ignored, so that it does not push aside the folder and name the
    // user has moved to since. The path is compared as given, before cleaning.
    if (path.empty() || suggestions_[purpose_] == path) {
        return;
    }
    suggestions_[purpose_] = path;
    const std::string clean = cleanAbsolutePath(path);
    // For "/a/b.mid" the last slash is at 2, so the first 3 characters, "/a/", are the folder;
    // keeping the slash makes "/b.mid" give "/" rather than an empty path. If the folder cannot be
    // shown, the name box still gets the path.
    showFolder(fromPath(clean.substr(0, clean.rfind('/') + 1)));
    nameBox_->setText(fromPath(clean));
}

bool FileBrowser::openFolderOfEnter()
{
    if (focusWidget() == folderList_ && folderList_->currentItem() != nullptr) {
        const QString row = folderList_->currentItem()->data(kPathRole).toString();
        // The row of the folder already shown opens nothing, so Enter there goes on to the name
        // box.
        if (row != folderPath_) {
            // A folder that cannot be read is not entered; the list is read again, as after a
            // double click.
            if (enterFolder(row) != 0) {
                fillFolderList();
            }
            // Also true after a failed entry: Enter was meant for the folder, so OK must not be
            // pressed and close the dialog.
            return true;
        }
    }
    // A name that is no folder, or one that cannot be read, is for OK to take.
    const QString named = nameBox_->text();
    // The folder already shown counts too: enterFolder returns 0 for it, so Enter reads the folder
    // list again and the dialog stays open.
    return !named.isEmpty() && enterFolder(named) == 0;
}

void FileBrowser::setVolumeProvider(VolumeProvider provider)
{
    volumes_ = std::move(provider);
    // The drive shown stays chosen if the new volumes include it; the folder and file lists are
    // not read again.
    fillDriveList();
}

QString FileBrowser::drive() const { return driveList_->currentData(kPathRole).toString(); }

QLabel* FileBrowser::label(int number) const { return labels_[number - 1]; }

QString FileBrowser::folderEntryPath(int row) const
{
    const QListWidgetItem* item = folderList_->item(row);
    return item != nullptr ? item->data(kPathRole).toString() : QString();
}

std::string FileBrowser::browseFile(const std::string& caption, const std::string& pattern)
{
    return browseFile(BrowseRequest{caption, {pattern}});
}

std::string FileBrowser::browseFile(const BrowseRequest& request)
{
    // Returns before anything is touched, so a nested call cannot change the lists or the purpose
    // of the dialog already running.
    if (inModalLoop()) {
        return {};
    }
    // The purpose has to be switched first, because suggest compares with and files under the
    // current one.
    switchPurpose(request.purpose);
    suggest(request.suggestion);
    // Volumes may have come or gone, and folders and files changed, since the last call.
    fillDriveList();
    fillFolderList();
    const QString first = QString::fromStdString(request.patterns.empty() ? "*.*" : request.patterns.front());
    setFilePattern(first);
    while (patternList_->count() > 0) {
        // takeItem hands the item over to the caller, so it has to be deleted here.
        delete patternList_->takeItem(patternList_->count() - 1);
    }
    patternList_->addItem(first);
    // Selecting the row runs choosePattern, which sets the same pattern again, so the marked row
    // and the file list agree.
    patternList_->setCurrentRow(0);
    for (std::size_t i = 1; i < request.patterns.size(); ++i) {
        patternList_->addItem(QString::fromStdString(request.patterns[i]));
    }
    patternList_->addItem(QStringLiteral("*.*"));
    setWindowTitle(QString::fromStdString(request.caption));

    runModalLoop(nameBox_);

    // Only a caption of exactly "open" or "load", in any case, demands a file that can be read.
    // Under other captions, such as "Save", a path that does not exist yet is returned as typed.
    const QString upper = QString::fromStdString(request.caption).toUpper();
    if (upper == QStringLiteral("OPEN") || upper == QStringLiteral("LOAD")) {
        if (!opensForReading(toPath(nameBox_->text()))) {
            nameBox_->clear();
        }
    }
    return nameBox_->text().toStdString();
}

bool FileBrowser::event(QEvent* event)
{
    // Each time the dialog becomes the active window the name box takes the keys.
    if (event->type() == QEvent::WindowActivate) {
        nameBox_->setFocus();
    }
    return ModalWindow::event(event);
}

void FileBrowser::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!openFolderOfEnter()) {
            // Goes through the button, so Enter and a click on OK take the same path.
            okButton_->click();
        }
        event->accept();
        return;
    default: ModalWindow::keyPressEvent(event);
    }
}

void FileBrowser::closeEvent(QCloseEvent* event)
{
    // Closing through the window frame is Cancel: the caller gets no choice.
    if (isVisible()) {
        cancel();
    }
    event->accept();
}

void FileBrowser::cancel()
{
    // The folder stays where the browsing led, so the next call for this purpose starts there
    // unless a new suggestion arrives.
    nameBox_->clear();
    hide();
}

void FileBrowser::choosePattern()
{
    const QListWidgetItem* item = patternList_->currentItem();
    if (item != nullptr && item->isSelected()) {
        setFilePattern(item->text());
    }
}

void FileBrowser::folderChanged()
{
    setFileFolder(folderPath_);
    // Replaces a file picked in the folder just left.
    nameBox_->setText(folderPath_);
}

void FileBrowser::pickFile(int row)
{
    const QListWidgetItem* item = fileList_->item(row);
    if (item != nullptr) {
        // Joined with the folder the file list was read from, as the rows hold bare names.
        nameBox_->setText(fromPath(joinPath(toPath(fileFolder_), toPath(item->text()))));
    }
}

void FileBrowser::chooseFile(int row)
{
    pickFile(row);
    hide();
}

void FileBrowser::chooseDrive(int index)
{
    // A combo box reports -1 when it has no current entry.
    if (index < 0) {
        return;
    }
    // Choosing a drive leads to its root, not to a folder visited there earlier.
    const QString root = driveRoot(index);
    for (;;) {
        const int error = enterFolder(root);
        if (error == 0) {
            return;
        }
        if (isDiskNotReady(error)) {
            if (questions_.askYesNo("Please check the disk. Try Again?", "", Icon::Warning)) {
                continue;
            }
            // The failed entry left folderPath_ unchanged, so it still tells which drive to go
            // back to. selectDrive blocks the signal, otherwise this would start chooseDrive
            // again.
            const int back = driveIndexOf(folderPath_);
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

int FileBrowser::enterFolder(const QString& path)
{
    const QString clean = fromPath(cleanAbsolutePath(toPath(path)));
    const int error = folderReadError(toPath(clean));
    if (error != 0) {
        return error;
    }
    // Entering the folder already shown only reads the folder list again: the name box keeps its
    // text and folderEntered is not emitted.
    const bool changed = clean != folderPath_;
    folderPath_ = clean;
    fillFolderList();
    if (changed) {
        folderChanged();
        emit folderEntered(folderPath_);
    }
    return 0;
}

void FileBrowser::setFileFolder(const QString& path)
{
    fileFolder_ = path;
    fillFileList();
}

void FileBrowser::setFilePattern(const QString& pattern)
{
    filePattern_ = pattern;
    fillFileList();
}

void FileBrowser::fillFolderList()
{
    const QSignalBlocker blocker(folderList_);
    folderList_->clear();
    const int driveIndex = driveIndexOf(folderPath_);
    // A folder on no listed volume gets its chain from "/".
    const QString root = driveIndex >= 0 ? driveRoot(driveIndex) : QStringLiteral("/");
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    // The chain of folders from the volume's root down to the current folder, which becomes
    // the current row, then the current folder's subfolders.
    const std::vector<FolderRow> rows = folderRows(toPath(root), toPath(folderPath_));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* item = new QListWidgetItem(rows[i].open ? open : closed, fromPath(rows[i].name), folderList_);
        item->setData(kPathRole, fromPath(rows[i].path));
        item->setData(kLevelRole, rows[i].level);
        // The current folder is the last open row: with "/", "home" and "ann" open and subfolders
        // after them, row 2 is chosen. Without subfolders it is the last row, and the size test
        // comes first to keep i + 1 in range.
        if (rows[i].open && (i + 1 == rows.size() || !rows[i + 1].open)) {
            folderList_->setCurrentRow(static_cast<int>(i));
        }
    }
}

void FileBrowser::fillFileList()
{
    // Without this, emptying and refilling the list could pass for a pick and overwrite the name
    // box.
    const QSignalBlocker blocker(fileList_);
    fileList_->clear();
    if (fileFolder_.isEmpty()) {
        return;
    }
    for (const std::string& name : matchingFiles(toPath(fileFolder_), toPath(filePattern_))) {
        fileList_->addItem(fromPath(name));
    }
}

void FileBrowser::fillDriveList()
{
    // Read before the list is cleared, since drive() asks the list itself.
    const QString shown = drive();
    // The first entry added to an empty combo box becomes current; unblocked, that would run
    // chooseDrive and move the user to that drive's root.
    const QSignalBlocker blocker(driveList_);
    driveList_->clear();
    for (const Volume& v : volumes_()) {
        const QString root = fromPath(cleanAbsolutePath(v.rootPath));
        const QString label = fromPath(v.label);
        const QString text = label.isEmpty() ? root : root + QStringLiteral(" [") + label + QStringLiteral("]");
        driveList_->addItem(text, root);
    }
    // Looked up by root rather than by position, because volumes may have come or gone in front of
    // it. If it has vanished, the drive holding the current folder is shown, and failing that the
    // first.
    int index = shown.isEmpty() ? -1 : driveList_->findData(shown, kPathRole);
    if (index < 0) {
        index = driveIndexOf(folderPath_);
    }
    driveList_->setCurrentIndex(index >= 0 ? index : 0);
}

int FileBrowser::driveIndexOf(const QString& path) const
{
    std::vector<std::string> roots;
    for (int i = 0; i < driveList_->count(); ++i) {
        // The roots keep the list's order, so the index found among them is also the drive list's
        // index.
        roots.push_back(toPath(driveRoot(i)));
    }
    return volumeHolding(roots, toPath(path));
}

QString FileBrowser::driveRoot(int index) const { return driveList_->itemData(index, kPathRole).toString(); }

void FileBrowser::selectDrive(int index)
{
    // Blocked so that only the list follows; otherwise chooseDrive would leave the folder for the
    // drive's root.
    const QSignalBlocker blocker(driveList_);
    driveList_->setCurrentIndex(index);
}

} // namespace qw
