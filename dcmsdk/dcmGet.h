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

namespace dcmSDK {

class dcmAbortSwitch;
class dcmTaskQueue;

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
    void run(const Fields& fields);

    std::shared_ptr<dcmAbortSwitch> _abortSwitch;
    std::unique_ptr<dcmTaskQueue> _queue;
    std::mutex _mutex; // guards _timeouts, _taskSwitch
    dcmNetworkTimeouts _timeouts;
    // The running task's switch: a stop or its removal trips it, and the task
    // then ends at once and says nothing more.
    std::shared_ptr<dcmAbortSwitch> _taskSwitch;
};

} // namespace dcmSDK
