// The File and Help menus through the main window, with the browser's answers
// scripted, and one whole song made, saved and opened again.

#include "MainWindowHarness.h"

#include "commands/FileCommands.h"
#include "model/Numbers.h"
#include "model/PackedMsg.h"
#include "model/ProgramState.h"
#include "model/Song.h"
#include "smf/SongFile.h"
#include "ui/AboutWindow.h"
#include "ui/DrumWindow.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qw {
namespace {

using namespace test;

std::vector<SongEvent> events(const EventList& list)
{
    std::vector<SongEvent> out;
    for (int i = 0; i < list.count(); ++i) {
        out.push_back(list[i]);
    }
    return out;
}

QByteArray bytesOf(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const std::string& path, const QByteArray& bytes)
{
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

std::string title(const MainWindowHarness& m) { return m.shownTitle(); }

TEST(FileMenu, SaveAsSaveAndOpenThroughTheMenu)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string path = tmp.filePath("<b>song &amp; more.mid").toStdString();

    MainWindowHarness m;
    m.setSong({{0, packMessage(144, 60, 100)}, {400, packMessage(144, 60, 0)}});
    m.state.patches[0] = 5;
    m.state.quarterMs = 8 * 80;

    m.questions.browseAnswers = {path};
    m.action("mnufilesaveas")->trigger();
    ASSERT_EQ(m.questions.asked.size(), 1U);
    EXPECT_EQ(m.questions.asked[0].text, "Save as");
    EXPECT_EQ(m.questions.asked[0].title, "*.mid");
    EXPECT_EQ(title(m), "qwertone: " + path);
    EXPECT_EQ(m.state.songFileName, path);
    EXPECT_EQ(m.status(), "Filename: " + path);
    EXPECT_EQ(m.find<QLabel>("LblStatus")->textFormat(), Qt::PlainText);
    EXPECT_FALSE(bytesOf(path).isEmpty());

    // Save writes under the song's name without asking.
    m.state.songEvents.push({800, packMessage(144, 62, 90)});
    m.state.songEvents.push({900, packMessage(144, 62, 0)});
    m.action("mnufilesave")->trigger();
    EXPECT_EQ(m.questions.asked.size(), 1U);
    EXPECT_EQ(m.status(), "File saved.");
    const std::vector<SongEvent> saved = events(m.state.songEvents);

    // New, then Open of the file gives the saved song back under its name.
    m.action("mnufilenew")->trigger();
    EXPECT_EQ(m.state.songEvents.count(), 0);
    EXPECT_EQ(title(m), "qwertone: noname.mid");
    m.questions.browseAnswers = {path};
    m.action("mnufileopen")->trigger();
    EXPECT_EQ(m.questions.asked.back().text, "Open");
    EXPECT_EQ(events(m.state.songEvents), saved);
    EXPECT_EQ(m.state.patches[0], 5);
    EXPECT_EQ(m.state.quarterMs, 8 * 80);
    EXPECT_EQ(title(m), "qwertone: " + path);
    // The tempo bar shows the song's tempo; the patch list still shows what it
    // showed before the file was read.
    EXPECT_EQ(m.label("LblTempo"), " 80");
    EXPECT_EQ(m.find<QScrollBar>("VScTempo")->value(), 120);
    EXPECT_EQ(m.find<QListWidget>("LstInst")->currentRow(), 0);
    EXPECT_EQ(m.window->roll().image().pixel(3, 128 - 60), kDarkGreen);
}

TEST(FileMenu, AfterOpenAndNewTheTempoBarStepsTheSongsTempoByOne)
{
    // A file may hold a tempo slower than the bar's usual end (199): the bar then
    // reaches as far as the song's tempo, its end.
    struct Case {
        int16_t tempo;
        int16_t afterUpArrow;
    };
    for (const Case c : {Case{40, 41}, Case{500, 500}}) {
        SCOPED_TRACE(c.tempo);
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        const std::string path = tmp.filePath("song.mid").toStdString();
        Fixture writer;
        writer.state.quarterMs = 8 * c.tempo;
        ASSERT_TRUE(writeSongFile(writer.state, path));

        MainWindowHarness m;
        auto* bar = m.find<QScrollBar>("VScTempo");
        m.questions.browseAnswers = {path};
        m.action("mnufileopen")->trigger();
        ASSERT_EQ(m.state.quarterMs, 8 * c.tempo);
        EXPECT_EQ(bar->value(), 200 - c.tempo);
        EXPECT_EQ(m.label("LblTempo"), formatNumber(c.tempo));

        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        EXPECT_EQ(m.state.quarterMs, 8 * (c.afterUpArrow));
        bar->setValue(200 - c.tempo);
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        EXPECT_EQ(m.state.quarterMs, 8 * (c.tempo - 1));

        // New keeps the tempo, and the bar and its label show it still. The new
        // tempo changed the song, which New asks about.
        m.questions.saveAnswers = {SaveChoice::Discard};
        m.action("mnufilenew")->trigger();
        EXPECT_EQ(m.state.quarterMs, 8 * (c.tempo - 1));
        EXPECT_EQ(bar->value(), 201 - c.tempo);
        EXPECT_EQ(m.label("LblTempo"), formatNumber(c.tempo - 1));
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        EXPECT_EQ(m.state.quarterMs, 8 * (c.tempo - 2));
    }
}

TEST(FileMenu, ASongWhoseStepIsNotWholeShowsItWithADecimalUntilTheBarSetsWholeSteps)
{
    // 120 beats a minute in 6/8: 62.5 ms a step; 180 in 12/8: a quarter of 333 ms, 41.625;
    // 160 in 2/4: 46.875. The meter stays the file's, though the drum window cannot show it.
    struct Case {
        int32_t quarterMs;
        const char* label;
        int barValue;
        int16_t steps, beat;
    };
    for (const Case c : {Case{500, " 62.5", 138, 24, 4}, Case{333, " 41.6", 158, 48, 4}, Case{375, " 46.9", 153, 16, 8}}) {
        SCOPED_TRACE(c.label);
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        const std::string path = tmp.filePath("song.mid").toStdString();
        Fixture writer;
        writer.state.quarterMs = c.quarterMs;
        writer.state.stepsPerMeasure = c.steps;
        writer.state.stepsPerBeat = c.beat;
        ASSERT_TRUE(writeSongFile(writer.state, path));

        MainWindowHarness m;
        auto* bar = m.find<QScrollBar>("VScTempo");
        m.questions.browseAnswers = {path};
        m.action("mnufileopen")->trigger();
        ASSERT_EQ(m.state.quarterMs, c.quarterMs);
        EXPECT_EQ(m.label("LblTempo"), c.label);
        EXPECT_EQ(bar->value(), c.barValue) << "the nearest whole step";
        EXPECT_EQ(m.state.stepsPerMeasure, c.steps);
        EXPECT_EQ(m.state.stepsPerBeat, c.beat);

        // The bar sets whole steps again.
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        EXPECT_EQ(m.state.quarterMs, 8 * (201 - c.barValue));
        EXPECT_EQ(m.label("LblTempo"), formatNumber(201 - c.barValue));
        // Undo brings back the file's own quarter, and Redo the whole steps.
        m.action("mnueditundo")->trigger();
        EXPECT_EQ(m.state.quarterMs, c.quarterMs);
        EXPECT_EQ(m.label("LblTempo"), c.label);
        m.action("mnueditredo")->trigger();
        EXPECT_EQ(m.state.quarterMs, 8 * (201 - c.barValue));

        // A new song keeps the tempo, but goes back to 4/4, which its drum track can have.
        m.questions.saveAnswers = {SaveChoice::Discard};
        m.action("mnufilenew")->trigger();
        EXPECT_EQ(m.state.quarterMs, 8 * (201 - c.barValue));
        EXPECT_EQ(m.state.stepsPerMeasure, 32);
        EXPECT_EQ(m.state.stepsPerBeat, 8);
    }
}

TEST(FileMenu, SaveAfterStartUpWritesNonameIntoTheCurrentDirectory)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(tmp.path()));
    {
        MainWindowHarness m;
        m.action("mnufilesave")->trigger();
        EXPECT_EQ(m.status(), "File saved.");
        EXPECT_TRUE(m.questions.asked.empty());
    }
    EXPECT_EQ(bytesOf(tmp.filePath("noname.mid").toStdString()).size(), 89);
    QDir::setCurrent(before);
}

TEST(FileMenu, CancelledOpenAndSaveAsChangeNothingButOpenRedraws)
{
    MainWindowHarness m;
    m.setSong({{0, packMessage(144, 60, 100)}, {400, packMessage(144, 60, 0)}});
    m.clickRoll(3);
    ASSERT_TRUE(m.window->roll().selection().shown);

    m.questions.browseAnswers = {"", ""};
    m.window->setStatus("unchanged");
    m.action("mnufilesaveas")->trigger();
    EXPECT_EQ(m.status(), "unchanged");
    EXPECT_TRUE(m.window->roll().selection().shown);
    m.action("mnufileopen")->trigger();
    EXPECT_FALSE(m.window->roll().selection().shown) << "Open redraws the roll also when cancelled";
    EXPECT_EQ(m.state.songEvents.count(), 2);
    EXPECT_EQ(title(m), "qwertone: noname.mid");
    EXPECT_TRUE(m.questions.messages().empty());
}

TEST(FileMenu, FailedSavesSayWhyAndLeaveSongTitleAndFiles)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string missingDir = tmp.filePath("gone/song.mid").toStdString();

    MainWindowHarness m;
    m.setSong({{0, packMessage(144, 60, 100)}, {400, packMessage(144, 60, 0)}});
    m.window->setStatus("unchanged");

    // Save as into a folder that does not exist.
    m.questions.browseAnswers = {missingDir};
    m.action("mnufilesaveas")->trigger();
    ASSERT_EQ(m.questions.messages().size(), 1U);
    EXPECT_NE(m.questions.messages()[0].find(missingDir), std::string::npos);
    EXPECT_EQ(m.questions.asked.back().icon, Icon::Error);
    EXPECT_EQ(title(m), "qwertone: noname.mid");
    EXPECT_EQ(m.state.songFileName, "noname.mid");
    EXPECT_EQ(m.status(), "unchanged");
    EXPECT_EQ(m.state.songEvents.count(), 2);

    // Save under a name whose folder has gone since.
    setFileName(m.window->context(), missingDir);
    m.window->setStatus("unchanged");
    m.action("mnufilesave")->trigger();
    EXPECT_EQ(m.questions.messages().size(), 2U);
    EXPECT_EQ(m.status(), "unchanged");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(missingDir)));
}

TEST(FileMenu, AnOpenThatCannotBeReadKeepsTheOldNameSoSaveCannotOverwriteIt)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string good = tmp.filePath("good.mid").toStdString();
    const std::string bad = tmp.filePath("bad.mid").toStdString();
    const QByteArray junk("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\1\0\x90", 23); // a track cut short
    writeBytes(bad, junk);

    MainWindowHarness m;
    m.setSong({{0, packMessage(144, 60, 100)}, {400, packMessage(144, 60, 0)}});
    m.questions.browseAnswers = {good, bad};
    m.action("mnufilesaveas")->trigger();
    const std::vector<SongEvent> song = events(m.state.songEvents);

    m.action("mnufileopen")->trigger();
    EXPECT_EQ(m.questions.messages().size(), 1U); // the reader's own message
    EXPECT_EQ(events(m.state.songEvents), song);
    EXPECT_EQ(title(m), "qwertone: " + good);
    EXPECT_EQ(m.state.songFileName, good);

    m.action("mnufilesave")->trigger();
    EXPECT_EQ(bytesOf(bad), junk);
    EXPECT_EQ(m.status(), "File saved.");
}

TEST(HelpMenu, AboutShowsTheWindowModallyUntilOk)
{
    MainWindowHarness m;
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto* about = m.window->findChild<AboutWindow*>();
        shown = about != nullptr && about->isVisible() && about->isModal();
        if (about != nullptr) {
            about->okButton()->click();
        }
    });
    m.action("mnuhelpabout")->trigger();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(m.window->findChild<AboutWindow*>()->isVisible());
}

// A drum measure made in the drum window, a take recorded over it on track 1,
// saved and opened again: the same song comes back.
TEST(WholeSong, DrumsThenATakeThenSaveAndOpenGiveTheSameSong)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string path = tmp.filePath("whole.mid").toStdString();
    MainWindowHarness m;

    // Drums: a bass drum on every beat and a snare on beats 2 and 4, one accent.
    m.clickTrack(9);
    m.clickRoll(5);
    QTimer::singleShot(0, [&] {
        DrumWindow* beat = m.window->findChild<DrumWindow*>();
        ASSERT_NE(beat, nullptr);
        for (int step : {0, 8, 16, 24}) {
            click(beat->beatCell(step), QPointF(3, 3));
        }
        beat->drumList()->setCurrentRow(38 - 35);
        for (int step : {8, 24}) {
            click(beat->beatCell(step), QPointF(3, 3));
        }
        click(beat->accentCell(0), QPointF(3, 3));
        beat->okButton()->click();
    });
    m.action("mnumidieditdrums")->trigger();
    EXPECT_EQ(m.status(), "Inserted new drum pattern.");
    ASSERT_EQ(m.state.songEvents.count(), 12); // six hits with their ends
    settle();
    EXPECT_EQ(QApplication::focusWidget(), m.picture()) << "the keys play the piano again";

    // A take on track 1: two keys while the drums play, kept.
    m.clickTrack(0);
    m.questions.yesNoAnswers = {true};
    QTimer::singleShot(0, [&] {
        m.engine.timer = 120;
        press({Qt::Key_Z});
        m.engine.timer = 480;
        release({Qt::Key_Z});
        m.engine.timer = 800;
        press({Qt::Key_Q});
        m.engine.timer = 1300;
        release({Qt::Key_Q});
        m.find<QPushButton>("CmdStop")->click();
    });
    m.find<QPushButton>("CmdRecord")->click();
    ASSERT_EQ(m.state.songEvents.count(), 16);
    int onTrack1 = 0;
    for (const SongEvent& e : events(m.state.songEvents)) {
        onTrack1 += msgChannel(e.msg) == 0 ? 1 : 0;
    }
    EXPECT_EQ(onTrack1, 4);

    // Saved, emptied, opened again.
    const std::vector<SongEvent> song = events(m.state.songEvents);
    const auto patches = m.state.patches;
    const int quarter = m.state.quarterMs;
    m.questions.browseAnswers = {path, path};
    m.action("mnufilesaveas")->trigger();
    m.action("mnufilenew")->trigger();
    ASSERT_EQ(m.state.songEvents.count(), 0);
    m.action("mnufileopen")->trigger();
    EXPECT_TRUE(m.questions.messages().empty());
    EXPECT_EQ(events(m.state.songEvents), song);
    EXPECT_EQ(m.state.patches, patches);
    EXPECT_EQ(m.state.quarterMs, quarter);
    EXPECT_EQ(m.state.stepsPerMeasure, 32);
    EXPECT_EQ(title(m), "qwertone: " + path);
}

} // namespace
} // namespace qw
