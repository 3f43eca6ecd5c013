// OpenStore: picks the database a URL names, connects and brings its schema up to date.
#include <memory>

#include "store/PostgresDatabase.h"
#include "store/SqlStore.h"
#include "store/SqliteDatabase.h"
#include "store/Store.h"
#include "store/StoreUrl.h"

namespace swishmo {
namespace server {

std::unique_ptr<Store> OpenStore(const std::string& url, const StoreOptions& options, std::string& error) {
    try {
        std::unique_ptr<Database> db;
        if (IsPostgresUrl(url))
            db = std::make_unique<PostgresDatabase>(url, options.connectTimeoutSeconds, options.statementTimeoutMs);
        else
            db = std::make_unique<SqliteDatabase>(SqlitePath(url), options.busyTimeoutMs, options.cacheKiB);
        return std::make_unique<SqlStore>(std::move(db));
    } catch (const std::exception& e) {
        error = "opening the store " + RedactedUrl(url) + ": " + e.what();
        return nullptr;
    }
}

}  // namespace server
}  // namespace swishmo
