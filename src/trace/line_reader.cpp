#include "trace/line_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace romburn::trace {

// Room for kMaxLine + 1 bytes and a whole block behind them: next() calls fill() with at most
// kMaxLine bytes kept, so there is space to read into and a count of zero can only mean the end.
LineReader::LineReader(std::string_view text, std::size_t block)
    : text_(text), block_(std::max<std::size_t>(block, 1)), buffer_(kMaxLine + 1 + block_) {}

LineReader::LineReader(int fd, std::size_t block)
    : fd_(fd), block_(std::max<std::size_t>(block, 1)), buffer_(kMaxLine + 1 + block_) {}

void LineReader::digest_bytes(const char* bytes, std::size_t count) {
    // FNV-1a over eight bytes at a time: a gigabyte of trace costs a
    // fraction of a second. The same input is read in the same pieces, so
    // its digest is the same.
    constexpr std::uint64_t kPrime = 0x100000001b3;
    std::size_t at = 0;
    for (; at + sizeof(std::uint64_t) <= count; at += sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + at, sizeof word);
        digest_ = (digest_ ^ word) * kPrime;
    }
    for (; at < count; ++at) digest_ = (digest_ ^ static_cast<unsigned char>(bytes[at])) * kPrime;
}

bool LineReader::fill() {
    if (at_end_ || error_ != 0) return false;
    if (start_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    const std::size_t room = std::min(block_, buffer_.size() - end_);
    std::size_t got = 0;
    if (fd_ < 0) {
        const auto at = static_cast<std::size_t>(offset_);
        got = std::min(room, text_.size() - std::min(at, text_.size()));
        std::memcpy(buffer_.data() + end_, text_.data() + at, got);
    } else {
        ssize_t n = 0;
        do {
            n = ::pread(fd_, buffer_.data() + end_, room, offset_);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            error_ = errno;
            return false;
        }
        got = static_cast<std::size_t>(n);
    }
    if (got == 0) {
        at_end_ = true;
        return false;
    }
    digest_bytes(buffer_.data() + end_, got);
    end_ += got;
    offset_ += static_cast<off_t>(got);
    return true;
}

bool LineReader::skip_line() {
    for (;;) {
        const char* from = buffer_.data() + start_;
        const auto* newline = static_cast<const char*>(std::memchr(from, '\n', end_ - start_));
        if (newline != nullptr) {
            start_ += static_cast<std::size_t>(newline - from) + 1;
            return true;
        }
        start_ = end_ = 0;
        // Reaching the end while skipping is no failure: next() then finds nothing kept and
        // returns End.
        if (!fill()) return error_ == 0;
    }
}

LineReader::Result LineReader::next(Line& line) {
    // The rest of a cut line goes only once the caller wants the next line,
    // so one that stops at the cut line reads no further.
    if (skipping_) {
        skipping_ = false;
        if (!skip_line()) return Result::Failed;
    }
    for (;;) {
        const char* from = buffer_.data() + start_;
        const std::size_t kept = end_ - start_;
        // A line of kMaxLine bytes may end in CR LF: its CR is part of the
        // line break, not of the line.
        const auto* newline = static_cast<const char*>(std::memchr(from, '\n', std::min(kept, kMaxLine + 2)));
        const bool crlf_at_limit = newline == from + kMaxLine + 1 && from[kMaxLine] == '\r';
        if (newline != nullptr && (newline <= from + kMaxLine || crlf_at_limit)) {
            const auto length = static_cast<std::size_t>(newline - from);
            line = Line{std::string_view(from, length), false};
            start_ += length + 1;
            return Result::Line;
        }
        // Only a CR in the byte past the limit waits for the next byte.
        const bool may_be_crlf = kept == kMaxLine + 1 && from[kMaxLine] == '\r';
        if (kept > kMaxLine && !may_be_crlf) {
            cut_.assign(from, kMaxLine);
            start_ += kMaxLine;
            skipping_ = true;
            line = Line{cut_, true};
            return Result::Line;
        }
        if (!fill()) {
            if (error_ != 0) return Result::Failed;
            if (end_ == start_) return Result::End;
            // The last line has no line break.
            line = Line{std::string_view(buffer_.data() + start_, end_ - start_), false};
            start_ = end_;
            return Result::Line;
        }
    }
}

}  // namespace romburn::trace
