#include "ui/SettingsStore.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <sys/stat.h>

namespace qw {

namespace {

QString keyOf(Setting setting)
{
    const std::string_view key = settingInfo(setting).key;
    return QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size()));
}

QString toQString(const std::string& path) { return QString::fromStdString(path); }

std::string fromQString(const QString& text) { return text.toStdString(); }

/// Where the toolkit keeps the program's settings of this user, found without reading them: a
/// store of another name in the same folder reads nothing that the program's own would not.
QString userSettingsPath()
{
    const QSettings beside(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("qwertone"),
                           QStringLiteral("qwertone-settings-path"));
    return QFileInfo(beside.fileName()).path() + QStringLiteral("/qwertone.conf");
}

} // namespace

SettingsStore::SettingsStore() = default;

SettingsStore::SettingsStore(const QString& path)
    : SettingsStore(usableSettingsFile(path) ? std::make_unique<QSettings>(path, QSettings::IniFormat) : nullptr)
{
}

SettingsStore::SettingsStore(std::unique_ptr<QSettings> file) : file_(std::move(file))
{
    if (file_ != nullptr) {
        read();
    }
}

SettingsStore::~SettingsStore() = default;

bool SettingsStore::usableSettingsFile(const QString& path)
{
    // The toolkit opens the file as it stands and would wait forever on a FIFO (or a device),
    // then put a file in its place; a folder it passes over by itself.
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
}

bool SettingsStore::userSettingsUsable() { return usableSettingsFile(userSettingsPath()); }

std::unique_ptr<SettingsStore> SettingsStore::openUserSettings()
{
    if (!userSettingsUsable()) {
        return std::make_unique<SettingsStore>();
    }
    return std::unique_ptr<SettingsStore>(new SettingsStore(std::make_unique<QSettings>(
        QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("qwertone"), QStringLiteral("qwertone"))));
}

QString SettingsStore::fileName() const { return file_ != nullptr ? file_->fileName() : QString(); }

// A file that cannot be parsed, or a value of the wrong kind or out of range, leaves those
// settings at their defaults; the next change writes the file anew.
void SettingsStore::read()
{
    for (const SettingInfo& info : kKeptSettings) {
        const QVariant v = file_->value(keyOf(info.setting));
        switch (info.kind) {
        case SettingKind::PathList:
            if (v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QString) {
                std::vector<std::string> paths;
                for (const QString& p : v.toStringList()) {
                    paths.push_back(fromQString(p));
                }
                values_.loadList(info.setting, paths);
            }
            break;
        case SettingKind::Bytes:
            if (v.typeId() == QMetaType::QByteArray) {
                values_.load(info.setting, v.toByteArray().toStdString());
            }
            break;
        default:
            if (v.typeId() == QMetaType::QString) {
                values_.load(info.setting, fromQString(v.toString()));
            }
            break;
        }
    }
}

void SettingsStore::write(Setting setting)
{
    if (file_ == nullptr) {
        return;
    }
    const QString key = keyOf(setting);
    switch (settingInfo(setting).kind) {
    case SettingKind::PathList: {
        QStringList paths;
        for (const std::string& p : values_.list(setting)) {
            paths.append(toQString(p));
        }
        file_->setValue(key, paths);
        break;
    }
    case SettingKind::Bytes: file_->setValue(key, QByteArray::fromStdString(values_.text(setting))); break;
    default: file_->setValue(key, toQString(values_.stored(setting))); break;
    }
}

void SettingsStore::setFlag(Setting setting, bool on)
{
    values_.setFlag(setting, on);
    write(setting);
}

void SettingsStore::setNumber(Setting setting, int number)
{
    if (values_.setNumber(setting, number)) {
        write(setting);
    }
}

void SettingsStore::setText(Setting setting, const std::string& text)
{
    if (values_.setText(setting, text)) {
        write(setting);
    }
}

void SettingsStore::setList(Setting setting, const std::vector<std::string>& paths)
{
    values_.setList(setting, paths);
    write(setting);
}

void SettingsStore::flush()
{
    if (file_ != nullptr) {
        file_->sync();
    }
}

} // namespace qw
