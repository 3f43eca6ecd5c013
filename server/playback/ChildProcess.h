// A program run as a child with its standard input, output and error on pipes of ours, in a process
// group of its own, with an address-space cap set before it starts and no other descriptor of the
// server open in it. Killing it kills the whole group. Depends on POSIX (fork, exec, pipes, rlimits).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace swishmo {
namespace server {
namespace playback {

struct ChildSpec {
    std::vector<std::string> argv;  // argv[0] is the program's absolute path
    std::vector<std::string> env;   // the whole environment, "NAME=value"
    long long addressSpaceBytes = 0;  // RLIMIT_AS of the child; 0 leaves it as it is
};

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { Kill(); }

    /// Starts spec; false with the reason in error when the program cannot be started.
    bool Start(const ChildSpec& spec, std::string& error);
    bool Started() const { return pid_ > 0; }
    /// False once the child has exited (it is then reaped).
    bool Alive();
    /// Closes the child's standard input (it reads end of file).
    void CloseInput();
    /// Waits up to milliseconds for the child to exit by itself; true when it did.
    bool WaitExit(int milliseconds);
    /// SIGKILLs the child's process group and reaps the child. Safe to call at any time.
    void Kill();
    /// The exit status of the child once reaped; -1 while it runs or when a signal ended it.
    int ExitCode() const { return exitCode_; }

    int Input() const { return in_; }    // write end of the child's standard input (non-blocking)
    int Output() const { return out_; }  // read end of its standard output (non-blocking)
    int Errors() const { return err_; }  // read end of its standard error (non-blocking)

private:
    void CloseAll();
    bool Reap(bool block);

    pid_t pid_ = -1;
    int exitCode_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
};

}  // namespace playback
}  // namespace server
}  // namespace swishmo
