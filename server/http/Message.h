// A request and an answer as the API handlers see them, apart from the HTTP library: the front
// converts to and from these. Depends on the C++ library only.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace swishmo {
namespace server {

struct Request {
    std::string method;                         // "GET", "POST", ...
    std::string target;                         // path and query as sent
    std::map<std::string, std::string> headers; // names in lower case; repeated ones joined with ", "
    std::string body;
    std::string peer;      // the client's address (the proxy's forwarded one when trusted)
    long long arrivedMs = 0;  // wall clock when the whole request had arrived, Unix milliseconds

    std::string Header(const std::string& lowerName) const {
        auto found = headers.find(lowerName);
        return found == headers.end() ? std::string() : found->second;
    }
    bool HasHeader(const std::string& lowerName) const { return headers.count(lowerName) != 0; }
};

struct Response {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool headOnly = false;  // an answer to HEAD: headers (and the body's length) only

    void AddHeader(const std::string& name, const std::string& value) { headers.emplace_back(name, value); }
};

}  // namespace server
}  // namespace swishmo
