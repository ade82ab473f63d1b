#include "ui/SoundfontSetting.h"

#include "commands/Soundfont.h"
#include "ui/SettingsStore.h"

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QVariant>

namespace qw {

namespace {

const QString kKey = QStringLiteral("soundfont");

/// The program's settings; named here, so that they can be read before the application object
/// exists (the engine starts before it).
QSettings programSettings() { return QSettings(QStringLiteral("qwertone"), QStringLiteral("qwertone")); }

} // namespace

std::string rememberedSoundfont()
{
    if (!SettingsStore::userSettingsUsable()) {
        return {};
    }
    const QVariant value = programSettings().value(kKey);
    // A damaged or hand-edited value gives no soundfont, and with it the system's.
    if (value.typeId() != QMetaType::QString) {
        return {};
    }
    const QString path = value.toString();
    if (!path.startsWith(QLatin1Char('/'))) {
        return {};
    }
    return QFile::encodeName(path).toStdString();
}

void rememberSoundfont(const std::string& path)
{
    if (!SettingsStore::userSettingsUsable()) {
        return;
    }
    QSettings settings = programSettings();
    settings.setValue(kKey, QFile::decodeName(QByteArray::fromStdString(path)));
}

std::string soundfontForThisRun()
{
    std::string chosen = soundfontOfEnvironment();
    return chosen.empty() ? rememberedSoundfont() : chosen;
}

} // namespace qw
