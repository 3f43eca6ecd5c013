// Host::System::SettingInfo: the system settings a program may read. On the desktop "SilentMode" comes
// from SWISHMO_SILENT_MODE (the launcher sets it for --silent), read afresh on every call.

#include "Host/System.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace Host {
namespace System {

namespace {

std::string Lowercase(const char* text) {
    std::string s(text);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Parses a yes/no switch. False for text that names neither; the caller keeps its value then.
bool ParseSwitch(const char* text, bool& on) {
    if (!text || !*text) {
        on = false;
        return true;
    }
    std::string s = Lowercase(text);
    if (s == "1" || s == "true" || s == "yes" || s == "on") {
        on = true;
        return true;
    }
    if (s == "0" || s == "false" || s == "no" || s == "off") {
        on = false;
        return true;
    }
    return false;
}

}  // namespace

result SettingInfo::GetValue(const String& key, bool& value) {
    if (key != String(L"SilentMode")) return E_OBJ_NOT_FOUND;
    bool on = false;
    if (!ParseSwitch(std::getenv("SWISHMO_SILENT_MODE"), on)) return E_INVALID_FORMAT;
    value = on;
    return E_SUCCESS;
}

}  // namespace System
}  // namespace Host
