// Standard input, output and error as a program of ours starts with them:
// a descriptor among 0, 1 and 2 that the caller left closed (`2>&-`) gets
// /dev/null, before the program opens anything else, so that no file it
// opens (an image, a ROM file, a trace) becomes a standard descriptor and
// takes in text meant for a person.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace romburn {

// 0 when each of 0, 1 and 2 is open, those that were closed now on
// /dev/null; otherwise the errno of the open that failed (the program
// cannot keep its files off the standard descriptors and should not go on).
inline int open_closed_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is `fd`: those below it are open.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened < 0) return errno;
        if (opened != fd) {
            const int moved = ::dup2(opened, fd);
            const int error = errno;
            ::close(opened);
            if (moved < 0) return error;
        }
    }
    return 0;
}

}  // namespace romburn
