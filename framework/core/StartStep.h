// StartStep: one step of the program's own work at start on one folder
// (removing what the last run unpacked, clearing old caches) that must never
// bring down two starts in a row. A marker naming the step and the folder is
// written before the step and removed after it; a start that finds the
// marker left behind knows the step crashed or hung the last start, logs the
// step and the folder and skips it. The marker then stays, so no later start
// runs that step on that folder again until someone removes it.
//
// The marker lies beside the folder: "<parent>/.<folder name>.<step>".
//
// Owner: the caller, on the stack around the step; any thread.
#pragma once
#include <string>

namespace NSUI {

class StartStep
{
public:
    // step: a short name without slashes, in the marker's name and the log.
    StartStep(const std::string& step, const std::string& folder);
    ~StartStep();
    StartStep(const StartStep&) = delete;
    StartStep& operator=(const StartStep&) = delete;

    // True when the step may run: the marker is written (or cannot be, which
    // is logged and does not stop the step). False when an earlier start
    // never came back from it.
    bool begin();

    const std::string& getMarkerPath() const { return _marker; }

private:
    std::string _step;
    std::string _folder;
    std::string _marker;
    bool _written = false;
};

} // namespace NSUI
