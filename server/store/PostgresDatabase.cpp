/*
 * Runs the store's SQL over a single libpq connection. Query prepares a statement the first time
 * its name is seen, binds the parameters, and copies the result into rows; Execute sends plain
 * SQL, which the transaction and schema lock calls build on. Failed statements go to Fail, which
 * frees the result and throws the exception type that tells the store whether to retry, reconnect
 * or give up. The set of prepared names mirrors what the current server session knows, so it is
 * emptied when Reconnect starts a new session.
 */
#include "store/PostgresDatabase.h"

#include <libpq-fe.h>

#include <cstring>

namespace swishmo {
namespace server {

namespace {

// The key of the session lock held while the schema is created or migrated (two-number form, a key
// space of its own beside the one-number locks taken per player).
const char* const kSchemaLockArgs = "1398230861, 1";

// Without a processor of its own, libpq prints the server's notices to stderr.
void IgnoreNotice(void*, const char*) {}

// libpq's message on one line: its line breaks and indents become single spaces.
std::string OneLine(const char* text) {
    // Leading blanks are dropped because s is still empty then, and runs collapse to one space:
    // "ERROR:  x\n" becomes "ERROR: x". A null text gives an empty string.
    std::string s;
    for (const char* p = text ? text : ""; *p; ++p) {
        const bool space = *p == '\n' || *p == '\t' || *p == '\r' || *p == ' ';
        if (!space)
            s += *p;
        else if (!s.empty() && s.back() != ' ')
            s += ' ';
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

PostgresDatabase::PostgresDatabase(const std::string& url, int connectTimeoutSeconds, int statementTimeoutMs) {
    // A timeout of zero or less means 10 seconds here. For statement_timeout below it becomes 0,
    // which PostgreSQL takes as no limit.
    const std::string timeout = std::to_string(connectTimeoutSeconds > 0 ? connectTimeoutSeconds : 10);
    // Generic plans: every statement is an index walk whatever its parameters, and planning each call
    // afresh (probing the indexes' ends for range conditions) costs more than running it.
    const std::string options =
        "-c statement_timeout=" + std::to_string(statementTimeoutMs > 0 ? statementTimeoutMs : 0) +
        " -c plan_cache_mode=force_generic_plan";
    // The URL comes last so that settings it names win over these defaults.
    const char* keywords[] = {"connect_timeout", "options", "dbname", nullptr};
    const char* values[] = {timeout.c_str(), options.c_str(), url.c_str(), nullptr};
    // The final 1 makes libpq read dbname as a connection URL instead of a bare database name.
    conn_ = PQconnectdbParams(keywords, values, 1);
    if (!conn_) throw StoreError("connecting to PostgreSQL: out of memory");
    // Copied before the status is checked, because Scrubbed needs it for the connection failure's
    // message too.
    if (const char* password = PQpass(conn_)) password_ = password;
    if (PQstatus(conn_) != CONNECTION_OK) {
        // PQerrorMessage points into the connection, so the text is copied before PQfinish. The
        // destructor does not run when a constructor throws, so the connection has to be released
        // here.
        std::string message = Scrubbed("connecting to PostgreSQL: " + OneLine(PQerrorMessage(conn_)));
        PQfinish(conn_);
        conn_ = nullptr;
        throw StoreError(message);
    }
    PQsetNoticeProcessor(conn_, IgnoreNotice, nullptr);
}

PostgresDatabase::~PostgresDatabase() { PQfinish(conn_); }

std::string PostgresDatabase::Scrubbed(std::string message) const {
    // An empty search text matches at every position, so there is nothing to replace.
    if (password_.empty()) return message;
    for (size_t at = message.find(password_); at != std::string::npos; at = message.find(password_, at))
        message.replace(at, password_.size(), "***");
    return message;
}

// Only a '?' followed by a digit changes, and the digits are then copied as usual: "a = ?1 AND b =
// '?2'" becomes "a = $1 AND b = '?2'".
std::string PostgresDatabase::DollarParameters(const char* sql) {
    std::string out;
    bool inLiteral = false;
    for (const char* p = sql; *p; ++p) {
        // A doubled quote inside a literal flips the flag twice and so leaves it as it was.
        if (*p == '\'') inLiteral = !inLiteral;
        if (!inLiteral && *p == '?' && p[1] >= '0' && p[1] <= '9') {
            out += '$';
            continue;
        }
        out += *p;
    }
    return out;
}

// Never returns normally, which lets callers go on as if the result were good. It takes over
// result, which may be null, and clears it after copying the message and SQLSTATE out of it.
void PostgresDatabase::Fail(const char* operation, PGresult* result) {
    std::string detail = OneLine(result ? PQresultErrorMessage(result) : PQerrorMessage(conn_));
    if (detail.empty()) detail = OneLine(PQerrorMessage(conn_));
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const std::string sqlstate = state ? state : "";
    PQclear(result);
    const std::string message = Scrubbed(std::string(operation) + " (PostgreSQL): " + detail);
    // Tested before the SQLSTATE, since on a lost connection the caller must reconnect whatever
    // the statement's own error was.
    if (PQstatus(conn_) != CONNECTION_OK) throw RetryableError(message, true);
    if (sqlstate == "23505") throw UniqueViolation(message);
    // Deadlock broken by the server, or a serialisation failure: the transaction may be run again.
    if (sqlstate == "40P01" || sqlstate == "40001") throw RetryableError(message, false);
    throw StoreError(message);
}

void PostgresDatabase::Execute(const std::string& sql, const char* operation) {
    PGresult* result = PQexec(conn_, sql.c_str());
    ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    // PGRES_TUPLES_OK counts as success because LockSchema sends a SELECT through here; its row is
    // dropped.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail(operation, result);
    PQclear(result);
}

void PostgresDatabase::Prepare(const SqlStatement& statement) {
    // Statements are known by name alone, so two with different SQL must not share a name on one
    // connection.
    if (prepared_.count(statement.name)) return;
    const std::string sql = DollarParameters(statement.sql);
    // No parameter types are given, so the server infers them from the statement.
    PGresult* result = PQprepare(conn_, statement.name, sql.c_str(), 0, nullptr);
    if (!result || PQresultStatus(result) != PGRES_COMMAND_OK) Fail(statement.name, result);
    PQclear(result);
    // Recorded only after success, so a statement that failed to prepare is tried again at its
    // next use.
    prepared_.insert(statement.name);
}

SqlRows PostgresDatabase::Query(const SqlStatement& statement, const std::vector<SqlValue>& params, bool binaryResult) {
    Prepare(statement);
    // Holds the decimal texts that values points to until the call is made. It gets its full size
    // up front, because growing it could move the strings and leave those pointers dangling.
    std::vector<std::string> numbers(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    std::vector<int> lengths(params.size(), 0), formats(params.size(), 0);
    for (size_t i = 0; i < params.size(); ++i) {
        const SqlValue& value = params[i];
        switch (value.kind) {
            // A null pointer in values is how libpq is told NULL.
            case SqlValue::Kind::Null: break;
            case SqlValue::Kind::Int:
                numbers[i] = std::to_string(value.number);
                values[i] = numbers[i].c_str();
                break;
            // Sent in text form, where libpq ignores the length and reads up to the first NUL.
            // Data that may contain NULs belongs in a Blob.
            case SqlValue::Kind::Text: values[i] = value.bytes.c_str(); break;
            case SqlValue::Kind::Blob:
                // bytea in binary form is the bytes themselves; any NUL in them is data.
                values[i] = value.bytes.data();
                lengths[i] = static_cast<int>(value.bytes.size());
                formats[i] = 1;
                break;
        }
    }
    // The last argument sets the format of all columns at once. In binary an integer column would
    // arrive as raw bytes, not decimal digits.
    PGresult* result = PQexecPrepared(conn_, statement.name, static_cast<int>(params.size()), values.data(),
                                      lengths.data(), formats.data(), binaryResult ? 1 : 0);
    ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail(statement.name, result);
    SqlRows rows;
    // A statement that returns no rows gives a count of 0 and so an empty SqlRows.
    const int count = PQntuples(result), columns = PQnfields(result);
    rows.reserve(static_cast<size_t>(count));
    for (int r = 0; r < count; ++r) {
        SqlRow row;
        for (int c = 0; c < columns; ++c) {
            // PQgetvalue returns an empty string for NULL, so only this test tells the two apart.
            if (PQgetisnull(result, r, c)) {
                row.emplace_back();
                continue;
            }
            // The explicit length keeps NUL bytes in binary columns, and the copy outlives
            // PQclear.
            row.emplace_back(std::string(PQgetvalue(result, r, c), static_cast<size_t>(PQgetlength(result, r, c))));
        }
        rows.push_back(std::move(row));
    }
    PQclear(result);
    return rows;
}

// Takes no lock by itself, unlike SQLite's BEGIN IMMEDIATE; LockForTransaction adds one per key.
void PostgresDatabase::Begin() { Execute("BEGIN", "starting a transaction"); }

void PostgresDatabase::Commit() {
    PGresult* result = PQexec(conn_, "COMMIT");
    if (!result || PQresultStatus(result) != PGRES_COMMAND_OK) Fail("committing", result);
    // A transaction that failed earlier answers COMMIT with ROLLBACK and no error.
    const bool rolledBack = std::strcmp(PQcmdStatus(result), "ROLLBACK") == 0;
    // Must follow the comparison, because PQcmdStatus points into result.
    PQclear(result);
    if (rolledBack) throw StoreError("committing (PostgreSQL): the transaction was rolled back");
}

void PostgresDatabase::Rollback() noexcept {
    // The server itself drops the open transaction of a lost connection.
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) return;
    PGTransactionStatusType state = PQtransactionStatus(conn_);
    // A transaction with a failed statement (PQTRANS_INERROR) also has to be ended, as the server
    // refuses further statements until then. The outcome is ignored because nothing may be thrown
    // here.
    if (state == PQTRANS_INTRANS || state == PQTRANS_INERROR) PQclear(PQexec(conn_, "ROLLBACK"));
}

// Call it between Begin and Commit or Rollback, which release the lock; outside a transaction it
// would end with the statement. The key is hashed to 64 bits, so two keys with the same hash
// merely wait for each other.
void PostgresDatabase::LockForTransaction(const std::string& key) {
    static const SqlStatement lock{"lock_key", "SELECT pg_advisory_xact_lock(hashtextextended(?1, 0))"};
    Query(lock, {SqlValue::Text(key)}, false);
}

// This lock belongs to the session and outlives a commit or rollback, so UnlockSchema has to
// release it. The wait counts against statement_timeout and can fail with it.
void PostgresDatabase::LockSchema() {
    Execute(std::string("SELECT pg_advisory_lock(") + kSchemaLockArgs + ")", "waiting for the schema lock");
}

void PostgresDatabase::UnlockSchema() noexcept {
    // When the connection is gone, its session lock has gone with it.
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) return;
    PQclear(PQexec(conn_, (std::string("SELECT pg_advisory_unlock(") + kSchemaLockArgs + ")").c_str()));
}

bool PostgresDatabase::Connected() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

void PostgresDatabase::Reconnect() {
    // The new session knows none of the old prepared statements. With the names kept, Prepare
    // would skip them and PQexecPrepared would fail.
    prepared_.clear();
    // Connects again with the constructor's parameters, timeouts included. An open transaction and
    // any advisory locks of the old session are not carried over.
    PQreset(conn_);
    if (PQstatus(conn_) != CONNECTION_OK)
        throw StoreError(Scrubbed("reconnecting to PostgreSQL: " + OneLine(PQerrorMessage(conn_))));
    PQsetNoticeProcessor(conn_, IgnoreNotice, nullptr);
}

}  // namespace server
}  // namespace swishmo
