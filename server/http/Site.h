// Serves the web build from a folder on the same origin: GET and HEAD only, types by file name,
// precompressed .br/.gz siblings picked by Accept-Encoding, long caching for names carrying a content
// hash. A path that tries to leave the folder is refused before anything is opened. Depends on POSIX.
#pragma once

#include <string>

#include "http/Message.h"

namespace swishmo {
namespace server {

class Site {
public:
    /// root: the site's folder (resolved once). Empty root: no site (every path is 404).
    explicit Site(const std::string& root);
    bool Enabled() const { return !root_.empty(); }
    /// The answer for a GET or HEAD of target (path with optional query).
    Response Serve(const Request& request) const;

    /// The path part of target decoded, or false when it holds a trick (.., encoded dots, slashes or
    /// backslashes, NUL, a bad escape).
    static bool DecodeSafePath(const std::string& target, std::string& path);
    static std::string ContentTypeFor(const std::string& name);
    static bool HasContentHash(const std::string& name);

private:
    bool Resolve(const std::string& relative, std::string& real) const;

    std::string root_;
};

}  // namespace server
}  // namespace swishmo
