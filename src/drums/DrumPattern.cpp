#include "drums/DrumPattern.h"

#include "model/Context.h"
#include "model/ProgramState.h"

namespace qw {

const std::array<std::string, 47> kDrumNames = {"Acoustic Bass Drum","Bass Drum","Side Stick","Acoustic Snare","Hand Clap","Electric Snare","Low Floor Tom","Closed High Hat","Hi Floor Tom","Pedal High Hat","Low Tom","Open High Hat","Low-Mid Tom","High-Mid Tom","Crash Cymbol 1","High Tom","Ride Cymbol 1","Chinese Cymbol","Ride Bell","Tambourine","Splash Cymbol","Cowbell","Crash Cymbol 2","Vibraslap","Ride Cymbol 2","High Bongo","Low Bongo","Mute High Conga","Open High Conga","Low Conga","High Timbale","Low Timbale","High Agogo","Low Agogo","Cabasa","Maracas","Short Whistle","Long Whistle","Short Guiro","Long Guiro","Claves","High Wood Block","Low Wood Block","Mute Cuica","Open Cuica","Mute Triangle","Open Triangle"};

void clearDrumGrid(ProgramState& state)
{
    for (auto& step : state.drumGrid) {
        step.fill(0);
    }
    state.accents.fill(0);
}

void extractDrumPattern(ProgramState&) {}

void insertDrumPattern(Context&) {}

void mnumidieditdrums_Click(Context&) {}

} // namespace qw
