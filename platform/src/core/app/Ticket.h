// The shape of a score server's ticket token, as the launcher and the recording's reader check it:
// t1.<id>.<board>.<day>.<seed>.<issued>.<logic>.<mac>, only [A-Za-z0-9._-], at most 160 characters.
// Only the server can check the signature; this reads the fields and the seed. Header-only, so that
// every reader of recordings has it with the parser. Depends on the C++ library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Host {
namespace App {
namespace detail {

constexpr size_t kMaxTicketLength = 160;

struct TicketFields {
    std::string id;
    std::string board;
    std::string day;    // YYYY-MM-DD
    uint32_t seed = 0;  // the round's start-up seed
    long long issued = 0;  // Unix milliseconds
    int logic = 0;         // the logic version the ticket was issued for
};

namespace ticket_shape {

constexpr size_t kFieldCount = 8;
constexpr size_t kIdLength = 22;   // 16 random bytes in base64url without padding
constexpr size_t kMacLength = 43;  // 32 bytes of HMAC-SHA256 likewise

inline bool IsTokenCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits only, no sign, at most maxDigits, no leading zero unless it is "0"; value <= high.
inline bool ReadDecimal(const std::string& field, size_t maxDigits, unsigned long long high, unsigned long long& value) {
    if (field.empty() || field.size() > maxDigits) return false;
    if (field.size() > 1 && field[0] == '0') return false;
    unsigned long long v = 0;
    for (char c : field) {
        if (!IsDigit(c)) return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v > high) return false;
    value = v;
    return true;
}

inline bool IsDay(const std::string& field) {
    if (field.size() != 10 || field[4] != '-' || field[7] != '-') return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!IsDigit(field[i])) return false;
    }
    int month = (field[5] - '0') * 10 + (field[6] - '0');
    int day = (field[8] - '0') * 10 + (field[9] - '0');
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

inline bool IsWord(const std::string& field) {
    if (field.empty() || field.size() > 32) return false;
    for (char c : field) {
        if (!((c >= 'a' && c <= 'z') || IsDigit(c) || c == '_' || c == '-')) return false;
    }
    return true;
}

inline std::vector<std::string> SplitFields(const std::string& token) {
    std::vector<std::string> fields;
    size_t begin = 0;
    while (true) {
        size_t dot = token.find('.', begin);
        fields.push_back(token.substr(begin, dot == std::string::npos ? std::string::npos : dot - begin));
        if (dot == std::string::npos) return fields;
        begin = dot + 1;
    }
}

inline bool Refuse(std::string& why, const std::string& message) {
    why = message;
    return false;
}

}  // namespace ticket_shape

/// True when token has a ticket's shape; fields then holds what it says. False with what is wrong in why.
inline bool ReadTicket(const std::string& token, TicketFields& fields, std::string& why) {
    using namespace ticket_shape;
    if (token.empty()) return Refuse(why, "the ticket is empty");
    if (token.size() > kMaxTicketLength) {
        return Refuse(why, "the ticket is longer than " + std::to_string(kMaxTicketLength) + " characters");
    }
    for (char c : token) {
        if (!IsTokenCharacter(c)) return Refuse(why, "the ticket holds a character other than A-Z a-z 0-9 . _ -");
    }
    std::vector<std::string> f = SplitFields(token);
    if (f.size() != kFieldCount) {
        return Refuse(why, "a ticket has 8 fields separated by dots, this one " + std::to_string(f.size()));
    }
    if (f[0] != "t1") return Refuse(why, "the ticket does not start with 't1' (an unknown kind of ticket)");
    // The character check above leaves only base64url's alphabet in fields without dots.
    if (f[1].size() != kIdLength || f[7].size() != kMacLength) {
        return Refuse(why, "the ticket's id or signature has the wrong length");
    }
    if (!IsWord(f[2])) return Refuse(why, "the ticket's board is not a board's name");
    if (!IsDay(f[3])) return Refuse(why, "the ticket's day is not a date (YYYY-MM-DD)");
    unsigned long long seed = 0, issued = 0, logic = 0;
    if (!ReadDecimal(f[4], 10, 4294967295ULL, seed)) return Refuse(why, "the ticket's seed is not a number from 0 to 4294967295");
    if (!ReadDecimal(f[5], 16, 9007199254740991ULL, issued)) return Refuse(why, "the ticket's issue time is not a number");
    if (!ReadDecimal(f[6], 9, 999999999ULL, logic) || logic == 0) {
        return Refuse(why, "the ticket's logic version is not a number of 1 or more");
    }
    fields.id = f[1];
    fields.board = f[2];
    fields.day = f[3];
    fields.seed = static_cast<uint32_t>(seed);
    fields.issued = static_cast<long long>(issued);
    fields.logic = static_cast<int>(logic);
    return true;
}

}  // namespace detail
}  // namespace App
}  // namespace Host
