#include "dicomDBTransaction.h"

#include "DebugLog.h"
#include "NSDBUtil.h"

dicomDBTransaction::dicomDBTransaction(NSUI::NSDBUtil& db)
    : _db(db)
    , _begun(db.beginTransaction())
{
}

dicomDBTransaction::~dicomDBTransaction()
{
    rollbackIfOpen();
}

void dicomDBTransaction::rollbackIfOpen()
{
    // SQLite ends a transaction itself on some failures (a full disk, an I/O
    // error); a rollback then would only fail a second time.
    if (_begun && !_finished && _db.isInTransaction()) {
        _db.rollback();
    }
    _finished = true;
}

bool dicomDBTransaction::commit()
{
    if (!_begun || _finished) {
        return false;
    }
    for (int attempt = 1;; ++attempt) {
        if (_db.commit()) {
            _finished = true;
            return true;
        }
        // A reader that held the database past the busy timeout: the
        // transaction is still open and the same commit may go through now.
        if (!_db.wasBusy() || !_db.isInTransaction() || attempt >= kCommitAttempts) {
            break;
        }
        NSUI::debugLog("dicomDB: commit busy (attempt %d of %d); trying again", attempt, kCommitAttempts);
    }
    rollbackIfOpen();
    return false;
}
