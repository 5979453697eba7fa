// dicomDBTransaction: one transaction of the study database that rolls back
// unless committed, so that every early return of a multi-statement change
// leaves the tables as they were.
// Owner: the caller's stack, while it holds the database lock.
#pragma once

namespace NSUI {
class NSDBUtil;
}

class dicomDBTransaction
{
public:
    // Begins at once (retried while another connection writes).
    explicit dicomDBTransaction(NSUI::NSDBUtil& db);
    ~dicomDBTransaction();
    dicomDBTransaction(const dicomDBTransaction&) = delete;
    dicomDBTransaction& operator=(const dicomDBTransaction&) = delete;

    // A commit that meets another connection's lock waits the connection's
    // busy timeout this many times before it gives up.
    static constexpr int kCommitAttempts = 3;

    bool begun() const { return _begun; }
    // False (and rolled back, when SQLite has not ended it already) when the
    // commit fails.
    bool commit();
    // Ends the transaction now when it is still open.
    void rollbackIfOpen();

private:
    NSUI::NSDBUtil& _db; // not owned
    bool _begun;
    bool _finished = false;
};
