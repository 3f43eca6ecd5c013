#include "store/StoreUrl.h"

namespace swishmo {
namespace server {

namespace {

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Replaces the value of each password=... (up to & or space) by ***.
std::string RedactPasswordParameters(std::string url) {
    for (size_t at = url.find("password="); at != std::string::npos; at = url.find("password=", at)) {
        const size_t start = at + 9;
        size_t end = url.find_first_of("& ", start);
        if (end == std::string::npos) end = url.size();
        url.replace(start, end - start, "***");
        at = start + 3;
    }
    return url;
}

}  // namespace

bool IsPostgresUrl(const std::string& url) {
    return StartsWith(url, "postgresql://") || StartsWith(url, "postgres://");
}

std::string SqlitePath(const std::string& url) { return StartsWith(url, "sqlite:") ? url.substr(7) : url; }

std::string RedactedUrl(const std::string& url) {
    std::string out = url;
    const size_t scheme = out.find("://");
    if (scheme != std::string::npos) {
        const size_t authority = scheme + 3;
        const size_t end = out.find_first_of("/?", authority);
        // The last @ of the authority ends the user information (a password may itself hold @).
        const size_t at = out.rfind('@', end == std::string::npos ? std::string::npos : end);
        if (at != std::string::npos && at >= authority) {
            const size_t colon = out.find(':', authority);
            if (colon != std::string::npos && colon < at) out.replace(colon + 1, at - colon - 1, "***");
        }
    }
    return RedactPasswordParameters(out);
}

}  // namespace server
}  // namespace swishmo
