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

    bool begun() const { return _begun; }
    // False (and rolled back) when the commit fails.
    bool commit();

private:
    NSUI::NSDBUtil& _db; // not owned
    bool _begun;
    bool _finished = false;
};
