// Signal handling: handlers only record what arrived and wake the event loop
// through a self-pipe, so no handler ever runs server code in the middle of a
// file or stream operation.
#include "core/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>

sigset_t alarm_mask;

namespace {

int wake_pipe[2] = {-1, -1};
volatile sig_atomic_t alarm_pending = 0;
volatile sig_atomic_t terminate_pending = 0;

// Where a real arithmetic fault resumes: returning from the handler would run the
// faulting instruction again, forever.
sigjmp_buf fault_recovery;
volatile sig_atomic_t fault_recovery_armed = 0;

void wake_loop() {
    if (wake_pipe[1] < 0) return;
    int saved = errno;
    char byte = 0;
    // A full pipe already guarantees a wake-up; the result is of no interest.
    ssize_t ignored = write(wake_pipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

void on_fpe(int, siginfo_t *info, void *) {
    static const char message[] = "Floating point exception handled\n";
    ssize_t ignored = write(STDOUT_FILENO, message, sizeof message - 1);
    (void)ignored;
    bool real_fault = info != nullptr && info->si_code > 0;
    if (real_fault && fault_recovery_armed) siglongjmp(fault_recovery, 1);
}

void on_terminate(int) {
    terminate_pending = 1;
    wake_loop();
}

int make_wake_pipe() {
    if (wake_pipe[0] >= 0) return 1;
    if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_pipe[0] = wake_pipe[1] = -1;
        return 0;
    }
    return 1;
}

}  // namespace

void build_alarm_mask() {
    sigemptyset(&alarm_mask);
    sigaddset(&alarm_mask, SIGALRM);
}

int install_fpe_handler() {
    struct sigaction action {};
    action.sa_sigaction = on_fpe;
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGFPE, &action, nullptr) == 0 ? 1 : 0;
}

int install_signal_handlers() {
    if (!make_wake_pipe()) return 0;
    struct sigaction action {};
    action.sa_handler = on_terminate;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGINT, &action, nullptr) != 0 || sigaction(SIGTERM, &action, nullptr) != 0) return 0;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    return sigaction(SIGPIPE, &ignore, nullptr) == 0 ? 1 : 0;
}

int signal_wake_fd() { return wake_pipe[0]; }

void drain_signal_wakeups() {
    if (wake_pipe[0] < 0) return;
    char buffer[64];
    while (read(wake_pipe[0], buffer, sizeof buffer) > 0) {
    }
}

void note_alarm_signal() {
    alarm_pending = 1;
    wake_loop();
}

int take_alarm() {
    if (alarm_pending == 0) return 0;
    alarm_pending = 0;
    return 1;
}

int terminate_requested() { return terminate_pending != 0 ? 1 : 0; }

sigjmp_buf *arm_fault_recovery() {
    fault_recovery_armed = 1;
    return &fault_recovery;
}
