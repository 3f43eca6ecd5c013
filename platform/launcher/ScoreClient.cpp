// The launcher's score commands: --server URL with --daily, --submit FILE, --table [daily|all] and
// --name NAME. See ScoreClient.h.

#include "ScoreClient.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace score_client {
namespace {

using nlohmann::json;

// Exit statuses: 2 when the command line is refused, 1 when a command ran and failed. UsageError
// and Failure print the message and return these, so callers can write "return Failure(why)".
const int kUsageError = 2;
const int kFailed = 1;
// CollectBody checks this limit before it appends, so a body held in memory never grows beyond it.
const size_t kMaxAnswerBytes = 4 * 1024 * 1024;
const size_t kMaxRecordingBytes = 2 * 1024 * 1024;  // more than the server takes: it says so itself
// The time spent connecting also counts towards the request limit below, which covers the whole
// transfer.
const long kConnectTimeoutSeconds = 5;
const long kRequestTimeoutSeconds = 60;              // a round's verification may wait in a queue
const char* const kKeyFile = "player.key";
const char* const kNameFile = "player.name";
const char* const kRecordingFile = "last-round.replay";

int UsageError(const std::string& message) {
    std::fprintf(stderr, "swishmo: %s\nTry 'swishmo --help'.\n", message.c_str());
    return kUsageError;
}

int Failure(const std::string& message) {
    std::fprintf(stderr, "swishmo: %s\n", message.c_str());
    return kFailed;
}

// ---- files in the data folder ----

bool ReadWhole(const std::string& path, std::string& text, size_t limit) {
    // The size is compared after reading, so text is already overwritten when a file over the
    // limit gives false. Callers must go by the result, not by whether text is empty.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return text.size() <= limit;
}

// Creates each missing folder along the path, for the owner only. The search for a slash starts at
// 1 to step over a leading one: "/a/b" makes "/a", then "/a/b". A part that exists already is
// accepted, so repeated calls succeed.
bool MakeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        std::string part = slash == std::string::npos ? path : path.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

// Writes text to path so that it is either the old file or the whole new one, on disk when this
// returns (a temporary file, synced, renamed over, the folder synced), readable by the owner only.
bool WriteDurably(const std::string& path, const std::string& text) {
    // The temporary file sits in the same folder as its target, because rename replaces a file
    // atomically only within one file system.
    std::string temporary = path + ".new";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The contents must reach the disk before the rename; otherwise a crash could leave the new
    // name on an incomplete file. A short write counts as a failure.
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
    // close stands first in the expression so that the descriptor is released even when the write
    // has already failed.
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    std::string folder = path.substr(0, path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
    int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        // The earlier fsync covers only the file's contents; syncing the folder makes the rename
        // itself last through a crash.
        fsync(dir);
        close(dir);
    }
    return true;
}

// The data folder as the platform maps "/Home/": --home, $SWISHMO_HOME_DIR, $XDG_DATA_HOME/swishmo,
// ~/.local/share/swishmo.
std::string DataFolder(int argc, char** argv) {
    // The first match wins, and the command line comes before the environment. Both "--home DIR"
    // and "--home=DIR" are understood; 7 is the length of "--home=".
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--home" && i + 1 < argc) return argv[i + 1];
        if (arg.rfind("--home=", 0) == 0) return arg.substr(7);
    }
    const char* env = std::getenv("SWISHMO_HOME_DIR");
    // A variable that is set but empty counts as not set, here and for the two below.
    if (env && *env) return env;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg) return std::string(xdg) + "/swishmo";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/swishmo";
}

// The player's key: random, made on first use, kept beside the save. Never printed.
bool PlayerKey(const std::string& folder, std::string& key) {
    // A kept key is used when the file has at most 256 bytes and at least 32 characters remain
    // without the line ending. Otherwise a new key is made and replaces the file, and the server
    // will then see a different key from this player.
    std::string path = folder + "/" + kKeyFile;
    if (ReadWhole(path, key, 256)) {
        while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
        if (key.size() >= 32) return true;
    }
    unsigned char bytes[32];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return false;
    static const char kHex[] = "0123456789abcdef";
    key.clear();
    // Each byte gives two hex digits, high half first: 0xa7 becomes "a7". The 32 bytes therefore
    // make a key of 64 characters, well over the minimum accepted on the next read.
    for (unsigned char b : bytes) {
        key += kHex[b >> 4];
        key += kHex[b & 15];
    }
    // The line ending goes only into the file; key itself stays without it, as it does when read
    // back. False here means the key could not be kept, and callers then give up the command.
    return MakeFolders(folder) && WriteDurably(path, key + "\n");
}

// An empty result stands for no usable name: the file is missing, unreadable, larger than 1024
// bytes or holds only line endings.
std::string StoredName(const std::string& folder) {
    std::string name;
    if (!ReadWhole(folder + "/" + kNameFile, name, 1024)) return "";
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    return name;
}

// The name's shape as far as the launcher can tell (the server checks it fully): 3 to 24
// characters, no control characters.
bool PlausibleName(const std::string& name, std::string& why) {
    size_t characters = 0;
    // The bytes are taken as unsigned so that those from 0x80 up do not turn negative and pass for
    // control characters.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f) {
            why = "a name cannot hold control characters";
            return false;
        }
        // Counts characters of UTF-8, not bytes: continuation bytes have the form 10xxxxxx and are
        // skipped. "é" is c3 a9 and counts once.
        if ((c & 0xc0) != 0x80) ++characters;
    }
    if (characters < 3 || characters > 24) {
        why = "a name has 3 to 24 characters";
        return false;
    }
    return true;
}

// ---- HTTP ----

struct Answer {
    // Separates a refusal by the server from a failure to get an answer. When true, status holds
    // the HTTP status; when false, problem holds the reason.
    bool reached = false;  // an HTTP answer came (any status)
    long status = 0;
    std::string body;
    std::string retryAfter;
    std::string problem;  // why there was no answer
};

// Called by libcurl for each piece of the body as it arrives. Returning fewer bytes than were
// given makes the transfer fail, so an answer that is too large ends up as reached == false with a
// problem text.
size_t CollectBody(char* data, size_t size, size_t count, void* user) {
    std::string* body = static_cast<std::string*>(user);
    size_t n = size * count;
    if (body->size() + n > kMaxAnswerBytes) return 0;  // aborts the transfer
    body->append(data, n);
    return n;
}

// Called by libcurl once for each header line. The data has no terminating null, so it is copied
// by length. Header names are compared without regard to case: "Retry-After: 30" stores "30". The
// full size is returned for every line, since anything else would abort the transfer.
size_t CollectHeader(char* data, size_t size, size_t count, void* user) {
    std::string line(data, size * count);
    const std::string name = "retry-after:";
    if (line.size() > name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
        std::string value = line.substr(name.size());
        size_t from = value.find_first_not_of(" \t"), to = value.find_last_not_of(" \t\r\n");
        *static_cast<std::string*>(user) = from == std::string::npos ? "" : value.substr(from, to - from + 1);
    }
    return size * count;
}

// One request to the server; redirects are not followed, only http and https are spoken.
Answer Request(const std::string& method, const std::string& url, const std::string& body,
               const std::vector<std::string>& headers) {
    // Blocks until the answer is complete or a time limit is hit. Only "POST" sends the body; with
    // any other method the request goes out as libcurl's default, GET. Run must have called
    // curl_global_init before.
    Answer answer;
    CURL* curl = curl_easy_init();
    if (!curl) {
        answer.problem = "the HTTP library cannot start";
        return answer;
    }
    // libcurl writes its message here during the transfer, so the buffer must live until the
    // handle is cleaned up. It starts empty so that the test after a failure can tell whether a
    // detailed message was given.
    char error[CURL_ERROR_SIZE] = {0};
    curl_slist* list = nullptr;
    for (const std::string& h : headers) list = curl_slist_append(list, h.c_str());
    // A header name without a value removes the header. Without this, libcurl may announce a
    // larger POST with "Expect: 100-continue" and wait for the server's consent before sending the
    // body.
    list = curl_slist_append(list, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kRequestTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "swishmo");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.retryAfter);
    if (method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl keeps this pointer and makes no copy, so body must stay unchanged until the
        // transfer ends. The size is given explicitly, as a recording could contain zero bytes
        // that would otherwise end it early.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    CURLcode code = curl_easy_perform(curl);
    // A refusal such as 404 also arrives here as CURLE_OK, because libcurl is not asked to fail on
    // HTTP errors. Callers have to look at status.
    if (code == CURLE_OK) {
        answer.reached = true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    } else {
        answer.problem = error[0] ? error : curl_easy_strerror(code);
    }
    // The handle refers to the header list during the transfer, so the list is freed only
    // afterwards.
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    return answer;
}

// The server's own sentence for a refusal, with its code; a plain one when the body has none.
std::string Refusal(const Answer& answer) {
    std::string message, code;
    // Parsing without exceptions: a body that is not JSON gives a discarded value, which is not an
    // object, and the plain sentence with the status is used. For example, message "Too many
    // rounds", error "busy" and a retry value of 30 give "Too many rounds (busy); try again in 30
    // s".
    json j = json::parse(answer.body, nullptr, false);
    if (j.is_object()) {
        if (j.contains("message") && j["message"].is_string()) message = j["message"].get<std::string>();
        if (j.contains("error") && j["error"].is_string()) code = j["error"].get<std::string>();
    }
    if (message.empty()) message = "it answered HTTP " + std::to_string(answer.status);
    if (!code.empty()) message += " (" + code + ")";
    if (!answer.retryAfter.empty()) message += "; try again in " + answer.retryAfter + " s";
    return message;
}

std::string Unreachable(const std::string& server, const Answer& answer) {
    return "cannot reach the score server at " + server + ": " + answer.problem;
}

// Redirects are not followed, so a 3xx status is not a success and is reported as a refusal.
bool Succeeded(const Answer& answer) { return answer.reached && answer.status >= 200 && answer.status < 300; }

// A JSON object from a 2xx answer, or a message saying why not.
bool ObjectAnswer(const std::string& server, const Answer& answer, const char* what, json& j, std::string& why) {
    if (!answer.reached) {
        why = Unreachable(server, answer);
        return false;
    }
    if (!Succeeded(answer)) {
        why = std::string("the server refused ") + what + ": " + Refusal(answer);
        return false;
    }
    // Any valid JSON passes, not only an object. PrintTable depends on this to accept a bare list,
    // and Text copes with a value that is not an object.
    j = json::parse(answer.body, nullptr, false);
    if (j.is_discarded()) {
        why = std::string("the server's answer to ") + what + " is not JSON";
        return false;
    }
    return true;
}

// Strings are returned as they are and integers in decimal; a missing key, null, a fraction or a
// boolean gives "". The key's presence is checked first because reading an absent key from a const
// json object is not allowed.
std::string Text(const json& j, const char* key) {
    if (!j.is_object() || !j.contains(key)) return "";
    const json& v = j[key];
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return std::to_string(v.get<long long>());
    return "";
}

// ---- the commands ----

std::string TodayUtc() {
    std::time_t now = std::time(nullptr);
    std::tm utc;
    gmtime_r(&now, &utc);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &utc);
    return buf;
}

// On success ticket is 1 to 160 characters from a set without spaces or line breaks.
// TicketedRecording relies on that when it looks for the ticket as a single line.
bool FetchTicket(const std::string& server, std::string& ticket, std::string& why) {
    Answer answer = Request("POST", server + "/api/v1/tickets", "{\"board\":\"daily\"}",
                            {"Content-Type: application/json", "Accept: application/json"});
    json j;
    if (!ObjectAnswer(server, answer, "a ticket", j, why)) return false;
    ticket = Text(j, "ticket");
    // The game takes the ticket on its command line: its characters are checked here too.
    if (ticket.empty() || ticket.size() > 160 ||
        ticket.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-") !=
            std::string::npos) {
        why = "the server's ticket is not one this game can play";
        return false;
    }
    return true;
}

// Posts a recording and prints the standing it earned; the exit status.
int PostRecording(const std::string& server, const std::string& recording, const std::string& key,
                  const std::string& name) {
    Answer answer = Request("POST", server + "/api/v1/rounds", recording,
                            {"Content-Type: application/x-swishmo-replay", "Accept: application/json",
                             "X-Player-Key: " + key, "X-Player-Name: " + name});
    json j;
    std::string why;
    if (!ObjectAnswer(server, answer, "the round", j, why)) return Failure(why);
    // Fields the answer lacks print as empty text and do not fail the command: the round has been
    // accepted by this point.
    std::printf("Posted: score %s, rank %s on the %s table of %s (your best there: %s)\n", Text(j, "score").c_str(),
                Text(j, "rank").c_str(), Text(j, "board").c_str(), Text(j, "day").c_str(), Text(j, "best").c_str());
    // PlayDaily may call this while the game is still running, so the line is pushed out at once
    // even when the output goes to a pipe.
    std::fflush(stdout);
    return 0;
}

bool NameAndKey(const Options& options, const std::string& folder, std::string& name, std::string& key,
                std::string& why) {
    // A name given on the command line wins over the kept one.
    name = options.name.empty() ? StoredName(folder) : options.name;
    if (name.empty()) {
        why = "the tables need your name: give --name NAME once (it is kept)";
        return false;
    }
    if (!PlayerKey(folder, key)) {
        why = "cannot keep the player's key in " + folder;
        return false;
    }
    return true;
}

int SubmitFile(const Options& options, const std::string& folder) {
    std::string recording, name, key, why;
    // The recording is read before the key is asked for, so a wrong path does not create a key
    // file.
    if (!ReadWhole(options.submit, recording, kMaxRecordingBytes)) {
        return Failure("cannot read the recording " + options.submit + " (or it is larger than 2 MiB)");
    }
    if (!NameAndKey(options, folder, name, key, why)) return Failure(why);
    return PostRecording(options.server, recording, key, name);
}

int PrintTable(const Options& options) {
    const bool daily = options.board == "daily";
    // The day is taken once, so the address and the heading agree even when midnight passes during
    // the request.
    const std::string day = TodayUtc();
    std::string url = options.server + (daily ? "/api/v1/boards/daily/" + day + "?limit=20" : "/api/v1/boards/all?limit=20");
    Answer answer = Request("GET", url, "", {"Accept: application/json"});
    json j;
    std::string why;
    if (!ObjectAnswer(options.server, answer, "the table", j, why)) return Failure(why);
    // The server may send the list itself or an object holding it under "rows"; anything else
    // becomes null and is refused below. The choice yields a temporary, which the const reference
    // keeps alive.
    const json& rows = j.is_array() ? j : (j.is_object() && j.contains("rows") ? j["rows"] : json());
    if (!rows.is_array()) return Failure("the server's table is not a list");
    if (daily) {
        std::printf("Today's table, %s (the day resets at 00:00 UTC)\n", day.c_str());
    } else {
        std::printf("The all-time table\n");
    }
    if (rows.empty()) std::printf("  no rounds yet\n");
    for (const json& row : rows) {
        // The name column is 24 wide, matching the longest name PlausibleName accepts.
        std::printf("%4s  %-24s %8s  %s\n", Text(row, "rank").c_str(), Text(row, "name").c_str(),
                    Text(row, "score").c_str(), Text(row, "at").c_str());
    }
    return 0;
}

// The recording kept in the data folder, when it is the round of this ticket.
bool TicketedRecording(const std::string& folder, const std::string& ticket, std::string& recording) {
    std::string text;
    if (!ReadWhole(folder + "/" + kRecordingFile, text, kMaxRecordingBytes)) return false;
    // The file may still hold an earlier round, so the ticket must match as a whole line. With the
    // line breaks in the search, ticket "ab" does not match a line "ticket abc".
    if (text.find("\nticket " + ticket + "\n") == std::string::npos) return false;
    recording = std::move(text);
    return true;
}

// Starts this launcher again on the game's own arguments with --ticket; the child's pid or -1.
pid_t StartTicketedGame(int argc, char** argv, const std::string& ticket) {
    // TakeOptions has already removed the score options from argv, so the new process runs the
    // plain game and does not enter the daily command again.
    std::vector<std::string> args(argv, argv + argc);
    args.push_back("--ticket");
    args.push_back(ticket);
    pid_t pid = fork();
    // The parent returns here with the child's pid, or -1 when fork failed. Only the child goes
    // on.
    if (pid != 0) return pid;
    std::vector<char*> raw;
    // The pointers refer to the strings in args, which must not be changed from here on. execv
    // needs the null entry as the end of the list.
    for (std::string& a : args) raw.push_back(&a[0]);
    raw.push_back(nullptr);
    // This link names the running executable, whatever argv[0] says. execv returns only when it
    // fails.
    execv("/proc/self/exe", raw.data());
    std::fprintf(stderr, "swishmo: cannot start the game: %s\n", std::strerror(errno));
    // _exit leaves without flushing the output buffers copied from the parent, whose text could
    // otherwise appear twice.
    _exit(kUsageError);
}

// Today's challenge: a ticket, the round played, its recording posted as soon as the game keeps it
// (on the results screen; at the latest when the game ends).
int PlayDaily(const Options& options, const std::string& folder, int argc, char** argv) {
    std::string name, key, ticket, why;
    // Name and key are settled before a ticket is requested, so a missing name is reported before
    // the player has played a round.
    if (!NameAndKey(options, folder, name, key, why)) return Failure(why);
    if (!FetchTicket(options.server, ticket, why)) return Failure(why);
    pid_t child = StartTicketedGame(argc, argv, ticket);
    if (child < 0) return Failure("cannot start the game");
    // posted stays -1 until a recording has been sent; then it holds the exit status from
    // PostRecording.
    int posted = -1, status = 0;
    std::string recording;
    for (;;) {
        // The child is checked before the recording. When its end is seen here, the look at the
        // file still follows, so a recording written just before the game ended is found. In the
        // opposite order it could be missed.
        pid_t done = waitpid(child, &status, WNOHANG);
        // Once posted is set this is skipped, so a round is sent at most once, even when the
        // server refused it. The game runs on in its own process during the request.
        if (posted < 0 && TicketedRecording(folder, ticket, recording)) {
            posted = PostRecording(options.server, recording, key, name);
        }
        if (done == child || (done < 0 && errno != EINTR)) break;
        usleep(200 * 1000);
    }
    // A game ended by a signal has no exit status of its own and counts as 1.
    const int game = WIFEXITED(status) ? WEXITSTATUS(status) : kFailed;
    if (posted < 0) {
        if (game != 0) return game;
        return Failure("the round was not recorded: nothing was posted");
    }
    // A failed post outranks the game's status: posted 1 with game 0 gives 1, while posted 0 with
    // game 3 gives 3.
    return posted != 0 ? posted : game;
}

// No name on the command line is a success with nothing to do. A new name is checked before it is
// written, and one equal to the kept name causes no write.
bool KeepName(const Options& options, const std::string& folder, std::string& why) {
    if (options.name.empty()) return true;
    if (!PlausibleName(options.name, why)) return false;
    if (options.name == StoredName(folder)) return true;
    if (!MakeFolders(folder) || !WriteDurably(folder + "/" + kNameFile, options.name + "\n")) {
        why = "cannot keep the name in " + folder;
        return false;
    }
    return true;
}

// Requires a lower-case scheme with at least one character after it; 7 and 8 are the lengths of
// the two prefixes.
bool ValidServer(const std::string& url) {
    return (url.rfind("http://", 0) == 0 && url.size() > 7) || (url.rfind("https://", 0) == 0 && url.size() > 8);
}

}  // namespace

// Takes the score options out of argv and moves the rest together for the game. "swishmo --server
// URL --home D --daily" leaves "swishmo --home D" with argc 3. Returns an exit status when the
// command line is refused, otherwise -1; options.given then tells whether there is anything for
// Run.
int TakeOptions(int& argc, char** argv, Options& options) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool inlineValue = false;
        size_t eq = arg.find('=');
        // Splits at the first '=', so the value itself may contain more of them.
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        // Uses the value after '=' or else the next word. Taking the next word advances i, so the
        // loop does not treat it as an option.
        auto takeValue = [&]() {
            if (inlineValue) return true;
            if (i + 1 >= argc) return false;
            value = argv[++i];
            return true;
        };
        if (arg == "--server" || arg == "--name" || arg == "--submit") {
            if (!takeValue() || value.empty()) return UsageError(arg + " needs a value");
            if (arg == "--server") options.server = value;
            if (arg == "--name") options.name = value;
            if (arg == "--submit") options.submit = value;
            options.given = true;
        } else if (arg == "--daily" && !inlineValue) {
            options.daily = options.given = true;
        } else if (arg == "--table") {
            // The value is optional: the next word is taken unless it is another option.
            if (!inlineValue && i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) {
                value = argv[++i];
                inlineValue = true;
            }
            if (inlineValue) {
                if (value != "daily" && value != "all") return UsageError("--table: '" + value + "' is not daily or all");
                options.board = value;
            }
            options.table = options.given = true;
        } else {
            // Keeps the original word, since arg may have been cut at its '='. kept never exceeds
            // i, so no unread word is overwritten.
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    // Restores the null that ends an argument list, now at its shorter length.
    argv[argc] = nullptr;
    while (!options.server.empty() && options.server.back() == '/') options.server.pop_back();
    if (!options.given) return -1;
    const int actions = (options.daily ? 1 : 0) + (options.submit.empty() ? 0 : 1) + (options.table ? 1 : 0);
    if (actions > 1) return UsageError("--daily, --submit and --table do not go together");
    if (actions == 1 && options.server.empty()) return UsageError("--daily, --submit and --table need --server URL");
    if (!options.server.empty() && !ValidServer(options.server)) {
        return UsageError("--server: '" + options.server + "' is not an http:// or https:// address");
    }
    // A server together with only a name is accepted: Run then just keeps the name.
    if (!options.server.empty() && actions == 0 && options.name.empty()) {
        return UsageError("--server goes with --daily, --submit FILE or --table");
    }
    return -1;
}

// Expects argc and argv as TakeOptions left them; "--home" is still among them and decides the
// data folder.
int Run(const Options& options, int argc, char** argv) {
    const std::string folder = DataFolder(argc, argv);
    std::string why;
    if (options.daily) {
        // These options would choose a different round from the ticket's, so they are refused
        // before a name is kept or a ticket requested.
        for (int i = 1; i < argc; ++i) {
            std::string arg = argv[i];
            if (arg == "--seed" || arg.rfind("--seed=", 0) == 0 || arg == "--replay" || arg.rfind("--replay=", 0) == 0) {
                return UsageError("--daily plays today's seed: " + arg + " does not go with it");
            }
        }
    }
    // The name is kept before any command runs, so it stays even when the server cannot be
    // reached, and StoredName finds it next time.
    if (!KeepName(options, folder, why)) return options.name.empty() ? Failure(why) : UsageError("--name: " + why);
    // Must come before the first Request and is paired with the cleanup below, which every command
    // reaches because each returns its status here.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int status = 0;
    if (options.daily) {
        status = PlayDaily(options, folder, argc, argv);
    } else if (!options.submit.empty()) {
        status = SubmitFile(options, folder);
    } else if (options.table) {
        status = PrintTable(options);
    } else {
        // Without a command, only the name was given, and it has been kept above.
        std::printf("Your name for the tables: %s\n", options.name.c_str());
    }
    curl_global_cleanup();
    return status;
}

}  // namespace score_client
