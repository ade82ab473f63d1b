#include "perform/QueuePlayer.h"

#include <algorithm>
#include <limits>

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

namespace qw {

namespace {

constexpr uint8_t kQueueBit = 1;
constexpr uint8_t kDirectBit = 2;
constexpr int kPedal = 128; // index of the sustain pedal in a channel's sounding row
// Real-time priority of the player thread: above normal threads, below the audio servers
// and FluidSynth's own audio thread (which ask for 60 and more).
constexpr int kPlayerPriority = 10;
// Timer slack of the player thread in nanoseconds: the kernel may otherwise delay a
// timed wake-up by 50 us to batch it with others.
constexpr unsigned long kTimerSlackNs = 1000;

int clampData(int value) { return std::clamp(value, 0, 127); }

int16_t toInt16(size_t n) { return static_cast<int16_t>(std::min<size_t>(n, std::numeric_limits<int16_t>::max())); }

} // namespace

QueuePlayer::QueuePlayer(std::vector<std::unique_ptr<MidiOutput>> outputs, std::shared_ptr<Clock> clock)
    : outputs_(std::move(outputs)), clock_(std::move(clock)), start_(clock_->now())
{
}

QueuePlayer::~QueuePlayer()
{
    {
        std::lock_guard lock(mutex_);
        // The owner may be half gone by now: no more endings are reported.
        endedHandler_ = nullptr;
    }
    exitMidi();
}

int16_t QueuePlayer::beginMidi(int32_t queueSize)
{
    capacity_ = std::max<int32_t>(queueSize, 0);
    pending_.reserve(static_cast<size_t>(capacity_));
    ensureThread();
    // outputOpen_ and current_ are written on this thread only, so reading them here needs no lock.
    if (outputOpen_) {
        return 1;
    }
    if (outputs_.empty()) {
        return 0;
    }
    // Opened outside the lock: while outputOpen_ is false the player never touches the output.
    const bool ok = outputs_[static_cast<size_t>(current_)]->open();
    {
        std::lock_guard lock(mutex_);
        outputOpen_ = ok;
        sounding_ = {};
    }
    return ok ? 1 : 0;
}

int16_t QueuePlayer::cmdMidi(int16_t status, int16_t data1, int16_t data2)
{
    std::lock_guard lock(mutex_);
    sendLocked(status, data1, data2, Source::Direct);
    return 0;
}

int16_t QueuePlayer::addMidi(int32_t time, int32_t msg)
{
    if (newQueueNext_) {
        pending_.clear();
        newQueueNext_ = false;
    }
    if (pending_.size() >= static_cast<size_t>(capacity_)) {
        return 0;
    }
    pending_.push_back({time, msg});
    return 1;
}

int16_t QueuePlayer::playMidi()
{
    ensureThread();
    if (newQueueNext_) {
        // No addMidi since the last playMidi or stopMidi: the queue is empty.
        pending_.clear();
    }
    const auto byTime = [](const Entry& a, const Entry& b) { return a.time < b.time; };
    if (!std::is_sorted(pending_.begin(), pending_.end(), byTime)) {
        std::stable_sort(pending_.begin(), pending_.end(), byTime);
    }
    const size_t count = pending_.size();
    {
        std::lock_guard lock(mutex_);
        if (playing_) {
            releaseQueueNotesLocked();
        }
        queue_.swap(pending_);
        next_ = 0;
        start_ = clock_->now();
        playing_ = true;
    }
    wake_.notify_all();
    // pending_ now holds the replaced queue; the next addMidi empties it.
    newQueueNext_ = true;
    return toInt16(count);
}

int16_t QueuePlayer::midiPlaying() { return playing_.load() ? 1 : 0; }

int32_t QueuePlayer::getMidiTimer()
{
    // start_ is written on this thread only.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock_->now() - start_).count();
    return static_cast<int32_t>(
        std::clamp<int64_t>(elapsed, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

std::function<void()> QueuePlayer::endPlaybackLocked()
{
    if (!playing_) {
        return {};
    }
    playing_ = false;
    queue_.clear();
    next_ = 0;
    // Never empty, so that the caller can tell that playback did end.
    return endedHandler_ ? endedHandler_ : [] {};
}

int16_t QueuePlayer::stopMidi()
{
    std::function<void()> ended;
    {
        std::lock_guard lock(mutex_);
        if ((ended = endPlaybackLocked())) {
            releaseQueueNotesLocked();
        }
    }
    wake_.notify_all();
    newQueueNext_ = true;
    if (ended) {
        ended();
    }
    return 0;
}

int16_t QueuePlayer::exitMidi()
{
    std::function<void()> ended;
    {
        std::lock_guard lock(mutex_);
        ended = endPlaybackLocked();
    }
    stopThread();
    {
        std::lock_guard lock(mutex_);
        silenceAllLocked();
        if (outputOpen_) {
            outputs_[static_cast<size_t>(current_)]->close();
            outputOpen_ = false;
        }
    }
    newQueueNext_ = true;
    if (ended) {
        ended();
    }
    return 0;
}

void QueuePlayer::setPlaybackEndedHandler(std::function<void()> handler)
{
    std::lock_guard lock(mutex_);
    endedHandler_ = std::move(handler);
}

std::vector<std::string> QueuePlayer::outputNames()
{
    std::vector<std::string> names;
    names.reserve(outputs_.size());
    for (const auto& output : outputs_) {
        names.push_back(output->name());
    }
    return names;
}

int QueuePlayer::currentOutput() { return current_; }

bool QueuePlayer::selectOutput(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= outputs_.size()) {
        return false;
    }
    if (index == current_ && outputOpen_) {
        return true;
    }
    // The new output is opened before the old one is touched, so a failure keeps the old one
    // as it was. The player only uses outputs_[current_], so this needs no lock.
    if (!outputs_[static_cast<size_t>(index)]->open()) {
        return false;
    }
    std::lock_guard lock(mutex_);
    if (outputOpen_) {
        silenceAllLocked();
        outputs_[static_cast<size_t>(current_)]->close();
    }
    current_ = index;
    outputOpen_ = true;
    sounding_ = {};
    return true;
}

Clock::time_point QueuePlayer::playbackStart() const { return start_; }

void QueuePlayer::ensureThread()
{
    if (thread_.joinable()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        quit_ = false;
    }
    thread_ = std::thread([this] { run(); });
}

void QueuePlayer::stopThread()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void QueuePlayer::run()
{
    pthread_setname_np(pthread_self(), "qw-player");
    prctl(PR_SET_TIMERSLACK, kTimerSlackNs, 0UL, 0UL, 0UL);
    sched_param param{};
    param.sched_priority = kPlayerPriority;
    // Refused without the right to real-time scheduling; the player then runs at normal priority.
    realTime_ = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;

    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (!playing_) {
            wake_.wait(lock);
            continue;
        }
        if (next_ >= queue_.size()) {
            playing_ = false;
            std::function<void()> handler = endedHandler_;
            lock.unlock();
            if (handler) {
                handler();
            }
            lock.lock();
            continue;
        }
        const Clock::time_point due = start_ + std::chrono::milliseconds(queue_[next_].time);
        if (clock_->now() < due) {
            // Woken early by playMidi, stopMidi or exitMidi too: the loop looks at the state again.
            clock_->waitUntil(wake_, lock, due);
            continue;
        }
        const auto msg = static_cast<uint32_t>(queue_[next_].msg);
        ++next_;
        sendLocked(static_cast<int>(msg & 0xFFu), static_cast<int>((msg >> 8) & 0xFFu),
                   static_cast<int>((msg >> 16) & 0xFFu), Source::Queue);
    }
}

void QueuePlayer::sendLocked(int status, int data1, int data2, Source source)
{
    if (!outputOpen_ || status < 0x80 || status > 0xFF) {
        return;
    }
    const auto st = static_cast<uint8_t>(status);
    const int length = shortMessageLength(st);
    if (length == 0) {
        return;
    }
    const auto d1 = static_cast<uint8_t>(length > 1 ? clampData(data1) : 0);
    const auto d2 = static_cast<uint8_t>(length > 2 ? clampData(data2) : 0);
    outputs_[static_cast<size_t>(current_)]->send(st, d1, d2);

    if (st >= 0xF0) {
        return;
    }
    auto& row = sounding_[st & 0x0F];
    const int command = st & 0xF0;
    const uint8_t bit = source == Source::Queue ? kQueueBit : kDirectBit;
    if (command == 0x90 && d2 > 0) {
        row[d1] |= bit;
    } else if (command == 0x80 || command == 0x90) {
        row[d1] = 0;
    } else if (command == 0xB0) {
        if (d1 == 64) {
            row[kPedal] = d2 >= 64 ? static_cast<uint8_t>(row[kPedal] | bit) : 0;
        } else if (d1 == 120 || d1 == 123) {
            std::fill(row.begin(), row.begin() + kPedal, uint8_t{0});
        } else if (d1 == 121) {
            row[kPedal] = 0;
        }
    }
}

void QueuePlayer::releaseQueueNotesLocked()
{
    if (!outputOpen_) {
        return;
    }
    MidiOutput& out = *outputs_[static_cast<size_t>(current_)];
    for (size_t ch = 0; ch < sounding_.size(); ++ch) {
        auto& row = sounding_[ch];
        for (size_t n = 0; n < row.size(); ++n) {
            if (row[n] == kQueueBit) {
                if (n == kPedal) {
                    out.send(static_cast<uint8_t>(0xB0 | ch), 64, 0);
                } else {
                    out.send(static_cast<uint8_t>(0x80 | ch), static_cast<uint8_t>(n), 0);
                }
            }
            // A note that was also played at once stays on; it is no longer the queue's.
            row[n] = static_cast<uint8_t>(row[n] & ~kQueueBit);
        }
    }
}

void QueuePlayer::silenceAllLocked()
{
    if (!outputOpen_) {
        return;
    }
    MidiOutput& out = *outputs_[static_cast<size_t>(current_)];
    for (size_t ch = 0; ch < sounding_.size(); ++ch) {
        auto& row = sounding_[ch];
        if (row[kPedal] != 0) {
            out.send(static_cast<uint8_t>(0xB0 | ch), 64, 0);
        }
        for (size_t n = 0; n < kPedal; ++n) {
            if (row[n] != 0) {
                out.send(static_cast<uint8_t>(0x80 | ch), static_cast<uint8_t>(n), 0);
            }
        }
        row.fill(0);
        out.send(static_cast<uint8_t>(0xB0 | ch), 123, 0);
    }
}

} // namespace qw
