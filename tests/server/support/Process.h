// What the server tests share for child processes: start a program with extra environment, its
// stdout on a pipe and its stderr in a file, read its lines, and stop it by its pid (TERM, then KILL
// after a grace period). Also a free loopback port. Depends on POSIX.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace server_test {

/// A port on 127.0.0.1 that was free a moment ago.
inline int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    int port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { Stop(); }

    /// Starts argv[0] (looked up on PATH) with env added to this process's environment; stderr goes
    /// to stderrPath (empty: inherited). False when it could not be started.
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
               const std::string& stderrPath = "") {
        int out[2];
        if (::pipe(out) != 0) return false;
        pid_ = ::fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            if (!stderrPath.empty()) {
                int fd = ::open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
                if (fd >= 0) ::dup2(fd, 2);
            }
            // A group of its own, so that stopping it reaches whatever it started too.
            ::setpgid(0, 0);
            for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
        return true;
    }

    /// The next line of its stdout, waiting at most timeoutMs; false at EOF or timeout.
    bool ReadLine(std::string& line, int timeoutMs) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return true;
            }
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
            if (left <= 0 || out_ < 0) return false;
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, left) <= 0) return false;
            char buf[4096];
            ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) return false;
            buffer_.append(buf, static_cast<size_t>(n));
        }
    }

    /// Sends sig to the process.
    void Signal(int sig) {
        if (pid_ > 0) ::kill(pid_, sig);
    }

    /// Waits up to timeoutMs for it to exit; its exit status, or -1 when it has not exited (or died of
    /// a signal).
    int Wait(int timeoutMs) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (pid_ > 0) {
            int status = 0;
            pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                pid_ = -1;
                exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return exit_;
            }
            if (std::chrono::steady_clock::now() > deadline) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return exit_;
    }

    /// TERM, then KILL of its whole group after graceMs; returns its exit status (-1 if killed).
    int Stop(int graceMs = 5000) {
        if (pid_ <= 0) return exit_;
        pid_t group = pid_;
        ::kill(pid_, SIGTERM);
        int status = Wait(graceMs);
        if (pid_ > 0) {
            ::kill(-group, SIGKILL);
            ::kill(pid_, SIGKILL);
            status = Wait(5000);
        }
        if (out_ >= 0) ::close(out_);
        out_ = -1;
        return status;
    }

    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int exit_ = -1;
    std::string buffer_;
};

}  // namespace server_test
