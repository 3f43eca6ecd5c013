// Tickets: the signed token a round is played under, the day's seed, and the key they are made with.
// A ticket fixes the board, the UTC day, the seed and the issue time; any instance holding the key can
// check one. Depends on OpenSSL (HMAC-SHA256, SHA-256, RAND_bytes).
#pragma once

#include <cstdint>
#include <string>

namespace swishmo {
namespace server {

constexpr size_t kTicketKeyBytes = 32;
constexpr size_t kMaxTicketLength = 160;
constexpr const char* kDailyBoard = "daily";
/// A ticket may be posted until this long after its day has ended.
constexpr long long kTicketGraceMs = 30LL * 60 * 1000;
constexpr long long kDayMs = 24LL * 60 * 60 * 1000;

struct Ticket {
    std::string id;     // 22 characters, base64url of 16 random bytes
    std::string board;  // "daily"
    std::string day;    // YYYY-MM-DD, UTC
    uint32_t seed = 0;
    long long issued = 0;  // Unix milliseconds
    int logic = 0;
};

// Encodings and digests.
std::string Base64Url(const std::string& bytes);
std::string HmacSha256(const std::string& key, const std::string& message);
std::string Sha256Hex(const std::string& bytes);
/// n bytes from the system's cryptographic generator; throws std::runtime_error when it fails.
std::string RandomBytes(size_t n);
/// A fresh random URL-safe id of the given number of random bytes.
std::string RandomId(size_t bytes);

// Days on the UTC calendar.
/// "YYYY-MM-DD" of the UTC day holding unixMs.
std::string DayOf(long long unixMs);
/// Unix milliseconds of 00:00 UTC of day; false when day is not a valid YYYY-MM-DD date.
bool DayStart(const std::string& day, long long& unixMs);
/// ISO-8601 UTC ("2027-01-03T00:00:00Z") of the next midnight after unixMs.
std::string NextMidnightIso(long long unixMs);

/// The day's seed: the first four bytes, big-endian, of HMAC(key, "daily:" + day).
uint32_t DaySeed(const std::string& key, const std::string& day);

/// A new ticket for the daily board at time nowMs.
Ticket NewDailyTicket(const std::string& key, long long nowMs, int logic);
/// The token for a ticket, signed with key.
std::string EncodeTicket(const std::string& key, const Ticket& ticket);

enum class TicketCheck {
    Good,
    BadSignature,  // malformed, or not signed with our key
    WrongBoard,    // signed, but for a board this server does not keep
    NotYet,        // for a day that has not begun
    Expired,       // its day ended more than the grace period ago
};

/// Reads and checks a token at time nowMs: shape, signature (in constant time), board and day window.
/// ticket is filled whenever the signature is good.
TicketCheck CheckTicket(const std::string& key, const std::string& token, long long nowMs, Ticket& ticket);

/// Loads the key from path, or creates it (32 random bytes, mode 0600, never overwriting a file made
/// at the same moment by another instance). Refuses a key file that others may read or that is not
/// exactly 32 bytes. False with a message in error.
bool LoadOrCreateKey(const std::string& path, std::string& key, std::string& error);

}  // namespace server
}  // namespace swishmo
