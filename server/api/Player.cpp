// Player keys and names (api/Player.h).

#include "api/Player.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace swishmo {
namespace server {

namespace {

// Decides whether a player key and a display name are acceptable. The key is only checked; the
// name is percent-decoded, checked as UTF-8, normalised to NFKC and then judged character by
// character, and the normalised text is what the caller gets. ReadPlayerName leaves name alone and
// sets problem whenever it returns false.
constexpr int kMinNameLength = 3;
constexpr int kMaxNameLength = 24;
// Far more than 24 code points can take, percent-encoded, in any normalisation form.
constexpr size_t kMaxNameHeader = 24 * 4 * 3 * 3;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%41" becomes 4 * 16 + 1 = 65, the letter A. A + stays a +, and a % without two hex digits after
// it fails the whole text.
bool PercentDecode(const std::string& in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        if (i + 2 >= in.size()) return false;
        int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

bool IsValidUtf8(const std::string& s) {
    int32_t i = 0, length = static_cast<int32_t>(s.size());
    while (i < length) {
        UChar32 c;
        // Moves i past one character and leaves c negative when the bytes are malformed.
        U8_NEXT(s.data(), i, length, c);
        if (c < 0) return false;
    }
    return true;
}

bool IsQuoteOrPunctuationAllowed(UChar32 c) { return c == '-' || c == '_' || c == '.' || c == '\'' || c == '"'; }

}  // namespace

bool IsGoodPlayerKey(const std::string& key) {
    if (key.size() < 16 || key.size() > 128) return false;
    for (char c : key) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

bool ReadPlayerName(const std::string& header, std::string& name, std::string& problem) {
    std::string raw;
    if (header.size() > kMaxNameHeader) {
        problem = "The name is longer than 24 characters.";
        return false;
    }
    if (!PercentDecode(header, raw) || !IsValidUtf8(raw)) {
        problem = "The name could not be read: send it as percent-encoded UTF-8.";
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status)) {
        problem = "The name could not be checked just now.";
        return false;
    }
    icu::UnicodeString normal = nfkc->normalize(icu::UnicodeString::fromUTF8(raw), status);
    if (U_FAILURE(status)) {
        problem = "The name could not be read: send it as percent-encoded UTF-8.";
        return false;
    }
    // Counts code points, not UTF-16 units, and does so after NFKC: a single fi ligature counts as
    // two, f and i.
    int length = normal.countChar32();
    if (length < kMinNameLength) {
        problem = "The name is shorter than 3 characters.";
        return false;
    }
    if (length > kMaxNameLength) {
        problem = "The name is longer than 24 characters.";
        return false;
    }
    bool afterLetter = false;
    // Steps by code point, so a character stored as a surrogate pair is judged once and whole.
    for (int32_t i = 0; i < normal.length(); i = normal.moveIndex32(i, 1)) {
        UChar32 c = normal.char32At(i);
        int8_t type = u_charType(c);
        // Tested before the general rule below so that these characters get a message of their
        // own.
        if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || type == U_LINE_SEPARATOR ||
            type == U_PARAGRAPH_SEPARATOR || type == U_SURROGATE || type == U_PRIVATE_USE_CHAR ||
            type == U_UNASSIGNED) {
            problem = "The name holds an invisible or control character.";
            return false;
        }
        bool letter = u_hasBinaryProperty(c, UCHAR_ALPHABETIC) != 0;
        bool digit = type == U_DECIMAL_DIGIT_NUMBER;
        // Marks belong to the letter before them (scripts that write vowels as marks).
        bool mark = (type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK) && afterLetter;
        if (!letter && !digit && !mark && c != ' ' && !IsQuoteOrPunctuationAllowed(c)) {
            problem = "The name may hold only letters, digits, spaces and - _ . ' \".";
            return false;
        }
        // A mark keeps this true, so several marks may follow one letter; a digit, space or
        // punctuation clears it.
        afterLetter = letter || mark;
    }
    // The length test has ruled out an empty name, so both positions exist.
    if (normal.char32At(0) == ' ' || normal.char32At(normal.length() - 1) == ' ') {
        problem = "The name may not begin or end with a space.";
        return false;
    }
    // toUTF8String appends, so any old content has to go first.
    name.clear();
    normal.toUTF8String(name);
    return true;
}

}  // namespace server
}  // namespace swishmo
