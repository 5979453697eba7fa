/*
 * Runs SQL text on one SQLite connection and turns failures into a false return plus a log line.
 * Statement calls end in run, which reuses a kept prepared statement or prepares the text piece by
 * piece, and in step, which binds values and hands each row to a visitor; the select forms pass a
 * visitor that fills a result model. open must succeed first, and close finalises the kept
 * statements before giving up the connection. _lastResult carries the outcome from one call to the
 * next, and dropTable and wasBusy decide by it. The statement hook is shared by all connections,
 * so a mutex guards it.
 */
#include "NSDBUtil.h"

#include "DebugLog.h"
#include "NSDBDataModel.h"
#include "StringUtil.h"

#include "base/Console.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace NSUI {

namespace {

// The failure lines keep their established wording (full-width commas included):
// the result code and SQLite's message follow.
constexpr const char* kOpenFailure = "open db failure !error code:%d ，resonse:%s\n";
constexpr const char* kDropFailure = "delete table failure，error code:%d ，resonse:%s\n";
constexpr const char* kCreateFailure = "create table failure，error code:%d ，resonse:%s\n";
constexpr const char* kExecuteFailure = "execute sql failure，error code:%d ，resonse:%s\n";
constexpr const char* kSelectFailure = "get record failure，error code:%d ，resonse:%s\n";

// A stored text "None" reads the same as NULL through getText; isInteger and getInteger do not go
// through this text.
constexpr const char* kNullText = "None";

struct StatementWatch
{
    std::atomic<bool> set{false}; // read before the lock, so that statements cost nothing without a hook
    std::mutex lock;              // guards hook
    NSDBUtil::StatementHook hook;
};

StatementWatch& statementWatch()
{
    static StatementWatch watch;
    return watch;
}

// The hook is called with the lock held, so it must neither run statements through this class nor
// set a hook: either would wait for the same mutex.
void reportStatement(sqlite3_stmt* statement)
{
    StatementWatch& watch = statementWatch();
    if (!watch.set.load(std::memory_order_acquire)) {
        return;
    }
    std::lock_guard<std::mutex> guard(watch.lock);
    // Checked again under the lock, since the hook may have been removed after the flag was read.
    if (watch.hook) {
        watch.hook(sqlite3_sql(statement));
    }
}

// A table name as an SQL identifier: in double quotes, inner quotes doubled.
std::string quotedIdentifier(const std::string& name)
{
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c;
        // The name a"b becomes "a""b", so a quote inside a name cannot end the identifier early.
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

int bindValue(sqlite3_stmt* statement, int index, const NSDBUtil::Parameter& value)
{
    switch (value.getKind()) {
    case NSDBUtil::Parameter::Kind::INTEGER:
        return sqlite3_bind_int64(statement, index, value.getInteger());
    case NSDBUtil::Parameter::Kind::REAL:
        return sqlite3_bind_double(statement, index, value.getReal());
    case NSDBUtil::Parameter::Kind::TEXT:
        // The explicit length keeps NUL bytes inside the text, and SQLITE_TRANSIENT makes SQLite
        // take its own copy, so the caller's string need not outlive the call.
        return sqlite3_bind_text(statement, index, value.getText().data(), static_cast<int>(value.getText().size()),
                                 SQLITE_TRANSIENT);
    case NSDBUtil::Parameter::Kind::NULL_VALUE:
        break;
    }
    return sqlite3_bind_null(statement, index);
}

// Whether [from, end) holds one more statement (not only blanks and comments).
bool hasStatement(sqlite3* db, const char* from, const char* end)
{
    while (from < end) {
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db, from, static_cast<int>(end - from), &statement, &tail) != SQLITE_OK) {
            // In "create table t(a); insert into t values(1);" the insert cannot be prepared until
            // the create has run, yet it still counts as a further statement.
            return true; // something that is not a blank
        }
        if (statement != nullptr) {
            sqlite3_finalize(statement);
            return true;
        }
        from = tail;
    }
    return false;
}

// The visitor that appends each row to a result model.
NSDBUtil::RowVisitor appendTo(NSDBDataModel& model)
{
    // Holds the model by reference, so the visitor must not outlive it; both select forms keep the
    // visitor on their own stack.
    return [&model](const NSDBUtil::Row& row) {
        const int columns = row.getColumnCount();
        for (int i = 0; i < columns; ++i) {
            model.addColumn(std::string(row.getText(i)));
        }
        model.endRow();
    };
}

} // namespace

int NSDBUtil::Row::getColumnCount() const
{
    return sqlite3_column_count(_statement);
}

std::string_view NSDBUtil::Row::getText(int column) const
{
    // The type is read before the text: asking for the text converts a
    // number, after which the type no longer tells NULL apart.
    if (sqlite3_column_type(_statement, column) == SQLITE_NULL) {
        return kNullText;
    }
    // The text is fetched before its length, so that the length is that of the converted text: the
    // integer 42 gives "42" and 2.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(_statement, column));
    const int length = sqlite3_column_bytes(_statement, column);
    return text != nullptr ? std::string_view(text, static_cast<size_t>(length)) : std::string_view();
}

// Ask this before getText on the same column, because the conversion to text can change the type
// SQLite reports.
bool NSDBUtil::Row::isInteger(int column) const
{
    return sqlite3_column_type(_statement, column) == SQLITE_INTEGER;
}

int64_t NSDBUtil::Row::getInteger(int column) const
{
    return static_cast<int64_t>(sqlite3_column_int64(_statement, column));
}

void NSDBUtil::setStatementHook(StatementHook hook)
{
    StatementWatch& watch = statementWatch();
    std::lock_guard<std::mutex> guard(watch.lock);
    // The flag is taken from the hook before the move below, which leaves the parameter in an
    // unspecified state.
    watch.set.store(static_cast<bool>(hook), std::memory_order_release);
    watch.hook = std::move(hook);
}

NSDBUtil::NSDBUtil() = default;

NSDBUtil::~NSDBUtil()
{
    close();
}

bool NSDBUtil::open(const char* path)
{
    // Must precede SQLite's initialisation; later calls fail harmlessly, so once is enough.
    static std::once_flag configured;
    std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MULTITHREAD); });

    close();
    if (path == nullptr || *path == '\0') {
        _lastResult = SQLITE_CANTOPEN;
        debugLog(kOpenFailure, _lastResult, "no database path given");
        return false;
    }
    sqlite3* db = nullptr;
    _lastResult = sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (_lastResult != SQLITE_OK) {
        // The message belongs to the handle, so it is logged before the close. SQLite usually
        // supplies a handle even when opening fails, and it has to be closed too; closing null
        // does nothing.
        debugLog(kOpenFailure, _lastResult, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(_lastResult));
        sqlite3_close(db);
        return false;
    }
    _db = db;
    sqlite3_busy_timeout(_db, _busyTimeoutMs);
    return true;
}

void NSDBUtil::setBusyTimeout(int milliseconds)
{
    // Remembered even while closed, because open applies it to the next connection. With 0 a
    // statement fails at once when the database is held.
    _busyTimeoutMs = milliseconds < 0 ? 0 : milliseconds;
    if (_db != nullptr) {
        sqlite3_busy_timeout(_db, _busyTimeoutMs);
    }
}

void NSDBUtil::close()
{
    if (_db == nullptr) {
        return;
    }
    finalizeStatements();
    // close_v2 finishes the close itself should a statement still be open.
    const int result = sqlite3_close_v2(_db);
    if (result != SQLITE_OK) {
        debugLog("NSDBUtil::close: %s: error code:%d, %s", sqlite3_db_filename(_db, "main"), result,
                 sqlite3_errstr(result));
    }
    _db = nullptr;
}

bool NSDBUtil::isTableExist(const std::string& name)
{
    NSDBDataModel model;
    const std::vector<Parameter> values{name};
    if (!select("select count(*) from sqlite_master where type='table' and name =?;", values, model)) {
        return false;
    }
    // count(*) gives one row, and of all counts only zero starts with the digit 0, so "1" means
    // the table is there.
    return model.getColumnCount(0) > 0 && model.getValue(0, 0).compare(0, 1, "0") != 0;
}

bool NSDBUtil::dropTable(const std::string& name)
{
    // Must come before the lookup: without a connection run leaves _lastResult as it was, and the
    // test below could take an old SQLITE_OK for a missing table.
    if (_db == nullptr) {
        return false;
    }
    if (!isTableExist(name)) {
        // A false answer means either no such table or a failed lookup; only the first leaves
        // SQLITE_OK and counts as success.
        return _lastResult == SQLITE_OK;
    }
    // A placeholder can stand for a value but not for a table name, so the name goes into the text
    // as a quoted identifier.
    return run("drop table " + quotedIdentifier(name) + ";", nullptr, nullptr, kDropFailure);
}

// The name must be that of the table sql creates; the two are not compared.
bool NSDBUtil::createTable(const std::string& sql, const std::string& name)
{
    if (!dropTable(name)) {
        return false;
    }
    return run(sql, nullptr, nullptr, kCreateFailure);
}

bool NSDBUtil::execute(const std::string& sql)
{
    return run(sql, nullptr, nullptr, kExecuteFailure);
}

bool NSDBUtil::execute(const std::string& sql, const std::vector<Parameter>& values)
{
    return run(sql, &values, nullptr, kExecuteFailure);
}

bool NSDBUtil::beginTransaction()
{
    if (_db == nullptr) {
        return false;
    }
    // The begin keeps its own retries (another writer, not a reader, holds
    // it up): the busy timeout would make each of them wait seconds.
    sqlite3_busy_timeout(_db, 0);
    // Puts the connection's own timeout back on either way out of the loop, success or giving up.
    struct RestoreTimeout
    {
        sqlite3* db;
        int milliseconds;
        ~RestoreTimeout() { sqlite3_busy_timeout(db, milliseconds); }
    } restore{_db, _busyTimeoutMs};
    // The limit is tested before the pause, so 51 attempts have 50 pauses of 50 ms between them:
    // about 2.5 seconds before giving up.
    for (int attempt = 1;; ++attempt) {
        if (execute("begin IMMEDIATE;")) {
            return true;
        }
        if (attempt >= beginAttempts) {
            return false;
        }
        cocos2d::log(" try to begin");
        std::this_thread::sleep_for(std::chrono::milliseconds(beginRetryDelayMs));
    }
}

bool NSDBUtil::commit()
{
    return execute("commit;");
}

bool NSDBUtil::rollback()
{
    return execute("rollback;");
}

bool NSDBUtil::wasBusy() const
{
    // The low byte of an extended code is its primary code: 517 & 0xff is 5, which is SQLITE_BUSY.
    const int primary = _lastResult & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool NSDBUtil::isInTransaction() const
{
    // SQLite turns autocommit off at the begin and on again when the transaction ends, including
    // when an error made it roll back by itself.
    return _db != nullptr && sqlite3_get_autocommit(_db) == 0;
}

bool NSDBUtil::select(const std::string& sql, NSDBDataModel& model)
{
    model.clear();
    const RowVisitor append = appendTo(model);
    return run(sql, nullptr, &append, kSelectFailure);
}

bool NSDBUtil::select(const std::string& sql, const std::vector<Parameter>& values, NSDBDataModel& model)
{
    model.clear();
    const RowVisitor append = appendTo(model);
    return run(sql, &values, &append, kSelectFailure);
}

bool NSDBUtil::selectEach(const std::string& sql, const RowVisitor& visit)
{
    return run(sql, nullptr, &visit, kSelectFailure);
}

bool NSDBUtil::run(const std::string& sql, const std::vector<Parameter>* values, const RowVisitor* visit,
                   const char* failureText)
{
    if (_db == nullptr) {
        debugLog("NSDBUtil: no database is open for: %s", sql.c_str());
        return false;
    }
    const auto fail = [&](int code, const std::string& message) {
        _lastResult = code;
        debugLog(failureText, code, message.c_str());
        return false;
    };
    int code = SQLITE_OK;
    std::string message;

    // The key is the exact text, so one more blank makes another entry. A kept statement stays
    // usable after a schema change, because SQLite prepares it again from its text when needed.
    const auto kept = _statements.find(sql);
    if (kept != _statements.end()) {
        reportStatement(kept->second);
        if (!step(kept->second, values, visit, code, message)) {
            return fail(code, message);
        }
        _lastResult = SQLITE_OK;
        return true;
    }

    // SQLite reads statement text only up to a NUL byte and would report no
    // progress past it: refuse such text rather than run part of it.
    const size_t nul = sql.find('\0');
    if (nul != std::string::npos) {
        return fail(SQLITE_MISUSE, formatString("the statement text holds a NUL byte at offset %zu", nul));
    }
    const char* next = sql.c_str();
    const char* const end = next + sql.size();
    int statements = 0;
    // Each statement is prepared only once those before it have run, as it may need a table they
    // create. A failure stops the loop, and what the earlier statements did stays unless a
    // transaction is rolled back.
    while (next < end) {
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        const int result = sqlite3_prepare_v2(_db, next, static_cast<int>(end - next), &statement, &tail);
        if (result != SQLITE_OK) {
            return fail(result, sqlite3_errmsg(_db));
        }
        next = tail;
        if (statement == nullptr) {
            continue; // only blanks or comments were left
        }
        ++statements;
        reportStatement(statement);
        // "select 1; -- done" counts as alone, since only a comment follows. In "a; b" neither
        // does: a has b after it, and b is the second.
        const bool alone = statements == 1 && !hasStatement(_db, next, end);
        if (values != nullptr && !alone) {
            sqlite3_finalize(statement);
            return fail(SQLITE_MISUSE, "values are bound to one statement only, and more followed it");
        }
        const bool ok = step(statement, values, visit, code, message);
        // Kept even when the step failed, as the preparation itself was good: the repeated begin
        // in beginTransaction finds its statement here.
        if (alone) {
            if (_statements.size() >= kStatementCacheSize) {
                // Empties the whole cache rather than choosing an entry; the current statement is
                // not in the map yet and so survives.
                finalizeStatements();
            }
            _statements.emplace(sql, statement);
        } else {
            sqlite3_finalize(statement);
        }
        if (!ok) {
            return fail(code, message);
        }
    }
    // Text of only blanks or comments succeeds when there is nothing to bind.
    if (values != nullptr && !values->empty() && statements == 0) {
        return fail(SQLITE_MISUSE, "no statement to bind the values to");
    }
    _lastResult = SQLITE_OK;
    return true;
}

bool NSDBUtil::step(sqlite3_stmt* statement, const std::vector<Parameter>* values, const RowVisitor* visit,
                    int& code, std::string& message)
{
    // A kept statement is reset and its values cleared whatever happens, so
    // that it holds no read lock and no copy of a value between uses.
    struct Reset
    {
        sqlite3_stmt* statement;
        ~Reset()
        {
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
    } reset{statement};
    // Without a value list the count is not checked, and any placeholders run as NULL.
    if (values != nullptr) {
        const int expected = sqlite3_bind_parameter_count(statement);
        if (expected != static_cast<int>(values->size())) {
            code = SQLITE_RANGE;
            message = formatString("the statement takes %d values, %zu were given", expected, values->size());
            return false;
        }
        for (size_t i = 0; i < values->size(); ++i) {
            // SQLite numbers placeholders from 1, so the first value goes to index 1.
            const int result = bindValue(statement, static_cast<int>(i) + 1, (*values)[i]);
            if (result != SQLITE_OK) {
                code = result;
                message = sqlite3_errmsg(_db);
                return false;
            }
        }
    }
    int result = SQLITE_OK;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
        if (visit != nullptr) {
            (*visit)(Row(statement));
        }
    }
    if (result != SQLITE_DONE) {
        code = result;
        // Copied into a string here, before reset's destructor makes further calls on the
        // statement.
        message = sqlite3_errmsg(_db);
        return false;
    }
    return true;
}

// Must run while _db is still open; the map is emptied too, so that no later run finds a finalised
// statement.
void NSDBUtil::finalizeStatements()
{
    for (auto& kept : _statements) {
        sqlite3_finalize(kept.second);
    }
    _statements.clear();
}

int64_t NSDBUtil::getLastInsertRowId() const
{
    return _db != nullptr ? static_cast<int64_t>(sqlite3_last_insert_rowid(_db)) : 0;
}

} // namespace NSUI
