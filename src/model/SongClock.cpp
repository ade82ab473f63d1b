/*
 * Turns an engine clock reading into song time by arithmetic alone.
 */
#include "model/SongClock.h"

namespace qw {

int32_t songTimeAt(const SongClock& clock, int32_t engineTime)
{
    int32_t t = engineTime - clock.countIn;
    if (t < 0) {
        return clock.songStart;
    }
    if (clock.passLength > 0) {
        // With countIn 2000, songStart 500 and passLength 4000, engine time 7000 gives 5000 % 4000
        // + 500 = 1500.
        t %= clock.passLength;
    }
    return clock.songStart + t;
}

} // namespace qw
