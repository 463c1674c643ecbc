// Standard streams over a pseudo-terminal: both sides, closed on destruction.
#pragma once

namespace romburn::test {

struct Pty {
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    // Non-canonical mode without echo, so a byte written to the master side
    // waits at once on the slave side and is not echoed.
    void make_raw() const;
    // Bytes waiting on the slave side.
    int waiting() const;
    int master = -1;
    int slave = -1;
};

}  // namespace romburn::test
