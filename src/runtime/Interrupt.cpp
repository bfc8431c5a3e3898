#include "Interrupt.h"

#include <cerrno>
#include <poll.h>
#include <pthread.h>
#include <signal.h>

namespace zivorev {

bool awaitInput(int fd) {
    sigset_t interrupt;
    sigset_t before;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    pthread_sigmask(SIG_BLOCK, &interrupt, &before);
    bool ready = false;
    while (!interruptRequested) {
        pollfd in = {fd, POLLIN, 0};
        const int n = ::ppoll(&in, 1, nullptr, &before);
        if (n > 0 || (n < 0 && errno != EINTR)) {
            ready = true;
            break;
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return ready;
}

} // namespace zivorev
