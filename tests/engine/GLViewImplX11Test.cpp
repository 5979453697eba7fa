// test-labels: gl
// A real window on a private X server: the window is read back from the
// server (not from GL), so this checks what a person would see on screen.
#include "TestImageFiles.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines macros (None, Bool, ...) that gtest's names collide with.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using testing_support::TestImageFiles;

namespace {

constexpr int kWaitMs = 15000;
const char* const kTitle = "glenarch window test";

using Clock = std::chrono::steady_clock;

pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment,
            const std::string& logPath = std::string())
{
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment(extraEnvironment);
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        bool replaced = false;
        for (const std::string& extra : extraEnvironment) {
            if (entry.compare(0, entry.find('=') + 1, extra.substr(0, extra.find('=') + 1)) == 0) replaced = true;
        }
        if (!replaced) environment.push_back(entry);
    }
    std::vector<char*> envp;
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!logPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// Waits for the process to exit; its exit code, or -1 when it did not exit in time.
int waitForExit(pid_t pid, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

void stop(pid_t pid)
{
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (waitForExit(pid, 5000) < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A private Xvfb on the first free display; stopped by the destructor.
class PrivateXServer
{
public:
    PrivateXServer()
    {
        int fds[2];
        if (pipe(fds) != 0) return;
        _pid = spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "640x480x24",
                      "-nolisten", "tcp"},
                     {});
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
        while (_pid > 0 && Clock::now() < deadline && number.find('\n') == std::string::npos) {
            if (poll(&p, 1, 100) > 0) {
                char c = 0;
                if (read(fds[0], &c, 1) != 1) break;
                number.push_back(c);
            }
        }
        close(fds[0]);
        if (!number.empty() && number.back() == '\n') {
            number.pop_back();
            _display = ":" + number;
        }
    }
    ~PrivateXServer() { stop(_pid); }
    const std::string& display() const { return _display; }

private:
    pid_t _pid = -1;
    std::string _display;
};

Window findWindow(Display* display, Window parent, const char* title)
{
    Window root = 0, parentOut = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, parent, &root, &parentOut, &children, &count) == 0) return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
            if (std::strcmp(name, title) == 0) found = children[i];
            XFree(name);
        }
        if (found == 0) found = findWindow(display, children[i], title);
    }
    if (children != nullptr) XFree(children);
    return found;
}

struct Rgb
{
    int r, g, b;
};

Rgb pixel(XImage* image, int x, int y)
{
    const unsigned long p = XGetPixel(image, x, y);
    auto channel = [p](unsigned long mask) {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0) {
            mask >>= 1;
            ++shift;
        }
        return static_cast<int>((p >> shift) & mask);
    };
    return Rgb{channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask)};
}

bool near(const Rgb& c, int r, int g, int b)
{
    return std::abs(c.r - r) <= 2 && std::abs(c.g - g) <= 2 && std::abs(c.b - b) <= 2;
}

// 40x40: red top-left, green top-right, blue bottom-left, yellow bottom-right.
std::vector<unsigned char> quadrants()
{
    std::vector<unsigned char> rgb(40 * 40 * 3);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            unsigned char* p = &rgb[(static_cast<size_t>(y) * 40 + x) * 3];
            const bool top = y < 20, left = x < 20;
            p[0] = (top && left) || (!top && !left) ? 255 : 0;
            p[1] = !left ? 255 : 0;
            p[2] = !top && left ? 255 : 0;
        }
    }
    return rgb;
}

} // namespace

TEST(GLViewImplX11, ARealWindowShowsTheSceneTheRightWayUpAndClosesOnRequest)
{
    PrivateXServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    TestImageFiles files;
    const std::string picture = files.writePng("quadrants.png", 40, 40, quadrants(), false);
    const std::string childLog = files.folder() + "/child.log";
    const pid_t child = spawn({GLENARCH_WINDOW_CHILD, kTitle, "30", "40", "320", "240", picture},
                              {"DISPLAY=" + server.display(), "SDL_VIDEODRIVER=x11"}, childLog);
    ASSERT_GT(child, 0) << "cannot start " << GLENARCH_WINDOW_CHILD;

    Display* display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr) << "cannot connect to " << server.display();
    Window window = 0;
    XImage* image = nullptr;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    // Until the window exists and shows the sprite's top-left quadrant.
    while (Clock::now() < deadline) {
        if (window == 0) window = findWindow(display, DefaultRootWindow(display), kTitle);
        if (window != 0) {
            if (image != nullptr) XDestroyImage(image);
            image = XGetImage(display, window, 0, 0, 320, 240, AllPlanes, ZPixmap);
            if (image != nullptr && near(pixel(image, 150, 110), 255, 0, 0)) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(window, 0u) << "no window titled \"" << kTitle << "\"; child log:\n" << readFile(childLog);
    ASSERT_NE(image, nullptr);

    XWindowAttributes attributes;
    ASSERT_NE(XGetWindowAttributes(display, window, &attributes), 0);
    EXPECT_EQ(attributes.width, 320);
    EXPECT_EQ(attributes.height, 240);

    // X rows run from the top: the sprite (centred) spans x 140..180, y 100..140.
    struct Probe
    {
        int x, y, r, g, b;
        const char* what;
    };
    const Probe probes[] = {
        {150, 110, 255, 0, 0, "top-left quadrant red"},
        {170, 110, 0, 255, 0, "top-right quadrant green"},
        {150, 130, 0, 0, 255, "bottom-left quadrant blue"},
        {170, 130, 255, 255, 0, "bottom-right quadrant yellow"},
        {300, 20, 233, 239, 249, "the clear colour"},
    };
    for (const Probe& p : probes) {
        const Rgb c = pixel(image, p.x, p.y);
        EXPECT_TRUE(near(c, p.r, p.g, p.b)) << p.what << ": (" << c.r << ", " << c.g << ", " << c.b << ")";
    }
    // The label's dark letters, near the bottom-left corner.
    int dark = 0;
    for (int y = 180; y < 235; ++y) {
        for (int x = 5; x < 150; ++x) {
            if (pixel(image, x, y).r < 100) ++dark;
        }
    }
    EXPECT_GT(dark, 20) << "the label shows";
    XDestroyImage(image);

    // Asked to close, as a window manager does it.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &close);
    XFlush(display);
    const int code = waitForExit(child, kWaitMs);
    if (code < 0) stop(child);
    EXPECT_EQ(code, 0) << "child log:\n" << readFile(childLog);
    XCloseDisplay(display);
}
