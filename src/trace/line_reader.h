// Reads a trace's lines one at a time through a fixed buffer, from a text
// in memory or from an open file (positioned reads from its start, so the
// descriptor's own offset is never used and a second reader of the same
// file starts over). Memory stays the same whatever the file's size or its
// longest line: a line longer than kMaxLine bytes (a CR before its LF not
// counted) comes back cut to its first kMaxLine bytes and marked, and the
// rest of it is skipped when the next line is asked for.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace romburn::trace {

class LineReader {
public:
    // The longest line kept whole, its line break (LF, or CR LF) not counted.
    static constexpr std::size_t kMaxLine = 4096;
    static constexpr std::size_t kDefaultBlock = std::size_t{64} * 1024;

    // `text` must outlive the reader.
    explicit LineReader(std::string_view text, std::size_t block = kDefaultBlock);
    // `fd` must stay open while the reader reads.
    explicit LineReader(int fd, std::size_t block = kDefaultBlock);

    struct Line {
        std::string_view text;  // without the line break; valid until the next call
        bool cut = false;       // the line is longer than kMaxLine: `text` is its start
    };
    enum class Result { Line, End, Failed };
    Result next(Line& line);
    // errno of the read that failed.
    int error() const { return error_; }
    // A digest of every byte read so far: two readers that read the same
    // input through to its end have the same digest.
    std::uint64_t digest() const { return digest_; }

private:
    // Reads more bytes behind the ones kept; false at the end of the input
    // or on a failed read.
    bool fill();
    void digest_bytes(const char* bytes, std::size_t count);
    // Drops input up to and including the next line break.
    bool skip_line();

    std::string_view text_;
    int fd_ = -1;
    std::size_t block_;
    std::vector<char> buffer_;  // kept bytes in [start_, end_)
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    off_t offset_ = 0;  // next byte of the input to read
    bool at_end_ = false;
    bool skipping_ = false;  // the rest of a cut line is still to be dropped
    int error_ = 0;
    std::string cut_;                            // the first kMaxLine bytes of a cut line
    std::uint64_t digest_ = 0xcbf29ce484222325;  // FNV-1a's offset basis
};

}  // namespace romburn::trace
