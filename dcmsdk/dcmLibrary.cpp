#include "dcmLibrary.h"

#include "dcmCallbacks.h"
#include "dcmReadTag.h"
#include "detail/dcmJ2kCodec.h"

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcdict.h"
#include "dcmtk/dcmdata/dcrledrg.h"
#include "dcmtk/dcmimage/diregist.h"
#include "dcmtk/dcmjpeg/djdecode.h"
#include "dcmtk/dcmjpls/djdecode.h"
#include "dcmtk/dcmnet/dul.h"
#include "dcmtk/oflog/appender.h"
#include "dcmtk/oflog/logger.h"
#include "dcmtk/oflog/oflog.h"
#include "dcmtk/oflog/spi/logevent.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace dcmSDK {

namespace {

// Hands every DCMTK log event to the library's log hook, so that nothing
// DCMTK says reaches stderr.
class HookAppender : public dcmtk::log4cplus::Appender
{
public:
    ~HookAppender() override { destructorImpl(); }
    void close() override { closed = true; }

protected:
    void append(const dcmtk::log4cplus::spi::InternalLoggingEvent& event) override
    {
        const char* level = "info";
        if (event.getLogLevel() >= dcmtk::log4cplus::ERROR_LOG_LEVEL)
            level = "error";
        else if (event.getLogLevel() >= dcmtk::log4cplus::WARN_LOG_LEVEL)
            level = "warning";
        dcmCallbacks::log("DCMTK %s (%s): %s", level, event.getLoggerName().c_str(), event.getMessage().c_str());
    }
};

// Guards started below; held while codecs are registered or released.
std::mutex stateMutex;
bool started = false;
std::once_flag logRouteOnce;

// Threads that hold a dcmLibraryUser; waitForUsers() sleeps on usersGone.
std::mutex usersMutex;
std::condition_variable usersGone;
int users = 0;

void routeDcmtkLog()
{
    // Loading DCMTK has configured its root logger with a console appender;
    // replace it for the whole process. The route stays after destroy():
    // removing it would bring stderr output back.
    dcmtk::log4cplus::Logger root = dcmtk::log4cplus::Logger::getRoot();
    root.removeAllAppenders();
    root.addAppender(dcmtk::log4cplus::SharedAppenderPtr(new HookAppender()));
    root.setLogLevel(dcmtk::log4cplus::WARN_LOG_LEVEL);
}

} // namespace

void dcmLibrary::start()
{
    std::call_once(logRouteOnce, routeDcmtkLog);
    std::lock_guard<std::mutex> lock(stateMutex);
    if (started)
        return;
    if (!dcmDataDict.isDictionaryLoaded())
        dcmCallbacks::log("dcmSDK start: DCMTK's data dictionary is not loaded (check DCMDICTPATH); tag names and implicit VR files will be wrong");
    // Colour is converted to RGB where the dataset says YBR; decoded colour
    // comes back colour-by-pixel.
    DJDecoderRegistration::registerCodecs(EDC_photometricInterpretation, EUC_never, EPC_colorByPixel);
    DJLSDecoderRegistration::registerCodecs(EJLSUC_never, EJLSPC_colorByPixel);
    DcmRLEDecoderRegistration::registerCodecs();
    dcmJ2kCodec::registerCodec();
    // A peer's address is shown as it is: a reverse lookup per association
    // costs seconds on a network without DNS.
    dcmDisableGethostbyaddr.set(OFTrue);
    dcmConnectionTimeout.set(defaultConnectSeconds);
    started = true;
}

void dcmLibrary::destroy()
{
    std::lock_guard<std::mutex> lock(stateMutex);
    if (started) {
        dcmJ2kCodec::deregisterCodec();
        DcmRLEDecoderRegistration::cleanup();
        DJLSDecoderRegistration::cleanup();
        DJDecoderRegistration::cleanup();
        started = false;
    }
    dcmReadTag::releaseAllRecords();
}

void dcmLibrary::loadDictionaryInBackground()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Counted before the thread exists, so an exit that follows at once
        // still waits for it.
        auto user = std::make_shared<dcmLibraryUser>();
        try {
            std::thread([user] { (void)dcmDataDict.isDictionaryLoaded(); }).detach();
        } catch (const std::system_error&) {
            // No thread: the first use reads the dictionary as it always could.
        }
    });
}

bool dcmLibrary::isStarted()
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return started;
}

void dcmLibrary::setConnectTimeout(int seconds)
{
    start();
    dcmConnectionTimeout.set(seconds);
}

void dcmLibrary::waitForUsers()
{
    std::unique_lock<std::mutex> lock(usersMutex);
    usersGone.wait(lock, [] { return users == 0; });
}

int dcmLibrary::userCount()
{
    std::lock_guard<std::mutex> lock(usersMutex);
    return users;
}

dcmLibraryUser::dcmLibraryUser()
{
    std::lock_guard<std::mutex> lock(usersMutex);
    ++users;
}

dcmLibraryUser::~dcmLibraryUser()
{
    std::lock_guard<std::mutex> lock(usersMutex);
    if (--users == 0)
        usersGone.notify_all();
}

void dcmsdk_destroy()
{
    dcmLibrary::destroy();
}

} // namespace dcmSDK
