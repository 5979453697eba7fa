/*
 * Runs NSDBUtil against real SQLite files, covering plain and bound statements, row visitors,
 * transactions, kept statements and locks between two connections. The fixture makes a folder per
 * test and hooks the debug log, so a test can compare the exact failure lines that NSDBUtil
 * writes. Results come back through an NSDBDataModel, which rowsOf turns into nested vectors that
 * compare in one step. Tests that check log lines call clearLines just before the step of
 * interest, because the list keeps growing from SetUp on.
 */
#include "NSDBUtil.h"

#include "DebugLog.h"
#include "LogCapture.h"
#include "NSDBDataModel.h"

#include "base/Console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

using NSUI::NSDBDataModel;
using NSUI::NSDBUtil;

namespace {

// SQLite's own result codes, which getLastResult is expected to return unchanged.
constexpr int kSqliteError = 1;
constexpr int kSqliteBusy = 5;
constexpr int kSqliteCantOpen = 14;

// Rows may differ in length, so the column count is asked per row; an empty row stays as an empty
// vector.
std::vector<std::vector<std::string>> rowsOf(const NSDBDataModel& model)
{
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < model.getRowCount(); ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < model.getColumnCount(r); ++c) {
            row.push_back(model.getValue(r, c));
        }
        rows.push_back(row);
    }
    return rows;
}

using Rows = std::vector<std::vector<std::string>>;

class NSDBUtilTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/glenarch-db-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        path = folder + "/test.db";
        // The hook holds a pointer to this fixture, so TearDown has to put the previous hook back
        // before the fixture is destroyed.
        previousHook = NSUI::setDebugLogHook([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(linesMutex);
            lines.push_back(line);
        });
    }
    void TearDown() override
    {
        NSUI::setDebugLogHook(previousHook);
        const std::string command = "rm -rf '" + folder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // Returns a copy taken under the lock, so callers can walk it while other threads go on
    // logging.
    std::vector<std::string> loggedLines()
    {
        std::lock_guard<std::mutex> lock(linesMutex);
        return lines;
    }
    void clearLines()
    {
        std::lock_guard<std::mutex> lock(linesMutex);
        lines.clear();
    }
    // A failing select is recorded without ending the test, and the rows read up to then are
    // returned.
    Rows query(NSDBUtil& db, const std::string& sql)
    {
        NSDBDataModel model;
        EXPECT_TRUE(db.select(sql, model)) << sql;
        return rowsOf(model);
    }

    std::string folder;
    std::string path;
    std::mutex linesMutex; // guards lines
    std::vector<std::string> lines;
    NSUI::DebugLogHook previousHook;
};

TEST_F(NSDBUtilTest, CreatesInsertsAndSelectsOnARealFile)
{
    NSDBUtil db;
    ASSERT_TRUE(db.open(path.c_str()));
    EXPECT_NE(db.getHandle(), nullptr);
    EXPECT_FALSE(db.isTableExist("patient"));
    ASSERT_TRUE(db.createTable("create table patient(id integer primary key, name text, age integer, weight real);",
                               "patient"));
    EXPECT_TRUE(db.isTableExist("patient"));
    EXPECT_FALSE(db.isTableExist("Patient2"));

    // The form without bound values runs several statements from one text; the bound form refuses
    // that.
    ASSERT_TRUE(db.execute("insert into patient(name, age, weight) values('ADAMS', 41, 70.5);"
                           "insert into patient(name, age) values('BAKER', 7);"));
    // BAKER has no weight, and a NULL column reads as the text "None".
    EXPECT_EQ(query(db, "select id, name, age, weight from patient order by id;"),
              (Rows{{"1", "ADAMS", "41", "70.5"}, {"2", "BAKER", "7", "None"}}));

    NSDBDataModel model;
    // The stale row shows that select empties the model first, even when the query finds nothing.
    model.addColumn("stale");
    model.endRow();
    ASSERT_TRUE(db.select("select * from patient where age > 100;", model));
    EXPECT_EQ(model.getRowCount(), 0);

    // Created again, the table loses its rows.
    ASSERT_TRUE(db.createTable("create table patient(id integer primary key, name text);", "patient"));
    EXPECT_TRUE(query(db, "select * from patient;").empty());
    EXPECT_EQ(db.getLastResult(), 0);
}

TEST_F(NSDBUtilTest, TheDataOutlivesTheConnection)
{
    {
        // The inner block ends this object's life, so the file is reopened after the first
        // connection is gone.
        NSDBUtil db;
        ASSERT_TRUE(db.open(path.c_str()));
        ASSERT_TRUE(db.createTable("create table t(v text);", "t"));
        ASSERT_TRUE(db.execute("insert into t values('kept');"));
    }
    NSDBUtil again;
    ASSERT_TRUE(again.open(path.c_str()));
    EXPECT_TRUE(again.isTableExist("t"));
    EXPECT_EQ(query(again, "select v from t;"), (Rows{{"kept"}}));
}

TEST_F(NSDBUtilTest, AFailingStatementLogsTheCodeAndSqlitesMessage)
{
    NSDBUtil db;
    ASSERT_TRUE(db.open(path.c_str()));
    clearLines();
    EXPECT_FALSE(db.execute("insert into missing values(1);"));
    EXPECT_EQ(db.getLastResult(), kSqliteError);
    // The bytes ef bc 8c are the full-width comma. The literal is split after them because the e
    // of "error" would count as a further hex digit; the r of "resonse" does not.
    ASSERT_EQ(loggedLines(), std::vector<std::string>{
        "execute sql failure\xEF\xBC\x8C" "error code:1 \xEF\xBC\x8Cresonse:no such table: missing"});

    clearLines();
    NSDBDataModel model;
    // The rows read before the failure stay in the model.
    EXPECT_FALSE(db.select("select 'first'; select * from nowhere;", model));
    EXPECT_EQ(rowsOf(model), (Rows{{"first"}}));
    ASSERT_EQ(loggedLines(), std::vector<std::string>{
        "get record failure\xEF\xBC\x8C" "error code:1 \xEF\xBC\x8Cresonse:no such table: nowhere"});

    clearLines();
    EXPECT_FALSE(db.createTable("create table broken(;", "broken"));
    ASSERT_EQ(loggedLines().size(), 1u);
    // Only the beginning is compared; the rest is SQLite's own wording of the syntax error.
    EXPECT_EQ(loggedLines()[0].rfind("create table failure\xEF\xBC\x8C" "error code:1 \xEF\xBC\x8Cresonse:", 0), 0u)
        << loggedLines()[0];
}

TEST_F(NSDBUtilTest, AFailedOpenLeavesNoConnection)
{
    NSDBUtil db;
    clearLines();
    EXPECT_FALSE(db.open((folder + "/no/such/folder/test.db").c_str()));
    // SQLite usually hands out a handle even when opening fails, so it has to be closed and
    // forgotten for this to be null.
    EXPECT_EQ(db.getHandle(), nullptr);
    EXPECT_EQ(db.getLastResult(), kSqliteCantOpen);
    ASSERT_EQ(loggedLines(), std::vector<std::string>{
        "open db failure !error code:14 \xEF\xBC\x8Cresonse:unable to open database file"});
    EXPECT_FALSE(db.execute("select 1;"));
}

TEST_F(NSDBUtilTest, EveryOperationOnAClosedConnectionFails)
{
    NSDBUtil db;
    NSDBDataModel model;
    // The model starts with a row, so the count of 0 at the end shows that a select on a closed
    // connection clears it too.
    model.addColumn("x");
    model.endRow();
    EXPECT_FALSE(db.isTableExist("t"));
    EXPECT_FALSE(db.dropTable("t"));
    EXPECT_FALSE(db.createTable("create table t(v);", "t"));
    EXPECT_FALSE(db.execute("create table t(v);"));
    // The list in braces selects the form with bound values, which has to check for a missing
    // connection as well.
    EXPECT_FALSE(db.execute("insert into t values(?);", {1}));
    EXPECT_FALSE(db.beginTransaction());
    EXPECT_FALSE(db.commit());
    EXPECT_FALSE(db.rollback());
    EXPECT_FALSE(db.select("select 1;", model));
    EXPECT_EQ(model.getRowCount(), 0);
}

// An owner that closes the connection itself must not have it closed again by the destructor.
TEST_F(NSDBUtilTest, CloseForgetsTheHandle)
{
    NSDBUtil db;
    ASSERT_TRUE(db.open(path.c_str()));
    ASSERT_TRUE(db.execute("create table t(v);"));
    db.close();
    EXPECT_EQ(db.getHandle(), nullptr);
    EXPECT_FALSE(db.isOpen());
    EXPECT_FALSE(db.execute("insert into t values(1);"));
    db.close(); // nothing left to close

    // The same object can be opened again after close, and the table made before is still in the
    // file.
    ASSERT_TRUE(db.open(path.c_str()));
    EXPECT_TRUE(db.isTableExist("t"));
    // Opening again while open closes the first connection.
    ASSERT_TRUE(db.open(path.c_str()));
    EXPECT_TRUE(db.isTableExist("t"));
}

TEST_F(NSDBUtilTest, ATransactionRollsBackAtAFailedStatement)
{
    NSDBUtil db;
    ASSERT_TRUE(db.open(path.c_str()));
    ASSERT_TRUE(db.createTable("create table series(uid text primary key, images integer);", "series"));
    ASSERT_TRUE(db.execute("insert into series values('1.2.3', 10);"));

    // A multi-statement change: the second insert breaks the key, so none of it stays.
    ASSERT_TRUE(db.beginTransaction());
    // Each step runs only if the one before succeeded. The first insert adds 1.2.4, the update
    // raises 1.2.3 to 11 images, and the last insert repeats the primary key 1.2.3 and fails.
    bool ok = db.execute("insert into series values(?, ?);", {"1.2.4", 20});
    ok = ok && db.execute("update series set images = images + 1 where uid = ?;", {"1.2.3"});
    ok = ok && db.execute("insert into series values(?, ?);", {"1.2.3", 30});
    EXPECT_FALSE(ok);
    // The broken key undoes just its own statement; the transaction stays open with the first two
    // changes until this call. Afterwards 1.2.3 is back at 10 and 1.2.4 is gone.
    ASSERT_TRUE(db.rollback());
    EXPECT_EQ(query(db, "select uid, images from series order by uid;"), (Rows{{"1.2.3", "10"}}));

    ASSERT_TRUE(db.beginTransaction());
    ASSERT_TRUE(db.execute("insert into series values(?, ?);", {"1.2.5", 50}));
    ASSERT_TRUE(db.commit());
    EXPECT_EQ(query(db, "select uid, images from series order by uid;"), (Rows{{"1.2.3", "10"}, {"1.2.5", "50"}}));
}

TEST_F(NSDBUtilTest, BoundValuesAreStoredAndMatchedAsValues)
{
    NSDBUtil db;
    ASSERT_TRUE(db.open(path.c_str()));
    ASSERT_TRUE(db.createTable("create table patient(name text, id text);", "patient"));
    // Values that would change the statement if they were pasted into it: both kinds of quotes, a
    // column's own name and a complete drop statement. The empty text has to stay a text and not
    // become NULL, or the lookup by equality would miss it.
    const std::vector<std::string> names = {
        "DOE^JOHN",
        "O\"BRIEN \"JR\"",
        "O'NEIL",
        "name",
        "x\"); drop table patient; --",
        "",
    };
    for (size_t i = 0; i < names.size(); ++i) {
        ASSERT_TRUE(db.execute("insert into patient(name, id) values(?, ?);", {names[i], "ID" + std::to_string(i)}))
            << names[i];
    }
    ASSERT_TRUE(db.isTableExist("patient"));
    EXPECT_EQ(query(db, "select count(*) from patient;"), (Rows{{"6"}}));

    for (size_t i = 0; i < names.size(); ++i) {
        NSDBDataModel model;
        ASSERT_TRUE(db.select("select id, name from patient where name = ?;", {names[i]}, model)) << names[i];
        // The id is made from the index, so this proves that exactly the row stored with this name
        // was found.
        EXPECT_EQ(rowsOf(model), (Rows{{"ID" + std::to_string(i), names[i]}})) << names[i];
    }

    // Spliced in double quotes, the same word names the column and matches every row.
    EXPECT_EQ(query(db, "select count(*) from patient where name=\"name\";"), (Rows{{"6"}}));
}

TEST_F(NSDBUtilTest, BoundValuesKeepTheirTypesAndReadLikePlainQueries)
{
    NSDBUtil db;
    ASSERT_TRUE(db.open(path.c_str()));
    ASSERT_TRUE(db.execute("create table v(a, b, c, d, e);")); // no affinity: what is bound is what is stored
    // 1 shifted left by 40 is 1099511627776, too large for 32 bits, so a value narrowed on the way
    // would show.
    ASSERT_TRUE(db.execute("insert into v values(?, ?, ?, ?, ?);",
                           {"007", 7, int64_t(1) << 40, 2.5, nullptr}));
    // The second row uses other C++ types for the same SQLite kinds: a null character pointer is
    // stored as NULL, and 0.125 is exact as a float, so its text gains no stray digits.
    ASSERT_TRUE(db.execute("insert into v values(?, ?, ?, ?, ?);",
                           {std::string("text"), -3, 0u, 0.125f, static_cast<const char*>(nullptr)}));

    NSDBDataModel bound;
    // The bound 7 matches the integer in the first row; since the columns have no affinity, a 7
    // bound as text would match nothing.
    ASSERT_TRUE(db.select("select typeof(a), typeof(b), typeof(c), typeof(d), typeof(e) from v where b = ?;", {7},
                          bound));
    EXPECT_EQ(rowsOf(bound), (Rows{{"text", "integer", "integer", "real", "null"}}));

    NSDBDataModel plain;
    ASSERT_TRUE(db.select("select a, b, c, d, e from v order by rowid;", plain));
    EXPECT_EQ(rowsOf(plain), (Rows{{"007", "7", "1099511627776", "2.5", "None"}, {"text", "-3", "0", "0.125", "None"}}));
    // Both rows have a rowid of at least 1, so the bound form returns the same rows as the plain
    // query and can be compared with it.
    ASSERT_TRUE(db.select("select a, b, c, d, e from v where rowid >= ? order by rowid;", {1}, bound));
    EXPECT_EQ(rowsOf(bound), rowsOf(plain));
}

// A visitor sees each row's texts exactly as a result model holds them, and
// an integer only where SQLite holds one.
TEST_F(NSDBUtilTest, VisitedRowsReadLikeTheModelAndTellIntegersApart)
{
    NSDBUtil db;
    ASSERT_TRUE(db.open(path.c_str()));
    ASSERT_TRUE(db.execute("create table v(a, b);")); // no affinity: what is bound is what is stored
    ASSERT_TRUE(db.execute("insert into v values(?, ?);", {"007", 7}));
    ASSERT_TRUE(db.execute("insert into v values(?, ?);", {2.5, nullptr}));
    ASSERT_TRUE(db.execute("insert into v values(?, ?);", {int64_t(1) << 40, std::string("")}));
    const std::string sql = "select a, b from v order by rowid;";

    struct Seen
    {
        std::string text;
        bool integer;
        int64_t value;
    };
    std::vector<std::vector<Seen>> seen;
    ASSERT_TRUE(db.selectEach(sql, [&seen](const NSDBUtil::Row& row) {
        std::vector<Seen> columns;
        for (int c = 0; c < row.getColumnCount(); ++c) {
            // Asked in this order on purpose: the text of a number must not
            // change what the column is taken for.
            const std::string text(row.getText(c));
            // getInteger is asked only where isInteger holds; -1 marks the other columns in the
            // expected table.
            columns.push_back({text, row.isInteger(c), row.isInteger(c) ? row.getInteger(c) : -1});
        }
        seen.push_back(columns);
    }));
    // "007" was bound as text and stays one although it looks like a number. An empty text reads
    // as "", which keeps it apart from NULL's "None".
    const std::vector<std::vector<Seen>> expected = {
        {{"007", false, -1}, {"7", true, 7}},
        {{"2.5", false, -1}, {"None", false, -1}},
        {{"1099511627776", true, int64_t(1) << 40}, {"", false, -1}},
    };
    ASSERT_EQ(seen.size(), expected.size());
    Rows texts;
    for (size_t r = 0; r < expected.size(); ++r) {
        ASSERT_EQ(seen[r].size(), expected[r].size()) << "row " << r;
        texts.emplace_back();
        for (size_t c = 0; c < expected[r].size(); ++c) {
            EXPECT_EQ(seen[r][c].text, expected[r][c].text) << "row " << r << " column " << c;
            EXPECT_EQ(seen[r][c].integer, expected[r][c].integer) << "row " << r << " column " << c;
            EXPECT_EQ(seen[r][c].value, expected[r][c].value) << "row " << r << " column " << c;
            texts.back().push_back(seen[r][c].text);
        }
    }
    // The same query through a result model has to give identical texts, so the two ways of
    // reading cannot drift apart.
    EXPECT_EQ(texts, query(db, sql));

    // A statement failing on its third row: the two before it were visited,
    // and the failure is logged like a select's.
    ASSERT_TRUE(db.execute("insert into v values(?, ?);", {int64_t(1), INT64_MIN}));
    clearLines();
    int visited = 0;
    // The filter keeps 7, NULL and INT64_MIN in rowid order and drops the row whose b is an empty
    // text. abs succeeds on the first two, so the visitor runs twice before the error.
    EXPECT_FALSE(db.selectEach("select abs(b) from v where typeof(b)='integer' or b is null order by rowid;",
                               [&visited](const NSDBUtil::Row&) { ++visited; }));
    EXPECT_EQ(visited, 2);
    ASSERT_EQ(loggedLines().size(), 1u);
    EXPECT_EQ(loggedLines()[0].rfind("get record failure", 0), 0u) << loggedLines()[0];
}

TEST_F(NSDBUtilTest, BoundFormsRefuseWrongValueCountsAndSeveralStatements)
{
    NSDBUtil db;
    ASSERT_TRUE(db.open(path.c_str()));
    ASSERT_TRUE(db.execute("create table t(a, b);"));
    clearLines();
    EXPECT_FALSE(db.execute("insert into t values(?, ?);", {1}));
    EXPECT_FALSE(db.execute("insert into t values(?, ?);", {1, 2, 3}));
    // Refused as a whole: the insert in front of the second statement must not run either, as the
    // count of 0 below confirms.
    EXPECT_FALSE(db.execute("insert into t values(?, ?); delete from t;", {1, 2}));
    // A text of blanks holds no statement, which the bound form treats as a failure.
    EXPECT_FALSE(db.execute("   ", {1}));
    EXPECT_EQ(loggedLines().size(), 4u);
    for (const std::string& line : loggedLines()) {
        EXPECT_EQ(line.rfind("execute sql failure", 0), 0u) << line;
    }
    EXPECT_EQ(query(db, "select count(*) from t;"), (Rows{{"0"}})); // nothing of a refused statement ran
    // No placeholders, no values: the bound form runs it as it stands.
    EXPECT_TRUE(db.execute("insert into t values(5, 6);", {}));
}

// A statement is prepared once and kept: it must still follow another
// connection's schema change, hold no lock between uses (failed ones
// included) and go with the connection.
TEST_F(NSDBUtilTest, KeptStatementsFollowSchemaChangesHoldNoLockAndGoWithTheConnection)
{
    NSDBUtil db;
    ASSERT_TRUE(db.open(path.c_str()));
    ASSERT_TRUE(db.execute("create table t(id integer primary key, v text unique);"));
    // The same two texts are passed again later, so those calls can reuse the statements kept from
    // the first use.
    const std::string insert = "insert into t(v) values(?);";
    const std::string find = "select * from t where v=?;";
    ASSERT_TRUE(db.execute(insert, {"a"}));
    EXPECT_EQ(db.getLastInsertRowId(), 1);
    ASSERT_TRUE(db.execute(insert, {"b"}));
    EXPECT_EQ(db.getLastInsertRowId(), 2);
    // A statement that ended in an error has to be reset too, or it would hold its lock and block
    // the other connection below.
    EXPECT_FALSE(db.execute(insert, {"a"})) << "the unique value is refused";
    NSDBDataModel found;
    ASSERT_TRUE(db.select(find, {"b"}, found));
    EXPECT_EQ(rowsOf(found), (Rows{{"2", "b"}}));
    EXPECT_GE(db.getCachedStatementCount(), 2u);

    NSDBUtil other;
    ASSERT_TRUE(other.open(path.c_str()));
    other.setBusyTimeout(0); // a lock left by a kept statement fails at once
    // Changing the schema needs the write lock, so this succeeds only if the kept statements of db
    // have released theirs.
    ASSERT_TRUE(other.execute("alter table t add column w integer default 7;"));
    ASSERT_TRUE(other.execute("insert into t(v) values('c');"));

    ASSERT_TRUE(db.select(find, {"b"}, found));
    // The kept "select *" now returns the added column with its default 7, so it was compiled anew
    // after the change.
    EXPECT_EQ(rowsOf(found), (Rows{{"2", "b", "7"}}));
    ASSERT_TRUE(db.execute(insert, {"d"}));
    // The ids 1 and 2 went to a and b, the refused insert used none, and the other connection's c
    // took 3.
    EXPECT_EQ(db.getLastInsertRowId(), 4);

    db.close();
    EXPECT_EQ(db.getCachedStatementCount(), 0u);
    EXPECT_TRUE(other.execute("drop table t;")) << "nothing of the closed connection holds the file";
    ASSERT_TRUE(db.open(path.c_str()));
    // After reopening, the kept insert must be gone as well; the text is prepared against the
    // current file and fails.
    EXPECT_FALSE(db.execute(insert, {"e"})) << "the table is gone";
}

// A NUL byte (DICOM pads UIDs with one) must not stall the caller nor run half of the text.
TEST_F(NSDBUtilTest, StatementTextHoldingANulByteIsRefused)
{
    NSDBUtil db;
    ASSERT_TRUE(db.open(path.c_str()));
    ASSERT_TRUE(db.execute("create table t(uid text);"));
    clearLines();
    // Built by count, because a literal holding just a zero byte would convert to an empty string.
    const std::string nul(1, '\0');
    EXPECT_FALSE(db.execute("insert into t values('1.2.3');" + nul));
    // Stopping at the zero byte would run the first insert and lose the second; the count below
    // shows that neither ran.
    EXPECT_FALSE(db.execute("insert into t values('1.2.4');" + nul + "insert into t values('1.2.5');"));
    NSDBDataModel model;
    // The empty braces choose the bound form, so this path has to look for the zero byte as well.
    EXPECT_FALSE(db.select("select uid from t;" + nul, {}, model));
    const std::vector<std::string> lines = loggedLines();
    ASSERT_EQ(lines.size(), 3u);
    // The statement before the zero byte is 30 characters long, so counting from 0 places it at
    // offset 30. Code 21 is SQLite's code for misuse.
    EXPECT_EQ(lines[0], "execute sql failure\xEF\xBC\x8C" "error code:21 \xEF\xBC\x8C"
                        "resonse:the statement text holds a NUL byte at offset 30");
    EXPECT_EQ(lines[2].rfind("get record failure", 0), 0u) << lines[2];
    EXPECT_EQ(query(db, "select count(*) from t;"), (Rows{{"0"}}));

    // As a bound value the same bytes are data, stored and read back whole.
    const std::string padded("1.2.3\0", 6);
    // The stored value has six bytes, so it must be bound with its length and read back by length,
    // not up to the first zero.
    ASSERT_TRUE(db.execute("insert into t values(?);", {padded}));
    ASSERT_TRUE(db.select("select uid from t;", model));
    EXPECT_EQ(rowsOf(model), (Rows{{padded}}));
}

TEST_F(NSDBUtilTest, DropTableTakesAnyTableName)
{
    NSDBUtil db;
    ASSERT_TRUE(db.open(path.c_str()));
    // Inside a quoted name a doubled quote stands for one, so the table is called odd "name.
    // dropTable has to double it again when it builds its statement.
    ASSERT_TRUE(db.execute("create table \"odd \"\"name\"(v);"));
    EXPECT_TRUE(db.isTableExist("odd \"name"));
    EXPECT_TRUE(db.dropTable("odd \"name"));
    EXPECT_FALSE(db.isTableExist("odd \"name"));
    // Dropping a table that does not exist counts as success.
    EXPECT_TRUE(db.dropTable("never there"));
}

TEST_F(NSDBUtilTest, BeginGivesUpAfter51AttemptsWhileAnotherConnectionHoldsTheLock)
{
    NSDBUtil holder;
    NSDBUtil waiter;
    ASSERT_TRUE(holder.open(path.c_str()));
    ASSERT_TRUE(waiter.open(path.c_str()));
    ASSERT_TRUE(holder.execute("create table t(v);"));
    ASSERT_TRUE(holder.beginTransaction());
    // This write keeps the database locked for other writers until the commit at the end.
    ASSERT_TRUE(holder.execute("insert into t values(1);"));

    testing_support::LogCapture log;
    clearLines();
    // The begin itself is refused, so it asks for the write lock at once; a plain deferred begin
    // would succeed here and meet the lock later.
    EXPECT_FALSE(waiter.beginTransaction());
    EXPECT_EQ(waiter.getLastResult(), kSqliteBusy);
    const std::vector<std::string> retries = log.lines();
    // The retry line is written between attempts and not after the last one: 51 attempts give 50
    // lines. It goes to the engine's log, while the 51 failures go to the debug log.
    EXPECT_EQ(std::count(retries.begin(), retries.end(), " try to begin"), NSDBUtil::beginAttempts - 1);
    const std::vector<std::string> failures = loggedLines();
    EXPECT_EQ(static_cast<int>(failures.size()), NSDBUtil::beginAttempts);
    EXPECT_EQ(failures.front(), "execute sql failure\xEF\xBC\x8C" "error code:5 \xEF\xBC\x8Cresonse:database is locked");
    ASSERT_TRUE(holder.commit());
}

TEST_F(NSDBUtilTest, BeginSucceedsOnceTheOtherConnectionLetsGo)
{
    NSDBUtil holder;
    NSDBUtil waiter;
    ASSERT_TRUE(holder.open(path.c_str()));
    ASSERT_TRUE(waiter.open(path.c_str()));
    ASSERT_TRUE(holder.execute("create table t(v);"));
    ASSERT_TRUE(holder.beginTransaction());
    ASSERT_TRUE(holder.execute("insert into t values('from holder');"));

    // The holder commits while the waiter sleeps after its third failed attempt.
    int retries = 0;
    // The hook runs inside the waiter's own begin call, so the test needs no second thread. The
    // counter rises only on the retry line, because the comparison in front of it is evaluated
    // first.
    const cocos2d::LogHook previous = cocos2d::setLogHook([&](const std::string& line) {
        if (line == " try to begin" && ++retries == 3) {
            EXPECT_TRUE(holder.commit());
        }
    });
    const bool begun = waiter.beginTransaction();
    // Put back before the first ASSERT, which may leave the test while the hook still refers to
    // its local variables.
    cocos2d::setLogHook(previous);
    ASSERT_TRUE(begun);
    // Three failed attempts log three retry lines, and the fourth attempt gets the lock.
    EXPECT_EQ(retries, 3);
    ASSERT_TRUE(waiter.execute("insert into t values(?);", {"from waiter"}));
    ASSERT_TRUE(waiter.commit());
    // The holder's row has the lower rowid because it was committed before the waiter could
    // insert.
    EXPECT_EQ(query(holder, "select v from t order by rowid;"), (Rows{{"from holder"}, {"from waiter"}}));
}

} // namespace
