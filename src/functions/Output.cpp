#include "Output.h"

#include "runtime/Error.h"

#include <cerrno>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

namespace zivorev {

namespace {

// Blocks until standard output takes data again (a slow reader behind a non-blocking pipe).
void waitUntilWritable() {
    pollfd out = {STDOUT_FILENO, POLLOUT, 0};
    while (::poll(&out, 1, -1) < 0 && errno == EINTR) {
    }
}

} // namespace

// Straight to the descriptor rather than through stdio: a failed or partial write then says
// exactly what was written, so nothing is lost or written twice when the write is retried.
void writeLine(std::string_view text) {
    static char newline = '\n';
    iovec parts[2] = {{const_cast<char*>(text.data()), text.size()}, {&newline, 1}};
    iovec* next = parts;
    int left = 2;
    while (left > 0) {
        const ssize_t n = ::writev(STDOUT_FILENO, next, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                waitUntilWritable();
                continue;
            }
            throw OutputClosed{errno};
        }
        size_t done = size_t(n);
        while (left > 0 && done >= next->iov_len) {
            done -= next->iov_len;
            ++next;
            --left;
        }
        if (left > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + done;
            next->iov_len -= done;
        }
    }
}

} // namespace zivorev
