/*
 * Offers a share to the platform's hook first, then to the desktop's mail program, then to a
 * folder chooser. start() picks the route, and the desktop steps run one after another on their
 * own thread, each falling through to the next when it cannot do the job. Those routes end in
 * deliver(), which logs the outcome and passes it to the main loop. The program runner is the one
 * piece of shared state and is read under its mutex.
 */
#include "shareHandOff.h"

#include "DebugLog.h"
#include "FileUtil.h"
#include "NSMainLoop.h"
#include "NSRunableThread.h"
#include "StringUtil.h"
#include "UIJson.h"

#include "platform/FileUtils.h"
#include "platform/ProgramRun.h"

#include <memory>
#include <mutex>

namespace {

std::mutex s_runnerMutex; // guards s_runner
// Empty until setProgramRunner() is called, which makes run() use the real program launcher.
shareHandOff::ProgramRunner s_runner;

int run(const std::vector<std::string>& argv, std::string& output)
{
    shareHandOff::ProgramRunner runner;
    {
        // The runner is copied under the lock and called outside it, so a program that waits for
        // the user does not block setProgramRunner().
        std::lock_guard<std::mutex> lock(s_runnerMutex);
        runner = s_runner;
    }
    return runner ? runner(argv, output) : cocos2d::runProgram(argv, output);
}

// The user may quit while the chooser is open or the copies run: an answer
// after the main loop has gone is dropped, never a new director made for it
// on this thread.
void deliver(const shareHandOff::Done& whenDone, shareHandOff::Outcome outcome, const std::string& text)
{
    NSUI::debugLog("share hand-off: %s", text.c_str());
    // The closure holds its own copies, since the thread that delivers may be gone by the time the
    // main loop runs it.
    NSUI::NSMainLoop::handBack(nullptr, [whenDone, outcome, text]() { whenDone(shareHandOff::Result{outcome, text}); });
}

bool mailProgramSetUp()
{
    std::string handler;
    const int code = run({"xdg-mime", "query", "default", "x-scheme-handler/mailto"}, handler);
    // Exit code 0 is not enough: a blank answer means that no handler is named.
    return code == 0 && handler.find_first_not_of(" \t\r\n") != std::string::npos;
}

bool handToMailProgram(const std::string& subject, const std::string& body, const std::vector<std::string>& files)
{
    // Subject, body and paths are separate arguments, so spaces and quotes in them need no
    // escaping.
    std::vector<std::string> argv = {"xdg-email", "--utf8", "--subject", subject, "--body", body};
    for (const std::string& file : files) {
        argv.push_back("--attach");
        argv.push_back(file);
    }
    std::string ignored;
    const int code = run(argv, ignored);
    if (code != 0) {
        NSUI::debugLog("share hand-off: xdg-email failed with exit code %d", code);
    }
    return code == 0;
}

std::string fileName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// On the chooser's thread: copies the attachments into the chosen folder.
void saveInto(const std::string& folder, const std::vector<std::string>& files, const shareHandOff::Done& whenDone)
{
    if (folder.empty()) {
        deliver(whenDone, shareHandOff::Outcome::NOT_SAVED, shareHandOff::kNotSaved);
        return;
    }
    // Both "/a/b" and "/a/b/" become "/a/b/", ready for a file name to be appended.
    const std::string into = folder.back() == '/' ? folder : folder + "/";
    for (const std::string& file : files) {
        // The first failed copy ends the loop; files copied before it stay in the folder.
        if (!NSUI::copyFile(file, into + fileName(file))) {
            deliver(whenDone, shareHandOff::Outcome::FAILED,
                    std::string(shareHandOff::kNotSaved) + ": cannot copy " + fileName(file) + " to " + folder);
            return;
        }
    }
    deliver(whenDone, shareHandOff::Outcome::SAVED, shareHandOff::kSavedTo + folder);
}

} // namespace

void shareHandOff::setProgramRunner(ProgramRunner runner)
{
    std::lock_guard<std::mutex> lock(s_runnerMutex);
    s_runner = std::move(runner);
}

// Two files give the keys "0" and "1" and a "number" of "2"; no files give only a "number" of "0".
std::string shareHandOff::attachmentList(const std::vector<std::string>& files)
{
    std::string json;
    for (size_t i = 0; i < files.size(); ++i) {
        NSUI::UIJson::setString(json, std::to_string(i), files[i]);
    }
    NSUI::UIJson::setString(json, "number", std::to_string(files.size()));
    return json;
}

void shareHandOff::start(const std::string& subject, const std::string& body, const std::vector<std::string>& files,
                         Done whenDone)
{
    // Calling an empty std::function throws, so a missing callback becomes one that does nothing.
    if (!whenDone) {
        whenDone = [](const Result&) {};
    }
    if (NSUI::hasMailHandOffHook()) {
        // On this route whenDone runs before start() returns, unlike on the desktop routes.
        whenDone(Result{Outcome::PLATFORM_ANSWER, NSUI::emptyString(subject, body, attachmentList(files))});
        return;
    }
    // The programs may wait for the user: never on the main loop.
    NSUI::NSRunableThread::create(
        [subject, body, files, whenDone](void*) {
            // The second call runs only if a mail handler is named; a failure of either leads to
            // the chooser.
            if (mailProgramSetUp() && handToMailProgram(subject, body, files)) {
                deliver(whenDone, Outcome::HANDED, kHanded);
                return;
            }
            const bool asked = cocos2d::FileUtils::getInstance()->openFileDialogAsync(
                "", cocos2d::FileUtils::FileDialogKind::FOLDER,
                [files, whenDone](const std::string& folder) { saveInto(folder, files, whenDone); });
            // A refused request is reported here, so the caller still gets an outcome.
            if (!asked) {
                deliver(whenDone, Outcome::FAILED, std::string(kNotSaved) + ": the file chooser is already open");
            }
        },
        nullptr);
}
