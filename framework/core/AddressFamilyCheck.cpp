#include "AddressFamilyCheck.h"

#include "DebugLog.h"
#include "NetworkInfo.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <pthread.h>
#include <string>
#include <system_error>
#include <thread>

namespace NSUI {

namespace {

constexpr uint32_t recheckIntervalSeconds = 60000000u;

// The three process-wide fields: written by the check thread, read by any caller.
std::atomic<bool> checking{false};
std::atomic<bool> cachedResult{false};
std::atomic<uint32_t> lastStart{0};

uint32_t nowSeconds()
{
    return static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr)));
}

void runCheck()
{
    pthread_setname_np(pthread_self(), "addrFamilyCheck");
    const uint32_t started = nowSeconds();
    std::string hostName;
    std::string addresses;
    std::string masks;
    getLocalNetworkInfo(hostName, addresses, masks);
    cachedResult.store(addresses.find(':') != std::string::npos);
    lastStart.store(started);
    checking.store(false);
}

} // namespace

bool hasIPv6Address()
{
    const uint32_t now = nowSeconds();
    bool idle = false;
    // The flag is taken here rather than on the new thread, so two callers
    // can never both start a check.
    if (now - lastStart.load() >= recheckIntervalSeconds && checking.compare_exchange_strong(idle, true)) {
        lastStart.store(now);
        try {
            std::thread(runCheck).detach();
        } catch (const std::system_error& error) {
            debugLog("hasIPv6Address: starting the check thread failed: %s", error.what());
            checking.store(false);
        }
    }
    return cachedResult.load();
}

bool isNetworkAvailable()
{
    return hasIPv6Address();
}

bool isAddressFamilyCheckRunning()
{
    return checking.load();
}

} // namespace NSUI
