#include "app/ReadSong.h"

#include "model/Context.h"
#include "model/ProgramState.h"
#include "model/Questions.h"
#include "model/Shell.h"
#include "perform/MidiEngine.h"
#include "smf/SongFile.h"
#include "ui/roll/PianoRoll.h"

namespace qw {

namespace {

/// Keeps the messages instead of showing them; asks nothing.
class KeptMessages final : public Questions {
public:
    std::string text;

    void message(const std::string& t, const std::string&, Icon) override { text += text.empty() ? t : "\n" + t; }
    bool askYesNo(const std::string&, const std::string&, Icon) override { return false; }
    std::string inputBox(const std::string&, const std::string&) override { return {}; }
    std::string browseFile(const std::string&, const std::string&) override { return {}; }
};

/// The reader tells the windows about the meter; there are none.
class NoWindows final : public Shell {
public:
    void setStatus(const std::string&) override {}
    void setCaption(const std::string&) override {}
    void setEnabled(Control, bool) override {}
    void focusKeyboard() override {}
    void rollChanged() override {}
    void setRollLeft(int) override {}
    int innerWidth() override { return 0; }
    void processEvents() override {}
    void waitForPlayback() override {}
    void showDrumWindow() override {}
    void meterChanged() override {}
    void exitProgram() override {}
};

/// Reading a song plays nothing.
class NoEngine final : public MidiEngine {
public:
    int16_t beginMidi(int32_t) override { return 0; }
    int16_t cmdMidi(int16_t, int16_t, int16_t) override { return 0; }
    int16_t addMidi(int32_t, int32_t) override { return 0; }
    int16_t playMidi() override { return 0; }
    int16_t midiPlaying() override { return 0; }
    int32_t getMidiTimer() override { return 0; }
    int16_t stopMidi() override { return 0; }
    int16_t exitMidi() override { return 0; }
    void setPlaybackEndedHandler(std::function<void()>) override {}
    std::vector<std::string> outputNames() override { return {}; }
    int currentOutput() override { return 0; }
    bool selectOutput(int) override { return false; }
};

} // namespace

bool readSongWithoutWindows(const std::string& path, ProgramState& state, std::string& refusal)
{
    NoEngine engine;
    NoWindows windows;
    KeptMessages messages;
    PianoRoll roll(state, windows);
    Context ctx{state, engine, windows, messages, roll};
    const bool read = loadSong(ctx, path);
    refusal = messages.text;
    return read;
}

} // namespace qw
