// test-labels: gl
// A real window on a private X server: the window is read back from the
// server (not from GL), so this checks what a person would see on screen.
#include "ChildProcess.h"
#include "PrivateXServer.h"
#include "TestImageFiles.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines macros (None, Bool, ...) that gtest's names collide with.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using testing_support::PrivateXServer;
using testing_support::TestImageFiles;
using testing_support::readWholeFile;
using testing_support::spawnChild;
using testing_support::stopChild;
using testing_support::waitForChild;

namespace {

constexpr int kWaitMs = 15000;
const char* const kTitle = "glenarch window test";

using Clock = std::chrono::steady_clock;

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
    const pid_t child = spawnChild({GLENARCH_WINDOW_CHILD, kTitle, "30", "40", "320", "240", picture},
                              {"DISPLAY=" + server.display(), "SDL_VIDEODRIVER=x11"}, childLog);
    ASSERT_GT(child, 0) << "cannot start " << GLENARCH_WINDOW_CHILD;

    Display* display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr) << "cannot connect to " << server.display();
    // The window is searched for while the child is still making it, and SDL
    // makes and drops helper windows meanwhile: a query can name a window that
    // has just gone. Xlib's default handler would exit this process there and
    // leave the child holding the test's output open until the time-out.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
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
    ASSERT_NE(window, 0u) << "no window titled \"" << kTitle << "\"; child log:\n" << readWholeFile(childLog);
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
    const int code = waitForChild(child, kWaitMs);
    if (code < 0) stopChild(child);
    EXPECT_EQ(code, 0) << "child log:\n" << readWholeFile(childLog);
    XCloseDisplay(display);
}
