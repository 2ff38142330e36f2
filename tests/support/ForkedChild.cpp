/*
 * Forks, runs a function in the child and polls for its end, killing the child when the time is
 * up.
 */
#include "ForkedChild.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "WaitUntil.h"

namespace testsupport {

std::optional<ExitStatus> runForked(const std::function<int()>& body,
                                    std::chrono::milliseconds timeout) {
    const pid_t pid = fork();
    if (pid < 0) return std::nullopt;
    // _exit skips atexit handlers and the flushing of stdio buffers copied from the parent. The
    // parent sees the low 8 bits of the result, so 256 arrives as 0.
    if (pid == 0) _exit(body());

    int raw = 0;
    const bool ended = waitUntil(
            [&] {
                pid_t reaped;
                do {
                    reaped = waitpid(pid, &raw, WNOHANG);
                } while (reaped < 0 && errno == EINTR);
                return reaped == pid;
            },
            timeout, std::chrono::milliseconds(1));
    if (!ended) {
        kill(pid, SIGKILL);
        // SIGKILL can't be caught, so this blocking wait ends and leaves no zombie; the loop
        // repeats it after an interruption.
        while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
        }
        return std::nullopt;
    }
    ExitStatus status;
    status.exited = WIFEXITED(raw);
    status.code = status.exited ? WEXITSTATUS(raw) : -1;
    status.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
    return status;
}

}  // namespace testsupport
