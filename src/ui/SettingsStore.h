#pragma once

#include "commands/KeptSettings.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

class QSettings;

namespace qw {

/// The kept settings in the toolkit's settings store: read once when the store is made,
/// and each value written back as soon as it changes.
class SettingsStore {
public:
    /// Keeps the settings for this run only (what the windows start with when nobody gives
    /// them a store).
    SettingsStore();
    /// Keeps them in the settings file at `path`; for this run only when something that is no
    /// file stands there (see usableSettingsFile).
    explicit SettingsStore(const QString& path);
    ~SettingsStore();

    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    /// The user's settings: "qwertone/qwertone.conf" in the user's configuration folder; for
    /// this run only when that is not usable.
    static std::unique_ptr<SettingsStore> openUserSettings();
    /// False when a FIFO, a device or a socket stands at `path` (links followed): such a
    /// settings file is neither read nor written.
    static bool usableSettingsFile(const QString& path);
    /// Whether the user's settings file is usable in that sense.
    static bool userSettingsUsable();

    const KeptSettings& values() const { return values_; }

    void setFlag(Setting setting, bool on);
    void setNumber(Setting setting, int number);
    void setText(Setting setting, const std::string& text);
    void setList(Setting setting, const std::vector<std::string>& paths);

    /// Writes what changed to the file now (the store otherwise does it when the program is idle).
    void flush();
    /// Where the settings are kept; empty for a store of this run only.
    QString fileName() const;

private:
    explicit SettingsStore(std::unique_ptr<QSettings> file);
    void read();
    void write(Setting setting);

    KeptSettings values_;
    std::unique_ptr<QSettings> file_;
};

} // namespace qw
