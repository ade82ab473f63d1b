/*
 * Plays MIDI into another program's JACK port through a ring that separates the sender from JACK's
 * process thread. send() stores each message as a four-byte record, and the process callback moves
 * the records into the port's buffer in the order sent. close() first asks for a flush and waits
 * on a semaphore until the callback has emptied the ring, the server ends or the time runs out. As
 * with the input, a half-finished open() is undone by the destructor of its local Impl.
 */
#include "ports/JackMidiOutput.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include <semaphore.h>

namespace qw {

namespace {

// Each message travels through the ring as its length and up to three bytes.
constexpr size_t kRecord = 4;
constexpr size_t kRingBytes = 4096 * kRecord;
constexpr const char* kClientName = "qwertone";
constexpr const char* kPortName = "out";
// How long close() lets the server take what the ring still holds: many periods of any usual size.
constexpr long kFlushWaitNs = 500'000'000;

} // namespace

struct JackMidiOutput::Impl {
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    jack_ringbuffer_t* ring = nullptr;
    sem_t drained{};
    std::atomic<bool> flushWanted{false};
    std::atomic<bool> serverGone{false};
    std::function<void()> onLost;

    Impl() { sem_init(&drained, 0, 0); }

    ~Impl()
    {
        // The client goes first: its process callback reads the ring and posts the semaphore, so
        // both must outlive it.
        if (client != nullptr) {
            jack_client_close(client);
        }
        if (ring != nullptr) {
            jack_ringbuffer_free(ring);
        }
        sem_destroy(&drained);
    }

    // JACK's process thread: writes what waits in the ring at the cycle's start; never blocks.
    static int process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<Impl*>(arg);
        void* buffer = jack_port_get_buffer(self->port, frames);
        // The buffer must be cleared in each cycle before anything is written, even when the ring
        // is empty, or old events could be sent again.
        jack_midi_clear_buffer(buffer);
        char record[kRecord];
        // Peeking leaves the record in the ring until the port has accepted it, so a refused one
        // is tried again next cycle and the order holds.
        while (jack_ringbuffer_peek(self->ring, record, kRecord) == kRecord) {
            const auto size = static_cast<size_t>(record[0]);
            if (jack_midi_event_write(buffer, 0, reinterpret_cast<const jack_midi_data_t*>(record + 1), size) != 0) {
                break; // the cycle's buffer is full: the rest goes in the next one
            }
            jack_ringbuffer_read_advance(self->ring, kRecord);
        }
        // The flag is taken with an exchange, so one flush request gives at most one post from
        // here.
        if (jack_ringbuffer_read_space(self->ring) == 0 && self->flushWanted.exchange(false)) {
            sem_post(&self->drained);
        }
        return 0;
    }

    static void serverEnded(void* arg)
    {
        auto* self = static_cast<Impl*>(arg);
        // Set before the post, so that flush() finds it true on waking and stops waiting for a
        // callback that will not run again.
        self->serverGone = true;
        sem_post(&self->drained);
        if (self->onLost) {
            self->onLost();
        }
    }

    /// Lets the process thread take what the ring holds, for a bounded time.
    void flush()
    {
        if (serverGone || jack_ringbuffer_read_space(ring) == 0) {
            return;
        }
        flushWanted = true;
        timespec deadline{};
        clock_gettime(CLOCK_REALTIME, &deadline);
        // sem_timedwait takes an absolute CLOCK_REALTIME time with nanoseconds below one billion,
        // hence the carry: 700,000,000 plus 500,000,000 becomes one more second and 200,000,000.
        deadline.tv_nsec += kFlushWaitNs;
        deadline.tv_sec += deadline.tv_nsec / 1'000'000'000;
        deadline.tv_nsec %= 1'000'000'000;
        // The ring is checked again after each wake, since a signal or an earlier post can end the
        // wait too soon. The deadline is absolute, so repeated waits do not lengthen it.
        while (jack_ringbuffer_read_space(ring) > 0 && !serverGone) {
            if (sem_timedwait(&drained, &deadline) != 0 && errno == ETIMEDOUT) {
                return;
            }
        }
    }
};

JackMidiOutput::JackMidiOutput(std::string destination) : destination_(std::move(destination)) {}

JackMidiOutput::~JackMidiOutput() { close(); }

bool JackMidiOutput::open()
{
    if (impl_) {
        return true;
    }
    auto impl = std::make_unique<Impl>();
    // The handler is copied here, so one set while the output is open takes effect at the next
    // open.
    impl->onLost = lostHandler_;
    jack_status_t status{};
    impl->client = jack_client_open(kClientName, JackNoStartServer, &status);
    if (impl->client == nullptr) {
        return false;
    }
    impl->port = jack_port_register(impl->client, kPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    impl->ring = jack_ringbuffer_create(kRingBytes);
    if (impl->port == nullptr || impl->ring == nullptr) {
        return false;
    }
    Impl* self = impl.get();
    if (jack_set_process_callback(impl->client, &Impl::process, self) != 0) {
        return false;
    }
    jack_on_shutdown(impl->client, &Impl::serverEnded, self);
    if (jack_activate(impl->client) != 0 ||
        jack_connect(impl->client, jack_port_name(impl->port), destination_.c_str()) != 0) {
        return false;
    }
    impl_ = std::move(impl);
    return true;
}

void JackMidiOutput::send(uint8_t status, uint8_t data1, uint8_t data2)
{
    const int length = shortMessageLength(status);
    // A message is dropped without notice when the output is closed, its status has length zero or
    // the ring is full; the sender never waits. The ring allows a single writer, so calls must not
    // overlap.
    if (!impl_ || length == 0 || jack_ringbuffer_write_space(impl_->ring) < kRecord) {
        return;
    }
    const char record[kRecord] = {static_cast<char>(length), static_cast<char>(status), static_cast<char>(data1),
                                  static_cast<char>(data2)};
    jack_ringbuffer_write(impl_->ring, record, kRecord);
}

void JackMidiOutput::close()
{
    if (!impl_) {
        return;
    }
    // Must come before the reset, which closes the client and so ends the callback that empties
    // the ring.
    impl_->flush();
    impl_.reset();
}

std::string JackMidiOutput::name() const { return destination_; }

bool JackMidiOutput::lost() const { return impl_ && impl_->serverGone.load(); }

void JackMidiOutput::setLostHandler(std::function<void()> handler) { lostHandler_ = std::move(handler); }

} // namespace qw
