// The verify host's pipes under a deadline (playback/HostChannel.h).

#include "playback/HostChannel.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace swishmo {
namespace server {
namespace playback {

namespace {

// How much of the host's standard error is kept: enough for its last few lines.
const size_t kErrorTail = 4096;

// Whether text holds the awaited line; whatever follows it stays in text for the reader to refuse.
bool AnswerComplete(const std::string& text, AwaitedText awaited) {
    if (awaited == AwaitedText::FirstLine) return text.find('\n') != std::string::npos;
    return text.compare(0, 4, "end\n") == 0 || text.find("\nend\n") != std::string::npos;
}

int MillisecondsLeft(Deadline deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    return left.count() > 60000 ? 60000 : int(left.count());
}

// Reads what fd has now into text, stopping once text is longer than limit; false at end of file
// or a read error.
bool ReadAvailable(int fd, std::string& text, size_t limit) {
    char buf[16384];
    while (text.size() <= limit) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;
    }
    return true;
}

// write() that cannot raise SIGPIPE in the server whatever its disposition of it: the signal is
// blocked in this thread around the write, and one the write raised is taken before unblocking.
ssize_t WriteWithoutSigpipe(int fd, const char* data, size_t size) {
    sigset_t pipe, old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    ssize_t n = write(fd, data, size);
    int saved = errno;
    if (n < 0 && saved == EPIPE && !wasPending) {
        struct timespec now = {0, 0};
        while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = saved;
    return n;
}

}  // namespace

bool HostChannel::Start(const ChildSpec& spec, std::string& error) {
    errors_.clear();
    errorsOpen_ = child_.Start(spec, error);
    return errorsOpen_;
}

void HostChannel::DrainErrors() {
    // A chunk at a time, keeping the tail: a host writing without end cannot hold the reader here.
    for (int chunk = 0; errorsOpen_ && chunk < 64; ++chunk) {
        size_t before = errors_.size();
        errorsOpen_ = ReadAvailable(child_.Errors(), errors_, before);
        if (errors_.size() > kErrorTail) errors_.erase(0, errors_.size() - kErrorTail);
        if (errors_.size() == before) break;
    }
}

Exchange HostChannel::Converse(const std::string& request, AwaitedText awaited, Deadline deadline,
                               size_t maxAnswer) {
    Exchange result;
    size_t written = 0;
    bool writeFailed = false;
    for (;;) {
        bool writing = !writeFailed && written < request.size();
        struct pollfd fds[3];
        fds[0] = {child_.Output(), POLLIN, 0};
        fds[1] = {errorsOpen_ ? child_.Errors() : -1, POLLIN, 0};
        fds[2] = {writing ? child_.Input() : -1, POLLOUT, 0};
        if (poll(fds, 3, MillisecondsLeft(deadline)) < 0 && errno != EINTR) return result;
        if (fds[1].revents) DrainErrors();

        bool outputOpen = true;
        if (fds[0].revents) outputOpen = ReadAvailable(child_.Output(), result.answer, maxAnswer);
        result.requestWritten = written == request.size();
        if (result.answer.size() > maxAnswer) {
            result.end = ExchangeEnd::TooLong;
            return result;
        }
        // A host may answer before it took the whole request (it refused it): the answer counts.
        if (AnswerComplete(result.answer, awaited)) {
            result.end = ExchangeEnd::Answered;
            return result;
        }
        if (!outputOpen) {
            DrainErrors();
            result.end = writeFailed ? ExchangeEnd::WriteFailed : ExchangeEnd::Closed;
            return result;
        }

        if (fds[2].revents & (POLLERR | POLLHUP)) writeFailed = true;
        if (!writeFailed && (fds[2].revents & POLLOUT)) {
            ssize_t n = WriteWithoutSigpipe(child_.Input(), request.data() + written, request.size() - written);
            if (n > 0) written += size_t(n);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) writeFailed = true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            result.end = ExchangeEnd::TimedOut;
            return result;
        }
    }
}

bool HostChannel::SpokeUnasked() {
    if (child_.Output() < 0) return true;
    struct pollfd fd = {child_.Output(), POLLIN, 0};
    DrainErrors();
    return poll(&fd, 1, 0) != 0;
}

void HostChannel::Stop(int graceMilliseconds) {
    if (child_.Started()) {
        child_.CloseInput();
        child_.WaitExit(graceMilliseconds);
    }
    child_.Kill();
}

int HostChannel::Finish(int graceMilliseconds) {
    bool exited = child_.WaitExit(graceMilliseconds);
    DrainErrors();
    int code = exited ? child_.ExitCode() : -1;
    child_.Kill();
    return code;
}

std::string HostChannel::LastErrorLine() const {
    size_t end = errors_.find_last_not_of('\n');
    if (end == std::string::npos) return "";
    size_t begin = errors_.rfind('\n', end);
    begin = begin == std::string::npos ? 0 : begin + 1;
    std::string line;
    for (size_t i = begin; i <= end && line.size() < 200; ++i) {
        unsigned char c = static_cast<unsigned char>(errors_[i]);
        line += (c >= 0x20 && c < 0x7f) ? char(c) : ' ';
    }
    return line;
}

}  // namespace playback
}  // namespace server
}  // namespace swishmo
