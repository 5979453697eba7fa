// dicomDBRequest: one queued piece of work for the study database's worker:
// the patient list, the studies of one patient, the indexing of one stored
// instance, the favourites list, the neighbours, a turn of the start's
// pass over the store, or a piece of the service's own work (a neighbour
// saved, a patient looked up) that the main loop must not wait for.
//
// Owner: made with new by dicomDB, held by the worker's queues (see
// NSThread); the request owns its result and its instance record and frees
// whatever is still in it when it goes, so a request dropped by a stop or a
// cancel leaks nothing.
//
// Threads: dicomDB fills it on the main loop before queuing; the worker
// writes the name and the result in run(); the completion reads them on the
// main loop after the worker has let go. The listener is written on the main
// loop only (removeListener, under the worker's queue locks).
#pragma once

#include "NSDBDataModel.h"
#include "NSThreadRequest.h"

#include "DCM_MESSAGE.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class dicomDBRequest : public NSUI::NSThreadRequest
{
public:
    enum class Kind : int
    {
        DB_REQUEST_PATIENTS = 0,
        DB_REQUEST_STUDIES = 1,
        DB_REQUEST_IMPORT = 2,
        DB_REQUEST_FAVORITES = 3,
        // A turn of the start's pass over the store (no answer).
        DB_REQUEST_RECONCILE = 4,
        // The neighbour rows, answered also when there are none.
        DB_REQUEST_NEIGHBORS = 5,
        // The request's work, run with the database lock held; answered
        // (with what the work filled in) also when it filled in nothing.
        DB_REQUEST_WORK = 6,
    };
    // One instance an import's batch stored: what 2002 and 2001 carry.
    struct Stored
    {
        std::string json;
        std::unique_ptr<NSUI::NSDBDataModel> seriesRow;
    };
    using Callback = std::function<void(NSUI::NSDBDataModel*)>;
    // Runs on the worker with the database lock held, the database open.
    using Work = std::function<void(NSUI::NSDBDataModel& result)>;

    // The queue key of a request: the folded hash of its key text ("db" for
    // the patient list, the patient's row ID for studies, the series folder
    // for an instance), so that a screen can move its request forward.
    static uint32_t keyFor(const std::string& keyText);
    static constexpr const char* kPatientListKey = "db";

    explicit dicomDBRequest(Kind kind);
    ~dicomDBRequest() override = default;

    Kind getKind() const { return _kind; }

    NSUI::NSDBDataModel* getResult() const { return _result.get(); }
    void setResult(std::unique_ptr<NSUI::NSDBDataModel> result) { _result = std::move(result); }
    std::unique_ptr<NSUI::NSDBDataModel> takeResult() { return std::move(_result); }

    const Work& getWork() const { return _work; }
    void setWork(const Work& work) { _work = work; }

    const Callback& getCallback() const { return _callback; }
    void setCallback(const Callback& callback) { _callback = callback; }

    // The requesting screen, used only as a key; null once it has left.
    void* getListener() const { return _listener; }
    void setListener(void* listener)
    {
        _listener = listener;
        _hadListener = _hadListener || listener != nullptr;
    }
    // A request made for a listener whose listener has left since: its
    // answer must reach nobody. Requests made without one answer as before.
    bool isListenerGone() const { return _hadListener && _listener == nullptr; }

    // The store syncer's mark that covers the instance's file.
    uint64_t getSyncMark() const { return _syncMark; }
    void setSyncMark(uint64_t mark) { _syncMark = mark; }

    dcmSDK::DCM_MESSAGE* getInstance() const { return _instance.get(); }
    void setInstance(std::unique_ptr<dcmSDK::DCM_MESSAGE> instance) { _instance = std::move(instance); }
    std::unique_ptr<dcmSDK::DCM_MESSAGE> takeInstance() { return std::move(_instance); }

    // The first request of an import's batch answers for the whole batch:
    // every instance it stored, in the order they came; the others it took
    // along are not answered.
    std::vector<Stored>& getStored() { return _stored; }

private:
    std::unique_ptr<NSUI::NSDBDataModel> _result;
    Kind _kind;
    Callback _callback;
    Work _work;
    void* _listener = nullptr; // not owned: a key
    bool _hadListener = false;
    std::unique_ptr<dcmSDK::DCM_MESSAGE> _instance;
    uint64_t _syncMark = 0;
    std::vector<Stored> _stored;
};
