#include "engine/QueuePlayer.h"

#include "model/Midi.h"
#include "model/PackedMsg.h"

#include <algorithm>
#include <limits>
#include <new>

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

int clampData(int value) { return std::clamp<int>(value, 0, kMaxDataByte); }

int32_t toInt32(size_t n) { return static_cast<int32_t>(std::min<size_t>(n, std::numeric_limits<int32_t>::max())); }

} // namespace

QueuePlayer::QueuePlayer(std::vector<std::unique_ptr<MidiOutput>> outputs, std::shared_ptr<Clock> clock)
    : outputs_(std::move(outputs)), clock_(std::move(clock)), start_(clock_->now())
{
    for (const auto& output : outputs_) {
        watchOutput(*output);
    }
}

void QueuePlayer::watchOutput(MidiOutput& output)
{
    output.setLostHandler([this] {
        std::shared_ptr<const std::function<void()>> handler;
        {
            MutexLock lock(lostMutex_);
            handler = lostHandler_;
        }
        if (handler) {
            (*handler)();
        }
    });
}

bool QueuePlayer::leaveLostOutput()
{
    if (currentOnCaller() == 0 || !outputs_[static_cast<size_t>(currentOnCaller())]->lost()) {
        return false;
    }
    fallBackToFirstOutput();
    return true;
}

void QueuePlayer::fallBackToFirstOutput()
{
    // Opened outside the lock, as selectOutput does. When even the first output cannot be
    // opened, the queue plays on without sound.
    takeOver(0, outputs_[0]->open());
}

void QueuePlayer::takeOver(int index, bool opened)
{
    {
        MutexLock lock(mutex_);
        const Time position = positionLocked();
        if (outputOpen_) {
            dropScheduledLocked();
            silenceAllLocked();
            outputs_[static_cast<size_t>(current_)]->close();
        }
        current_ = index;
        outputOpen_ = opened;
        sounding_ = {};
        timeline_ = opened ? outputs_[static_cast<size_t>(index)]->timeline() : nullptr;
        rebaseLocked(position);
    }
    // The player may be waiting on the old output's time.
    wake_.notify_all();
}

void QueuePlayer::setOutputLostHandler(std::function<void()> handler)
{
    auto shared = handler ? std::make_shared<const std::function<void()>>(std::move(handler)) : nullptr;
    MutexLock lock(lostMutex_);
    lostHandler_ = std::move(shared);
}

void QueuePlayer::replaceOutputs(std::vector<std::unique_ptr<MidiOutput>> others)
{
    if (outputs_.empty()) {
        return;
    }
    leaveLostOutput();
    // current_ and outputOpen_ are written on this thread only.
    size_t keptAt = 0;
    if (currentOnCaller() > 0) {
        const std::string inUse = outputs_[static_cast<size_t>(currentOnCaller())]->name();
        for (size_t i = 0; i < others.size() && keptAt == 0; ++i) {
            if (others[i]->name() == inUse) {
                keptAt = i + 1;
            }
        }
        if (keptAt == 0) {
            fallBackToFirstOutput();
        }
    }
    for (auto& output : others) {
        watchOutput(*output);
    }
    std::vector<std::unique_ptr<MidiOutput>> old;
    {
        MutexLock lock(mutex_);
        if (keptAt > 0) {
            others[keptAt - 1] = std::move(outputs_[static_cast<size_t>(current_)]);
            current_ = static_cast<int>(keptAt);
        }
        old = std::move(outputs_);
        outputs_.clear();
        outputs_.push_back(std::move(old[0]));
        for (auto& output : others) {
            outputs_.push_back(std::move(output));
        }
    }
    // The player may be waiting on the old output's time.
    wake_.notify_all();
    // `old` goes here, outside the lock: none of its outputs is open any more.
}

QueuePlayer::~QueuePlayer()
{
    {
        MutexLock lock(mutex_);
        // The owner may be half gone by now: no more endings are reported.
        endedHandler_ = nullptr;
    }
    exitMidi();
}

int16_t QueuePlayer::beginMidi(int32_t queueSize)
{
    capacity_ = std::max<int32_t>(queueSize, 0);
    // Room for a usual song up front; a longer queue grows as it is built.
    pending_.reserve(std::min<size_t>(static_cast<size_t>(capacity_), 1 << 16));
    ensureThread();
    // outputOpen_ and current_ are written on this thread only, so reading them here needs no lock.
    if (outputOpenOnCaller()) {
        return 1;
    }
    if (outputs_.empty()) {
        return 0;
    }
    // Opened outside the lock: while outputOpen_ is false the player never touches the output.
    const bool ok = outputs_[static_cast<size_t>(currentOnCaller())]->open();
    {
        MutexLock lock(mutex_);
        const Time position = positionLocked();
        outputOpen_ = ok;
        sounding_ = {};
        timeline_ = ok ? outputs_[static_cast<size_t>(current_)]->timeline() : nullptr;
        rebaseLocked(position);
    }
    wake_.notify_all();
    return ok ? 1 : 0;
}

void QueuePlayer::cmdMidi(int16_t status, int16_t data1, int16_t data2)
{
    MutexLock lock(mutex_);
    sendLocked(status, data1, data2, Source::Direct);
}

void QueuePlayer::addMidi(int32_t time, int32_t msg)
{
    if (newQueueNext_) {
        pending_.clear();
        newQueueNext_ = false;
    }
    if (pending_.size() >= static_cast<size_t>(capacity_)) {
        return;
    }
    try {
        pending_.push_back({time, msg});
    } catch (const std::bad_alloc&) {
        // Out of memory: dropped as a message past the queue's size is.
    }
}

int32_t QueuePlayer::playMidi() { return startPlayback(0); }

int32_t QueuePlayer::playMidiLooped(int32_t passLength) { return startPlayback(std::max<int32_t>(passLength, 0)); }

int32_t QueuePlayer::startPlayback(int32_t passLength)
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
    if (passLength > 0) {
        // A pass must end before the next one starts for the walk to stay in time order.
        std::erase_if(pending_, [&](const Entry& e) { return e.time > passLength; });
    }
    const size_t count = pending_.size();
    {
        MutexLock lock(mutex_);
        if (playing_) {
            dropScheduledLocked();
            releaseQueueNotesLocked();
        }
        queue_.swap(pending_);
        next_ = 0;
        pass_ = 0;
        passLength_ = passLength;
        start_ = clock_->now();
        if (timeline_ != nullptr) {
            outputStart_ = timeline_->now();
            // The first messages go over before this returns, so that the output has them
            // before it makes the sound of time 0.
            handOverLocked();
        }
        playing_ = true;
    }
    wake_.notify_all();
    // pending_ now holds the replaced queue; the next addMidi empties it.
    newQueueNext_ = true;
    return toInt32(count);
}

int16_t QueuePlayer::midiPlaying() { return playing_.load() ? 1 : 0; }

int32_t QueuePlayer::getMidiTimer()
{
    // start_, timeline_ and outputStart_ are written on this thread only.
    const auto elapsed = std::chrono::floor<std::chrono::milliseconds>(positionOnCaller()).count();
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
    pass_ = 0;
    passLength_ = 0;
    // Never empty, so that the caller can tell that playback did end.
    return endedHandler_ ? endedHandler_ : [] {};
}

void QueuePlayer::stopMidi()
{
    std::function<void()> ended;
    {
        MutexLock lock(mutex_);
        if ((ended = endPlaybackLocked())) {
            dropScheduledLocked();
            releaseQueueNotesLocked();
        }
    }
    wake_.notify_all();
    newQueueNext_ = true;
    if (ended) {
        ended();
    }
}

void QueuePlayer::exitMidi()
{
    std::function<void()> ended;
    {
        MutexLock lock(mutex_);
        ended = endPlaybackLocked();
        dropScheduledLocked();
    }
    stopThread();
    {
        MutexLock lock(mutex_);
        silenceAllLocked();
        if (outputOpen_) {
            const Time position = positionLocked();
            timeline_ = nullptr;
            rebaseLocked(position);
            outputs_[static_cast<size_t>(current_)]->close();
            outputOpen_ = false;
        }
    }
    newQueueNext_ = true;
    if (ended) {
        ended();
    }
}

void QueuePlayer::setSilentChannels(uint16_t channels)
{
    MutexLock lock(mutex_);
    const auto fallen = static_cast<uint16_t>(channels & ~silent_);
    silent_ = channels;
    if (fallen == 0 || !outputOpen_) {
        return;
    }
    // The output may already hold the next notes of those channels.
    dropScheduledLocked(fallen);
    releaseQueueNotesLocked(nullptr, fallen);
}

void QueuePlayer::setPlaybackEndedHandler(std::function<void()> handler)
{
    MutexLock lock(mutex_);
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

int QueuePlayer::currentOutput() { return currentOnCaller(); }

bool QueuePlayer::selectOutput(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= outputs_.size()) {
        return false;
    }
    if (index == currentOnCaller() && outputOpenOnCaller()) {
        return true;
    }
    // The new output is opened before the old one is touched, so a failure keeps the old one
    // as it was. The player only uses outputs_[current_], so this needs no lock.
    if (!outputs_[static_cast<size_t>(index)]->open()) {
        return false;
    }
    takeOver(index, true);
    return true;
}

MidiOutput* QueuePlayer::soundfontOutput() const
{
    const auto found = std::find_if(outputs_.begin(), outputs_.end(),
                                    [](const std::unique_ptr<MidiOutput>& o) { return o->usesSoundfont(); });
    return found != outputs_.end() ? found->get() : nullptr;
}

SoundfontHost* QueuePlayer::soundfontHost() { return soundfontOutput() != nullptr ? this : nullptr; }

std::string QueuePlayer::soundfont()
{
    const MidiOutput* output = soundfontOutput();
    return output != nullptr ? output->soundfont() : std::string();
}

RefusedSoundfont QueuePlayer::refusedSoundfont()
{
    const MidiOutput* output = soundfontOutput();
    return output != nullptr ? output->refusedSoundfont() : RefusedSoundfont{};
}

void QueuePlayer::loadSoundfont(const std::string& path, std::function<void(const std::string& error)> done)
{
    MidiOutput* output = soundfontOutput();
    if (output == nullptr) {
        done("there is no built-in synthesizer");
        return;
    }
    // The output keeps its own sound and senders safe from the load (MidiOutput::replaceSoundfont).
    soundfontLoader_.post([output, path, done = std::move(done)] { done(output->replaceSoundfont(path)); });
}

Clock::time_point QueuePlayer::playbackStart() const { return startOnCaller(); }

void QueuePlayer::ensureThread()
{
    if (thread_.joinable()) {
        return;
    }
    {
        MutexLock lock(mutex_);
        quit_ = false;
    }
    thread_ = std::thread([this] { run(); });
}

void QueuePlayer::stopThread()
{
    {
        MutexLock lock(mutex_);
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

    UniqueLock lock(mutex_);
    while (!quit_) {
        if (!playing_) {
            wake_.wait(lock.waitable());
            continue;
        }
        if (timeline_ != nullptr) {
            handOverLocked();
        }
        int64_t dueMs = 0;
        const Step step = nextStepLocked(dueMs);
        if (step == Step::Nothing) {
            // A looped empty queue: nothing to do until stopMidi or a new queue.
            wake_.wait(lock.waitable());
            continue;
        }
        if (timeline_ != nullptr) {
            // Everything due within the lead is with the output; wake when the next step is half
            // a lead away, or, at the end, when the output has applied the last message.
            const Time nowOut = timeline_->now();
            Time target;
            if (step == Step::End) {
                // A millisecond on, the output has surely applied a message of the last time.
                const int64_t lastMs = queue_.empty() ? 0 : queue_.back().time + 1;
                target = outputStart_ + std::chrono::milliseconds(lastMs);
            } else {
                target = outputStart_ + std::chrono::milliseconds(dueMs) - timeline_->lead() / 2;
            }
            if (nowOut < target) {
                // The output's clock keeps pace with the real one; a wake-up before the output
                // got there looks again.
                clock_->waitUntil(wake_, lock.waitable(), clock_->now() + (target - nowOut));
                continue;
            }
            if (step != Step::End) {
                continue;
            }
        } else if (step != Step::End) {
            const Clock::time_point due = start_ + std::chrono::milliseconds(dueMs);
            if (clock_->now() < due) {
                // Woken early by playMidi, stopMidi or exitMidi too: the loop looks at the state again.
                clock_->waitUntil(wake_, lock.waitable(), due);
                continue;
            }
            takeStepLocked(step, nullptr);
            continue;
        }
        playing_ = false;
        std::function<void()> handler = endedHandler_;
        lock.unlock();
        if (handler) {
            handler();
        }
        lock.lock();
    }
}

QueuePlayer::Step QueuePlayer::nextStepLocked(int64_t& dueMs) const
{
    if (next_ < queue_.size()) {
        dueMs = pass_ * passLength_ + queue_[next_].time;
        return Step::Entry;
    }
    if (passLength_ <= 0) {
        return Step::End;
    }
    if (queue_.empty()) {
        return Step::Nothing;
    }
    dueMs = (pass_ + 1) * passLength_;
    return Step::LoopPoint;
}

void QueuePlayer::takeStepLocked(Step step, const Time* at)
{
    if (step == Step::Entry) {
        const ShortMessage u = unpackMessage(queue_[next_].msg);
        ++next_;
        sendLocked(u.status, u.data1, u.data2, Source::Queue, at);
    } else if (step == Step::LoopPoint) {
        releaseQueueNotesLocked(at);
        ++pass_;
        next_ = 0;
    }
}

void QueuePlayer::handOverLocked()
{
    const Time limit = timeline_->now() + timeline_->lead();
    for (;;) {
        int64_t dueMs = 0;
        const Step step = nextStepLocked(dueMs);
        if (step != Step::Entry && step != Step::LoopPoint) {
            return;
        }
        const Time at = outputStart_ + std::chrono::milliseconds(dueMs);
        if (at > limit) {
            return;
        }
        takeStepLocked(step, &at);
    }
}

QueuePlayer::Time QueuePlayer::positionLocked() const
{
    if (timeline_ != nullptr) {
        return timeline_->now() - outputStart_;
    }
    return std::chrono::duration_cast<Time>(clock_->now() - start_);
}

void QueuePlayer::rebaseLocked(Time position)
{
    start_ = clock_->now() - std::chrono::duration_cast<Clock::time_point::duration>(position);
    if (timeline_ != nullptr) {
        outputStart_ = timeline_->now() - position;
    }
}

void QueuePlayer::sendLocked(int status, int data1, int data2, Source source, const Time* at)
{
    if (!outputOpen_ || status < kNoteOff || status > kSystemReset) {
        return;
    }
    const auto st = static_cast<uint8_t>(status);
    const int length = shortMessageLength(st);
    if (length == 0) {
        return;
    }
    // A silent channel's notes from the queue are not heard; nothing of the queue sounds on it,
    // so its releases have nothing to end but a key held live.
    if (source == Source::Queue && isNoteMessage(st) && ((silent_ >> (st & 0x0F)) & 1u) != 0) {
        return;
    }
    const auto d1 = static_cast<uint8_t>(length > 1 ? clampData(data1) : 0);
    const auto d2 = static_cast<uint8_t>(length > 2 ? clampData(data2) : 0);
    if (at != nullptr && timeline_ != nullptr) {
        timeline_->sendAt(*at, st, d1, d2);
    } else {
        outputs_[static_cast<size_t>(current_)]->send(st, d1, d2);
    }

    if (st >= kSystemMessage) {
        return;
    }
    auto& row = sounding_[st & 0x0F];
    const int command = messageKind(st);
    const uint8_t bit = source == Source::Queue ? kQueueBit : kDirectBit;
    // A queued release leaves a key that is held from the keyboard marked as held: its own
    // release comes when the key goes up, and the mark keeps stopMidi from cutting it.
    const auto released = [&](uint8_t cell) {
        return source == Source::Queue ? static_cast<uint8_t>(cell & ~kQueueBit) : uint8_t{0};
    };
    if (isNoteOn(st, d2)) {
        row[d1] |= bit;
    } else if (isNoteOff(st, d2)) {
        row[d1] = released(row[d1]);
    } else if (command == kControlChange) {
        if (d1 == kSustainController) {
            row[kPedal] = d2 >= kPedalDown ? static_cast<uint8_t>(row[kPedal] | bit) : released(row[kPedal]);
        } else if (d1 == kAllSoundOff || d1 == kAllNotesOff) {
            std::fill(row.begin(), row.begin() + kPedal, uint8_t{0});
        } else if (d1 == kResetAllControllers) {
            row[kPedal] = 0;
        }
    }
}

void QueuePlayer::releaseQueueNotesLocked(const Time* at, uint16_t channels)
{
    if (!outputOpen_) {
        return;
    }
    MidiOutput& out = *outputs_[static_cast<size_t>(current_)];
    OutputTimeline* const timeline = timeline_;
    const auto emit = [&](uint8_t status, uint8_t data1) {
        if (at != nullptr && timeline != nullptr) {
            timeline->sendAt(*at, status, data1, 0);
        } else {
            out.send(status, data1, 0);
        }
    };
    for (size_t ch = 0; ch < sounding_.size(); ++ch) {
        if (((channels >> ch) & 1u) == 0) {
            continue;
        }
        auto& row = sounding_[ch];
        for (size_t n = 0; n < row.size(); ++n) {
            if (row[n] == kQueueBit) {
                if (n == kPedal) {
                    emit(static_cast<uint8_t>(kControlChange | ch), kSustainController);
                } else {
                    emit(static_cast<uint8_t>(kNoteOff | ch), static_cast<uint8_t>(n));
                }
            }
            // A note that was also played at once stays on; it is no longer the queue's.
            row[n] = static_cast<uint8_t>(row[n] & ~kQueueBit);
        }
    }
}

void QueuePlayer::dropScheduledLocked(uint16_t noteChannels)
{
    if (!outputOpen_ || timeline_ == nullptr) {
        return;
    }
    const bool all = noteChannels == 0xFFFF;
    // The notes were counted as the messages went over, so a dropped note off leaves its note
    // sounding while the count has it off. Every note a dropped message touches is released,
    // unless it is also held from a message sent at once.
    MidiOutput& out = *outputs_[static_cast<size_t>(current_)];
    std::array<std::array<bool, 129>, 16> released{};
    for (const OutputTimeline::Pending& p : timeline_->dropPending()) {
        const int ch = p.status & 0x0F;
        const int command = messageKind(p.status);
        int index = -1;
        if (command == kNoteOff || command == kNoteOn) {
            index = p.data1;
        } else if (command == kControlChange && p.data1 == kSustainController && all) {
            index = kPedal;
        }
        if (!all && (index < 0 || ((noteChannels >> ch) & 1u) == 0)) {
            // Not one of the notes taken back: handed over again as it was, in time order.
            timeline_->sendAt(p.at, p.status, p.data1, p.data2);
            continue;
        }
        if (index < 0 || released[ch][index]) {
            continue;
        }
        uint8_t& cell = sounding_[ch][index];
        if ((cell & kDirectBit) != 0) {
            continue;
        }
        released[ch][index] = true;
        cell = 0;
        if (index == kPedal) {
            out.send(static_cast<uint8_t>(kControlChange | ch), kSustainController, 0);
        } else {
            out.send(static_cast<uint8_t>(kNoteOff | ch), static_cast<uint8_t>(index), 0);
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
            out.send(static_cast<uint8_t>(kControlChange | ch), kSustainController, 0);
        }
        for (size_t n = 0; n < kPedal; ++n) {
            if (row[n] != 0) {
                out.send(static_cast<uint8_t>(kNoteOff | ch), static_cast<uint8_t>(n), 0);
            }
        }
        row.fill(0);
        out.send(static_cast<uint8_t>(kControlChange | ch), kAllNotesOff, 0);
    }
}

} // namespace qw
