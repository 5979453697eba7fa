/*
 * Checks whether DICOM nodes answer, many at a time, and reports the results as JSON messages.
 * echo() turns its entries into jobs and queues them; pool threads in work() take one each and
 * hand it to run(), which opens an association, sends a C-ECHO and reports. _mutex guards the
 * queue and the sweep count but is released while run() is on the network. stop() empties the
 * queue, cuts the running echoes through the shared abort switch and joins the threads.
 */
#include "dcmEcho.h"

#include "dcmCallbacks.h"
#include "dcmNodeAddress.h"
#include "detail/dcmAbortSwitch.h"
#include "detail/dcmJsonText.h"
#include "detail/dcmScuAssociation.h"
#include "detail/dcmThreadName.h"

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcuid.h"
#include "dcmtk/dcmnet/dimse.h"

#include <cstdlib>

namespace dcmSDK {

namespace {

constexpr const char* callingAe = "glenarch";

} // namespace

dcmEcho::dcmEcho()
    : _abortSwitch(std::make_shared<dcmAbortSwitch>())
{
}

dcmEcho::~dcmEcho()
{
    stop();
}

void dcmEcho::setTimeouts(const dcmNetworkTimeouts& timeouts)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _timeouts = timeouts;
}

void dcmEcho::echo(const char** entries, int count, bool sweep)
{
    std::vector<Job> jobs;
    for (int i = 0; entries != nullptr && i < count; ++i) {
        const std::string entry = entries[i] != nullptr ? entries[i] : "";
        // ip and port are the last two fields, so a name may hold commas.
        const size_t portComma = entry.rfind(',');
        // Read from the right, "A,B,host,104" gives port 104, ip "host" and name "A,B". The test
        // for 0 guards portComma - 1, which would wrap round to npos and search the whole text
        // again.
        const size_t ipComma = portComma == std::string::npos || portComma == 0 ? std::string::npos
                                                                                : entry.rfind(',', portComma - 1);
        Job job;
        job.sweep = sweep;
        if (portComma == std::string::npos || (!sweep && ipComma == std::string::npos)) {
            dcmCallbacks::log("DICOM echo: entry \"%s\" is not %s", entry.c_str(), sweep ? "ip,port" : "name,ip,port");
            continue;
        }
        job.port = entry.substr(portComma + 1);
        if (sweep) {
            job.ip = entry.substr(0, portComma);
            job.name = job.ip;
        } else {
            job.ip = entry.substr(ipComma + 1, portComma - ipComma - 1);
            job.name = entry.substr(0, ipComma);
        }
        if (job.ip.empty() || dcmNodeAddress::portNumber(job.port) == 0) {
            dcmCallbacks::log("DICOM echo: entry \"%s\" has no address or no valid port", entry.c_str());
            continue;
        }
        jobs.push_back(std::move(job));
    }
    std::lock_guard<std::mutex> lock(_mutex);
    if (_stopped || jobs.empty())
        return;
    if (sweep) {
        // _sweepLeft counts the swept hosts that are queued or running; the next sweep is accepted
        // once it is back at 0. Known nodes are queued regardless.
        if (_sweepLeft > 0) {
            dcmCallbacks::log("DICOM echo: a sweep of %zu hosts dropped: %d hosts of the last sweep are still pending",
                              jobs.size(), _sweepLeft);
            return;
        }
        _sweepLeft = int(jobs.size());
    }
    for (Job& job : jobs)
        _queue.push_back(std::move(job));
    // The pool grows to the queue length or poolSize, whichever is smaller: on a new object 3 jobs
    // start 3 threads, 254 start 16. Threads stay until stop(), and later calls reuse them.
    while (_workers.size() < size_t(poolSize) && _workers.size() < _queue.size())
        _workers.emplace_back([this] { work(); });
    _wake.notify_all();
}

void dcmEcho::stop()
{
    // The threads are taken out under the lock but joined outside it, because a worker needs
    // _mutex to wake up and see _stopped. A pool thread must not call this, for it would join
    // itself.
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopped = true;
        _queue.clear();
        workers.swap(_workers);
    }
    _abortSwitch->trip();
    _wake.notify_all();
    for (std::thread& worker : workers)
        worker.join();
}

void dcmEcho::work()
{
    dcmThreadName::set("dcm-echo");
    std::unique_lock<std::mutex> lock(_mutex);
    while (true) {
        _wake.wait(lock, [this] { return _stopped || !_queue.empty(); });
        if (_stopped)
            return;
        const Job job = _queue.front();
        _queue.pop_front();
        lock.unlock();
        // An exception leaving a thread's function would end the program. Catching it here also
        // lets the loop reach the _sweepLeft count below; a swept job that skipped it would block
        // later sweeps.
        try {
            run(job);
        } catch (const std::exception& error) {
            dcmCallbacks::log("DICOM echo of %s:%s ended by an exception: %s", job.ip.c_str(), job.port.c_str(),
                              error.what());
        } catch (...) {
            dcmCallbacks::log("DICOM echo of %s:%s ended by an unknown exception", job.ip.c_str(), job.port.c_str());
        }
        lock.lock();
        if (job.sweep)
            --_sweepLeft;
    }
}

void dcmEcho::run(const Job& job)
{
    dcmNetworkTimeouts timeouts;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        timeouts = _timeouts;
    }
    dcmScuAssociation association(_abortSwitch, timeouts);
    association.addContext(UID_VerificationSOPClass,
                           {UID_LittleEndianExplicitTransferSyntax, UID_LittleEndianImplicitTransferSyntax});
    std::string error;
    const dcmNodeAddress node = dcmNodeAddress::parse(job.ip);
    bool ok = association.open(node.host, std::atoi(job.port.c_str()), callingAe, node.calledTitle(), error);
    if (ok) {
        // status starts at 0, which is also STATUS_Success, so it means something only together
        // with sent.good().
        DIC_US status = 0;
        DcmDataset* detail = nullptr;
        const OFCondition sent = DIMSE_echoUser(association.get(), 1, DIMSE_NONBLOCKING, timeouts.dimseSeconds,
                                                &status, &detail);
        delete detail;
        ok = sent.good() && status == STATUS_Success;
        if (!ok)
            error = sent.bad() ? sent.text() : "the peer answered status " + std::to_string(status);
        association.close(sent.good());
    }
    // Most hosts of a swept subnet run no DICOM node; only known nodes' failures are news.
    if (!ok && !job.sweep && !_abortSwitch->isTripped())
        dcmCallbacks::log("DICOM echo of %s (%s:%s) failed: %s", job.name.c_str(), job.ip.c_str(), job.port.c_str(),
                          error.c_str());
    // A cut echo says nothing about the node, so it is not reported as a failure.
    if (_abortSwitch->isTripped() || (job.sweep && !ok))
        return;
    dcmJsonText json;
    json.add("ok", ok ? 1LL : 0LL)
        .add("appid", node.host + ":" + job.port)
        .add("ip", job.ip)
        .add("port", job.port)
        .add("name", job.name);
    dcmCallbacks::message(dcmMessageId::ECHO_REPLY, json.str().c_str());
}

} // namespace dcmSDK
