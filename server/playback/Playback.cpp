// The sandboxed playback worker (playback/Playback.h): one verify host kept running in bubblewrap,
// started on first use and started afresh after anything went wrong with it.

#include "playback/Playback.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <utility>

#include "playback/HostChannel.h"
#include "playback/Sandbox.h"
#include "playback/VerifyProtocol.h"

#if defined(__SANITIZE_ADDRESS__)
#define SWISHMO_SERVER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SWISHMO_SERVER_ASAN 1
#endif
#endif

namespace swishmo {
namespace server {

namespace {
#ifdef SWISHMO_SERVER_ASAN
const bool kAddressSpaceCapped = false;
#else
const bool kAddressSpaceCapped = true;
#endif

using playback::AwaitedText;
using playback::Exchange;
using playback::ExchangeEnd;
using Status = PlaybackResult::Status;

// An answer is a dozen short lines; anything longer is not one.
const size_t kMaxAnswer = 16384;
const size_t kMaxGreeting = 256;
// How long a host that was told to end (end of file on its input) may take before it is killed.
const int kStopGraceMilliseconds = 200;

std::string SecondsText(double seconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", seconds);
    std::string text = buf;
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
}

PlaybackResult Refused(Status status, const std::string& reason) {
    PlaybackResult r;
    r.status = status;
    r.reason = reason;
    return r;
}

std::string LimitsProblem(const PlaybackLimits& l) {
    if (!(l.cpuSeconds > 0)) return "the CPU limit must be above 0 seconds";
    if (l.memoryBytes <= 0 || l.fileBytes <= 0 || l.tmpBytes <= 0) return "the memory and file limits must be above 0";
    if (l.openFiles <= 0) return "the open files limit must be above 0";
    if (l.wallMilliseconds <= 0 || l.wallMarginMilliseconds < 0 || l.startMilliseconds <= 0)
        return "the time limits must be above 0";
    return "";
}

class SandboxedPlayback : public Playback {
public:
    SandboxedPlayback(PlaybackConfig config, playback::LauncherFiles files, std::string bwrap, std::string home)
        : config_(std::move(config)), files_(std::move(files)), bwrap_(std::move(bwrap)), home_(std::move(home)) {}

    ~SandboxedPlayback() override {
        host_.Stop(kStopGraceMilliseconds);
        if (!config_.sandbox && !home_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(home_, ignored);
        }
    }

    PlaybackResult Play(const std::string& recording) override {
        bool fresh = false;
        std::string why;
        if (!EnsureHost(fresh, why)) return Refused(Status::Failed, "the playback program could not start: " + why);
        Exchange e = Ask(recording);
        // A host kept from an earlier round may have gone since; one that never took the recording
        // costs nothing to replace, so the round gets a fresh one once.
        if (e.end == ExchangeEnd::WriteFailed && !fresh) {
            if (!EnsureHost(fresh, why)) return Refused(Status::Failed, "the playback program could not start: " + why);
            e = Ask(recording);
        }
        return Outcome(e);
    }

private:
    Exchange Ask(const std::string& recording) {
        const PlaybackLimits& l = config_.limits;
        auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(l.wallMilliseconds) + std::chrono::milliseconds(l.wallMarginMilliseconds);
        return host_.Converse(playback::PlayRequest(recording), AwaitedText::EndLine, deadline, kMaxAnswer);
    }

    PlaybackResult Outcome(const Exchange& e) {
        switch (e.end) {
        case ExchangeEnd::Answered: {
            PlaybackResult r = playback::ParseAnswer(e.answer);
            if (!e.requestWritten) {
                // It answered before taking the whole recording: a refusal of it at best, and out
                // of step with the next request either way.
                Discard();
                if (r.status == Status::Finished) return Refused(Status::Failed, "the playback program answered "
                                                                                 "before it took the whole recording");
            }
            // The host ends itself after some failures and may be half-way after others: a new one.
            if (r.status == Status::Failed) Discard();
            return r;
        }
        case ExchangeEnd::TimedOut:
            Discard();
            return Refused(Status::LimitHit, "the playback took longer than its limit of " +
                                                 std::to_string(config_.limits.wallMilliseconds) + " ms");
        case ExchangeEnd::TooLong:
            Discard();
            return Refused(Status::Failed, "the playback program's answer is too long");
        case ExchangeEnd::WriteFailed:
        case ExchangeEnd::Closed:
            break;
        }
        Discard();
        return Refused(Status::Failed, "the playback program stopped without an answer");
    }

    void Discard() {
        host_.Kill();
        ready_ = false;
    }

    // A host that greeted and is still in step, starting one when needed; fresh tells which.
    bool EnsureHost(bool& fresh, std::string& why) {
        if (ready_ && host_.Running() && !host_.SpokeUnasked()) {
            fresh = false;
            return true;
        }
        Discard();
        fresh = true;
        if (!host_.Start(HostSpec(), why)) return false;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(config_.limits.startMilliseconds);
        Exchange greeting = host_.Converse("", AwaitedText::FirstLine, deadline, kMaxGreeting);
        int logic = 0;
        if (greeting.end != ExchangeEnd::Answered || !playback::ParseGreeting(greeting.answer, logic)) {
            if (greeting.end == ExchangeEnd::Closed) host_.Finish(kStopGraceMilliseconds);
            std::string last = host_.LastErrorLine();
            why = greeting.end == ExchangeEnd::TimedOut ? "it did not get ready in time"
                                                        : "it did not greet as a verify host";
            if (!last.empty()) why += " (" + last + ")";
            Discard();
            return false;
        }
        if (config_.logic > 0 && logic != config_.logic) {
            why = "it plays logic version " + std::to_string(logic) + ", the server's is " + std::to_string(config_.logic);
            Discard();
            return false;
        }
        ready_ = true;
        return true;
    }

    playback::ChildSpec HostSpec() const {
        const PlaybackLimits& l = config_.limits;
        std::vector<std::string> host = {files_.launcher, "--verify-host"};
        if (!files_.resDir.empty()) host.insert(host.end(), {"--res", files_.resDir});
        host.insert(host.end(), {"--limit-cpu", SecondsText(l.cpuSeconds), "--limit-memory", std::to_string(l.memoryBytes),
                                 "--limit-file", std::to_string(l.fileBytes), "--limit-files", std::to_string(l.openFiles),
                                 "--limit-wall", std::to_string(l.wallMilliseconds)});
        playback::ChildSpec spec;
        // The host's own address space is capped as each round's is: the rounds are forked from it.
        // A sanitizer build's launcher reserves terabytes for its shadow memory and cannot start
        // under the cap; it is of the same build as this server, so the server's own build tells.
        spec.addressSpaceBytes = kAddressSpaceCapped ? l.memoryBytes : 0;
        if (config_.sandbox) {
            spec.argv = playback::SandboxCommand(bwrap_, files_, host, l.tmpBytes);
            spec.env = {"PATH=/usr/bin:/bin"};
        } else {
            spec.argv = host;
            spec.env = playback::LauncherEnvironment(files_, home_);
        }
        return spec;
    }

    PlaybackConfig config_;
    playback::LauncherFiles files_;
    std::string bwrap_;
    std::string home_;  // without the sandbox: a private folder of ours as the launcher's home
    playback::HostChannel host_;
    bool ready_ = false;
};

}  // namespace

std::unique_ptr<Playback> MakePlayback(const PlaybackConfig& config, std::string& error) {
    std::string problem = LimitsProblem(config.limits);
    if (!problem.empty()) {
        error = "playback: " + problem;
        return nullptr;
    }
    playback::LauncherFiles files;
    if (!playback::FindLauncherFiles(config.launcher, config.resDir, files, error)) {
        error = "playback: " + error;
        return nullptr;
    }
    std::string bwrap, home;
    if (config.sandbox) {
        bwrap = playback::FindOnPath("bwrap");
        if (bwrap.empty()) {
            error = "playback: bubblewrap (bwrap) is not on PATH; install the bubblewrap package "
                    "(rounds are played back only in its sandbox)";
            return nullptr;
        }
        if (!playback::SandboxWorks(bwrap, error)) {
            error = "playback: " + error + " (it needs user namespaces)";
            return nullptr;
        }
    } else {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/swishmo-playback-XXXXXX";
        if (!mkdtemp(&pattern[0])) {
            error = "playback: cannot make a home folder for the launcher in " + pattern;
            return nullptr;
        }
        home = pattern;
    }
    return std::make_unique<SandboxedPlayback>(config, std::move(files), std::move(bwrap), std::move(home));
}

}  // namespace server
}  // namespace swishmo
