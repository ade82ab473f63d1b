/*
 * Receives MIDI on a JACK port and passes it to a listener on a separate reader thread. The
 * process callback packs short messages into fixed four-byte records in a ring and posts a
 * semaphore; the reader wakes, empties the ring and calls the listener. Disconnections and the
 * server's end travel as atomic flags through the same semaphore, so the listener hears of them on
 * the reader thread too. open() builds everything in a local Impl and keeps it only after the last
 * step succeeds, so its destructor serves both a failed open and close().
 */
#include "ports/JackMidiInput.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <semaphore.h>

namespace qw {

namespace {

// Each message travels through the ring as its length and up to three bytes.
constexpr size_t kRecord = 4;
// 16384 bytes; the ring keeps one byte free, so 4095 whole records fit at once.
constexpr size_t kRingBytes = 4096 * kRecord;
// As the queue player's thread: above normal threads, below the audio servers.
constexpr int kReaderPriority = 10;
constexpr const char* kSourcePortName = "input";

} // namespace

struct JackMidiInput::Impl {
    Listener* listener = nullptr;
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    jack_ringbuffer_t* ring = nullptr;
    sem_t wake{};
    std::thread reader;
    std::atomic<bool> quit{false};
    // Cleared by the reader once it has told the listener, whereas serverEnded stays set for as
    // long as this Impl lives.
    std::atomic<bool> lost{false};
    std::atomic<bool> serverEnded{false};

    Impl() { sem_init(&wake, 0, 0); }

    ~Impl()
    {
        // The reader ends first, so the listener hears nothing of the closing itself.
        quit = true;
        sem_post(&wake);
        if (reader.joinable()) {
            reader.join();
        }
        // Closing the client ends its callbacks, so it must come before the ring and the semaphore
        // they use are released.
        if (client != nullptr) {
            jack_client_close(client);
        }
        if (ring != nullptr) {
            jack_ringbuffer_free(ring);
        }
        sem_destroy(&wake);
    }

    // JACK's process thread: copies, never blocks.
    static int process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<Impl*>(arg);
        void* buffer = jack_port_get_buffer(self->port, frames);
        const uint32_t count = jack_midi_get_event_count(buffer);
        bool any = false;
        for (uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0 || event.size > kRecord - 1) {
                continue; // system exclusive and other long messages are not played
            }
            // A record goes in whole or not at all, so the reader finds a length byte at the start
            // of each four bytes. With no room left, the rest of this period's messages are
            // dropped.
            if (jack_ringbuffer_write_space(self->ring) < kRecord) {
                break;
            }
            // A note-on 90 3C 64 (hex) becomes 03 90 3C 64; the two-byte C0 05 becomes 02 C0 05
            // 00, its last byte being padding.
            char record[kRecord] = {static_cast<char>(event.size), 0, 0, 0};
            for (size_t b = 0; b < event.size; ++b) {
                record[b + 1] = static_cast<char>(event.buffer[b]);
            }
            jack_ringbuffer_write(self->ring, record, kRecord);
            any = true;
        }
        // One post covers the whole period, since the reader empties the ring each time it wakes.
        if (any) {
            sem_post(&self->wake);
        }
        return 0;
    }

    // JACK's notification thread.
    static void connectionChanged(jack_port_id_t a, jack_port_id_t b, int connected, void* arg)
    {
        auto* self = static_cast<Impl*>(arg);
        if (connected != 0) {
            return;
        }
        // JACK reports disconnections between any two ports of the server, and the program's port
        // may be at either end.
        if (jack_port_by_id(self->client, a) == self->port || jack_port_by_id(self->client, b) == self->port) {
            self->lost = true;
            sem_post(&self->wake);
        }
    }

    static void serverGone(void* arg)
    {
        auto* self = static_cast<Impl*>(arg);
        self->serverEnded = true;
        self->lost = true;
        sem_post(&self->wake);
    }

    void run()
    {
        pthread_setname_np(pthread_self(), "qw-midi-in");
        sched_param param{};
        param.sched_priority = kReaderPriority;
        // Refused without the right to real-time scheduling; the reader then runs at normal priority.
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        for (;;) {
            // A signal can interrupt the wait without a post, so it is simply taken up again.
            while (sem_wait(&wake) != 0 && errno == EINTR) {
            }
            if (quit) {
                return;
            }
            char record[kRecord];
            while (jack_ringbuffer_read_space(ring) >= kRecord) {
                jack_ringbuffer_read(ring, record, kRecord);
                listener->received(reinterpret_cast<const uint8_t*>(record + 1), static_cast<size_t>(record[0]));
            }
            // After the messages that came before it: a note that arrived just before its sender
            // went away is released too.
            if (lost.exchange(false)) {
                listener->lost();
            }
        }
    }
};

std::unique_ptr<JackMidiInput> JackMidiInput::ownPort() { return std::make_unique<JackMidiInput>(std::string()); }

JackMidiInput::JackMidiInput(std::string sourcePort) : source_(std::move(sourcePort)) {}

JackMidiInput::~JackMidiInput() { close(); }

bool JackMidiInput::open(Listener& listener)
{
    if (impl_) {
        return true;
    }
    auto impl = std::make_unique<Impl>();
    impl->listener = &listener;
    jack_status_t status{};
    impl->client = jack_client_open(kOwnPortName, JackNoStartServer, &status);
    if (impl->client == nullptr) {
        return false;
    }
    const char* portName = source_.empty() ? kOwnPortName : kSourcePortName;
    impl->port = jack_port_register(impl->client, portName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    impl->ring = jack_ringbuffer_create(kRingBytes);
    if (impl->port == nullptr || impl->ring == nullptr) {
        return false;
    }
    // The callbacks keep this plain pointer. It stays valid when the unique_ptr is moved into
    // impl_, because the Impl itself does not move.
    Impl* self = impl.get();
    if (jack_set_process_callback(impl->client, &Impl::process, self) != 0 ||
        jack_set_port_connect_callback(impl->client, &Impl::connectionChanged, self) != 0) {
        return false;
    }
    jack_on_shutdown(impl->client, &Impl::serverGone, self);
    impl->reader = std::thread([self] { self->run(); });
    if (jack_activate(impl->client) != 0) {
        return false;
    }
    // JACK connects only ports of an active client, so this follows jack_activate.
    if (!source_.empty() && jack_connect(impl->client, source_.c_str(), jack_port_name(impl->port)) != 0) {
        return false;
    }
    impl_ = std::move(impl);
    return true;
}

void JackMidiInput::close() { impl_.reset(); }

std::string JackMidiInput::name() const { return source_.empty() ? kOwnPortName : source_; }

// True only after the server has ended; a mere disconnection reaches the listener but does not
// show here.
bool JackMidiInput::lost() const { return impl_ && impl_->serverEnded.load(); }

std::string JackMidiInput::portName() const { return impl_ ? jack_port_name(impl_->port) : std::string(); }

} // namespace qw
