#include "trace/trace_writer.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "trace/trace_format.h"

namespace romburn::trace {
namespace {

// Writes all of it; returns 0 or the errno of the failure. Async-signal-safe.
int write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

// Every signal blocked for the life of the guard.
class AllSignalsBlocked {
public:
    AllSignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, &previous_);
    }
    ~AllSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    AllSignalsBlocked(const AllSignalsBlocked&) = delete;
    AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

private:
    sigset_t previous_{};
};

}  // namespace

TraceWriter::TraceWriter(int fd, std::string failure_note)
    : fd_(fd), failure_note_(std::move(failure_note)), buffer_(new char[kBufferBytes]) {
    signals_.emplace(SignalActions{&TraceWriter::flush_on_signal, nullptr, nullptr, this});
}

TraceWriter::~TraceWriter() { finish(); }

std::size_t TraceWriter::format(const Event& event, char* out) {
    const std::uint32_t id = (static_cast<std::uint32_t>(event.kind) << 16) | event.port;
    // Slots by channel (bit 9 tells 0x3F6/0x376 from 0x1F6/0x176), register
    // offset and kind.
    const std::uint32_t slot =
        (((event.port >> 9) & 1u) << 5) | ((event.port & 7u) << 2) | (static_cast<std::uint32_t>(event.kind) & 3u);
    CachedLine& cached = lines_[slot % kCachedLines];
    if (cached.id != id) {
        cached.id = id;
        cached.usable = make_template(event.kind, event.port, cached.line);
    }
    return cached.usable ? format_from_template(cached.line, event.value, out) : format_event(event, out);
}

void TraceWriter::publish(const State& next) {
    const int other = live_ ^ 1;
    states_[other] = next;
    // The new copy is complete before a handler can see it.
    std::atomic_signal_fence(std::memory_order_release);
    live_ = other;
}

void TraceWriter::drain() {
    AllSignalsBlocked blocked;
    State& state = states_[live_];
    // After a failed write the trace stops: what follows would leave a hole.
    if (state.used > 0 && fd_ >= 0 && error_ == 0) error_ = write_all(fd_, buffer_.get(), state.used);
    state.used = 0;
}

void TraceWriter::reserve(State& state, std::size_t bytes) {
    if (kBufferBytes - state.used >= bytes) return;
    drain();
    state = states_[live_];
}

void TraceWriter::push(State& state, std::uint64_t key) {
    history_[state.head & kRingMask] = key;
    ++state.head;
    state.recent = std::min(state.recent + 1, kMaxPeriod);
}

void TraceWriter::end_fold(State& state) {
    char* out = buffer_.get();
    const std::size_t passes = state.matched / state.period;
    const auto held = static_cast<std::uint32_t>(state.matched % state.period);
    if (passes > 0) {
        state.used += format_repeat(passes, state.period, out + state.used);
        // A repeat line is never part of a later pass.
        state.recent = 0;
    }
    // The unfinished pass, as plain lines.
    const std::uint32_t first = state.head - state.period;
    for (std::uint32_t k = 0; k < held; ++k) {
        const std::uint64_t key = history_[(first + k) & kRingMask];
        state.used += format(Event::from_key(key), out + state.used);
        push(state, key);
    }
    state.period = 0;
    state.matched = 0;
    fold_pos_ = 0;
}

// The pass a handler may still format lies in the kMaxPeriod history slots
// before the head of the state in force; one record pushes at most
// kMaxPeriod + 1 slots after it, and the ring is larger than both together.
void TraceWriter::event(const Event& event) {
    if (closed_ != 0) return;
    State& live = states_[live_];
    const std::uint64_t key = event.key();
    if (live.period != 0 && key == history_[(live.head - live.period + fold_pos_) & kRingMask]) {
        // One more event of the pass: only `matched` changes.
        if (++fold_pos_ == live.period) fold_pos_ = 0;
        live.matched = live.matched + 1;
        if (fold_pos_ == 0 && live.matched >= kFoldLimit) {
            State state = live;
            reserve(state, kMaxRecordBytes);
            end_fold(state);
            publish(state);
        }
        return;
    }
    if (live.period == 0 && is_word_transfer(event.kind)) {
        // Nothing to fold: only `used` changes, once the line is in the buffer.
        if (kBufferBytes - live.used < kMaxRecordBytes) drain();
        State& state = states_[live_];
        state.recent = 0;
        const std::size_t length = format(event, buffer_.get() + state.used);
        std::atomic_signal_fence(std::memory_order_release);
        state.used += length;
        return;
    }
    State state = live;
    reserve(state, kMaxRecordBytes);
    if (state.period != 0) end_fold(state);
    if (!is_word_transfer(event.kind)) {
        for (std::uint32_t length = 1; length <= state.recent; ++length) {
            if (history_[(state.head - length) & kRingMask] != key) continue;
            state.period = length;
            state.matched = 1;
            fold_pos_ = length == 1 ? 0 : 1;
            publish(state);
            return;
        }
    }
    state.used += format(event, buffer_.get() + state.used);
    if (is_word_transfer(event.kind)) {
        state.recent = 0;
    } else {
        push(state, key);
    }
    publish(state);
}

void TraceWriter::comment(std::string_view text) {
    if (closed_ != 0) return;
    State state = states_[live_];
    reserve(state, kMaxRecordBytes + kMaxCommentLine);
    if (state.period != 0) end_fold(state);
    text = text.substr(0, std::min(text.size(), kMaxCommentLine - 3));
    char* out = buffer_.get() + state.used;
    out[0] = '#';
    out[1] = ' ';
    std::memcpy(out + 2, text.data(), text.size());
    out[2 + text.size()] = '\n';
    state.used += text.size() + 3;
    state.recent = 0;
    publish(state);
}

std::optional<std::string> TraceWriter::finish() {
    if (closed_ != 0) return std::nullopt;
    State state = states_[live_];
    if (state.period != 0) {
        reserve(state, kMaxRecordBytes);
        end_fold(state);
        publish(state);
    }
    drain();
    closed_ = 1;
    signals_.reset();
    if (fd_ >= 0 && ::close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
    if (error_ != 0) return std::string(std::strerror(error_));
    return std::nullopt;
}

// Runs in a signal handler: only write(2) and the trace formatting, which
// neither allocates nor locks.
void TraceWriter::flush_on_signal(void* self) {
    auto& writer = *static_cast<TraceWriter*>(self);
    if (writer.closed_ != 0 || writer.fd_ < 0) return;
    const int saved_errno = errno;
    std::atomic_signal_fence(std::memory_order_acquire);
    int failure = writer.error_;
    const State& state = writer.states_[writer.live_];
    if (failure == 0) failure = write_all(writer.fd_, writer.buffer_.get(), state.used);
    if (failure == 0 && state.period != 0) {
        char line[kMaxEventLine];
        const std::size_t passes = state.matched / state.period;
        const std::size_t held = state.matched % state.period;
        if (passes > 0) failure = write_all(writer.fd_, line, format_repeat(passes, state.period, line));
        const std::uint32_t first = state.head - state.period;
        for (std::uint32_t k = 0; k < held && failure == 0; ++k) {
            const std::uint64_t key = writer.history_[(first + k) & kRingMask];
            failure = write_all(writer.fd_, line, format_event(Event::from_key(key), line));
        }
    }
    if (failure != 0) writer.note_failure_on_signal(failure);
    errno = saved_errno;
}

// strerrordesc_np looks the text up in a constant table: no locale, no
// allocation, unlike strerror.
void TraceWriter::note_failure_on_signal(int error) const {
    if (failure_note_.empty()) return;
    const char* reason = ::strerrordesc_np(error);
    if (reason == nullptr) reason = "unknown error";
    write_all(STDERR_FILENO, failure_note_.data(), failure_note_.size());
    write_all(STDERR_FILENO, reason, std::strlen(reason));
    write_all(STDERR_FILENO, "\n", 1);
}

}  // namespace romburn::trace
