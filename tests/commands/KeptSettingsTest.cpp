/*
 * Checks a table of settings and the value sets built on it: the defaults, which stored strings
 * are accepted, and how a path list or an output name is resolved. Values go in as stored text
 * through load and loadList or through typed setters, and come back through typed getters or as
 * the stored string. The first test walks the table itself, so a new row is covered without new
 * code. A refused value must leave the earlier one in place. The tests share no state, so their
 * order does not matter.
 */
#include "commands/KeptSettings.h"
#include "commands/EditNotes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qw {
namespace {

TEST(KeptSettings, TheTableListsEverySettingOnceWithAValidDefault)
{
    // Row i must describe the setting whose enum value is i. A setting added at different places
    // in the enum and the table fails here, and the first row out of step is named by its key.
    for (std::size_t i = 0; i < kKeptSettings.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(kKeptSettings[i].setting), i) << kKeptSettings[i].key;
        // Comparing with the earlier rows alone covers each pair once: row 3 is checked against
        // rows 0, 1 and 2.
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_NE(kKeptSettings[i].key, kKeptSettings[j].key);
        }
        KeptSettings s;
        // A path list is loaded through loadList instead of load, so its default is checked below
        // as an empty list.
        if (kKeptSettings[i].kind != SettingKind::PathList) {
            EXPECT_TRUE(s.load(kKeptSettings[i].setting, kKeptSettings[i].defaultValue)) << kKeptSettings[i].key;
        }
    }
    // A fresh set holds every setting's default, each read back in its own kind.
    const KeptSettings fresh;
    for (const SettingInfo& info : kKeptSettings) {
        SCOPED_TRACE(info.key);
        switch (info.kind) {
        case SettingKind::Flag:
            EXPECT_EQ(fresh.flag(info.setting), info.defaultValue == "true");
            break;
        case SettingKind::Number:
            EXPECT_EQ(fresh.number(info.setting), std::stoi(std::string(info.defaultValue)));
            break;
        case SettingKind::Text:
        case SettingKind::Path:
        case SettingKind::Bytes:
            EXPECT_EQ(fresh.text(info.setting), info.defaultValue);
            break;
        case SettingKind::PathList:
            EXPECT_TRUE(fresh.list(info.setting).empty());
            break;
        }
    }
    // The loop above takes its expected values from the table and would still pass if a default
    // there changed; these literals would not.
    EXPECT_EQ(fresh.text(Setting::Output), "");
    EXPECT_FALSE(fresh.flag(Setting::PitchWheel));
    EXPECT_EQ(fresh.text(Setting::BrowserFolder), "");
    EXPECT_TRUE(fresh.list(Setting::RecentSongs).empty());
    EXPECT_EQ(fresh.number(Setting::RollZoom), 1);
    EXPECT_EQ(fresh.text(Setting::WindowGeometry), "");
    EXPECT_EQ(fresh.text(Setting::Input), "");
    EXPECT_FALSE(fresh.flag(Setting::Metronome));
    EXPECT_FALSE(fresh.flag(Setting::CountIn));
    EXPECT_FALSE(fresh.flag(Setting::LoopSelection));
    EXPECT_FALSE(fresh.flag(Setting::EditNotes));
    EXPECT_FALSE(fresh.flag(Setting::QuantizeTakes));
    const QuantizeSettings quantize = quantizeSettingsOf(fresh);
    EXPECT_EQ(quantize.grid, QuantizeGrid::Sixteenth);
    EXPECT_EQ(quantize.strength, 100);
    EXPECT_EQ(quantize.swing, 0);
    EXPECT_FALSE(quantize.ends);
}

TEST(KeptSettings, QuantizeSettingsComeBackAsKept)
{
    KeptSettings kept;
    // Each field differs from its default (sixteenth, 100, 0, false), so one that was not kept
    // would show up as its default below.
    keepQuantizeSettings(kept, {QuantizeGrid::SixteenthTriplet, 40, 75, true});
    const QuantizeSettings back = quantizeSettingsOf(kept);
    EXPECT_EQ(back.grid, QuantizeGrid::SixteenthTriplet);
    EXPECT_EQ(back.strength, 40);
    EXPECT_EQ(back.swing, 75);
    EXPECT_TRUE(back.ends);
    // A swing of 75 was just kept and 76 is refused, which fixes the upper end of its range.
    EXPECT_FALSE(kept.load(Setting::QuantizeSwing, "76"));
    EXPECT_FALSE(kept.load(Setting::QuantizeGrid, "6"));
}

TEST(KeptSettings, AStoredValueReplacesTheDefaultOnlyWhenItIsValid)
{
    struct Case {
        Setting setting;
        const char* stored;
        bool valid;
    };
    // The zoom cases show that being a number is not enough: 4 and 8 are accepted, 3 and 16 are
    // not. Text after the digits spoils the whole value, and a number too large for an int is
    // refused instead of wrapped. An empty folder is valid, a relative one is not.
    const Case cases[] = {
        {Setting::PitchWheel, "true", true},
        {Setting::PitchWheel, "FALSE", true},
        {Setting::PitchWheel, "yes", false},
        {Setting::PitchWheel, "", false},
        {Setting::PitchWheel, "1", false},
        {Setting::RollZoom, "4", true},
        {Setting::RollZoom, "8", true},
        {Setting::RollZoom, "3", false},
        {Setting::RollZoom, "16", false},
        {Setting::RollZoom, "0", false},
        {Setting::RollZoom, "-2", false},
        {Setting::RollZoom, "2x", false},
        {Setting::RollZoom, "", false},
        {Setting::RollZoom, "99999999999999", false},
        {Setting::BrowserFolder, "/home", true},
        {Setting::BrowserFolder, "songs", false},
        {Setting::BrowserFolder, "", true},
        {Setting::Output, "MIDI Through:0", true},
        {Setting::WindowGeometry, "\x01\xd9", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << settingInfo(c.setting).key << " = \"" << c.stored << "\"");
        KeptSettings s;
        // Read before the load, so that a refusal can be shown to leave the set exactly as it was.
        const std::string before = s.stored(c.setting);
        EXPECT_EQ(s.load(c.setting, c.stored), c.valid);
        if (!c.valid) {
            EXPECT_EQ(s.stored(c.setting), before);
        }
    }
    KeptSettings s;
    // Letter case is accepted on the way in but not kept: "True" is stored as "true".
    ASSERT_TRUE(s.load(Setting::PitchWheel, "True"));
    EXPECT_TRUE(s.flag(Setting::PitchWheel));
    EXPECT_EQ(s.stored(Setting::PitchWheel), "true");
    ASSERT_TRUE(s.load(Setting::RollZoom, "8"));
    EXPECT_EQ(s.number(Setting::RollZoom), 8);
    // Setting goes by the same rules.
    EXPECT_FALSE(s.setNumber(Setting::RollZoom, 5));
    EXPECT_EQ(s.number(Setting::RollZoom), 8);
    EXPECT_FALSE(s.setText(Setting::BrowserFolder, "relative/folder"));
    EXPECT_TRUE(s.setText(Setting::BrowserFolder, "/tmp"));
    EXPECT_EQ(s.text(Setting::BrowserFolder), "/tmp");
}

TEST(KeptSettings, APathListKeepsAbsolutePathsOnceUpToItsLimit)
{
    // "b.mid" and the empty string are not absolute, and the second "/a.mid" is a repeat. Dropped
    // entries do not count towards the limit of 3, or "/d.mid" would be lost.
    EXPECT_EQ(cleanPathList({"/a.mid", "b.mid", "", "/c.mid", "/a.mid", "/d.mid"}, 3),
              (std::vector<std::string>{"/a.mid", "/c.mid", "/d.mid"}));
    KeptSettings s;
    std::vector<std::string> many;
    for (int i = 0; i < 12; ++i) {
        many.push_back("/songs/" + std::to_string(i) + ".mid");
    }
    s.loadList(Setting::RecentSongs, many);
    // Of the twelve paths the first eight stay, in the order given.
    EXPECT_EQ(s.list(Setting::RecentSongs), std::vector<std::string>(many.begin(), many.begin() + 8));
}

TEST(KeptSettings, TheOutputIsFoundByNameElseTheBuiltInSynthesizer)
{
    const std::vector<std::string> names{"Built-in synthesizer", "MIDI Through:0", "Synth:1"};
    EXPECT_EQ(outputIndexNamed(names, "Synth:1"), 2);
    EXPECT_EQ(outputIndexNamed(names, "Built-in synthesizer"), 0);
    // Index 0 is also the fallback, so an unknown or empty name selects the synthesizer instead of
    // giving an error value.
    EXPECT_EQ(outputIndexNamed(names, "Unplugged keyboard"), 0);
    EXPECT_EQ(outputIndexNamed(names, ""), 0);
}

} // namespace
} // namespace qw
