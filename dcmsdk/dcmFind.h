// dcmFind: Study Root C-FIND queries, one at a time in order: the studies of a
// patient name (STUDY level) and the series of a study (SERIES level). Each
// answer is converted to UTF-8 and printed whole, as DCMTK prints a dataset
// ("(0010,0010) PN [Doe^John]" per line), and reported as message 5; any
// failure of a query is one message 6, {"query": what failed and DCMTK's
// reason, "reason": the reason in plain words}.
// Empty AE titles mean "glenarch" (calling) and the title of an address
// written "TITLE@host", else "ANY-SCP" (called).
// Owner: the data service. Threads: the operations from one thread (the main
// loop); queries run on the object's worker, which reports the messages.
#pragma once

#include "dcmNetworkTimeouts.h"

#include <memory>
#include <mutex>
#include <string>

namespace dcmSDK {

class dcmAbortSwitch;
class dcmTaskQueue;

class dcmFind
{
public:
    dcmFind();
    // Stops and joins the worker.
    virtual ~dcmFind();
    dcmFind(const dcmFind&) = delete;
    dcmFind& operator=(const dcmFind&) = delete;

    void findPatientByName(const char* ip, const char* port, const char* callingAe, const char* calledAe,
                           const char* patientName);
    void findStudyByUID(const char* ip, const char* port, const char* callingAe, const char* calledAe,
                        const char* studyUid);
    void setTimeouts(const dcmNetworkTimeouts& timeouts);
    // Drops queued queries and cuts the running one; nothing is reported
    // afterwards and later queries do nothing.
    void stop();

private:
    struct Query;
    void queue(const Query& query);
    void run(const Query& query);

    std::shared_ptr<dcmAbortSwitch> _abortSwitch;
    std::unique_ptr<dcmTaskQueue> _queue;
    std::mutex _mutex; // guards _timeouts
    dcmNetworkTimeouts _timeouts;
};

} // namespace dcmSDK
