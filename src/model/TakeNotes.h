#pragma once

#include "model/PackedMsg.h"

#include <array>
#include <bitset>
#include <vector>

namespace qw {

/// The notes and sustain pedals that the messages captured in a take have left on, so that the
/// take can end each of them where its capture ends.
class TakeNotes {
public:
    /// How many notes and pedals are on: the releases the take still owes.
    int open() const { return open_; }

    /// How many would be on after `msg` were captured.
    int openAfter(packedMsg msg) const
    {
        const Change c = changeOf(msg);
        if (c.index < 0 || on_[c.channel][c.index] == c.on) {
            return open_;
        }
        return open_ + (c.on ? 1 : -1);
    }

    /// Notes one captured message: a note on (or a pedal pressed) opens, a release closes.
    void note(packedMsg msg)
    {
        const Change c = changeOf(msg);
        if (c.index < 0 || on_[c.channel][c.index] == c.on) {
            return;
        }
        on_[c.channel][c.index] = c.on;
        open_ += c.on ? 1 : -1;
    }

    /// The messages that end what is on: pedals first, then the notes as note ons of velocity 0,
    /// as the keyboard releases them.
    std::vector<packedMsg> releases() const
    {
        std::vector<packedMsg> out;
        for (int ch = 0; ch < 16; ++ch) {
            if (on_[ch][kPedalIndex]) {
                out.push_back(packMessage(kControlChange + ch, kSustainController, 0));
            }
        }
        for (int ch = 0; ch < 16; ++ch) {
            for (int n = 0; n < 128; ++n) {
                if (on_[ch][n]) {
                    out.push_back(packMessage(kNoteOn + ch, n, 0));
                }
            }
        }
        return out;
    }

    void clear()
    {
        on_ = {};
        open_ = 0;
    }

private:
    static constexpr int kPedalIndex = 128;

    struct Change {
        int channel = 0;
        int index = -1; // a note, kPedalIndex, or -1 for a message that changes nothing held
        bool on = false;
    };

    static Change changeOf(packedMsg msg)
    {
        const int command = msgCommand(msg);
        const int channel = msgChannel(msg);
        const int data1 = msgData1(msg);
        const int data2 = msgData2(msg);
        if (channel < 0 || data1 < 0 || data1 > 127) {
            return {};
        }
        if (command == kNoteOn || command == kNoteOff) {
            return {channel, data1, command == kNoteOn && data2 > 0};
        }
        if (command == kControlChange && data1 == kSustainController) {
            return {channel, kPedalIndex, data2 >= kPedalDown};
        }
        return {};
    }

    std::array<std::bitset<129>, 16> on_{};
    int open_ = 0;
};

} // namespace qw
