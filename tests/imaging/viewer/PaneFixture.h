// Image pane tests: synthetic series made once per program (tools/
// make_ct_series.py, feet-first copies by DCMTK's dcmodify), read as the
// viewer screen reads them (series cache, then the bin reader with its
// background pixel loader), and panes placed in a running offscreen scene.
#pragma once

#include "isActorImage.h"
#include "isActorManager.h"
#include "isActorOverlay.h"
#include "isBinReader.h"
#include "isCamera.h"
#include "isDcmScan.h"
#include "isImageData.h"
#include "isNodeOverlayText.h"
#include "isViewerImage.h"

#include "NotificationDelivery.h"
#include "OffscreenDirector.h"
#include "TestPaths.h"

#include "NSNotificationCenter.h"
#include "NSNotificationData.h"

#include "2d/Scene.h"
#include "platform/FileUtils.h"
#include "renderer/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace panefixture {

constexpr int kWaitMs = 30000;
constexpr int kPaneSize = 512;

inline bool run(const std::string& command)
{
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    if (status != 0) {
        ADD_FAILURE() << "failed (" << status << "): " << command;
    }
    return status == 0;
}

// OUT SLICES SIZE NAME ID ORIENT [bead]
inline bool makeSeries(const std::string& folder, int slices, int size, const std::string& orient, bool bead = false)
{
    return run("/usr/bin/python3 " + testing_support::sourceDir() + "/tools/make_ct_series.py " + folder + " " +
               std::to_string(slices) + " " + std::to_string(size) + " Scout^Phantom SCOUT001 " + orient +
               (bead ? " bead" : ""));
}

// A copy of a series folder whose files say feet first supine.
inline bool makeFeetFirst(const std::string& from, const std::string& to)
{
    return run("mkdir -p " + to + " && cp " + from + "/*.dcm " + to + "/ && dcmodify -nb -m \"(0018,5100)=FFS\" " + to +
               "/*.dcm");
}

// One folder for the program's series (their caches go to the program's
// writable folder).
class Store
{
public:
    Store()
    {
        char pattern[] = "/tmp/glenarch-pane-XXXXXX";
        const char* made = mkdtemp(pattern);
        _path = std::string(made != nullptr ? made : "/tmp") + "/";
    }
    ~Store()
    {
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }
    std::string sub(const std::string& name) const { return _path + name; }

private:
    std::string _path;
};

// A series read as the viewer reads it, every pixel in memory.
class LoadedSeries
{
public:
    LoadedSeries() = default;
    LoadedSeries(const LoadedSeries&) = delete;
    LoadedSeries& operator=(const LoadedSeries&) = delete;
    ~LoadedSeries()
    {
        if (_reader != nullptr) {
            _reader->release();
        }
    }

    ::testing::AssertionResult load(const std::string& folder, testing_support::HeadlessDirector& frames)
    {
        isImageSDK::isDcmScan scan;
        if (!scan.createBuffer(folder)) {
            return ::testing::AssertionFailure() << "no series cache for " << folder;
        }
        _reader = isImageSDK::isBinReader::create();
        if (!_reader->setFile(folder, isImageSDK::isDcmScan::getBufferPath(folder))) {
            return ::testing::AssertionFailure() << "the reader refused " << folder;
        }
        _reader->update();
        isImageSDK::isImageData* data = _reader->getOutputData();
        return frames.waitUntil([data]() { return data->isEverySliceLoaded(); }, kWaitMs,
                                "every slice of " + folder + " loaded");
    }
    isImageSDK::isImageData* data() const { return _reader != nullptr ? _reader->getOutputData() : nullptr; }

private:
    isImageSDK::isBinReader* _reader = nullptr;
};

using testing_support::deliver;

inline isImageSDK::isViewerImage* placePane(cocos2d::Node* parent, float size = kPaneSize,
                                            const cocos2d::Vec2& position = cocos2d::Vec2::ZERO)
{
    isImageSDK::isViewerImage* pane = isImageSDK::isViewerImage::create();
    pane->setPosition(position);
    pane->setContentSize(cocos2d::Size(size, size));
    parent->addChild(pane);
    return pane;
}

inline std::string edgeLetter(isImageSDK::isViewerImage* pane, isImageSDK::isActorOverlay::Edge edge)
{
    isImageSDK::isActorOverlay* overlay = pane->getManager()->getOverlayActor();
    isImageSDK::isNodeOverlayText* text = overlay != nullptr ? overlay->getEdgeLetter(edge) : nullptr;
    return text != nullptr ? text->getValue() : std::string("?");
}

// Top, right, bottom, left as "t/r/b/l".
inline std::string edgeLetters(isImageSDK::isViewerImage* pane)
{
    using Edge = isImageSDK::isActorOverlay::Edge;
    return edgeLetter(pane, Edge::Top) + "/" + edgeLetter(pane, Edge::Right) + "/" + edgeLetter(pane, Edge::Bottom) +
           "/" + edgeLetter(pane, Edge::Left);
}

// The overlay text item with that content id; fails the test when none.
inline isImageSDK::isNodeOverlayText* overlayItem(isImageSDK::isViewerImage* pane, unsigned int id)
{
    isImageSDK::isActorOverlay* overlay = pane->getManager()->getOverlayActor();
    for (cocos2d::Node* node : overlay->getItems()) {
        auto* text = dynamic_cast<isImageSDK::isNodeOverlayText*>(node);
        if (text != nullptr && text->getContentId() == id) {
            return text;
        }
    }
    ADD_FAILURE() << "no overlay item " << id;
    static isImageSDK::isNodeOverlayText* none = isImageSDK::isNodeOverlayText::create();
    none->retain();
    return none;
}

// A patient direction letter as the reader places a head-first supine
// series in the world: x to the patient's left, y to the head, z to the front.
inline cocos2d::Vec3 towards(char letter)
{
    switch (letter) {
    case 'L': return cocos2d::Vec3(1, 0, 0);
    case 'R': return cocos2d::Vec3(-1, 0, 0);
    case 'S': return cocos2d::Vec3(0, 1, 0);
    case 'I': return cocos2d::Vec3(0, -1, 0);
    case 'A': return cocos2d::Vec3(0, 0, 1);
    case 'P': return cocos2d::Vec3(0, 0, -1);
    default: return cocos2d::Vec3::ZERO;
    }
}

// Whether the pane's camera shows its plane radiologically: an axial plane
// seen from the feet with anterior up, a coronal one from the front and a
// sagittal one from the patient's left, both with the head up.
inline ::testing::AssertionResult looksRadiologically(isImageSDK::isViewerImage* pane, int type)
{
    char looking = '?';
    char up = '?';
    switch (type) {
    case isImageSDK::isViewer::VIEWER_TYPE_AXIAL: looking = 'S'; up = 'A'; break;
    case isImageSDK::isViewer::VIEWER_TYPE_CORONAL: looking = 'P'; up = 'S'; break;
    case isImageSDK::isViewer::VIEWER_TYPE_SAGITTAL: looking = 'R'; up = 'S'; break;
    default: return ::testing::AssertionFailure() << "no radiological view of type " << type;
    }
    const isImageSDK::isCameraState& state = pane->getSceneCamera()->getState();
    const cocos2d::Vec3 view = state.viewDirection;
    const cocos2d::Vec3 upward = state.up.getNormalized();
    if (view.dot(towards(looking)) > 0.999f && upward.dot(towards(up)) > 0.999f) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the camera looks along (" << view.x << ", " << view.y << ", " << view.z
                                         << ") with up (" << upward.x << ", " << upward.y << ", " << upward.z
                                         << "), not towards " << looking << " with " << up << " up";
}

// The window point of a world point, as the pane's camera projects it.
inline cocos2d::Vec2 windowPoint(isImageSDK::isViewerImage* pane, const cocos2d::Vec3& world)
{
    cocos2d::Vec2 p;
    pane->worldToWindow(world, p);
    return p;
}

// "top left", "bottom right" etc.: where the pane shows a world point.
inline std::string quadrantOf(isImageSDK::isViewerImage* pane, const cocos2d::Vec3& world)
{
    const cocos2d::Vec2 p = windowPoint(pane, world);
    const cocos2d::Size size = pane->getContentSize();
    return std::string(p.y > size.height * 0.5f ? "top" : "bottom") + (p.x < size.width * 0.5f ? " left" : " right");
}

inline int grey(const cocos2d::Color4B& c)
{
    return (int(c.r) + int(c.g) + int(c.b)) / 3;
}

// The grey of the drawn frame at a window point of a pane at the origin.
inline int greyAt(const cocos2d::Image& image, const cocos2d::Vec2& p)
{
    const int x = std::min(std::max(int(p.x), 0), image.getWidth() - 1);
    const int y = std::min(std::max(int(p.y), 0), image.getHeight() - 1);
    return grey(testing_support::OffscreenDirector::pixelAt(image, x, y));
}

} // namespace panefixture
