// What a store URL names: PostgreSQL ("postgresql://..." or "postgres://...") or a SQLite file
// ("sqlite:PATH" or a plain path), and the URL's form fit to appear in messages and logs (its password
// replaced). No dependencies.
#pragma once

#include <string>

namespace swishmo {
namespace server {

bool IsPostgresUrl(const std::string& url);

/// The SQLite file a URL names: the path after "sqlite:", or the URL itself.
std::string SqlitePath(const std::string& url);

/// The URL with any password (user:PASSWORD@ or a password=... parameter) written as ***.
std::string RedactedUrl(const std::string& url);

}  // namespace server
}  // namespace swishmo
