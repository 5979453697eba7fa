#include "dicomDBTransaction.h"

#include "NSDBUtil.h"

dicomDBTransaction::dicomDBTransaction(NSUI::NSDBUtil& db)
    : _db(db)
    , _begun(db.beginTransaction())
{
}

dicomDBTransaction::~dicomDBTransaction()
{
    if (_begun && !_finished) {
        _db.rollback();
    }
}

bool dicomDBTransaction::commit()
{
    _finished = true;
    if (_db.commit()) {
        return true;
    }
    _db.rollback();
    return false;
}
