/*
 * Checks and holds the values of the kept settings, driven by the kKeptSettings table. The
 * constructor feeds each default through load, the same check that stored text passes, and stored
 * turns a value back into the form load accepts. Path lists go their own way, through loadList and
 * setList, which both clean them. A refused value leaves the one before it in place.
 */
#include "commands/KeptSettings.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>
#include <utility>

namespace qw {

namespace {

// Folds only A to Z, whatever the locale. Texts of different length are unequal, since both ends
// are given to std::equal.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

bool isAbsolutePath(std::string_view path) { return !path.empty() && path.front() == '/'; }

// Both tests must pass: for the roll zoom, 3 lies within 1..8 but is refused because the choices
// are 1, 2, 4 and 8.
bool allowsNumber(const SettingInfo& info, int number)
{
    if (number < info.minimum || number > info.maximum) {
        return false;
    }
    return info.choices.empty() || std::find(info.choices.begin(), info.choices.end(), number) != info.choices.end();
}

} // namespace

// The enum value is the index into the table, so the table's lines must keep the order of Setting.
const SettingInfo& settingInfo(Setting setting) { return kKeptSettings[static_cast<std::size_t>(setting)]; }

std::vector<std::string> cleanPathList(const std::vector<std::string>& paths, int limit)
{
    std::vector<std::string> kept;
    // The views point into `paths`, which stays put; views into `kept` could dangle when it grows.
    std::unordered_set<std::string_view> seen;
    for (const std::string& path : paths) {
        // Tested before adding, so a limit of 0 gives an empty list. Skipped entries do not count
        // towards the limit.
        if (static_cast<int>(kept.size()) >= limit) {
            break;
        }
        if (isAbsolutePath(path) && seen.insert(path).second) {
            kept.push_back(path);
        }
    }
    return kept;
}

KeptSettings::KeptSettings()
{
    for (const SettingInfo& info : kKeptSettings) {
        // load refuses path lists, which start out empty anyway.
        if (info.kind != SettingKind::PathList) {
            load(info.setting, info.defaultValue);
        }
    }
}

bool KeptSettings::load(Setting setting, std::string_view stored)
{
    const SettingInfo& info = settingInfo(setting);
    Value& v = value(setting);
    switch (info.kind) {
    case SettingKind::Flag:
        if (equalsIgnoringCase(stored, "true") || equalsIgnoringCase(stored, "false")) {
            v.flag = equalsIgnoringCase(stored, "true");
            return true;
        }
        return false;
    case SettingKind::Number: {
        int number = 0;
        const char* end = stored.data() + stored.size();
        // The whole text must be one number: "12x" stops short of the end, and " 12" or a value
        // too big for int gives an error. The number goes into a local first, so a refusal leaves
        // the setting untouched.
        const auto [ptr, error] = std::from_chars(stored.data(), end, number);
        if (error != std::errc() || ptr != end || stored.empty() || !allowsNumber(info, number)) {
            return false;
        }
        v.number = number;
        return true;
    }
    case SettingKind::Path:
        // Empty is no path: the setting's default.
        if (!stored.empty() && !isAbsolutePath(stored)) {
            return false;
        }
        v.text = stored;
        return true;
    case SettingKind::Text:
    case SettingKind::Bytes: v.text = stored; return true;
    case SettingKind::PathList: return false;
    }
    return false;
}

void KeptSettings::loadList(Setting setting, const std::vector<std::string>& stored) { setList(setting, stored); }

void KeptSettings::setFlag(Setting setting, bool on) { value(setting).flag = on; }

bool KeptSettings::setNumber(Setting setting, int number)
{
    if (!allowsNumber(settingInfo(setting), number)) {
        return false;
    }
    value(setting).number = number;
    return true;
}

bool KeptSettings::setText(Setting setting, std::string text)
{
    // Only Path settings are checked here; an empty path is allowed and stands for the default.
    if (settingInfo(setting).kind == SettingKind::Path && !text.empty() && !isAbsolutePath(text)) {
        return false;
    }
    value(setting).text = std::move(text);
    return true;
}

void KeptSettings::setList(Setting setting, const std::vector<std::string>& paths)
{
    // For a path list, `maximum` is the number of entries kept, not a bound on a value.
    value(setting).list = cleanPathList(paths, settingInfo(setting).maximum);
}

std::string KeptSettings::stored(Setting setting) const
{
    const Value& v = value(setting);
    switch (settingInfo(setting).kind) {
    case SettingKind::Flag: return v.flag ? "true" : "false";
    case SettingKind::Number: return std::to_string(v.number);
    case SettingKind::Text:
    case SettingKind::Path:
    case SettingKind::Bytes: return v.text;
    case SettingKind::PathList: break;
    }
    return {};
}

// With repeated names the first one wins.
int outputIndexNamed(const std::vector<std::string>& names, const std::string& name)
{
    if (name.empty()) {
        return 0;
    }
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? 0 : static_cast<int>(it - names.begin());
}

} // namespace qw
