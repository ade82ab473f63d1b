/*
 * Checks for RtMidi's interfaces and the sequencer device, and keeps reported error texts.
 */
#include "ports/RtMidiSupport.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace qw {

bool rtMidiHasApi(RtMidi::Api api)
{
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    return std::find(apis.begin(), apis.end(), api) != apis.end();
}

bool alsaSequencerPresent()
{
    // With this, a failed lookup yields false instead of throwing.
    std::error_code ec;
    return std::filesystem::exists("/dev/snd/seq", ec);
}

// A newer error replaces the older text.
void rememberRtMidiError(RtMidiError::Type, const std::string& text, void* userData)
{
    *static_cast<std::string*>(userData) = text;
}

} // namespace qw
