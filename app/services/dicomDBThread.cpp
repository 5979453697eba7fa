#include "dicomDBThread.h"

#include "dicomDB.h"
#include "dicomDBIndexer.h"
#include "dicomDBPatientRows.h"
#include "dicomDBRequest.h"
#include "dicomDBStatements.h"
#include "dicomDateText.h"

#include "DebugLog.h"
#include "NSDBDataModel.h"
#include "NSDBUtil.h"
#include "TimeUtil.h"
#include "UIJson.h"

#include "dcmReader.h"

#include "base/PathText.h"
#include "platform/FileUtils.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace sql = dicomDBStatements;

namespace {

int64_t rowId(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

} // namespace

dicomDBThread::dicomDBThread(dicomDB* owner)
    : _owner(owner)
    , _db(&owner->_db)
    , _tagBuffer(new char[kTagBufferSize]())
{
    setThreadName("dicomDB");
    owner->_indexer.setProgressHook([this]() { noteProgress(); });
}

dicomDBThread::~dicomDBThread()
{
    // The owner's indexer outlives this worker and must not call into it.
    _owner->_indexer.setProgressHook(nullptr);
}

void dicomDBThread::clearListener(void* listener)
{
    std::lock_guard<std::recursive_mutex> queue(_queueLock);
    std::lock_guard<std::recursive_mutex> finished(_finishedLock);
    std::lock_guard<std::recursive_mutex> state(_stateLock);
    const auto clear = [listener](NSUI::NSThreadRequest* item) {
        auto* request = dynamic_cast<dicomDBRequest*>(item);
        if (request != nullptr && request->getListener() == listener) {
            request->setListener(nullptr);
        }
    };
    for (NSUI::NSThreadRequest* item : _pending) {
        clear(item);
    }
    for (NSUI::NSThreadRequest* item : _finished) {
        clear(item);
    }
    if (_current != nullptr) {
        clear(_current);
    }
}

bool dicomDBThread::hasWork()
{
    std::lock_guard<std::recursive_mutex> queue(_queueLock);
    std::lock_guard<std::recursive_mutex> finished(_finishedLock);
    return !_pending.empty() || !_finished.empty() || _current != nullptr;
}

void dicomDBThread::run(NSUI::NSThreadRequest* item)
{
    auto* request = dynamic_cast<dicomDBRequest*>(item);
    if (request == nullptr) {
        return;
    }
    if (!_owner->isOpen()) {
        request->takeInstance(); // its file stays for the next start's pass
        return;
    }
    if (request->getKind() == dicomDBRequest::Kind::DB_REQUEST_IMPORT) {
        indexInstances(*request);
        return;
    }
    if (request->getKind() == dicomDBRequest::Kind::DB_REQUEST_RECONCILE) {
        reconcileSlice();
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(_owner->_dbLock);
    auto result = std::make_unique<NSUI::NSDBDataModel>();
    switch (request->getKind()) {
    case dicomDBRequest::Kind::DB_REQUEST_PATIENTS:
        if (!dicomDBPatientRows::list(*_db, *result)) {
            NSUI::debugLog("failed to search DB.");
            result->clear();
        }
        break;
    case dicomDBRequest::Kind::DB_REQUEST_STUDIES:
        if (!listStudies(request->getName(), *result)) {
            NSUI::debugLog("failed to search DB.");
            result->clear();
        }
        break;
    case dicomDBRequest::Kind::DB_REQUEST_FAVORITES:
        listFavorites(*result);
        break;
    case dicomDBRequest::Kind::DB_REQUEST_NEIGHBORS:
        if (!_db->select(sql::kNeighbors, *result)) {
            result->clear();
        }
        break;
    case dicomDBRequest::Kind::DB_REQUEST_WORK:
        if (request->getWork()) {
            request->getWork()(*result);
        }
        break;
    case dicomDBRequest::Kind::DB_REQUEST_RECONCILE:
    case dicomDBRequest::Kind::DB_REQUEST_IMPORT:
        return;
    }
    request->setResult(std::move(result));
}

bool dicomDBThread::openFirstImage(const std::string& path, const std::string& file, dcmSDK::dcmReader& reader)
{
    const std::string folder = cocos2d::PathText::withSlash(_owner->_root + path);
    reader.setLanguage(_owner->_language);
    return reader.setFile((folder + file).c_str());
}

const char* dicomDBThread::readTag(dcmSDK::dcmReader& reader, unsigned short group, unsigned short element)
{
    _tagBuffer[0] = '\0';
    if (!reader.readDicomTagString(group, element, _tagBuffer.get(), kTagBufferSize)) {
        _tagBuffer[0] = '\0';
    }
    return _tagBuffer.get();
}

std::string dicomDBThread::exposureText(dcmSDK::dcmReader& reader, const std::string& modality)
{
    if (modality != "CT") {
        return std::string();
    }
    const std::string kvp = readTag(reader, 0x0018, 0x0060);
    return kvp + "kV " + readTag(reader, 0x0018, 0x1151) + "mA";
}

bool dicomDBThread::listStudies(const std::string& patientID, NSUI::NSDBDataModel& result)
{
    NSUI::NSDBDataModel studies;
    NSUI::NSDBDataModel series;
    NSUI::NSDBDataModel images;
    if (!_db->select(sql::kStudies, {patientID}, studies)) {
        return false;
    }
    for (int s = 0; s < studies.getRowCount(); ++s) {
        result.addColumn("study");
        result.addColumn(studies.getValue(s, 0));
        result.addColumn(studies.getValue(s, 1));
        result.addColumn(studies.getValue(s, 2));
        result.addColumn(dicomDateText::dottedDate(studies.getValue(s, 3)));
        result.addColumn(studies.getValue(s, 5));
        result.endRow();
        if (!_db->select(sql::kStudySeries, {rowId(studies.getValue(s, 0))}, series)) {
            return false;
        }
        for (int r = 0; r < series.getRowCount(); ++r) {
            const std::string seriesID = series.getValue(r, 0);
            const std::string path = series.getValue(r, 5);
            if (!_db->select(sql::kSeriesImageFiles, {rowId(seriesID)}, images)) {
                return false;
            }
            dcmSDK::dcmReader reader;
            if (images.getRowCount() == 0 || !openFirstImage(path, images.getValue(0, 2), reader)) {
                continue;
            }
            const std::string columns = readTag(reader, 0x0028, 0x0011);
            const std::string rows = readTag(reader, 0x0028, 0x0010);
            if (columns.empty() || rows.empty()) {
                continue; // no image to show for this series
            }
            std::string institution = readTag(reader, 0x0008, 0x0080);
            std::string modality = readTag(reader, 0x0008, 0x0060);
            const std::string exposure = exposureText(reader, modality);
            result.addColumn(seriesID);
            result.addColumn(patientID);
            result.addColumn(series.getValue(r, 2) + " " + series.getValue(r, 3));
            result.addColumn(series.getValue(r, 4));
            result.addColumn(path);
            result.addColumn(images.getRowCount());
            result.addColumn(columns);
            result.addColumn(rows);
            result.addColumn(institution.empty() ? "Unknown Institution" : institution);
            result.addColumn(modality.empty() ? "Unknown" : modality);
            result.addColumn(exposure);
            result.addColumn(readTag(reader, 0x0020, 0x0011));
            result.endRow();
        }
    }
    return true;
}

void dicomDBThread::listFavorites(NSUI::NSDBDataModel& result)
{
    NSUI::NSDBDataModel favorites;
    if (!_db->select(sql::kFavorites, favorites)) {
        return;
    }
    const std::string writable = cocos2d::FileUtils::getInstance()->getWritablePath();
    for (int row = 0; row < favorites.getRowCount(); ++row) {
        if (favorites.getColumnCount(row) != 7) {
            continue;
        }
        for (int column = 0; column < 7; ++column) {
            const std::string value = favorites.getValue(row, column);
            result.addColumn(column == 4 ? writable + value : value);
        }
        result.endRow();
    }
}

void dicomDBThread::takeMoreInstances(std::vector<dicomDBRequest*>& batch)
{
    const size_t limit = static_cast<size_t>(dicomDBIndexer::getBatchLimit());
    // A backlog is taken along whole (up to its own bound), without waiting:
    // one commit then serves many more instances. One by one stays one by one.
    const size_t most = limit > 1 ? std::max(limit, size_t(dicomDBIndexer::kBacklogBatchLimit)) : limit;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dicomDBIndexer::kBatchWaitMs);
    for (;;) {
        std::unique_lock<std::recursive_mutex> queue(_queueLock);
        // Only the instances at the front: a screen's request queued between
        // them keeps its place. Erased together: one at a time from the
        // front of a backlog of thousands costs a copy of the queue each.
        size_t taken = 0;
        while (batch.size() < most && taken < size_t(_pending.size())) {
            auto* next = dynamic_cast<dicomDBRequest*>(_pending.at(ssize_t(taken)));
            if (next == nullptr || next->getKind() != dicomDBRequest::Kind::DB_REQUEST_IMPORT) {
                break;
            }
            next->retain();
            batch.push_back(next);
            ++taken;
        }
        _pending.erase(_pending.begin(), _pending.begin() + ssize_t(taken));
        if (batch.size() >= limit || !_pending.empty() || isQuitting() ||
            std::chrono::steady_clock::now() >= deadline) {
            return;
        }
        // As the worker's own wait: the wake mutex before the queue goes, so
        // that no addRequest falls between the two.
        std::unique_lock<std::mutex> wake(_wakeMutex);
        queue.unlock();
        _wakeCondition.wait_until(wake, deadline);
    }
}

bool dicomDBThread::pauseBeforeRetry()
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(dicomDBIndexer::getRetryTiming().pauseMs);
    // A stop sets the flag and then signals under the wake mutex: read under
    // it, the flag cannot change unseen between the check and the wait.
    std::unique_lock<std::mutex> wake(_wakeMutex);
    while (!isQuitting() && std::chrono::steady_clock::now() < deadline) {
        _wakeCondition.wait_until(wake, deadline);
    }
    return !isQuitting();
}

void dicomDBThread::indexInstances(dicomDBRequest& first)
{
    std::vector<dicomDBRequest*> batch{&first};
    takeMoreInstances(batch);
    std::vector<dicomDBIndexer::Entry> entries;
    for (int tries = 1;; ++tries) {
        entries = std::vector<dicomDBIndexer::Entry>(batch.size());
        for (size_t i = 0; i < batch.size(); ++i) {
            entries[i].message = batch[i]->getInstance();
        }
        bool committed = false;
        if (!_leftForNextStart) {
            // The wait for the batch's files comes before the lock, so that
            // requests and deletes are answered meanwhile.
            dicomDBIndexer& indexer = _owner->_indexer;
            uint64_t mark = 0;
            for (const dicomDBRequest* request : batch) {
                mark = std::max(mark, request->getSyncMark());
            }
            std::string failure; // met again, and told, by the batch's own wait
            indexer.waitForSync(mark, failure);
            std::lock_guard<std::recursive_mutex> lock(_owner->_dbLock);
            committed = !_owner->isOpen() || indexer.indexBatch(entries, mark);
        }
        if (committed) {
            noteProgress();
            break;
        }
        // Another program holds the database: the batch waits (the lock let
        // go) and is tried again with what arrived meanwhile. Only a stop
        // leaves it, and every batch after it, to the next start's pass,
        // which finds the files.
        if (isQuitting() || !pauseBeforeRetry()) {
            _leftForNextStart = true;
            NSUI::debugLog("dicomDB: %zu instances stay in the store for the next start (the service stops)",
                           batch.size());
            break;
        }
        NSUI::debugLog("dicomDB: %zu instances not indexed yet (try %d); trying again", batch.size(), tries);
        takeMoreInstances(batch);
    }
    for (dicomDBRequest* request : batch) {
        request->takeInstance();
    }
    // One completion for the batch: the first request carries every
    // instance's 2002 and 2001, in the order the instances came, and the
    // ones taken along go unanswered.
    std::vector<dicomDBRequest::Stored>& stored = first.getStored();
    stored.clear();
    for (dicomDBIndexer::Entry& entry : entries) {
        if (!entry.json.empty()) {
            stored.push_back({std::move(entry.json), std::move(entry.seriesRow)});
        }
    }
    for (size_t i = 1; i < batch.size(); ++i) {
        batch[i]->release();
    }
}

bool dicomDBThread::hasQueuedRequest()
{
    std::lock_guard<std::recursive_mutex> queue(_queueLock);
    return !_pending.empty();
}

void dicomDBThread::reconcileSlice()
{
    dicomDBIndexer& indexer = _owner->_indexer;
    if (!indexer.isReconciling()) {
        indexer.beginReconcile();
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReconcileSliceMs);
    bool more = true;
    while (more && !isQuitting()) {
        {
            std::lock_guard<std::recursive_mutex> lock(_owner->_dbLock);
            more = indexer.reconcileNextSeries();
        }
        if (std::chrono::steady_clock::now() >= end && hasQueuedRequest()) {
            break;
        }
    }
    {
        std::lock_guard<std::recursive_mutex> lock(_owner->_dbLock);
        // At a stop the rest is left to the next start's pass.
        if (!more || isQuitting()) {
            indexer.endReconcile();
            return;
        }
        // What the pass found so far reaches the screens before it makes way.
        indexer.flushReconcile();
    }
    auto* next = new dicomDBRequest(dicomDBRequest::Kind::DB_REQUEST_RECONCILE);
    if (!addRequest(next)) {
        std::lock_guard<std::recursive_mutex> lock(_owner->_dbLock);
        indexer.endReconcile(); // stopping meanwhile
    }
    next->release();
}
