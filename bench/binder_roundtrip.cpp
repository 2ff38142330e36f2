// Round trip of one empty binder call between two processes, next to a raw SOCK_SEQPACKET
// ping-pong between two processes, measured in the same run.
#include <android/binder_ibinder.h>
#include <android/binder_manager.h>
#include <android/binder_process.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

// Untimed calls made first, so that one-time setup costs stay out of the average.
constexpr int kWarmUp = 2000;
constexpr int kIterations = 100000;
constexpr const char* kInstance = "bench.IEmpty/default";

// total must cover exactly kIterations calls: 2 s over 100000 calls gives 20000 ns.
double nanosPerCall(std::chrono::steady_clock::duration total) {
    return std::chrono::duration<double, std::nano>(total).count() / kIterations;
}

// Forks a child that echoes each message back and times the parent's send and receive pairs.
// Returns -1 if there is no socket pair.
double rawPingPong() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        // If the child kept this end open, recv would not report the end of the connection when
        // the parent closes its copy, and waitpid below would hang.
        close(fds[0]);
        char buffer[64];
        for (;;) {
            ssize_t n = recv(fds[1], buffer, sizeof(buffer), 0);
            if (n <= 0 || send(fds[1], buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n) _exit(0);
        }
    }
    close(fds[1]);
    char message[32] = {};
    // The child's 64-byte buffer holds the 32-byte message whole, and SOCK_SEQPACKET keeps message
    // boundaries, so one recv on each side is enough.
    auto once = [&] {
        send(fds[0], message, sizeof(message), MSG_NOSIGNAL);
        recv(fds[0], message, sizeof(message), 0);
    };
    for (int i = 0; i < kWarmUp; ++i) once();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kIterations; ++i) once();
    auto elapsed = std::chrono::steady_clock::now() - start;
    // Ends the child's loop, so it has to come before waitpid.
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return nanosPerCall(elapsed);
}

// Used on both sides of the fork: the child creates its binder with this class and the parent
// associates its handle with it. The transaction handler reads and writes nothing, which leaves
// only the cost of the call itself.
AIBinder_Class* emptyClass() {
    static AIBinder_Class* clazz = AIBinder_Class_define(
            "bench.IEmpty", [](void* args) { return args; }, [](void*) {},
            [](AIBinder*, transaction_code_t, const AParcel*, AParcel*) -> binder_status_t {
                return STATUS_OK;
            });
    return clazz;
}

double binderCall() {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    // The fork comes before this process first uses binder, so the child sets up its own binder
    // state and inherits none.
    pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        // No extra pool threads: the thread that joins below serves the calls alone.
        ABinderProcess_setThreadPoolMaxThreadCount(0);
        AIBinder* binder = AIBinder_new(emptyClass(), nullptr);
        if (AServiceManager_addService(binder, kInstance) != STATUS_OK) _exit(1);
        // Sent only after registration, because the parent's checkService does not wait for a
        // service to appear.
        if (write(ready[1], "r", 1) != 1) _exit(1);
        ABinderProcess_joinThreadPool();
        _exit(0);
    }
    // With its own write end closed, the parent's read returns 0 instead of blocking if the child
    // exits before it is ready.
    close(ready[1]);
    char byte;
    if (read(ready[0], &byte, 1) != 1) return -1;
    close(ready[0]);

    AIBinder* binder = AServiceManager_checkService(kInstance);
    if (binder == nullptr || !AIBinder_associateClass(binder, emptyClass())) return -1;
    auto once = [&] {
        AParcel* in = nullptr;
        AParcel* out = nullptr;
        AIBinder_prepareTransaction(binder, &in);
        // Takes over the in parcel, so only out is left to delete.
        AIBinder_transact(binder, FIRST_CALL_TRANSACTION, &in, &out, 0);
        AParcel_delete(out);
    };
    for (int i = 0; i < kWarmUp; ++i) once();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kIterations; ++i) once();
    auto elapsed = std::chrono::steady_clock::now() - start;
    AIBinder_decStrong(binder);
    // The child sits in its thread pool and has no request to stop, so it is killed and then
    // reaped.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return nanosPerCall(elapsed);
}

}  // namespace

int main() {
    char dir[] = "/tmp/binder-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    // Set before either fork, so that the child registers in the same directory the parent looks
    // in.
    setenv("HOST_SERVICE_DIR", dir, 1);
    double raw = rawPingPong();
    double binder = binderCall();
    std::printf("raw SOCK_SEQPACKET ping-pong: %8.0f ns per round trip\n", raw);
    std::printf("empty binder call:            %8.0f ns per round trip (%.2fx)\n", binder,
                binder / raw);
    std::string cleanup = std::string(dir) + "/";
    // The slash of the instance name is written as %2F in the file name. Both files must go first,
    // since rmdir removes only an empty directory.
    unlink((cleanup + "bench.IEmpty%2Fdefault").c_str());
    unlink((cleanup + ".lock").c_str());
    rmdir(dir);
    // Either measurement reports failure as -1, which becomes exit status 1.
    return raw < 0 || binder < 0 ? 1 : 0;
}
