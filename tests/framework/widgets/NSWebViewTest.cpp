// test-labels: gl
#include "NSWebView.h"

#include "NSActivity.h"
#include "NSHttpClient.h"
#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NSResponseWindow.h"
#include "NotificationIds.h"
#include "WebCanvas.h"
#include "WebPage.h"

#include "2d/Scene.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventListenerTouchOneByOne.h"
#include "base/base64.h"
#include "renderer/Image.h"

#include "HeadlessDirector.h"
#include "HeadlessInput.h"
#include "HttpTestServer.h"
#include "OffscreenDirector.h"
#include "platform/GLViewImpl.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace cocos2d;
using NSUI::NSWebView;
using NSUI::WebCanvas;
using testing_support::HeadlessDirector;
using testing_support::HeadlessInput;
using testing_support::HttpTestReply;
using testing_support::OffscreenDirector;

namespace {

// Upper bound of each wait, so a page that does not come fails its test instead of hanging it.
constexpr int kWaitMs = 10000;
const Size kWindow(400, 300);

std::string nestedDivs(int depth)
{
    std::string html;
    // 11 is the length of "<div>" plus "</div>"; a depth of 100,000 gives about 1.1 MB.
    html.reserve(depth * 11);
    for (int i = 0; i < depth; ++i) html += "<div>";
    html += "deep";
    for (int i = 0; i < depth; ++i) html += "</div>";
    return html;
}

// A 4 x 4 PNG of one colour.
std::string writePng(const testing_support::TempDir& dir, const std::string& name, Color4B color)
{
    std::vector<unsigned char> pixels;
    // Alpha is fixed at 255, whatever the colour passed in says, so the premultiplied flag below
    // changes no channel.
    for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), {color.r, color.g, color.b, 255});
    Image image;
    EXPECT_TRUE(image.initWithRawData(pixels.data(), pixels.size(), 4, 4, true));
    const std::string path = dir.file(name);
    EXPECT_TRUE(image.saveToFile(path, false));
    return path;
}

// Pixels whose red is well below white's: ink of text.
int inkPixels(const Image& image, int x0, int y0, int x1, int y1)
{
    // The ranges leave out x1 and y1, and y counts up from the bottom row: in a window 300 high,
    // 260 to 300 is the top 40 rows. Only red is looked at, so a green or blue background would
    // count as ink as well; use it on light pages.
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) count += OffscreenDirector::pixelAt(image, x, y).r < 128 ? 1 : 0;
    return count;
}

// Draws real pages offscreen and reads the pixels back. Each test gets its own window of kWindow
// size, HTTP server, temporary directory and a view already in the scene.
class NSWebViewPixelTest : public ::testing::Test
{
public:
    NSWebViewPixelTest() : frames(kWindow), input(frames.view()) {}

    void SetUp() override
    {
        // Checked here and not in the constructor, since a failed ASSERT in SetUp() keeps the test
        // body from running.
        ASSERT_TRUE(frames.isReady());
        ASSERT_TRUE(server.start());
        scene = frames.startScene();
        view = NSWebView::create();
        scene->addChild(view);
    }

    void TearDown() override
    {
        // Both are singletons that would outlive the test, so they are destroyed to give the next
        // one a fresh start. The client goes before the server it talks to.
        NSUI::NSHttpClient::destroyInstance();
        NSUI::NSNotificationCenter::destroyInstance();
        server.stop();
    }

    // Window pixel of a point given from the view's top-left corner.
    Color4B at(const Image& image, int x, int yFromTop) const
    {
        // Image rows count from the bottom, so the view's row 0 is image row 299 and row 55 is
        // 244.
        return OffscreenDirector::pixelAt(image, x, static_cast<int>(kWindow.height) - 1 - yFromTop);
    }

    // Must stay ahead of input, which is constructed from this director's view.
    OffscreenDirector frames;
    HeadlessInput input;
    testing_support::HttpTestServer server;
    testing_support::TempDir dir;
    Scene* scene = nullptr;
    NSWebView* view = nullptr;
};

struct PageCase
{
    const char* name;
    // Called only when the case's turn comes, so it can write files or set up a reply just before
    // the load.
    std::function<std::string(NSWebViewPixelTest&)> address; // handed to loadURL
    // True makes the loop wait for page text. A page without text gives nothing to wait for and
    // must be ready by the time it is drawn.
    bool hasText;
    std::function<void(NSWebViewPixelTest&, const Image&)> check;
};

TEST_F(NSWebViewPixelTest, PagesAreDrawnWhereTheirMarkupPutsThem)
{
    const Color4B red(255, 0, 0, 255);
    const Color4B green(0, 255, 0, 255);
    const Color4B blue(0, 0, 255, 255);
    // Shared by several cases below: the file pages lie in the same directory and name it by its
    // relative path, and the remote page points at it by its full path.
    const std::string png = writePng(dir, "dot.png", blue);
    const std::vector<PageCase> cases = {
        {"a coloured block at its place",
         [](NSWebViewPixelTest&) {
             // loadURL() also takes markup itself in place of an address. The padding puts the
             // block at x 50 to 109 and y 40 to 69 from the top, so (80, 55) is inside, x 45 is
             // left of it and y 75 is under it.
             return std::string("<body style=\"margin:0;padding:40px 0 0 50px\">"
                                "<div style=\"width:60px;height:30px;background-color:#ff0000\"></div></body>");
         },
         false,
         [&](NSWebViewPixelTest& t, const Image& image) {
             EXPECT_EQ(t.at(image, 80, 55), red);
             EXPECT_EQ(t.at(image, 45, 55), Color4B::WHITE);  // left of it
             EXPECT_EQ(t.at(image, 80, 75), Color4B::WHITE);  // under it
         }},
        {"a heading's box holds text",
         [](NSWebViewPixelTest&) { return std::string("<h1 style=\"margin:0\">Heading</h1><p>below</p>"); },
         true,
         [&](NSWebViewPixelTest& t, const Image& image) {
             // The top 40 rows, where the heading stands as its margin is 0.
             EXPECT_GT(inkPixels(image, 0, 260, 200, 300), 100);
             EXPECT_EQ(t.view->getPageText(), "Heading\nbelow");
         }},
        {"a local PNG of a file page",
         [&](NSWebViewPixelTest& t) {
             const std::string page = t.dir.file("page.html");
             FILE* f = fopen(page.c_str(), "w");
             // The relative source resolves against the page's own directory. The 4 x 4 image is
             // stretched to 40 x 40, so (20, 20) is its middle.
             fputs("<body style=\"margin:0\"><img src=\"dot.png\" width=\"40\" height=\"40\"></body>", f);
             fclose(f);
             return "file://" + page;
         },
         false,
         [&](NSWebViewPixelTest& t, const Image& image) { EXPECT_EQ(t.at(image, 20, 20), blue); }},
        {"a tiled background over a huge box, drawn only where seen",
         [&](NSWebViewPixelTest& t) {
             const std::string page = t.dir.file("tiles.html");
             FILE* f = fopen(page.c_str(), "w");
             // With tiles of 4 x 4 this box would take 250,000 by 250,000 of them, far too many to
             // draw. The 400 x 300 window needs 100 by 75.
             fputs("<body style=\"margin:0\"><div style=\"width:1000000px;height:1000000px;"
                   "background-image:url(dot.png)\"></div></body>",
                   f);
             fclose(f);
             return "file://" + page;
         },
         false,
         [&](NSWebViewPixelTest& t, const Image& image) {
             // Two opposite corners, so the tiles have to reach across the whole window and not
             // just its start.
             EXPECT_EQ(t.at(image, 10, 10), blue);
             EXPECT_EQ(t.at(image, 390, 290), blue);
         }},
        {"a local stylesheet of a file page",
         [&](NSWebViewPixelTest& t) {
             FILE* css = fopen(t.dir.file("look.css").c_str(), "w");
             fputs("body { margin: 0; background-color: #0000ff; }", css);
             fclose(css);
             const std::string page = t.dir.file("styled.html");
             FILE* f = fopen(page.c_str(), "w");
             fputs("<head><link rel=\"stylesheet\" href=\"look.css\"></head><body><p>styled</p></body>", f);
             fclose(f);
             return "file://" + page;
         },
         true,
         [&](NSWebViewPixelTest& t, const Image& image) { EXPECT_EQ(t.at(image, 390, 290), blue); }},
        {"a remote page gets no local stylesheet",
         [&](NSWebViewPixelTest& t) {
             HttpTestReply reply;
             // Links the look.css that the case before this one wrote. Keep that order: without
             // the file the page would stay white in any case and the check would prove nothing.
             reply.body = "<head><link rel=\"stylesheet\" href=\"file://" + t.dir.file("look.css") +
                          "\"></head><body><p>unstyled</p></body>";
             t.server.setReply("/css.html", reply);
             return t.server.url("/css.html");
         },
         true,
         [&](NSWebViewPixelTest& t, const Image& image) { EXPECT_EQ(t.at(image, 390, 290), Color4B::WHITE); }},
        {"a script changes nothing",
         [](NSWebViewPixelTest&) {
             return std::string("<body style=\"background-color:#00ff00\"><p>kept</p>"
                                "<script>document.body.style.backgroundColor='#ff0000';document.write('ran')"
                                "</script></body>");
         },
         true,
         [&](NSWebViewPixelTest& t, const Image& image) {
             // Neither effect of the script may show: the background stays green, and the text
             // holds neither its output nor its source.
             EXPECT_EQ(t.at(image, 390, 290), green);
             EXPECT_EQ(t.view->getPageText(), "kept");
         }},
        {"a remote page gets no local image",
         [&](NSWebViewPixelTest& t) {
             HttpTestReply reply;
             // The file does exist, so only the rule that a remote page gets no local files keeps
             // it out.
             reply.body = "<body style=\"margin:0\"><img src=\"file://" + png +
                          "\" width=\"40\" height=\"40\">remote</body>";
             t.server.setReply("/img.html", reply);
             return t.server.url("/img.html");
         },
         true,
         [&](NSWebViewPixelTest& t, const Image& image) {
             // Only blue is ruled out; what is drawn in place of the image is left open. The page
             // text shows that the page itself did arrive.
             EXPECT_NE(t.at(image, 20, 20), blue);
             EXPECT_EQ(t.view->getPageText(), "remote");
         }},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        view->loadURL(c.address(*this));
        // One view serves all cases, so this relies on loadURL() emptying the page text at once;
        // otherwise the text of the case before would end the wait.
        ASSERT_TRUE(frames.waitUntil([&]() { return !c.hasText || !view->getPageText().empty(); }, kWaitMs,
                                     "the page to be shown"));
        std::unique_ptr<Image> image = frames.drawAndRead();
        ASSERT_NE(image, nullptr);
        // Named by the case's index, so the third case gives webview_2.png. The subtraction needs
        // c to be a reference into the vector, not a copy.
        OffscreenDirector::writePng(*image, std::string("webview_") + std::to_string(&c - cases.data()) + ".png");
        c.check(*this, *image);
    }
}

struct ServedCase
{
    const char* name;
    HttpTestReply reply;
    std::string expectedText;
};

TEST_F(NSWebViewPixelTest, ServedPagesAreDrawnOrSayTheyCouldNotBe)
{
    HttpTestReply ok;
    ok.body = "<h2>Served</h2>";
    HttpTestReply missing;
    missing.status = 404;
    missing.body = "<h2>Not found page</h2>";
    HttpTestReply huge;
    // 2,097,152 letters plus the two tags, so the body is just over 2 MiB.
    huge.body = "<p>" + std::string(2 * 1024 * 1024, 'x') + "</p>";
    HttpTestReply deep;
    // Together with the 200 levels below, this brackets the nesting limit: 200 must be drawn and
    // 100,000 must be turned down.
    deep.body = nestedDivs(100000);
    HttpTestReply fine;
    fine.body = nestedDivs(200);
    const std::vector<ServedCase> cases = {
        {"200", ok, "Served"},
        {"404", missing, NSWebView::kFailureText},
        {"2 MiB body", huge, NSWebView::kFailureText},
        {"100,000 nested divs", deep, NSWebView::kFailureText},
        {"200 nested divs", fine, "deep"},
    };
    for (const ServedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The same address gets a new reply in each round, so a page kept from the round before
        // would be noticed.
        server.setReply("/page", c.reply);
        view->loadURL(server.url("/page"));
        // Empty right after the call, which also makes the wait below one for this page. For the
        // 404 the expected text is the failure line and not the body the server sent.
        EXPECT_EQ(view->getPageText(), "");
        ASSERT_TRUE(frames.waitUntil([&]() { return !view->getPageText().empty(); }, kWaitMs, "the page"));
        EXPECT_EQ(view->getPageText(), c.expectedText);
        std::unique_ptr<Image> image = frames.drawAndRead();
        ASSERT_NE(image, nullptr);
        // The top 100 rows must hold ink, so the failure line too has to be drawn and not only
        // reported as text.
        EXPECT_GT(inkPixels(*image, 0, 200, 400, 300), 20) << "nothing drawn";
    }
}

TEST_F(NSWebViewPixelTest, RefusedAddressesAndHostileTextShowThePlainLine)
{
    // Two schemes the view does not load, a directory, a path to no file, and markup nested too
    // deeply.
    const std::vector<std::string> refused = {"ftp://127.0.0.1/page.html", "javascript:alert(1)",
                                              "file://" + dir.path(), "no/such/page.html", nestedDivs(100000)};
    for (const std::string& address : refused) {
        // Cut short because the last entry is over a megabyte long.
        SCOPED_TRACE(address.substr(0, 60));
        view->loadURL(address);
        // No frame is run before this check: a refused address must show the failure line by the
        // time loadURL() returns.
        EXPECT_EQ(view->getPageText(), NSWebView::kFailureText);
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(NSWebViewPixelTest, ClickOnALinkAsksTheHookWithTheAbsoluteAddress)
{
    // Stands in for a subclass that decides about links: it notes each address asked for and gives
    // the answer the test has set.
    struct Recorder : NSWebView
    {
        std::vector<std::string> asked;
        bool answer = false;
        bool shouldLoadURL(const std::string& url) override
        {
            asked.push_back(url);
            return answer;
        }
    };
    // Built by hand, since NSWebView::create() would make a plain NSWebView without the override.
    auto* recorder = new Recorder();
    ASSERT_TRUE(recorder->init());
    recorder->autorelease();
    // The fixture's view covers the window and would compete for the taps. The scene held it, so
    // the test does not use the pointer again.
    view->removeFromParent();
    scene->addChild(recorder);
    HttpTestReply first;
    // The relative link must reach the hook as /dir/next.html, resolved against the page's
    // address. The large font makes the link an easy target.
    first.body = "<body style=\"margin:0\"><a href=\"next.html\" style=\"font-size:40px\">Next page</a></body>";
    HttpTestReply next;
    next.body = "<p>Second</p>";
    server.setReply("/dir/first.html", first);
    server.setReply("/dir/next.html", next);
    recorder->loadURL(server.url("/dir/first.html"));
    ASSERT_TRUE(frames.waitUntil([&]() { return !recorder->getPageText().empty(); }, kWaitMs, "the first page"));
    // Touches count y from the bottom, so this is 20 below the top edge.
    const Vec2 onLink(30, kWindow.height - 20);

    input.tap(onLink);
    frames.step();
    EXPECT_EQ(recorder->asked, std::vector<std::string>{server.url("/dir/next.html")});
    EXPECT_EQ(recorder->getPageText(), "Next page"); // false: stays

    recorder->answer = true;
    // The same tap as before; only the hook's answer differs, and now the page is replaced.
    input.tap(onLink);
    ASSERT_TRUE(frames.waitUntil([&]() { return recorder->getPageText() == "Second"; }, kWaitMs, "the next page"));

    // A press off any link asks nothing.
    recorder->asked.clear();
    input.tap(Vec2(300, 40));
    frames.step();
    EXPECT_TRUE(recorder->asked.empty());
}

class Listener : public Ref
{
};

TEST_F(NSWebViewPixelTest, ActionAddressesActAndAreNeverFetched)
{
    Listener listener;
    std::vector<std::pair<unsigned, std::string>> posted;
    for (unsigned id : {NSUI::NOTIFY_OPEN_URL, NSUI::NOTIFY_UPDATE_APK_URL}) {
        // The id is captured by value, so each record tells which of the two notifications brought
        // it. Data may be null and is then noted as an empty string.
        NSUI::NSNotificationCenter::getInstance()->addObserver(
            &listener, nullptr,
            [&posted, id](Ref*, unsigned, NSUI::NSNotificationData* data) {
                posted.emplace_back(id, data != nullptr ? data->getStringValue() : "");
            },
            id);
    }
    frames.step(40); // past the centre's first-delivery delay
    struct Case
    {
        const char* name;
        std::string address;
        // What must have been posted, in order; empty when the address must post nothing.
        std::vector<std::pair<unsigned, std::string>> posts;
        bool removed;
    };
    const std::string host = NSWebView::kActionHost;
    const std::string web = "http://198.51.100.7/help";
    // The two addresses with a target carry it as URL-safe base64 in the last part of the path, as
    // its own slashes would otherwise run into the path. The decoded target is what observers
    // receive. A file target posts nothing, and a page of the action host without an action does
    // nothing.
    const std::vector<Case> cases = {
        {"remove", host + "/remove.html", {}, true},
        {"back to main", host + "/backToMain.html", {}, true},
        {"open an http address", host + "/openurl.html/" + safeBase64EncodeString(web),
         {{NSUI::NOTIFY_OPEN_URL, web}}, false},
        {"open a file address", host + "/openurl.html/" + safeBase64EncodeString("file:///etc/passwd"), {}, false},
        {"update", host + "/updateapk.html/" + safeBase64EncodeString("http://127.0.0.1:9/a.apk"),
         {{NSUI::NOTIFY_UPDATE_APK_URL, "http://127.0.0.1:9/a.apk"}}, false},
        {"another action-host page", host + "/elsewhere.html", {}, false},
    };
    view->retain(); // removal must not free it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        posted.clear();
        // The remove and back-to-main cases take the view out of the scene, so it is put back for
        // the next one.
        if (view->getParent() == nullptr) scene->addChild(view);
        // False for the whole action host, including the page without an action: such an address
        // is acted on or dropped, not loaded.
        EXPECT_FALSE(view->shouldLoadURL(c.address));
        // Gives removal and delivery a few frames to take effect before they are judged.
        frames.step(3);
        EXPECT_EQ(posted, c.posts);
        EXPECT_EQ(view->getParent() == nullptr, c.removed);
    }
    // An ordinary address loads in place.
    EXPECT_TRUE(view->shouldLoadURL(server.url("/x.html")));
    // Asking is not loading: even the true answer above sends no request by itself.
    EXPECT_EQ(server.requestCount(), 0u);

    // Retry loads the last address again.
    HttpTestReply down;
    down.status = 503;
    server.setReply("/flaky", down);
    view->loadURL(server.url("/flaky"));
    ASSERT_TRUE(frames.waitUntil([&]() { return view->getPageText() == NSWebView::kFailureText; }, kWaitMs,
                                 "the failure line"));
    HttpTestReply up;
    up.body = "<p>Back up</p>";
    server.setReply("/flaky", up);
    // The retry address is itself refused like the other actions, but it starts a load of /flaky,
    // which by now serves the good page.
    EXPECT_FALSE(view->shouldLoadURL(view->getRetryURL()));
    ASSERT_TRUE(frames.waitUntil([&]() { return view->getPageText() == "Back up"; }, kWaitMs, "the retried page"));
    // The listener lives on this stack frame and the callbacks write to a local vector, so both
    // observers must be gone before the test returns.
    NSUI::NSNotificationCenter::getInstance()->removeAllObservers(&listener);
    view->release();
}

TEST_F(NSWebViewPixelTest, WheelAndDragScrollAndTouchesInsideAreSwallowed)
{
    std::string tall = "<body style=\"margin:0\">";
    // 40 rows of 50 make a page exactly 2000 high, as the body has no margin.
    for (int i = 0; i < 40; ++i) tall += "<div style=\"height:50px\">row " + std::to_string(i) + "</div>";
    view->loadURL(tall + "</body>");
    // Narrower than the window, so that x 300 lies beside the view for the taps below.
    view->setContentSize(Size(200, 300));
    EXPECT_EQ(view->getScrollY(), 0.0f);

    // Puts the pointer over the view before the wheel turns.
    input.mouseMove(Vec2(100, 100));
    frames.step();
    input.wheel(-1.0f);
    frames.step();
    const float afterWheel = view->getScrollY();
    EXPECT_NE(afterWheel, 0.0f);

    input.touchDown(Vec2(100, 100));
    input.touchMove(Vec2(100, 130));
    input.touchMove(Vec2(100, 160));
    input.touchUp(Vec2(100, 160));
    frames.step();
    // Two moves of 30 upwards scroll the page on by 60, one unit for each unit of the finger. The
    // lower bound is the top of the page.
    EXPECT_EQ(view->getScrollY(), std::max(0.0f, afterWheel + 60.0f));

    // The bottom is as far as it goes.
    for (int i = 0; i < 100; ++i) input.wheel(-1.0f);
    frames.step();
    // The page's 2000 less the view's 300 leaves 1700, where the surplus wheel turns must stop.
    EXPECT_EQ(view->getScrollY(), 40 * 50 - 300);

    // A button under the view gets no touch; one beside it does.
    int below = 0;
    auto* under = EventListenerTouchOneByOne::create();
    under->onTouchBegan = [&below](Touch*, Event*) {
        ++below;
        return true;
    };
    // A positive fixed priority comes after the scene-graph listeners, so this listener sees only
    // touches that the view has let pass.
    Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(under, 1);
    input.tap(Vec2(100, 100));
    EXPECT_EQ(below, 0);
    input.tap(Vec2(300, 100));
    EXPECT_EQ(below, 1);
    // A hidden view must no longer hold back touches, although it is still in the scene.
    view->setVisible(false);
    input.tap(Vec2(100, 100));
    EXPECT_EQ(below, 2);
    // The callback holds a reference to the local counter, so it must not outlive this function.
    Director::getInstance()->getEventDispatcher()->removeEventListener(under);
}

// Drawn last among its siblings: over the dialogs and the spinner, even
// those added after it.
TEST(NSWebViewTest, CoversTheWindowAboveTheDialogsAndTheSpinner)
{
    HeadlessDirector frames(Size(1000, 600));
    Scene* scene = Scene::create();
    NSWebView* view = NSWebView::create();
    ASSERT_NE(view, nullptr);
    scene->addChild(view);
    // Empty nodes stand in for a dialog and the spinner at their real z orders. Both are added
    // after the view, so insertion order alone would draw them over it.
    scene->addChild(Node::create(), NSUI::NSResponseWindow::kZOrder);
    scene->addChild(Node::create(), NSUI::NSActivity::kZOrder);
    // Children are sorted only when needed, so the list is brought into drawing order before its
    // last entry is read.
    scene->sortAllChildren();
    EXPECT_EQ(scene->getChildren().back(), view);
    EXPECT_EQ(view->getBoundingBox(), Rect(0, 0, 1000, 600));
}

// A page calls back by loading one of these addresses: the pages are written
// against them, so they stay as they are.
TEST(NSWebViewTest, ActionAddressesAreThoseThePagesLoad)
{
    HeadlessDirector frames;
    NSWebView* view = NSWebView::create();
    EXPECT_EQ(view->getUpdateApkURL(), "http://127.0.0.1/updateapk.html");
    EXPECT_EQ(view->getOpenURLURL(), "http://127.0.0.1/openurl.html");
    EXPECT_EQ(view->getRetryURL(), "http://127.0.0.1/retry.html");
    EXPECT_EQ(view->getBackToMainURL(), "http://127.0.0.1/backToMain.html");
    EXPECT_EQ(view->getRemoveURL(), "http://127.0.0.1/remove.html");
}

TEST(NSWebViewTest, FirstEnterLastsUntilTheTransitionFinished)
{
    HeadlessDirector frames;
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    NSWebView* view = NSWebView::create();
    EXPECT_TRUE(view->isFirstEnter());
    scene->addChild(view); // the scene is not running yet
    EXPECT_TRUE(view->isFirstEnter());
    // The first frame makes the queued scene the running one. There is no transition, so entering
    // and the end of the transition both happen within this step, and the flag drops.
    frames.step();
    EXPECT_FALSE(view->isFirstEnter());
}

TEST(NSWebViewTest, ShownFollowsVisibilityAndCleanupDropsChildren)
{
    HeadlessDirector frames;
    NSWebView* view = NSWebView::create();
    view->loadURL("<p>page</p>");
    EXPECT_TRUE(view->isShown());
    view->setVisible(false);
    EXPECT_FALSE(view->isShown());
    view->addChild(Node::create());
    // Drops the children but keeps the page: its text must still be there afterwards.
    view->cleanup();
    EXPECT_EQ(view->getChildrenCount(), 0);
    EXPECT_EQ(view->getPageText(), "page");
}

TEST(NSWebViewTest, NestingIsMeasuredPastTagsThatDoNotNest)
{
    struct Case
    {
        const char* html;
        int depth;
    };
    // Unclosed paragraphs and elements without content add no level. In the third case div, div
    // and span make 3, while the closed sibling before them adds nothing. Tags inside a comment or
    // a script are not counted, though the script element itself is 1. Stray closing tags do not
    // push the depth below 0, so the last "<i>" still gives 1.
    const Case cases[] = {
        {"<div><p>a<p>b<p>c</div>", 1},
        {"<div><br><img src=x><input/></div>", 1},
        {"<div><div></div><div><span>x</span></div></div>", 3},
        {"<!-- <div><div><div> --><b>x</b>", 1},
        {"<script>if (a<b) { '<div><div><div>' }</script>", 1},
        {"</div></div><i>", 1},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        // The limit of 100 is far above each expected depth, so it does not affect these results.
        EXPECT_EQ(NSUI::WebPage::nestingDepth(c.html, 100), c.depth);
    }
    // Counting ends one past the limit: 100,000 levels with a limit of 256 give 257, enough for a
    // caller to see that the limit is passed.
    EXPECT_EQ(NSUI::WebPage::nestingDepth(nestedDivs(100000), 256), 257);
}

} // namespace
