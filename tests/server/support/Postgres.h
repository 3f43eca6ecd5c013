// A private PostgreSQL 15 cluster for tests: made in a temporary folder, listening on a free port of
// 127.0.0.1 only, started and stopped by the test (the postmaster is stopped by its PID), and removed
// again at the end. PostgreSQL refuses to run as root, so as root the cluster belongs to the postgres
// user. Depends on PostgreSQL 15's programs under /usr/lib/postgresql/15/bin and POSIX.
//
//   PostgresCluster pg;
//   std::string why;
//   if (!pg.Start(&why)) ...;          // fail or skip with why
//   std::string url = pg.CreateDatabase("t1");   // a fresh, empty database
//   pg.Restart();  pg.Stop();
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace swishmo {
namespace test {

class PostgresCluster {
public:
    PostgresCluster() = default;
    ~PostgresCluster() {
        Stop();
        RemoveFolder();
    }
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    /// Makes the cluster (first call only) and starts it; false with the reason in why when it cannot.
    bool Start(std::string* why = nullptr) {
        if (running_) return true;
        std::string problem;
        if (folder_.empty() && !MakeCluster(problem)) return Fail(why, problem);
        // A free port may be taken again between the probe and the start: try a few.
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (port_ == 0 || attempt > 0) port_ = FreePort();
            if (port_ == 0) return Fail(why, "no free port on 127.0.0.1");
            if (StartOnPort(problem)) {
                running_ = true;
                return true;
            }
            if (keepPort_) break;
        }
        return Fail(why, problem);
    }

    /// Stops the postmaster (fast shutdown: open sessions are ended) and waits until it is gone.
    void Stop() {
        if (!running_) return;
        running_ = false;
        const pid_t pid = PostmasterPid();
        if (pid <= 0) return;
        kill(pid, SIGINT);
        for (int i = 0; i < 600 && kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (kill(pid, 0) == 0) kill(pid, SIGKILL);
    }

    /// Stops and starts again on the same port, so that URLs handed out stay valid.
    bool Restart(std::string* why = nullptr) {
        Stop();
        keepPort_ = true;
        const bool started = Start(why);
        keepPort_ = false;
        return started;
    }

    bool running() const { return running_; }
    int port() const { return port_; }

    /// The URL of a database of the cluster (default: the postgres database).
    std::string url(const std::string& database = "postgres") const {
        return "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/" + database;
    }

    /// Creates an empty database (name: letters, digits and _) and returns its URL; empty on failure.
    std::string CreateDatabase(const std::string& name) {
        if (!running_) return std::string();
        if (!Run({Bin("createdb"), "-h", "127.0.0.1", "-p", std::to_string(port_), "-U", "postgres", name}, false))
            return std::string();
        return url(name);
    }

    /// The server's log, for a failing test's message.
    std::string Log() const {
        std::ifstream in(folder_ + "/server.log");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    static bool Fail(std::string* why, const std::string& problem) {
        if (why) *why = problem;
        return false;
    }

    static std::string Bin(const char* program) { return std::string("/usr/lib/postgresql/15/bin/") + program; }

    static int FreePort() {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return 0;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        int port = 0;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        close(fd);
        return port;
    }

    // Runs a program (no shell), as the postgres user when we are root, its output into the log. All
    // that the child needs is made before fork, so that it allocates nothing (other threads may hold
    // the allocator's lock at the moment of the fork).
    bool Run(std::vector<std::string> argv, bool asOwner = true) const {
        if (asOwner && geteuid() == 0) argv.insert(argv.begin(), {"/usr/sbin/runuser", "-u", "postgres", "--"});
        const std::string log = folder_ + "/setup.log";
        std::vector<char*> args;
        for (std::string& arg : argv) args.push_back(&arg[0]);
        args.push_back(nullptr);
        pid_t pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            int null = open("/dev/null", O_RDONLY);
            if (null >= 0) dup2(null, 0);
            execv(args[0], args.data());
            _exit(127);
        }
        int status = 0;
        pid_t waited;
        while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        return waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    bool MakeCluster(std::string& problem) {
        char name[] = "/tmp/swishmo-pg-XXXXXX";
        if (!mkdtemp(name)) return Fail(&problem, "cannot make a temporary folder");
        folder_ = name;
        if (geteuid() == 0) {
            const passwd* owner = getpwnam("postgres");
            if (!owner) return Fail(&problem, "there is no postgres user to run PostgreSQL as");
            if (chown(folder_.c_str(), owner->pw_uid, owner->pw_gid) != 0)
                return Fail(&problem, "cannot hand the folder to the postgres user");
        }
        if (access(Bin("initdb").c_str(), X_OK) != 0) return Fail(&problem, "PostgreSQL 15 is not installed");
        if (!Run({Bin("initdb"), "-D", folder_ + "/data", "-A", "trust", "-U", "postgres", "--no-sync", "-E", "UTF8"}))
            return Fail(&problem, "initdb failed (see " + folder_ + "/setup.log)");
        return true;
    }

    bool StartOnPort(std::string& problem) {
        const std::string options = "-c listen_addresses=127.0.0.1 -p " + std::to_string(port_) + " -k " + folder_ +
                                    " -c fsync=off -c full_page_writes=off";
        if (!Run({Bin("pg_ctl"), "-D", folder_ + "/data", "-l", folder_ + "/server.log", "-w", "-t", "60", "-o",
                  options, "start"}))
            return Fail(&problem, "pg_ctl start failed on port " + std::to_string(port_) + ": " + Log());
        return true;
    }

    // The postmaster's PID: the first line of postmaster.pid.
    pid_t PostmasterPid() const {
        std::ifstream in(folder_ + "/data/postmaster.pid");
        long pid = 0;
        in >> pid;
        return static_cast<pid_t>(pid);
    }

    void RemoveFolder() {
        if (folder_.empty()) return;
        Run({"/bin/rm", "-rf", folder_}, false);
        folder_.clear();
    }

    std::string folder_;
    int port_ = 0;
    bool running_ = false;
    bool keepPort_ = false;
};

}  // namespace test
}  // namespace swishmo
