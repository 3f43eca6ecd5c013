// Host::Base: the platform's object base, wide string, object list and result codes.
// Every other Host header and the whole program build on these. Depends only on the C++ standard library.
#pragma once

#include <string>
#include <vector>

namespace Host {

/// A platform result code: 0 is success, anything else names the failure.
typedef unsigned long result;

constexpr result E_SUCCESS = 0;
constexpr result E_FAILURE = 1;
constexpr result E_INVALID_ARG = 2;
constexpr result E_OUT_OF_MEMORY = 3;
constexpr result E_OUT_OF_RANGE = 4;
constexpr result E_INVALID_STATE = 5;
constexpr result E_OBJ_NOT_FOUND = 6;
constexpr result E_FILE_NOT_FOUND = 7;
constexpr result E_ILLEGAL_ACCESS = 8;   // a path outside the application's folders
constexpr result E_INVALID_FORMAT = 9;   // a file that is not what it claims to be
constexpr result E_IO = 10;
constexpr result E_DATABASE = 11;
constexpr result E_SYSTEM = 12;

/// True when a result code reports a failure.
inline bool IsFailed(result r) { return r != E_SUCCESS; }

/// The result of the last platform call that returns an object (the "N" functions): E_SUCCESS when
/// it returned one, or why it returned null. Kept per thread.
result GetLastResult();
void SetLastResult(result r);

namespace Base {

/// Root of the platform's class tree; object lists hold and delete Objects.
class Object {
public:
    Object() = default;
    virtual ~Object();
    /// Identity comparison unless a subclass says otherwise.
    virtual bool Equals(const Object& other) const;
    /// A hash consistent with Equals.
    virtual int GetHashCode() const;
};

/// The platform's wide-character string. Paths and SQL texts are Strings.
class String : public Object {
public:
    String();
    String(const wchar_t* text);
    /// Narrow text is read as UTF-8 (invalid bytes become U+FFFD).
    String(const char* text);
    String(const String& other);
    String& operator=(const String& other);
    ~String() override;

    result Append(const String& text);
    result Append(const wchar_t* text);
    result Append(wchar_t ch);
    /// Appends the decimal form of value, with a minus sign when negative.
    result Append(int value);
    /// Inserts ch before position index (0..length); E_OUT_OF_RANGE otherwise.
    result Insert(wchar_t ch, int index);
    result Insert(const String& text, int index);
    /// Removes count characters from startIndex; E_OUT_OF_RANGE when the span leaves the string.
    result Remove(int startIndex, int count);

    int GetLength() const;
    bool EndsWith(const String& suffix) const;
    bool StartsWith(const String& prefix, int startIndex = 0) const;
    /// The characters, terminated; valid until the string changes.
    const wchar_t* GetPointer() const;
    /// The text as UTF-8, for the backends.
    std::string ToUtf8() const;

    bool operator==(const String& other) const;
    bool operator!=(const String& other) const;
    bool operator<(const String& other) const;
    bool Equals(const Object& other) const override;
    int GetHashCode() const override;

private:
    std::wstring text_;
};

namespace Collection {

/// An ordered list of object pointers that appends at the end and can delete what it removes.
class ArrayList : public Object {
public:
    ArrayList();
    /// Destroying the list does not delete its elements.
    ~ArrayList() override;

    /// Prepares the list with room for capacity elements (capacity >= 0).
    result Construct(int capacity = 10);
    /// Appends obj at the end (a null pointer is refused with E_INVALID_ARG).
    result Add(Object* obj);
    int GetCount() const;
    /// The element at index, or null outside 0..count-1.
    Object* GetAt(int index) const;
    /// Removes the element at index; later elements move down one. Deletes it when asked.
    result RemoveAt(int index, bool deleteObject = false);
    /// Removes every element, deleting each when asked.
    result RemoveAll(bool deleteObject = false);

private:
    std::vector<Object*> items_;
};

}  // namespace Collection

namespace Runtime {

class Timer;
namespace detail {
class TimerQueue;
}

/// Receives a timer's expiry on the event thread.
class ITimerEventListener {
public:
    virtual ~ITimerEventListener();
    virtual void OnTimerExpired(Timer& timer) = 0;
};

/// A one-shot timer served by the application's event loop: Start arms it, the expiry fires once.
class Timer : public Object {
public:
    Timer();
    /// Cancels a pending expiry: a deleted timer never fires.
    ~Timer() override;
    result Construct(ITimerEventListener& listener);
    /// Arms the timer to expire after milliseconds (>= 0); re-arming replaces a pending expiry.
    result Start(int milliseconds);
    /// Disarms a pending expiry; harmless when none is pending.
    result Cancel();
    /// True while an expiry is pending.
    bool IsArmed() const { return id_ != 0; }

private:
    friend class detail::TimerQueue;
    ITimerEventListener* listener_ = nullptr;
    long long id_ = 0;
};

}  // namespace Runtime
}  // namespace Base

// The other Host namespaces name these two unqualified.
using Base::Object;
using Base::String;

}  // namespace Host
