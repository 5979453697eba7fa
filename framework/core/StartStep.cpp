/*
 * Guards a start-up step with a marker file that exists while the step runs. The constructor
 * derives the marker's path, begin() creates the file, and the destructor removes it. If the
 * process dies in between, the marker survives and the next begin() returns false, telling the
 * caller to skip the step.
 */
#include "StartStep.h"

#include "base/Console.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace NSUI {

namespace {

std::string withoutTrailingSlashes(std::string path)
{
    // Without this, "/a/b/" would yield an empty name below; a lone "/" is kept.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

} // namespace

StartStep::StartStep(const std::string& step, const std::string& folder)
    : _step(step)
    , _folder(withoutTrailingSlashes(folder))
{
    // Folder "/a/b" with step "scan" gives "/a/.b.scan", beside the folder, so deleting the folder
    // leaves the marker.
    const size_t slash = _folder.rfind('/');
    const std::string parent = slash == std::string::npos ? std::string() : _folder.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? _folder : _folder.substr(slash + 1);
    _marker = parent + "." + name + "." + _step;
}

StartStep::~StartStep()
{
    if (_written && ::unlink(_marker.c_str()) != 0 && errno != ENOENT) {
        cocos2d::log("start: cannot remove the marker %s: %s", _marker.c_str(), std::strerror(errno));
    }
}

bool StartStep::begin()
{
    struct stat info {};
    if (::lstat(_marker.c_str(), &info) == 0) {
        cocos2d::log("start: the last start never finished the step \"%s\" on %s; it is not run again while %s "
                     "stays",
                     _step.c_str(), _folder.c_str(), _marker.c_str());
        return false;
    }
    // O_EXCL makes creation fail if the name appeared after the lstat check.
    const int fd = ::open(_marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == ENOENT) {
            return true; // no parent, so no folder: nothing to guard
        }
        cocos2d::log("start: cannot write the marker %s: %s; the step \"%s\" runs without it", _marker.c_str(),
                     std::strerror(errno), _step.c_str());
        return true;
    }
    const std::string text = _step + "\n" + _folder + "\n";
    // The result can be ignored because begin() tests only that the marker exists, not its text.
    const ssize_t ignored = ::write(fd, text.data(), text.size());
    (void)ignored;
    ::close(fd);
    _written = true;
    return true;
}

} // namespace NSUI
