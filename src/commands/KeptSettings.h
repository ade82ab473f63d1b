#pragma once

// The settings the program keeps between runs: every one's key in the settings store, its
// value when the store has none or a damaged one, and which stored values are valid. A new
// setting is one more Setting, one more line in kKeptSettings, and its use.

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qw {

enum class Setting {
    Output,         ///< the chosen MIDI output, by name
    PitchWheel,     ///< Midi > Pitch Wheel Active
    BrowserFolder,  ///< the folder the file browser showed last
    RecentSongs,    ///< File > Recent Songs, newest first
    RollZoom,       ///< pixels per roll column
    WindowGeometry, ///< the main window's place and size
    Input,          ///< the chosen MIDI input, by name
    Metronome,      ///< Midi > Metronome
    CountIn,        ///< Midi > Count-in
    LoopSelection,  ///< Midi > Loop Selection
    OtherTracks,    ///< View > Other Tracks
    RollRowHeight,  ///< pixels per row of the roll; 0: the rows share the roll's height
    TracksWindow,   ///< View > Tracks: whether the tracks window is open
    TracksGeometry, ///< the tracks window's place and size
    EditNotes,        ///< Edit > Edit Notes
    QuantizeTakes,    ///< Midi > Quantize Takes
    QuantizeGrid,     ///< Edit > Quantize…: the grid, by its place in the dialog's list
    QuantizeStrength, ///< Edit > Quantize…: percent of the way to the grid
    QuantizeSwing,    ///< Edit > Quantize…: percent by which every second line is late
    QuantizeEnds,     ///< Edit > Quantize…: the ends move too
};
inline constexpr std::size_t kSettingCount = 20;

/// What a setting holds, and so which stored values are valid.
enum class SettingKind {
    Flag,     ///< "true" or "false", whatever the case
    Number,   ///< a whole number in minimum..maximum, and one of `choices` when there are any
    Text,     ///< any text
    Path,     ///< an absolute path
    PathList, ///< absolute paths, each once, the first `maximum` of them
    Bytes,    ///< the window toolkit's own record
};

struct SettingInfo {
    Setting setting;
    std::string_view key; ///< its name in the settings store
    SettingKind kind;
    std::string_view defaultValue; ///< in the stored form; a list starts empty
    int minimum = 0;
    int maximum = 0;
    std::span<const int> choices = {};
};

inline constexpr int kRecentSongLimit = 8;
inline constexpr std::array<int, 4> kRollZooms = {1, 2, 4, 8};
inline constexpr int kMinRowHeight = 4;
inline constexpr int kMaxRowHeight = 24;

/// Every kept setting, in the order of Setting. An empty output name is the built-in
/// synthesizer, an empty input name the program's own input port, an empty folder the program's current folder, and an
/// empty window record the designed size at the place the window system chooses.
inline constexpr std::array<SettingInfo, kSettingCount> kKeptSettings = {{
    {Setting::Output, "midi/output", SettingKind::Text, ""},
    {Setting::PitchWheel, "midi/pitchWheel", SettingKind::Flag, "false"},
    {Setting::BrowserFolder, "browser/folder", SettingKind::Path, ""},
    {Setting::RecentSongs, "recent/songs", SettingKind::PathList, "", 0, kRecentSongLimit},
    {Setting::RollZoom, "view/rollZoom", SettingKind::Number, "1", 1, 8, kRollZooms},
    {Setting::WindowGeometry, "window/geometry", SettingKind::Bytes, ""},
    {Setting::Input, "midi/input", SettingKind::Text, ""},
    {Setting::Metronome, "midi/metronome", SettingKind::Flag, "false"},
    {Setting::CountIn, "midi/countIn", SettingKind::Flag, "false"},
    {Setting::LoopSelection, "midi/loopSelection", SettingKind::Flag, "false"},
    {Setting::OtherTracks, "view/otherTracks", SettingKind::Flag, "false"},
    {Setting::RollRowHeight, "view/rollRowHeight", SettingKind::Number, "0", 0, kMaxRowHeight},
    {Setting::TracksWindow, "view/tracksWindow", SettingKind::Flag, "false"},
    {Setting::TracksGeometry, "window/tracksGeometry", SettingKind::Bytes, ""},
    {Setting::EditNotes, "edit/editNotes", SettingKind::Flag, "false"},
    {Setting::QuantizeTakes, "midi/quantizeTakes", SettingKind::Flag, "false"},
    {Setting::QuantizeGrid, "quantize/grid", SettingKind::Number, "2", 0, 5},
    {Setting::QuantizeStrength, "quantize/strength", SettingKind::Number, "100", 0, 100},
    {Setting::QuantizeSwing, "quantize/swing", SettingKind::Number, "0", 0, 75},
    {Setting::QuantizeEnds, "quantize/ends", SettingKind::Flag, "false"},
}};

const SettingInfo& settingInfo(Setting setting);

/// `paths` as a valid path list: without entries that are not absolute paths and without
/// repeats (the first one stays), at most `limit` long.
std::vector<std::string> cleanPathList(const std::vector<std::string>& paths, int limit);

/// The kept settings' values. Each starts at its default; a stored value replaces it only
/// when it is valid for its setting, so a damaged store costs no more than those values.
class KeptSettings {
public:
    KeptSettings();

    bool flag(Setting setting) const { return value(setting).flag; }
    int number(Setting setting) const { return value(setting).number; }
    /// The value of a Text, Path or Bytes setting.
    const std::string& text(Setting setting) const { return value(setting).text; }
    const std::vector<std::string>& list(Setting setting) const { return value(setting).list; }

    /// Takes a value of a Flag, Number, Text, Path or Bytes setting in its stored form; false,
    /// keeping the value as it was, when it is not valid for the setting.
    bool load(Setting setting, std::string_view stored);
    /// Takes a path list as stored, cleaned as cleanPathList does.
    void loadList(Setting setting, const std::vector<std::string>& stored);

    void setFlag(Setting setting, bool on);
    /// false, keeping the value as it was, for a number the setting does not allow.
    bool setNumber(Setting setting, int number);
    /// false, keeping the value as it was, for a text the setting does not allow.
    bool setText(Setting setting, std::string text);
    /// Sets a path list, cleaned as cleanPathList does.
    void setList(Setting setting, const std::vector<std::string>& paths);

    /// The value of a Flag, Number, Text, Path or Bytes setting in its stored form.
    std::string stored(Setting setting) const;

private:
    struct Value {
        bool flag = false;
        int number = 0;
        std::string text;
        std::vector<std::string> list;
    };
    const Value& value(Setting setting) const { return values_[static_cast<std::size_t>(setting)]; }
    Value& value(Setting setting) { return values_[static_cast<std::size_t>(setting)]; }

    std::array<Value, kSettingCount> values_;
};

/// Index in `names` of the output called `name`; 0, the built-in synthesizer, when no output
/// has that name (it is gone, or none was chosen).
int outputIndexNamed(const std::vector<std::string>& names, const std::string& name);

} // namespace qw
