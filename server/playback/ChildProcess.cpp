// A child program on pipes in a process group of its own (playback/ChildProcess.h).

#include "playback/ChildProcess.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace swishmo {
namespace server {
namespace playback {

namespace {

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// A pipe whose both ends are close-on-exec and above the standard descriptors, so that the child's
// dup2 onto 0, 1 and 2 never overwrites one of them.
bool MakePipe(int fds[2]) {
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    for (int i = 0; i < 2; ++i) {
        if (fds[i] > 2) continue;
        int moved = fcntl(fds[i], F_DUPFD_CLOEXEC, 3);
        close(fds[i]);
        fds[i] = moved;
    }
    return fds[0] >= 0 && fds[1] >= 0;
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Everything the child does between fork and exec: only async-signal-safe calls, since the server
// forks from one of several threads. Never returns.
[[noreturn]] void RunChild(pid_t parent, int stdinFd, int stdoutFd, int stderrFd, int statusFd,
                           long long addressSpaceBytes, char* const* argv, char* const* envp) {
    setpgid(0, 0);
    // The child dies with the thread that started it: a crashed server leaves no playback behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);

    // Dispositions the server set (SIGPIPE ignored, handlers) and blocked signals would be inherited.
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    if (addressSpaceBytes > 0) {
        struct rlimit cap;
        cap.rlim_cur = cap.rlim_max = static_cast<rlim_t>(addressSpaceBytes);
        setrlimit(RLIMIT_AS, &cap);
    }

    if (dup2(stdinFd, 0) < 0 || dup2(stdoutFd, 1) < 0 || dup2(stderrFd, 2) < 0) {
        int e = errno;
        (void)!write(statusFd, &e, sizeof e);
        _exit(127);
    }
    // No other descriptor of the server (sockets, the database, the key file) reaches the child.
    if (syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
        struct rlimit files;
        long top = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536 ? long(files.rlim_cur) : 65536;
        for (long fd = 3; fd < top; ++fd) fcntl(int(fd), F_SETFD, FD_CLOEXEC);
    }
    execve(argv[0], argv, envp);
    int e = errno;
    (void)!write(statusFd, &e, sizeof e);
    _exit(127);
}

}  // namespace

bool ChildProcess::Start(const ChildSpec& spec, std::string& error) {
    Kill();
    exitCode_ = -1;
    if (spec.argv.empty()) {
        error = "no program to run";
        return false;
    }
    // Everything the child needs is made before fork: it may not allocate.
    std::vector<char*> argv, envp;
    for (const std::string& a : spec.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : spec.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1}, status[2] = {-1, -1};
    if (!MakePipe(in) || !MakePipe(out) || !MakePipe(err) || !MakePipe(status)) {
        error = std::string("cannot make pipes: ") + std::strerror(errno);
        for (int* p : {in, out, err, status}) {
            CloseFd(p[0]);
            CloseFd(p[1]);
        }
        return false;
    }
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) RunChild(parent, in[0], out[1], err[1], status[1], spec.addressSpaceBytes, argv.data(), envp.data());
    CloseFd(in[0]);
    CloseFd(out[1]);
    CloseFd(err[1]);
    CloseFd(status[1]);
    if (pid < 0) {
        error = std::string("cannot start a process: ") + std::strerror(errno);
        for (int* p : {in, out, err, status}) {
            CloseFd(p[0]);
            CloseFd(p[1]);
        }
        return false;
    }
    // The group is set on both sides so that a kill right after Start reaches it.
    setpgid(pid, pid);
    pid_ = pid;
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];

    // The status pipe closes at a successful exec and carries errno when exec failed.
    int childErrno = 0;
    ssize_t n;
    do {
        n = read(status[0], &childErrno, sizeof childErrno);
    } while (n < 0 && errno == EINTR);
    CloseFd(status[0]);
    if (n > 0) {
        error = "cannot run " + spec.argv[0] + ": " + std::strerror(childErrno);
        Kill();
        return false;
    }
    SetNonBlocking(in_);
    SetNonBlocking(out_);
    SetNonBlocking(err_);
    return true;
}

bool ChildProcess::Reap(bool block) {
    if (pid_ <= 0) return true;
    if (!block) {
        // Peek first: while the exited child is not reaped its group id stays reserved, so what it
        // left running in the group can still be killed safely.
        siginfo_t info;
        std::memset(&info, 0, sizeof info);
        int r;
        do {
            r = waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
        } while (r < 0 && errno == EINTR);
        if (r == 0 && info.si_pid == 0) return false;
        if (r == 0) killpg(pid_, SIGKILL);
    }
    int raw = 0;
    pid_t r;
    do {
        r = waitpid(pid_, &raw, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    // ECHILD: someone else reaped it (SIGCHLD ignored); it is gone either way.
    if (r == pid_ || (r < 0 && errno == ECHILD)) {
        if (r == pid_ && WIFEXITED(raw)) exitCode_ = WEXITSTATUS(raw);
        pid_ = -1;
        return true;
    }
    return false;
}

bool ChildProcess::Alive() { return pid_ > 0 && !Reap(false); }

void ChildProcess::CloseInput() { CloseFd(in_); }

bool ChildProcess::WaitExit(int milliseconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (Alive()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void ChildProcess::Kill() {
    if (pid_ > 0) {
        killpg(pid_, SIGKILL);
        kill(pid_, SIGKILL);
        Reap(true);
    }
    CloseAll();
}

void ChildProcess::CloseAll() {
    CloseFd(in_);
    CloseFd(out_);
    CloseFd(err_);
}

}  // namespace playback
}  // namespace server
}  // namespace swishmo
