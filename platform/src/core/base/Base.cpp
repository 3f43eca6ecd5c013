// Host::Base: Object, String, ArrayList and the per-thread last result.

#include "Host/Base.h"

#include <cwchar>
#include <functional>

namespace Host {

namespace {
// Each thread starts at E_SUCCESS and sees only its own value. In this file only ArrayList::GetAt
// sets it; the other methods return their result directly.
thread_local result lastResult = E_SUCCESS;
}

result GetLastResult() { return lastResult; }
void SetLastResult(result r) { lastResult = r; }

namespace Base {

Object::~Object() = default;

// Identity by default. A class that compares by content, as String does, has to override
// GetHashCode as well so that equal objects hash alike.
bool Object::Equals(const Object& other) const { return this == &other; }

int Object::GetHashCode() const {
    // The shift drops the low address bits, which are the same for objects aligned to 8 bytes:
    // 0x1000 and 0x1008 give 512 and 513. The hash holds only as long as the object stays at its
    // address.
    return static_cast<int>(reinterpret_cast<uintptr_t>(this) >> 3);
}

// ---- String ---------------------------------------------------------------------------------------

namespace {

// Decodes UTF-8; malformed sequences become U+FFFD so no input can fail construction.
std::wstring DecodeUtf8(const char* s) {
    std::wstring out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        unsigned c = *p;
        // The lead byte's top bits give the number of bytes that follow: 0xC3 >> 5 is 6, so one;
        // 0xE2 >> 4 is 14, so two; 0xF0 >> 3 is 30, so three. A stray continuation byte such as
        // 0x82 matches none and gives -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0) {
            out.push_back(0xFFFD);
            p++;
            continue;
        }
        // Keeps the lead byte's payload bits; each following byte adds six. C3 A9 gives 0x03, then
        // (0x03 << 6) | 0x29 = 0xE9.
        unsigned cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        int i = 1;
        for (; i <= extra; i++) {
            // The terminating zero fails this test too, so a sequence cut short at the end is
            // never read past.
            if ((p[i] & 0xC0) != 0x80) break;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (i <= extra || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            // Skips the lead byte and the continuation bytes accepted so far, but not the byte
            // that broke the sequence. E2 82 41 thus gives U+FFFD followed by 'A'.
            p += i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(cp));
        p += extra + 1;
    }
    return out;
}

void EncodeUtf8(unsigned cp, std::string& out) {
    // Surrogates and values beyond U+10FFFF are replaced just as in decoding, so the output is
    // well-formed UTF-8. U+20AC takes the three-byte branch and becomes E2 82 AC.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

String::String() = default;
// A null pointer gives an empty string in both text constructors, whereas Append refuses null.
String::String(const wchar_t* text) : text_(text ? text : L"") {}
String::String(const char* text) : text_(text ? DecodeUtf8(text) : std::wstring()) {}
String::String(const String& other) : Object(), text_(other.text_) {}
String& String::operator=(const String& other) {
    text_ = other.text_;
    return *this;
}
String::~String() = default;

result String::Append(const String& text) {
    text_ += text.text_;
    return E_SUCCESS;
}

result String::Append(const wchar_t* text) {
    if (!text) return E_INVALID_ARG;
    text_ += text;
    return E_SUCCESS;
}

result String::Append(wchar_t ch) {
    text_.push_back(ch);
    return E_SUCCESS;
}

result String::Append(int value) {
    // Through long long so that the most negative int keeps its digits.
    long long v = value;
    bool negative = v < 0;
    unsigned long long magnitude = negative ? static_cast<unsigned long long>(-v) : static_cast<unsigned long long>(v);
    wchar_t digits[24];
    int n = 0;
    // Digits come out lowest first and are written back in reverse: -120 stores 0, 2, 1 and
    // appends "-120". Testing at the end of the loop makes 0 yield one digit.
    do {
        digits[n++] = static_cast<wchar_t>(L'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (negative) text_.push_back(L'-');
    while (n) text_.push_back(digits[--n]);
    return E_SUCCESS;
}

result String::Insert(wchar_t ch, int index) {
    // An index equal to the length is allowed and inserts at the end.
    if (index < 0 || index > GetLength()) return E_OUT_OF_RANGE;
    text_.insert(text_.begin() + index, ch);
    return E_SUCCESS;
}

result String::Insert(const String& text, int index) {
    if (index < 0 || index > GetLength()) return E_OUT_OF_RANGE;
    text_.insert(static_cast<size_t>(index), text.text_);
    return E_SUCCESS;
}

result String::Remove(int startIndex, int count) {
    // The count is compared with what remains after startIndex, because startIndex + count could
    // overflow. With length 5 and start 3, a count above 2 is refused; start 5 with count 0 is
    // accepted and removes nothing.
    if (startIndex < 0 || count < 0 || startIndex > GetLength() || count > GetLength() - startIndex)
        return E_OUT_OF_RANGE;
    text_.erase(static_cast<size_t>(startIndex), static_cast<size_t>(count));
    return E_SUCCESS;
}

int String::GetLength() const { return static_cast<int>(text_.size()); }

bool String::EndsWith(const String& suffix) const {
    // The sizes are unsigned, so the subtraction below would wrap around for a suffix longer than
    // the text.
    if (suffix.text_.size() > text_.size()) return false;
    return text_.compare(text_.size() - suffix.text_.size(), suffix.text_.size(), suffix.text_) == 0;
}

bool String::StartsWith(const String& prefix, int startIndex) const {
    if (startIndex < 0 || static_cast<size_t>(startIndex) > text_.size()) return false;
    // Relies on the check above, which keeps this subtraction from wrapping. At startIndex equal
    // to the length only an empty prefix matches.
    if (prefix.text_.size() > text_.size() - startIndex) return false;
    return text_.compare(static_cast<size_t>(startIndex), prefix.text_.size(), prefix.text_) == 0;
}

// The pointer belongs to the string and may dangle once the string is changed or destroyed.
const wchar_t* String::GetPointer() const { return text_.c_str(); }

std::string String::ToUtf8() const {
    std::string out;
    out.reserve(text_.size());
    for (wchar_t c : text_) EncodeUtf8(static_cast<unsigned>(c), out);
    return out;
}

bool String::operator==(const String& other) const { return text_ == other.text_; }
bool String::operator!=(const String& other) const { return text_ != other.text_; }
bool String::operator<(const String& other) const { return text_ < other.text_; }

bool String::Equals(const Object& other) const {
    // The cast gives null for an object that is not a String, which then compares unequal.
    const String* s = dynamic_cast<const String*>(&other);
    return s && *s == *this;
}

// Hashes the content, in keeping with Equals; narrowing to int can make the value negative.
int String::GetHashCode() const { return static_cast<int>(std::hash<std::wstring>()(text_)); }

// ---- ArrayList ------------------------------------------------------------------------------------

namespace Collection {

ArrayList::ArrayList() = default;
// Frees the array of pointers but not the objects. Call RemoveAll(true) first if the list is meant
// to delete them.
ArrayList::~ArrayList() = default;

result ArrayList::Construct(int capacity) {
    if (capacity < 0) return E_INVALID_ARG;
    // Only reserves room: the count stays 0, and Add can grow the list beyond this capacity.
    items_.reserve(static_cast<size_t>(capacity));
    return E_SUCCESS;
}

result ArrayList::Add(Object* obj) {
    // With nulls kept out, a null from GetAt can only mean a bad index.
    if (!obj) return E_INVALID_ARG;
    items_.push_back(obj);
    return E_SUCCESS;
}

int ArrayList::GetCount() const { return static_cast<int>(items_.size()); }

Object* ArrayList::GetAt(int index) const {
    if (index < 0 || index >= GetCount()) {
        SetLastResult(E_OUT_OF_RANGE);
        return nullptr;
    }
    // Success is recorded as well, so an earlier error does not linger in the last result.
    SetLastResult(E_SUCCESS);
    return items_[static_cast<size_t>(index)];
}

result ArrayList::RemoveAt(int index, bool deleteObject) {
    if (index < 0 || index >= GetCount()) return E_OUT_OF_RANGE;
    Object* obj = items_[static_cast<size_t>(index)];
    // Taken out before the delete, so the list no longer holds the pointer when the destructor
    // runs. Without deleteObject the caller is left with the object and needs its own pointer to
    // it.
    items_.erase(items_.begin() + index);
    if (deleteObject) delete obj;
    return E_SUCCESS;
}

// With deleteObject true, each object must be in the list only once, since Add accepts duplicates
// and every entry is deleted here.
result ArrayList::RemoveAll(bool deleteObject) {
    // Detach first so that a destructor that looks at the list sees it empty.
    std::vector<Object*> removed;
    removed.swap(items_);
    if (deleteObject)
        for (Object* obj : removed) delete obj;
    return E_SUCCESS;
}

}  // namespace Collection
}  // namespace Base
}  // namespace Host
