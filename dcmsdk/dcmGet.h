// dcmGet: retrieves series with Study Root C-GET, one task at a time in the
// order queued. A task is ten texts: ip, port, calling AE, called AE, study
// UID, series UID (the task's key), download folder, patient name, series
// number, modality. Its files go into folder + a sub-folder named after the
// series UID (path-safe), each under its path-safe SOP instance UID.
// Messages: 9 (series UID) at start; 7 "uid|remaining|completed|failed|warning"
// per response and always a last 7 with remaining "0", also after an error;
// 8 (the series folder, full path ending "/") when a file was stored; then 10
// ("name(number,modality)") when every instance came, else 11 (the ten fields
// joined by ","). In the texts of getList and of message 11 a "," or "@"
// inside a field becomes "_", so that fields and tasks split right.
// Owner: the data service. Threads: the operations from one thread (the main
// loop); tasks run on the object's worker, which reports the messages.
#pragma once

#include "dcmNetworkTimeouts.h"

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace dcmSDK {

class dcmAbortSwitch;
class dcmTaskQueue;
struct dcmPeerAddress;

class dcmGet
{
public:
    using Fields = std::array<std::string, 10>;

    dcmGet();
    // Stops and joins the worker.
    virtual ~dcmGet();
    dcmGet(const dcmGet&) = delete;
    dcmGet& operator=(const dcmGet&) = delete;

    void getSeriesByUID(const char* ip, const char* port, const char* callingAe, const char* calledAe,
                        const char* studyUid, const char* seriesUid, const char* folder, const char* patientName,
                        const char* seriesNumber, const char* modality);
    // Tasks queued or running.
    int getListSize();
    // The running task, then the queued ones: "@" between tasks, "," between fields.
    std::string getList();
    // Drops the queued tasks whose series UID is key and ends a running one
    // without a further message.
    void removeTask(const char* key);
    void setTimeouts(const dcmNetworkTimeouts& timeouts);
    // Drops the queue and cuts the running task; nothing is reported afterwards
    // and later tasks do nothing.
    void stop();

    // The fields as one text, "," between them, "," and "@" inside replaced.
    static std::string joinFields(const Fields& fields);

private:
    struct Counts
    {
        unsigned remaining = 0;
        unsigned completed = 0;
        unsigned failed = 0;
        unsigned warning = 0;
    };
    struct Outcome
    {
        Counts counts;
        size_t stored = 0;
        bool finalSuccess = false;
        std::string error;
    };

    void run(const Fields& fields, const std::shared_ptr<dcmAbortSwitch>& taskSwitch);
    // The association and the C-GET session; fills outcome.
    void retrieve(const Fields& fields, const dcmPeerAddress& peer, const std::string& root,
                  const std::shared_ptr<dcmAbortSwitch>& taskSwitch, const dcmNetworkTimeouts& timeouts,
                  Outcome& outcome);
    void forget(const std::shared_ptr<dcmAbortSwitch>& taskSwitch);
    static std::string seriesFolderOf(const std::string& root, const std::string& series);
    static std::string progressText(const std::string& series, const Counts& counts);

    std::shared_ptr<dcmAbortSwitch> _abortSwitch;
    std::unique_ptr<dcmTaskQueue> _queue;
    std::mutex _mutex; // guards _timeouts, _taskSwitches
    dcmNetworkTimeouts _timeouts;
    // Each queued or running task's own switch, by series UID: a stop or the
    // task's removal trips it, and the task then ends at once, saying nothing more.
    std::vector<std::pair<std::string, std::shared_ptr<dcmAbortSwitch>>> _taskSwitches;
};

} // namespace dcmSDK
