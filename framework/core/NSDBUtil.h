// NSDBUtil: one SQLite connection, opened in SQLite's multi-thread mode
// (read-write, created when missing): table existence, create (dropping a
// table of that name first), statements, transactions and queries whose rows
// come back as text in an NSDBDataModel, or are handed one at a time to a
// visitor that keeps only what it needs.
//
// Statements come in two forms. The plain forms run SQL text as it is (one
// or more statements) and serve statements without values. The bound forms
// take one statement with "?" placeholders and its values, bound as text,
// integers, reals or NULL; a value is then never read as SQL, so a name
// holding a quote, or the name of a column, is stored and matched as the
// value it is. Both forms read results alike: each column's text, "None" for
// NULL. Statement text holding a NUL byte is refused (bound values may hold
// one).
//
// Failures return false and write one line to debugLog with SQLite's result
// code and message; the code stays available in getLastResult().
//
// A text that holds one statement is prepared once per connection and kept
// (up to kStatementCacheSize texts): the indexer runs the same dozen texts
// for every stored instance, and preparing them anew cost more than running
// them. The kept statements are finalised when the connection closes.
//
// Owner: the database service that opened it (the study database, the
// statistics store). Threads: no lock of its own; one thread at a time, the
// owner serialising its statements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace NSUI {

class NSDBDataModel;

class NSDBUtil
{
public:
    // One value of a bound statement.
    class Parameter
    {
    public:
        enum class Kind { NULL_VALUE = 0, INTEGER = 1, REAL = 2, TEXT = 3 };

        Parameter(std::nullptr_t) {}
        Parameter(const char* text) : _kind(text != nullptr ? Kind::TEXT : Kind::NULL_VALUE), _text(text ? text : "") {}
        Parameter(std::string text) : _kind(Kind::TEXT), _text(std::move(text)) {}
        template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
        Parameter(T value) : _kind(Kind::INTEGER), _integer(static_cast<int64_t>(value))
        {
        }
        template <typename T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
        Parameter(T value) : _kind(Kind::REAL), _real(static_cast<double>(value))
        {
        }

        Kind getKind() const { return _kind; }
        int64_t getInteger() const { return _integer; }
        double getReal() const { return _real; }
        const std::string& getText() const { return _text; }

    private:
        Kind _kind = Kind::NULL_VALUE;
        int64_t _integer = 0;
        double _real = 0.0;
        std::string _text;
    };

    // One row of a query, as a visitor sees it while SQLite holds it: the
    // texts it gives are valid until the visitor returns.
    class Row
    {
    public:
        explicit Row(sqlite3_stmt* statement) : _statement(statement) {}

        int getColumnCount() const;
        // The column's text as a result model holds it: "None" for NULL.
        std::string_view getText(int column) const;
        // Whether the column holds an integer (not text, real or NULL).
        bool isInteger(int column) const;
        // The column as an integer, as SQLite converts it (0 for NULL).
        int64_t getInteger(int column) const;

    private:
        sqlite3_stmt* _statement; // not owned
    };
    using RowVisitor = std::function<void(const Row& row)>;

    // "begin IMMEDIATE;" is tried this many times, beginRetryDelayMs apart,
    // while another connection holds the database.
    static constexpr int beginAttempts = 51;
    static constexpr int beginRetryDelayMs = 50;
    // How long a statement (other than the begin, which retries as above)
    // waits for another connection (a second copy of the program, a backup,
    // the sqlite3 shell) to let go of the database before it fails with
    // SQLITE_BUSY. setBusyTimeout changes it for one connection.
    static constexpr int busyTimeoutMs = 5000;
    // Prepared statements kept per connection; past it the cache starts
    // again (the texts the code runs are far fewer).
    static constexpr size_t kStatementCacheSize = 128;

    // Tests: called with the text of each statement any connection is about
    // to run, on the thread that runs it (a query-plan check collects them).
    // An empty hook removes it.
    using StatementHook = std::function<void(const std::string& sql)>;
    static void setStatementHook(StatementHook hook);

    NSDBUtil();
    // Closes the connection when it is still open.
    virtual ~NSDBUtil();
    NSDBUtil(const NSDBUtil&) = delete;
    NSDBUtil& operator=(const NSDBUtil&) = delete;

    // Opens (or creates) the database file; a connection already open is
    // closed first.
    bool open(const char* path);
    // Closes the connection and forgets the handle, so that nothing closes it
    // again. An owner that needs the raw handle closed calls this.
    void close();
    bool isOpen() const { return _db != nullptr; }
    // This connection's wait for another one (busyTimeoutMs until set);
    // kept across open and close.
    void setBusyTimeout(int milliseconds);
    // The raw connection, null while closed. Not owned by the caller.
    sqlite3* getHandle() const { return _db; }

    bool isTableExist(const std::string& name);
    // True when no such table exists afterwards.
    bool dropTable(const std::string& name);
    // Drops a table of that name (and its rows) first, then runs the CREATE
    // statement.
    bool createTable(const std::string& sql, const std::string& name);

    bool execute(const std::string& sql);
    bool execute(const std::string& sql, const std::vector<Parameter>& values);

    // "begin IMMEDIATE;", retried as described at beginAttempts; each retry
    // logs " try to begin" through the engine's log.
    bool beginTransaction();
    // A commit that fails with SQLITE_BUSY leaves the transaction open (it
    // may be committed again); other failures may have ended it already:
    // isInTransaction tells which.
    bool commit();
    bool rollback();
    bool isInTransaction() const;
    // Whether the last statement failed because another connection held
    // the database (SQLITE_BUSY or SQLITE_LOCKED, extended codes included).
    bool wasBusy() const;

    // Empties the model, then appends the rows read. On failure the rows read
    // before the error stay in the model.
    bool select(const std::string& sql, NSDBDataModel& model);
    bool select(const std::string& sql, const std::vector<Parameter>& values, NSDBDataModel& model);
    // Hands each row read to visit, in order. On failure the rows read
    // before the error have been visited.
    bool selectEach(const std::string& sql, const RowVisitor& visit);

    // The result code of the last statement (SQLITE_OK is 0).
    int getLastResult() const { return _lastResult; }
    // The row ID of the last row this connection inserted, 0 before any.
    int64_t getLastInsertRowId() const;
    // How many prepared statements the connection keeps (tests).
    size_t getCachedStatementCount() const { return _statements.size(); }

private:
    // Runs every statement of sql (binding values to the first, which must
    // then be the only one); rows go to visit when it is given. On failure
    // logs failureText with the code and SQLite's message.
    bool run(const std::string& sql, const std::vector<Parameter>* values, const RowVisitor* visit,
             const char* failureText);
    // Binds, steps and resets one prepared statement; false with the code
    // and message in code and message.
    bool step(sqlite3_stmt* statement, const std::vector<Parameter>* values, const RowVisitor* visit, int& code,
              std::string& message);
    void finalizeStatements();

    sqlite3* _db = nullptr;
    // Single-statement texts prepared on _db, finalised before it closes.
    std::unordered_map<std::string, sqlite3_stmt*> _statements;
    int _busyTimeoutMs = busyTimeoutMs;
    int _lastResult = 0;
};

} // namespace NSUI
