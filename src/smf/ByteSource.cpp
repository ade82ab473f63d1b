#include "smf/ByteSource.h"

#include <cerrno>
#include <unistd.h>

namespace qw {

bool ByteSource::skip(std::size_t n)
{
    while (n > 0) {
        if (pos_ == len_ && !refill()) {
            return false;
        }
        const std::size_t step = n < len_ - pos_ ? n : len_ - pos_;
        pos_ += step;
        n -= step;
    }
    return true;
}

bool ByteSource::refill()
{
    if (fd_ < 0 || failed_) {
        return false;
    }
    // The step back only ever covers the byte just read, so the buffer keeps
    // the last byte of the previous fill at its start.
    std::size_t keep = 0;
    if (len_ > 0) {
        buffer_[0] = buffer_[len_ - 1];
        keep = 1;
    }
    for (;;) {
        const ssize_t got = ::read(fd_, buffer_.get() + keep, bufferSize_ - keep);
        if (got > 0) {
            len_ = keep + static_cast<std::size_t>(got);
            pos_ = keep;
            return true;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            failed_ = true;
            error_ = errno;
        }
        return false;
    }
}

} // namespace qw
