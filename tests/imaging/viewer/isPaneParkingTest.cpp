// test-labels: gl
// Pane parking on layout 3 (axial, coronal, volume, sagittal in a 2 x 2
// grid): each pane maximised and given back twice, read back as pixels, and
// the area read from 9100's data.
#include "isPaneParking.h"

#include "MultiSceneFixture.h"

#include "isVRRenderRequest.h"

#include "renderer/Image.h"

#include <string>
#include <vector>

using namespace panefixture;
using namespace multifixture;
using namespace multiscene;
using isImageSDK::isPaneParking;

namespace {

// Maximises each pane of a four-pane layout and gives it back, checking both the panes' rectangles
// and the pixels drawn. maximise() posts the same notification for both directions and steps
// frames until every pane has left the rectangle it had. The volume pane refines its picture over
// time, so its images are read after a new best frame, counted by a hook in `best`. The image
// taken before the first maximise is the reference for every later comparison. A separate test
// reads the area from the notification's JSON without any window.
const cocos2d::Color4B kClear(233, 239, 249, 255);

Rect windowRect(cocos2d::Node* pane)
{
    // The origin goes through the node's parents, but the size is the plain content size, so the
    // result is right as long as nothing above the pane or the pane itself is scaled.
    const Vec2 origin = pane->convertToWorldSpace(Vec2::ZERO);
    return Rect(origin.x, origin.y, pane->getContentSize().width, pane->getContentSize().height);
}

std::string text(const Rect& r)
{
    // Rectangles are compared as text so that a failure prints readable numbers; to_string keeps
    // six decimals.
    return std::to_string(r.origin.x) + ", " + std::to_string(r.origin.y) + " " + std::to_string(r.size.width) +
           " x " + std::to_string(r.size.height);
}

// Points every 40 pixels, the window's edges and the gaps between the panes
// among them.
std::vector<Vec2> grid()
{
    std::vector<Vec2> points;
    for (int y = 0; y < kHeight; y += 40) {
        for (int x = 0; x < kWidth; x += 40) {
            points.emplace_back(float(x), float(y));
        }
    }
    // The step of 40 goes from y = 280 to 320 and would miss the gap between the upper and lower
    // panes near 300. In an 800 by 600 area its last column is 760 and its last row 560, so the
    // far corner is added as well.
    for (const Vec2& gap : {Vec2(399, 450), Vec2(400, 150), Vec2(200, 299), Vec2(600, 300), Vec2(799, 599)}) {
        points.push_back(gap);
    }
    return points;
}

class PaneParkingTest : public ViewerMultiTest
{
protected:
    // 9100 as the quick tool posts it, on the frame queue behind whatever
    // the panes have queued (one record a frame): delivered once every pane
    // has moved off its rect in `from`.
    void maximise(cocos2d::Node* pane, const std::vector<cocos2d::Node*>& panes, const std::vector<Rect>& from)
    {
        auto* data = new NSUI::NSNotificationData();
        // The pane is named by its reference ID and not by a pointer; the string carries the area,
        // its numbers written as JSON strings.
        data->setUintValue(pane->getRefID());
        data->setStringValue("{\"x\":\"0\",\"y\":\"0\",\"w\":\"" + std::to_string(kWidth) + "\",\"h\":\"" +
                             std::to_string(kHeight) + "\"}");
        NSUI::NSNotificationCenter::getInstance()->postNotification(nullptr, NSUI::CMD_MAXIMIZE_VIEWER, data, nullptr,
                                                                    NSUI::kFrameQueue);
        // The notification is still queued at this point, so the queue has to hold its own
        // reference; this gives back the one from new.
        data->release();
        // `from` must hold the panes' current rectangles in the order of `panes`. One pane still
        // at its old place keeps the wait going, and this works both ways: on the way out the
        // others move to the parked position, on the way back they leave it.
        const auto allMoved = [&]() {
            for (size_t j = 0; j < panes.size(); ++j) {
                if (windowRect(panes[j]).equals(from[j])) {
                    return false;
                }
            }
            return true;
        };
        ASSERT_TRUE(director.runUntil(allMoved, 240, "9100 delivered to every pane"));
    }
    // The frame once the volume pane has shown a best frame since `since`.
    std::unique_ptr<cocos2d::Image> readAfterBest(int since)
    {
        // An expectation and not an assertion, so after a timeout the frame is still read and
        // returned and the caller's checks go on.
        EXPECT_TRUE(director.waitUntil([&]() { return best > since; }, int(kBestWaitMs), "a best volume frame"));
        return director.drawAndRead();
    }
    // Only ever counted up, by the hook the test installs. Callers note a value and wait for a
    // larger one.
    int best = 0;
};

TEST_F(PaneParkingTest, EachPaneFillsTheAreaAndEveryPaneComesBackToItsRect)
{
    LoadedSeries a;
    ASSERT_TRUE(a.load(store->sub("ct"), director));
    isViewerMulti* multi = layout3(a.data());
    isImageSDK::isViewerVR* volume = isViewerMulti::volumeOf(slotOfType(multi, isViewer::VIEWER_TYPE_VR_TRACKBALL));
    volume->getVRActor()->setShownHook([&](const isImageSDK::isVRRenderRequest&, bool isBest) { best += isBest; });
    struct Pane
    {
        const char* name;
        cocos2d::Node* node;
        bool isVolume;
    };
    const std::vector<Pane> panes = {
        {"axial", browserOf(slotOfType(multi, isViewer::VIEWER_TYPE_AXIAL))->getPanes()[0], false},
        {"coronal", browserOf(slotOfType(multi, isViewer::VIEWER_TYPE_CORONAL))->getPanes()[0], false},
        {"volume", volume, true},
        {"sagittal", browserOf(slotOfType(multi, isViewer::VIEWER_TYPE_SAGITTAL))->getPanes()[0], false},
    };
    // Lets the queued notifications of the new layout run out before the rectangles are noted as
    // the ones to come back to.
    deliver(director, 10);
    std::vector<cocos2d::Node*> nodes;
    std::vector<Rect> rects;
    for (const Pane& pane : panes) {
        nodes.push_back(pane.node);
        rects.push_back(windowRect(pane.node));
    }
    const std::unique_ptr<cocos2d::Image> before = readAfterBest(0);
    ASSERT_NE(before, nullptr);
    OffscreenDirector::writePng(*before, "parking_before.png");
    // These points must show the clear colour now. Otherwise finding no clear pixel under a
    // maximised pane would prove nothing about the gaps.
    for (const Vec2& gap : {Vec2(399, 450), Vec2(400, 150), Vec2(200, 299), Vec2(600, 300)}) {
        ASSERT_EQ(OffscreenDirector::pixelAt(*before, int(gap.x), int(gap.y)), kClear) << "a gap between the panes";
    }

    for (size_t k = 0; k < panes.size(); ++k) {
        // The second round starts from a restored layout, so it fails if the first left anything
        // behind that a new parking trips over.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(std::string(panes[k].name) + ", round " + std::to_string(round));
            // Noted before the post, because a best frame at the new size may be shown while
            // maximise() is still stepping frames.
            const int bestBefore = best;
            maximise(panes[k].node, nodes, rects);
            std::vector<Rect> wideRects;
            // These are the rectangles during the maximised state, one full area and three parked
            // panes; the second maximise() needs them to see that every pane has moved again.
            for (cocos2d::Node* node : nodes) {
                wideRects.push_back(windowRect(node));
            }
            EXPECT_EQ(text(windowRect(panes[k].node)), text(Rect(0, 0, kWidth, kHeight)));
            for (size_t other = 0; other < panes.size(); ++other) {
                if (other != k) {
                    EXPECT_EQ(panes[other].node->getPosition(),
                              Vec2(isPaneParking::kParkedPosition, isPaneParking::kParkedPosition))
                        << panes[other].name << " parked";
                }
            }
            const std::unique_ptr<cocos2d::Image> wide =
                panes[k].isVolume ? readAfterBest(bestBefore) : director.drawAndRead();
            ASSERT_NE(wide, nullptr);
            OffscreenDirector::writePng(*wide, std::string("parking_") + panes[k].name + ".png");
            // Counted over the whole grid and checked once, so a failure gives the number of
            // uncovered points instead of one message for each.
            int clear = 0;
            for (const Vec2& p : grid()) {
                clear += OffscreenDirector::pixelAt(*wide, int(p.x), int(p.y)) == kClear ? 1 : 0;
            }
            EXPECT_EQ(clear, 0) << "the maximised pane covers the whole area, gaps and edges too";

            // The same notification for a pane that is already maximised gives it back.
            maximise(panes[k].node, nodes, wideRects);
            for (size_t j = 0; j < panes.size(); ++j) {
                EXPECT_EQ(text(windowRect(panes[j].node)), text(rects[j])) << panes[j].name << " back at its rect";
            }
            const std::unique_ptr<cocos2d::Image> back =
                panes[k].isVolume ? readAfterBest(best) : director.drawAndRead();
            ASSERT_NE(back, nullptr);
            OffscreenDirector::writePng(*back, std::string("parking_") + panes[k].name + "_back.png");
            // Each pane shows what it showed in its rect; the corner texts
            // (read on a thread) and the cross lines' gaps may have moved.
            for (size_t j = 0; j < panes.size(); ++j) {
                int points = 0;
                int same = 0;
                for (const Vec2& p : grid()) {
                    // Points in the gaps belong to no pane and are checked on their own below.
                    if (rects[j].containsPoint(p)) {
                        ++points;
                        same += OffscreenDirector::pixelAt(*back, int(p.x), int(p.y)) ==
                                        OffscreenDirector::pixelAt(*before, int(p.x), int(p.y))
                                    ? 1
                                    : 0;
                    }
                }
                // At least 85 percent must match, in whole numbers to avoid a division: with 72
                // points, 62 are enough (6200 against 6120) and 61 are not (6100).
                EXPECT_GE(same * 100, points * 85) << panes[j].name << ": " << same << " of " << points << " the same";
            }
            for (const Vec2& gap : {Vec2(399, 450), Vec2(400, 150), Vec2(200, 299), Vec2(600, 300)}) {
                EXPECT_EQ(OffscreenDirector::pixelAt(*back, int(gap.x), int(gap.y)), kClear) << "the gaps again";
            }
        }
    }
}

TEST(PaneParking, TheAreaIsReadAsNumbersAndMissingOnesAreZero)
{
    // Covers whole numbers, fractions and absent keys; x and y have no part in the result. 512.5
    // and 0.25 are exact in binary, so the sizes can be compared without a tolerance.
    const struct
    {
        const char* json;
        cocos2d::Size area;
    } rows[] = {
        {"{\"x\":\"0\",\"y\":\"0\",\"w\":\"800\",\"h\":\"600\"}", cocos2d::Size(800, 600)},
        {"{\"w\":\"512.5\",\"h\":\"0.25\"}", cocos2d::Size(512.5f, 0.25f)},
        {"{\"w\":\"640\"}", cocos2d::Size(640, 0)},
        {"{}", cocos2d::Size(0, 0)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.json);
        EXPECT_EQ(isPaneParking::areaOf(row.json), row.area);
    }
}

} // namespace
