// Tickets, the day's seed and the ticket key (tickets/Ticket.h).

#include "tickets/Ticket.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace swishmo {
namespace server {

namespace {

// Serves both to encode and to test characters. It holds no dot, so encoded fields can be joined
// with dots in a ticket.
const char kBase64UrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Days since 1970-01-01 of a civil date, and back (the proleptic Gregorian calendar).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. The -399 rounds down for negative years: -1 gives era
    // -1, not 0.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from 1 March. For 1 May the month term is (153 * 2 + 2) / 5 = 61,
    // the 31 days of March and 30 of April.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far before dividing by 365. On the era's last day, 146096,
    // this is (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be 400, a year
    // too far.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month counted from March, the inverse of the formula above: day 61 gives (305 + 2) / 153 =
    // 2, which is May.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
}

// Rounds down where / rounds toward zero: FloorDiv(-1, 10) is -1, so a moment before 1970 falls on
// the day it belongs to.
long long FloorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Refuses signs, spaces and the empty string, which the std::sto* calls would accept or throw on;
// maxLength keeps the value within their range.
bool IsDigits(const std::string& s, size_t maxLength) {
    if (s.empty() || s.size() > maxLength) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool IsBase64Url(const std::string& s) {
    // strchr also finds the terminating zero, so a NUL byte has to be refused by itself. An empty
    // string passes; callers check the length.
    for (char c : s)
        if (!std::strchr(kBase64UrlAlphabet, c) || c == '\0') return false;
    return true;
}

// Keeps empty pieces, so the count is the number of dots plus one: "a..b" gives three parts.
std::vector<std::string> SplitDots(const std::string& s) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t dot = s.find('.', start);
        parts.push_back(s.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) return parts;
        start = dot + 1;
    }
}

std::string TwoDigits(unsigned v) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02u", v % 100);
    return buf;
}

}  // namespace

std::string Base64Url(const std::string& bytes) {
    std::string out;
    // The exact length without padding, rounded up: 16 bytes give 22 characters and 32 give 43,
    // the lengths CheckTicket demands of the id and the MAC.
    out.reserve((bytes.size() * 4 + 2) / 3);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                     static_cast<unsigned char>(bytes[i + 2]);
        out += kBase64UrlAlphabet[(v >> 18) & 63];
        out += kBase64UrlAlphabet[(v >> 12) & 63];
        out += kBase64UrlAlphabet[(v >> 6) & 63];
        out += kBase64UrlAlphabet[v & 63];
    }
    size_t rest = bytes.size() - i;
    // One byte left gives two characters, two give three, with zero bits filling the last; no = is
    // added. A single 0xff becomes "_w".
    if (rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kBase64UrlAlphabet[(v >> 18) & 63];
        out += kBase64UrlAlphabet[(v >> 12) & 63];
        if (rest == 2) out += kBase64UrlAlphabet[(v >> 6) & 63];
    }
    return out;
}

// Returns the 32 raw bytes, not hex.
std::string HmacSha256(const std::string& key, const std::string& message) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &length))
        throw std::runtime_error("HMAC-SHA256 failed");
    return std::string(reinterpret_cast<char*>(mac), length);
}

std::string Sha256Hex(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : digest) {
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return hex;
}

// Throws on failure, so that the zero-filled buffer is never handed out as a key or id.
std::string RandomBytes(size_t n) {
    std::string bytes(n, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&bytes[0]), static_cast<int>(n)) != 1)
        throw std::runtime_error("the random generator failed");
    return bytes;
}

std::string RandomId(size_t bytes) { return Base64Url(RandomBytes(bytes)); }

std::string DayOf(long long unixMs) {
    long long y;
    unsigned m, d;
    CivilFromDays(FloorDiv(unixMs, kDayMs), y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", y, m, d);
    return buf;
}

bool DayStart(const std::string& day, long long& unixMs) {
    if (day.size() != 10 || day[4] != '-' || day[7] != '-') return false;
    std::string ys = day.substr(0, 4), ms = day.substr(5, 2), ds = day.substr(8, 2);
    if (!IsDigits(ys, 4) || !IsDigits(ms, 2) || !IsDigits(ds, 2)) return false;
    long long y = std::stoll(ys);
    unsigned m = static_cast<unsigned>(std::stoul(ms)), d = static_cast<unsigned>(std::stoul(ds));
    if (m < 1 || m > 12 || d < 1 || d > 31) return false;
    // The day is not checked against its month here: 2027-02-30 gives the number of 2027-03-02,
    // which the comparison below then refuses.
    long long days = DaysFromCivil(y, m, d);
    // A date past its month's end (2027-02-30) comes back as another day.
    if (DayOf(days * kDayMs) != day) return false;
    unixMs = days * kDayMs;
    return true;
}

std::string NextMidnightIso(long long unixMs) {
    long long y;
    unsigned m, d;
    // Adding to the day number carries over month and year ends: 2027-12-31 gives 2028-01-01.
    // Exactly at midnight the answer is the midnight after.
    CivilFromDays(FloorDiv(unixMs, kDayMs) + 1, y, m, d);
    return std::to_string(y) + "-" + TwoDigits(m) + "-" + TwoDigits(d) + "T00:00:00Z";
}

uint32_t DaySeed(const std::string& key, const std::string& day) {
    // The prefix keeps this message apart from a ticket body, which is signed with the same
    // function and starts with "t1.".
    std::string mac = HmacSha256(key, std::string("daily:") + day);
    // The first four MAC bytes, highest first. The casts through unsigned char keep bytes from
    // 0x80 up from being sign-extended over the others.
    return (static_cast<uint32_t>(static_cast<unsigned char>(mac[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(mac[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(mac[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(mac[3]));
}

Ticket NewDailyTicket(const std::string& key, long long nowMs, int logic) {
    Ticket t;
    t.id = RandomId(16);
    t.board = kDailyBoard;
    t.day = DayOf(nowMs);
    t.seed = DaySeed(key, t.day);
    t.issued = nowMs;
    t.logic = logic;
    return t;
}

std::string EncodeTicket(const std::string& key, const Ticket& t) {
    // CheckTicket reads these fields by position, so a change of order or number needs a change
    // there and of the "t1" mark.
    std::string body = "t1." + t.id + "." + t.board + "." + t.day + "." + std::to_string(t.seed) + "." +
                       std::to_string(t.issued) + "." + std::to_string(t.logic);
    return body + "." + Base64Url(HmacSha256(key, body));
}

// The signature is checked before any field is read. On BadSignature t is left untouched; on the
// board and time results it already holds the ticket's fields.
TicketCheck CheckTicket(const std::string& key, const std::string& token, long long nowMs, Ticket& t) {
    if (token.empty() || token.size() > kMaxTicketLength) return TicketCheck::BadSignature;
    for (char c : token) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == '-';
        if (!ok) return TicketCheck::BadSignature;
    }
    std::vector<std::string> parts = SplitDots(token);
    if (parts.size() != 8 || parts[0] != "t1") return TicketCheck::BadSignature;
    const std::string& mac = parts[7];
    // The length test also bounds the comparison below, which reads 43 characters of mac.
    if (mac.size() != 43 || !IsBase64Url(mac)) return TicketCheck::BadSignature;
    // The MAC covers the token's own text up to its last dot, not fields put together again.
    std::string expected = Base64Url(HmacSha256(key, token.substr(0, token.size() - mac.size() - 1)));
    // Takes the same time wherever the first difference lies, so timing does not tell how much of
    // a guess matched.
    if (CRYPTO_memcmp(expected.data(), mac.data(), expected.size()) != 0) return TicketCheck::BadSignature;

    // Signed by us: the fields are ours, still read them with care.
    if (parts[1].size() != 22 || !IsBase64Url(parts[1]) || !IsDigits(parts[4], 10) || !IsDigits(parts[5], 15) ||
        !IsDigits(parts[6], 6))
        return TicketCheck::BadSignature;
    long long dayStart = 0;
    if (!DayStart(parts[3], dayStart)) return TicketCheck::BadSignature;
    unsigned long long seed = std::stoull(parts[4]);
    // Ten digits reach 9999999999, past the 32-bit limit of 4294967295.
    if (seed > 0xffffffffULL) return TicketCheck::BadSignature;
    t.id = parts[1];
    t.board = parts[2];
    t.day = parts[3];
    t.seed = static_cast<uint32_t>(seed);
    t.issued = std::stoll(parts[5]);
    t.logic = std::stoi(parts[6]);
    if (t.board != kDailyBoard) return TicketCheck::WrongBoard;
    // The window hangs on the ticket's day, not on when it was issued: from that day's start up
    // to, but not including, the grace time after its end.
    if (nowMs < dayStart) return TicketCheck::NotYet;
    if (nowMs >= dayStart + kDayMs + kTicketGraceMs) return TicketCheck::Expired;
    return TicketCheck::Good;
}

bool LoadOrCreateKey(const std::string& path, std::string& key, std::string& error) {
    // O_EXCL lets just one process create the file; one that comes later gets EEXIST and reads the
    // key below.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        std::string fresh;
        try {
            fresh = RandomBytes(kTicketKeyBytes);
        } catch (const std::exception& e) {
            ::close(fd);
            ::unlink(path.c_str());
            error = e.what();
            return false;
        }
        bool written = ::write(fd, fresh.data(), fresh.size()) == static_cast<ssize_t>(fresh.size());
        // Synced before use, since tickets signed with a key lost in a crash would no longer
        // check. When this fails the file is removed, or the next start would find a short key.
        bool synced = written && ::fsync(fd) == 0;
        ::close(fd);
        if (!synced) {
            ::unlink(path.c_str());
            error = "cannot write the ticket key " + path + ": " + std::strerror(errno);
            return false;
        }
        key = fresh;
        return true;
    }
    if (errno != EEXIST) {
        error = "cannot create the ticket key " + path + ": " + std::strerror(errno);
        return false;
    }
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        error = "cannot open the ticket key " + path + ": " + std::strerror(errno);
        return false;
    }
    // Looks at the open descriptor, not the path, so the file checked is the one read.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "the ticket key " + path + " is not a regular file";
        return false;
    }
    // Any group or other bit refuses the key, mode 0640 for example.
    if (st.st_mode & (S_IRWXG | S_IRWXO)) {
        ::close(fd);
        error = "the ticket key " + path + " is open to other users (chmod 600 it)";
        return false;
    }
    // A key made this very moment by another instance may still be short: wait for it briefly.
    std::string bytes;
    // At most 50 tries 20 ms apart, about a second. The wait ends early when the file was last
    // changed more than about two seconds ago, as no one is then still writing it.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // One byte more than a key, so that a longer file shows up as a wrong length.
        char buf[kTicketKeyBytes + 1];
        ssize_t n = ::pread(fd, buf, sizeof buf, 0);
        if (n < 0) break;
        bytes.assign(buf, static_cast<size_t>(n));
        if (bytes.size() >= kTicketKeyBytes || st.st_mtime + 2 < ::time(nullptr)) break;
        ::usleep(20000);
    }
    ::close(fd);
    if (bytes.size() != kTicketKeyBytes) {
        error = "the ticket key " + path + " must hold exactly 32 bytes";
        return false;
    }
    key = bytes;
    return true;
}

}  // namespace server
}  // namespace swishmo
