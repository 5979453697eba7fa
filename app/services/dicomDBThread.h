// dicomDBThread: the study database's worker. It answers the patient list,
// a patient's studies, the favourites and the neighbours, runs the start's
// pass over the store, and indexes stored instances in batches
// (dicomDBIndexer), holding the database lock for the whole request. The
// start's pass is the exception: it takes the lock for one series at a time,
// and once another request waits it goes to the back of the queue, so that a
// rows request or a receive is answered while it runs.
//
// Owner: dicomDB makes it with new and stops it (NSThread's lifecycle); the
// back pointer to the owner is not owning and stays valid until the stop has
// returned. Threads: run() on the worker; clearListener on the main loop.
#pragma once

#include "NSThread.h"

#include <memory>
#include <string>
#include <vector>

namespace NSUI {
class NSDBDataModel;
class NSDBUtil;
}

namespace dcmSDK {
class dcmReader;
}

class dicomDB;
class dicomDBRequest;

class dicomDBThread : public NSUI::NSThread
{
public:
    static constexpr int kTagBufferSize = 1024;
    // The start's pass runs at least this long before it makes way for a
    // waiting request.
    static constexpr int kReconcileSliceMs = 20;

    explicit dicomDBThread(dicomDB* owner);

    // Main loop: every pending, finished and running request of the
    // listener loses it. Takes the queue, finished and state locks in order.
    void clearListener(void* listener);
    // Whether a request is queued, running or waiting for its completion.
    bool hasWork();

protected:
    ~dicomDBThread() override;
    void run(NSUI::NSThreadRequest* request) override;

private:
    // Each fills result; false when a query failed.
    bool listStudies(const std::string& patientID, NSUI::NSDBDataModel& result);
    void listFavorites(NSUI::NSDBDataModel& result);
    // Indexes the request's instance with the instances queued right behind
    // it (up to the batch limit, waiting a little for more; a backlog
    // whole) in one transaction, tried again after a pause until it commits
    // or the service stops. The request answers for the whole batch (one
    // completion on the main loop); the ones taken along are not answered.
    void indexInstances(dicomDBRequest& first);
    void takeMoreInstances(std::vector<dicomDBRequest*>& batch);
    // One turn of the start's pass; queues the next turn while folders are left.
    void reconcileSlice();
    bool hasQueuedRequest();
    // The retry pause; false when a stop came meanwhile.
    bool pauseBeforeRetry();
    // Opens the first image file of the series; false when it does not open.
    bool openFirstImage(const std::string& path, const std::string& file, dcmSDK::dcmReader& reader);
    // The tag as text into the tag buffer, emptied first, so a failed read
    // never leaves the previous value.
    const char* readTag(dcmSDK::dcmReader& reader, unsigned short group, unsigned short element);

    // "<KVP>kV <tube current>mA" for CT, else "".
    std::string exposureText(dcmSDK::dcmReader& reader, const std::string& modality);

    dicomDB* _owner;        // not owning
    NSUI::NSDBUtil* _db;    // the owner's connection; used under its lock
    std::unique_ptr<char[]> _tagBuffer; // the worker's alone
    // The worker's alone: set once a stop left a batch unindexed; the
    // batches still queued behind it go the same way without a try.
    bool _leftForNextStart = false;
};
