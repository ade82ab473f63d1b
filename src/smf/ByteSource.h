#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qw {

/// How many bytes a song file is read at a time.
inline constexpr std::size_t kFileFillSize = 65536;

/// The bytes of a song file, read in order from memory or from an open file
/// descriptor, with a step back over the byte read last.
class ByteSource {
public:
    /// Reads `size` bytes at `data`, which must outlive the source.
    ByteSource(const uint8_t* data, std::size_t size) : data_(data), len_(size) {}
    /// Reads from the file descriptor `fd` (not closed by the source), at most
    /// `fillSize` bytes at a time (2 or more: one is kept for the step back).
    explicit ByteSource(int fd, std::size_t fillSize = kFileFillSize)
        : bufferSize_(fillSize < 2 ? 2 : fillSize), buffer_(new uint8_t[bufferSize_]), data_(buffer_.get()), fd_(fd)
    {
    }
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    /// The next byte; false at the end of the data or when the file cannot be read.
    bool get(uint8_t& b)
    {
        if (pos_ == len_ && !refill()) {
            return false;
        }
        b = data_[pos_++];
        return true;
    }
    /// Steps back over the byte that the last successful get returned.
    void unget() { --pos_; }
    /// Passes over `n` bytes; false when fewer are left.
    bool skip(std::size_t n);
    /// True when no byte is left (or the file cannot be read: see failed()).
    bool atEnd() { return pos_ == len_ && !refill(); }
    /// True once a read from the file failed.
    bool failed() const { return failed_; }
    /// The errno of the failed read.
    int error() const { return error_; }

private:
    bool refill();

    std::size_t bufferSize_ = 0;
    std::unique_ptr<uint8_t[]> buffer_;
    const uint8_t* data_;
    std::size_t len_ = 0;
    std::size_t pos_ = 0;
    int fd_ = -1;
    bool failed_ = false;
    int error_ = 0;
};

} // namespace qw
