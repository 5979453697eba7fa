/*
 * Runs the program from launch to teardown and offers process-wide helpers for quitting, the
 * user's language and opening URLs. run() launches the application, repeats the Director's main
 * loop until the director has ended or a quit is requested, then tears down in a fixed order.
 * SIGTERM, SIGINT and requestQuit() all lead to markQuitRequested(), which only sets atomics that
 * the loop polls. The language comes from the locale environment variables through a prefix table.
 * openURL() gives the URL to an installed hook or, without one, to an xdg-open child process that
 * a detached thread waits for.
 */
#include "Application.h"

#include "base/AutoreleasePool.h"
#include "base/Console.h"
#include "base/Director.h"
#include "base/PoolManager.h"

#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace cocos2d {

namespace {

Application* s_instance = nullptr; // main thread only

std::atomic<bool> s_quitRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the quit flag is set from a signal handler");
// CLOCK_MONOTONIC nanoseconds of the first quit request: std::chrono's
// steady clock on Linux, read with clock_gettime, which a handler may call.
std::atomic<int64_t> s_quitRequestNs{0};
static_assert(std::atomic<int64_t>::is_always_lock_free, "the quit time is set from a signal handler");

// Set through noteWorkerLeftBehind(); run() reads it after applicationWillExit() to choose between
// the full teardown and an immediate exit.
std::atomic<bool> s_workerLeftBehind{false};

std::mutex s_openURLHookMutex; // guards s_openURLHook
Application::OpenURLHook s_openURLHook;

// Runs inside a signal handler as well as in normal code, so it may use only lock-free atomics and
// async-signal-safe calls: no locks, allocation or logging. A call that finds the flag set keeps
// the time already stored.
void markQuitRequested()
{
    if (s_quitRequested.load()) {
        return;
    }
    // The time first: whoever sees the flag reads a time already set.
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 12 s and 500 ns are stored as 12000000500; the cast to 64 bits comes before the
    // multiplication so that it cannot overflow a narrower time_t.
    s_quitRequestNs.store(static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec);
    s_quitRequested.store(true);
}

extern "C" void onQuitSignal(int)
{
    // The handler can interrupt code that is about to read errno, so whatever clock_gettime() does
    // to it must be undone.
    const int savedErrno = errno;
    markQuitRequested();
    errno = savedErrno;
}

// Installs the quit handlers for the life of run() and puts the previous
// ones back afterwards.
class QuitSignals
{
public:
    QuitSignals()
    {
        struct sigaction action;
        std::memset(&action, 0, sizeof(action));
        action.sa_handler = onQuitSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART resumes many interrupted system calls instead of failing them with EINTR; the
        // quit is noticed through the flag, not through a broken call.
        action.sa_flags = SA_RESTART;
        if (sigaction(SIGTERM, &action, &_previousTerm) != 0 || sigaction(SIGINT, &action, &_previousInt) != 0) {
            log("Application::run: cannot install the SIGTERM/SIGINT handlers: %s", std::strerror(errno));
        }
    }
    ~QuitSignals()
    {
        sigaction(SIGTERM, &_previousTerm, nullptr);
        sigaction(SIGINT, &_previousInt, nullptr);
    }

private:
    struct sigaction _previousTerm;
    struct sigaction _previousInt;
};

struct LanguageEntry
{
    const char* prefix;
    LanguageType language;
};

// Matched on the whole prefix, so the order of entries is free. Three Norwegian prefixes share one
// language, which is why this table is longer than kLanguageCodes.
constexpr LanguageEntry kLanguagesByPrefix[] = {
    {"en", LanguageType::ENGLISH},    {"zh", LanguageType::CHINESE},    {"fr", LanguageType::FRENCH},
    {"it", LanguageType::ITALIAN},    {"de", LanguageType::GERMAN},     {"es", LanguageType::SPANISH},
    {"nl", LanguageType::DUTCH},      {"ru", LanguageType::RUSSIAN},    {"ko", LanguageType::KOREAN},
    {"ja", LanguageType::JAPANESE},   {"hu", LanguageType::HUNGARIAN},  {"pt", LanguageType::PORTUGUESE},
    {"ar", LanguageType::ARABIC},     {"no", LanguageType::NORWEGIAN},  {"nb", LanguageType::NORWEGIAN},
    {"nn", LanguageType::NORWEGIAN},  {"pl", LanguageType::POLISH},     {"tr", LanguageType::TURKISH},
    {"uk", LanguageType::UKRAINIAN},  {"ro", LanguageType::ROMANIAN},   {"bg", LanguageType::BULGARIAN},
};

// Indexed by LanguageType.
constexpr const char* kLanguageCodes[] = {"en", "zh", "fr", "it", "de", "es", "nl", "ru", "ko", "ja",
                                          "hu", "pt", "ar", "no", "pl", "tr", "uk", "ro", "bg"};

// LC_ALL overrides LC_MESSAGES, which overrides LANG; a variable set to an empty string counts as
// unset.
std::string localeFromEnvironment()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return std::string();
}

// The lambda captures pid and url by value because the detached thread outlives this call.
void reapInBackground(pid_t pid, const std::string& url)
{
    // xdg-open may wait for the browser it starts: wait for it off the main
    // loop, only so that it does not stay a zombie.
    std::thread([pid, url]() {
        pthread_setname_np(pthread_self(), "openURL-wait");
        int status = 0;
        if (waitpid(pid, &status, 0) < 0) {
            log("Application::openURL: waiting for xdg-open (pid %d) failed: %s", static_cast<int>(pid),
                std::strerror(errno));
        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            // WEXITSTATUS has a meaning only after a normal exit, so a child killed by a signal is
            // logged as -1.
            log("Application::openURL: xdg-open failed for \"%s\" (status %d)", url.c_str(),
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        }
    }).detach();
}

} // namespace

Application::Application()
{
    if (s_instance != nullptr) {
        log("Application: a second application object was made; getInstance() keeps the first");
        return;
    }
    s_instance = this;
}

Application::~Application()
{
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

Application* Application::getInstance()
{
    return s_instance;
}

// Returns 1 when the launch is refused, otherwise 0. The local QuitSignals puts the earlier
// handlers back on return, after the teardown.
int Application::run()
{
    s_quitRequested.store(false);
    s_workerLeftBehind.store(false);
    QuitSignals signals;

    initGLContextAttrs();
    Director* director = Director::getInstance();
    int result = 0;
    if (!applicationDidFinishLaunching()) {
        log("Application::run: the application did not finish launching; exiting");
        result = 1;
    } else {
        // Both conditions are checked between frames, so a quit request lets the current frame
        // finish.
        while (!director->isEnded() && !s_quitRequested.load()) {
            director->mainLoop();
        }
        // No frame runs from here on, and the screens clean up while every
        // service they use still lives: the exit hook then stops those.
        director->end();
        director->purgeScenes();
        applicationWillExit();
        // Read after the exit hook so that a worker reported during it counts. _Exit() runs no
        // destructors or atexit handlers, so nothing is destroyed under a worker still running; it
        // need not flush stdio either, hence the fflush() of all output streams first.
        if (s_workerLeftBehind.load()) {
            log("Application::run: a worker was left behind at quit; ending without the rest of the teardown");
            std::fflush(nullptr);
            std::_Exit(result);
        }
    }
    Director::destroyInstance();
    // Cleared after the director is destroyed, so that objects autoreleased during its teardown
    // are released too.
    PoolManager::getInstance()->getCurrentPool()->clear();
    return result;
}

void Application::noteWorkerLeftBehind()
{
    s_workerLeftBehind.store(true);
}

bool Application::hasLeftWorkersBehind()
{
    return s_workerLeftBehind.load();
}

void Application::requestQuit()
{
    markQuitRequested();
}

// Gives the clock's epoch while no request has ever been recorded, so check isQuitRequested()
// before using the time.
std::chrono::steady_clock::time_point Application::getQuitRequestTime()
{
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(s_quitRequestNs.load()));
}

bool Application::isQuitRequested()
{
    return s_quitRequested.load();
}

void Application::setAnimationInterval(float interval)
{
    Director::getInstance()->setAnimationInterval(interval);
}

LanguageType Application::getCurrentLanguage()
{
    return languageForLocale(localeFromEnvironment());
}

const char* Application::getCurrentLanguageCode()
{
    return codeForLanguage(getCurrentLanguage());
}

// Compares the lower-cased part before the first separator: "pt_BR.UTF-8" gives "pt", hence
// PORTUGUESE. An empty or unknown locale, such as "C", gives ENGLISH.
LanguageType Application::languageForLocale(const std::string& locale)
{
    std::string prefix;
    for (char c : locale) {
        if (c == '_' || c == '.' || c == '@' || c == '-') {
            break;
        }
        // std::tolower() is undefined for negative values other than EOF, which a plain char can
        // hold, hence the cast.
        prefix += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const LanguageEntry& entry : kLanguagesByPrefix) {
        if (prefix == entry.prefix) {
            return entry.language;
        }
    }
    return LanguageType::ENGLISH;
}

const char* Application::codeForLanguage(LanguageType language)
{
    const auto index = static_cast<size_t>(language);
    // Values past the table fall back to "en". A new LanguageType needs its code at the matching
    // position in kLanguageCodes.
    if (index >= sizeof(kLanguageCodes) / sizeof(kLanguageCodes[0])) {
        return kLanguageCodes[0];
    }
    return kLanguageCodes[index];
}

// An empty hook restores the xdg-open path.
void Application::setOpenURLHook(OpenURLHook hook)
{
    std::lock_guard<std::mutex> lock(s_openURLHookMutex);
    s_openURLHook = std::move(hook);
}

// With a hook, the result is the hook's. Otherwise true means only that xdg-open was started; a
// later failure is just logged by the waiting thread.
bool Application::openURL(const std::string& url)
{
    OpenURLHook hook;
    {
        std::lock_guard<std::mutex> lock(s_openURLHookMutex);
        // Copied under the lock and called outside it, so a hook may itself call setOpenURLHook()
        // without deadlock.
        hook = s_openURLHook;
    }
    if (hook) {
        return hook(url);
    }
    if (url.empty()) {
        log("Application::openURL: no URL given");
        return false;
    }
    if (url[0] == '-') {
        // xdg-open would read it as an option.
        log("Application::openURL: refused \"%s\": a URL does not start with '-'", url.c_str());
        return false;
    }
    // argv takes mutable char pointers, hence the local copies. No shell is involved: the URL
    // arrives as a single argument, with spaces and '&' unchanged.
    char program[] = "xdg-open";
    std::string argument = url;
    char* argv[] = {program, argument.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp() returns the error number itself, so the message uses that and not errno.
    const int error = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
    if (error != 0) {
        log("Application::openURL: cannot start xdg-open for \"%s\": %s", url.c_str(), std::strerror(error));
        return false;
    }
    reapInBackground(pid, url);
    return true;
}

} // namespace cocos2d
