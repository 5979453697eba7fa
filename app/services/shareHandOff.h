// shareHandOff: gives what the user shares (a subject, a text and attachment
// files) to someone who can send it. Where the platform has its own mail
// hand-off (NSUI::emptyString with a hook), that one takes it and answers at
// once. On the desktop: the user's mail program through "xdg-email --attach"
// when one is set up ("xdg-mime query default x-scheme-handler/mailto" names
// one); otherwise, or when it fails, the folder chooser asks where to save
// the attachments and they are copied there. The outcome reaches whenDone on
// the main loop:
//   mail program took it    -> HANDED, "Handed to the mail program"
//   attachments copied      -> SAVED, "Saved to <folder>"
//   a copy failed           -> FAILED, "Not saved: cannot copy <file> to <folder>"
//   chooser cancelled       -> NOT_SAVED, "Not saved"
//   chooser already open    -> FAILED, "Not saved: the file chooser is already open"
//
// Threads: start() on the main loop; the programs and the copies run on a
// one-off thread and on the chooser's; whenDone runs on the main loop, and
// the caller keeps alive (retains) whatever it touches. An outcome that
// comes after the main loop has gone (the user quit meanwhile) is dropped.
#pragma once

#include <functional>
#include <string>
#include <vector>

class shareHandOff
{
public:
    enum class Outcome : int
    {
        PLATFORM_ANSWER = 0, // the platform's own hand-off answered; text is its answer
        HANDED = 1,
        SAVED = 2,
        FAILED = 3,
        NOT_SAVED = 4,
    };
    struct Result
    {
        Outcome outcome = Outcome::NOT_SAVED;
        std::string text;
    };
    using Done = std::function<void(const Result&)>;
    // Runs a program (argv, no shell), fills its output and returns its exit
    // code, -1 when it cannot run. Tests replace it, so that no mail program
    // ever starts; an empty function restores the real one. Any thread.
    using ProgramRunner = std::function<int(const std::vector<std::string>& argv, std::string& output)>;

    static constexpr const char* kHanded = "Handed to the mail program";
    static constexpr const char* kSavedTo = "Saved to ";
    static constexpr const char* kNotSaved = "Not saved";

    static void setProgramRunner(ProgramRunner runner);
    static void start(const std::string& subject, const std::string& body, const std::vector<std::string>& files,
                      Done whenDone);
    // The attachment list the platform's hand-off takes: {"0": path, ..., "number": "n"}.
    static std::string attachmentList(const std::vector<std::string>& files);
};
