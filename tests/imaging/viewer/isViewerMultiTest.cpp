// test-labels: gl
// The multi-pane viewer on synthetic volumes: slots and their keys, the
// peer sets, what a second pane takes from the first, the queries of the
// screen and the release of every pane.
#include "MultiSceneFixture.h"

#include "isShaderSwitch.h"

using namespace panefixture;
using namespace multifixture;
using namespace multiscene;

// Each test builds real image series on disk, puts panes for them into one multi-pane viewer, and
// reads the result back through that viewer's own queries. A pane is added with a type, a
// rectangle and a data object; the data's id picks the list its slot joins, and the first accepted
// pane becomes current until a touch command names another. The tests find panes through a walk
// over the slots, so their indexes depend on load order and on the order of the add calls. The
// last test compares whole-process counts, so it fills and empties the viewer once before it
// measures.
TEST_F(ViewerMultiTest, SlotsAreKeyedByTheirDataAndWalkedByKeyThenInsertion)
{
    LoadedSeries a, b, one;
    ASSERT_TRUE(a.load(store->sub("ct"), director));
    ASSERT_TRUE(b.load(store->sub("other"), director));
    ASSERT_TRUE(one.load(store->sub("one"), director));

    KeyViewProperty* empty = KeyViewProperty::create();
    EXPECT_TRUE(empty->isLinked());
    EXPECT_EQ(empty->getViewerType(), isViewer::VIEWER_TYPE_NONE);
    EXPECT_EQ(KeyViewProperty::makeKey(a.data(), nullptr), a.data()->getRefID());
    // The sum is taken in uint32_t, as in the expected value here. Ids 5 and 7 would give 7000005,
    // and a second id of 4295 or more wraps round. Without second data the key is the plain id,
    // which is why the slots below can be looked up by getRefID().
    EXPECT_EQ(KeyViewProperty::makeKey(a.data(), b.data()),
              uint32_t(a.data()->getRefID()) + 1000000u * uint32_t(b.data()->getRefID()));

    isViewerMulti* multi = bare();
    EXPECT_EQ(multi->getBackGroundColorOpacity(), 255);
    multi->addViewer(isViewer::VIEWER_TYPE_AXIAL, Rect(0, 0, 300, 300), nullptr);
    multi->addViewer(isViewer::VIEWER_TYPE_AXIAL, Rect(0, 0, 300, 300), one.data());
    multi->addViewer(isViewer::VIEWER_TYPE_VR_TRACKBALL, Rect(0, 0, 300, 300), one.data());
    EXPECT_EQ(multi->getSlotCount(), 0) << "no data, or a series for a plane or volume pane: nothing";
    EXPECT_EQ(multi->getCurrentSlot(), nullptr);
    EXPECT_EQ(multi->getChildrenCount(), 0);

    multi->addViewer(isViewer::VIEWER_TYPE_AXIAL, Rect(0, 300, 400, 300), a.data());
    KeyViewProperty* first = multi->getCurrentSlot();
    ASSERT_NE(first, nullptr) << "the first pane becomes current";
    multi->addViewer(isViewer::VIEWER_TYPE_SAGITTAL, Rect(400, 300, 400, 300), b.data());
    multi->addViewer(isViewer::VIEWER_TYPE_CORONAL, Rect(400, 0, 400, 300), a.data());
    // The series refused above for plane and volume panes is accepted for this type, so the
    // refusal depends on the pairing of type and data.
    multi->addViewer(isViewer::VIEWER_TYPE_ORIGINAL, Rect(0, 0, 400, 300), one.data());
    EXPECT_EQ(multi->getCurrentSlot(), first) << "later panes leave the current slot";
    EXPECT_EQ(multi->getSlotCount(), 3) << "three data, three keys";
    EXPECT_EQ(multi->getBackGroundColorOpacity(), 0);

    const auto& slots = multi->getSlots();
    ASSERT_EQ(slots.count(a.data()->getRefID()), 1u);
    // Both references point into the viewer's own map, not at copies. They are used until the
    // viewer leaves its parent, so no pane may be added or removed in between.
    const isViewerMulti::SlotList& ofA = slots.at(a.data()->getRefID());
    ASSERT_EQ(ofA.size(), 2u) << "both panes of one data in one list";
    EXPECT_EQ(ofA[0], first);
    EXPECT_EQ(ofA[1]->getViewerType(), isViewer::VIEWER_TYPE_CORONAL);
    EXPECT_EQ(ofA[0]->getKey(), ofA[1]->getKey());
    // Starting at 0 with a strict comparison also demands that the first key is not 0.
    uint32_t lastKey = 0;
    for (const auto& entry : slots) {
        EXPECT_GT(entry.first, lastKey) << "keys ascending";
        lastKey = entry.first;
        for (KeyViewProperty* slot : entry.second) {
            EXPECT_EQ(slot->getKey(), entry.first);
            EXPECT_EQ(multi->findSlotOfViewer(slot->getViewer()), slot);
            EXPECT_EQ(nodeOf(slot)->getParent(), multi);
        }
    }
    // Slots start out linked, so at this stage the linked set has to equal the complete walk, in
    // the same order.
    EXPECT_EQ(multi->allLinked(first), walk(multi)) << "the walk: key, then insertion";
    // This browser shows the same data as two slots but was never added, which proves that the
    // lookup goes by the viewer object and not by its data.
    isViewerBrowser* stranger = isViewerBrowser::create();
    stranger->setImageData(a.data());
    EXPECT_EQ(multi->findSlotOfViewer(stranger), nullptr);
    stranger->cleanup();

    // The peer sets.
    KeyViewProperty* coronal = ofA[1];
    KeyViewProperty* sagittal = slots.at(b.data()->getRefID()).front();
    // The slot asked about is part of its own answer, and the list keeps insertion order rather
    // than putting that slot first.
    EXPECT_EQ(multi->sameDataPeers(coronal), (isViewerMulti::SlotList{first, coronal}));
    EXPECT_EQ(multi->slotsOfType(isViewer::VIEWER_TYPE_SAGITTAL), (isViewerMulti::SlotList{sagittal}));
    // Just two slots hold this data, so a result of three shows that the set reaches across
    // different data.
    EXPECT_EQ(multi->linkedMPRPlanes(first).size(), 3u);
    EXPECT_EQ(multi->firstLinked2D(), walk(multi).front());
    // Unlinking works in both directions: the coronal slot loses its peer, and the axial slot no
    // longer counts the coronal one. Of four slots, 4 - 1 = 3 stay linked.
    coronal->setLinked(false);
    EXPECT_EQ(multi->sameDataPeers(coronal), (isViewerMulti::SlotList{coronal})) << "an unlinked slot stands alone";
    EXPECT_EQ(multi->sameDataPeers(first), (isViewerMulti::SlotList{first}));
    EXPECT_EQ(multi->allLinked(first).size(), 3u);
    coronal->setLinked(true);

    // Leaving the screen puts the director's clear colour back to black.
    EXPECT_EQ(cocos2d::Director::getInstance()->getClearColor(),
              cocos2d::Color4F(isViewerMulti::kClearRed, isViewerMulti::kClearGreen, isViewerMulti::kClearBlue, 1.0f));
    // Removal from the parent empties the slots as well, so the list references taken above must
    // not be used past this line.
    multi->removeFromParent();
    EXPECT_EQ(cocos2d::Director::getInstance()->getClearColor(), cocos2d::Color4F(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(multi->getSlotCount(), 0);
}

TEST_F(ViewerMultiTest, ASecondPaneTakesTheFirstPanesCentreAndOfTheSamePlaneItsStep)
{
    LoadedSeries a;
    ASSERT_TRUE(a.load(store->sub("ct"), director));
    isViewerMulti* multi = bare();
    multi->addViewer(isViewer::VIEWER_TYPE_AXIAL, Rect(0, 300, 400, 300), a.data());
    KeyViewProperty* axial = multi->getCurrentSlot();
    // The series has 24 slices, so the middle index is (24 - 1) / 2 = 11 in whole numbers.
    EXPECT_EQ(sliceOf(axial), 11) << "alone, it starts at the middle of the series";
    // The third voxel coordinate picks the slice, here 6, which is away from the starting slice
    // 11. A new pane that merely opened at its default position would therefore fail the
    // comparison below.
    browserOf(axial)->setFocalPoint(voxel(a.data(), 13.0f, 30.0f, 6.0f));
    // Kept as a value because the axial browser is tiled and moved again later, while both new
    // panes are measured against this same point.
    const Vec3 point = centreOf(axial);
    ASSERT_EQ(sliceOf(axial), 6);

    multi->addViewer(isViewer::VIEWER_TYPE_SAGITTAL, Rect(400, 300, 400, 300), a.data());
    // Taking the last slot of the walk finds the newest pane because the test uses a single
    // series, hence a single key. With a second series the newest slot could sit in the middle.
    KeyViewProperty* sagittal = walk(multi).back();
    EXPECT_TRUE(near(centreOf(sagittal), point, 1e-3f)) << text(centreOf(sagittal)) << " against " << text(point);

    // Of the same plane: tiled 1 x 2 with the second pane focused, the
    // point lands in the focused pane and the first shows the slice before.
    browserOf(axial)->setTiles(1, 2);
    browserOf(axial)->onCommand(NSUI::CMD_WINDOW_TOUCHED, nullptr, browserOf(axial)->getPanes()[1]);
    browserOf(axial)->setFocalPoint(point);
    // The helper reads the first tile: the point lies on slice 6 in the second tile, so the first
    // shows 6 - 1 = 5. The two values must differ for the check at the end to mean anything.
    ASSERT_EQ(sliceOf(axial), 5);
    multi->addViewer(isViewer::VIEWER_TYPE_AXIAL, Rect(0, 0, 400, 300), a.data());
    KeyViewProperty* second = walk(multi).back();
    EXPECT_TRUE(near(centreOf(second), point, 1e-3f)) << text(centreOf(second));
    // Copying the first tile's slice would give 5; the new pane has to open on the slice that
    // holds the point.
    EXPECT_EQ(sliceOf(second), 6);
}

TEST_F(ViewerMultiTest, TheScreensQueriesReadTheCurrentSlot)
{
    LoadedSeries a, one;
    ASSERT_TRUE(a.load(store->sub("ct"), director));
    ASSERT_TRUE(one.load(store->sub("one"), director));
    // The offset is not zero so that the rectangles checked below reveal whether the viewer's
    // position was added.
    isViewerMulti* multi = bare(Vec2(7, 9));
    Rect rect(1, 2, 3, 4);
    float width = -1, level = -1;
    isViewerMulti::SliceInfo info;
    std::string path = "x";
    EXPECT_EQ(multi->getCurrentViewerType(), 0);
    // With no current slot the call still returns true and leaves the rectangle as it was, unlike
    // the case at the end of this test.
    EXPECT_TRUE(multi->getCurrentViewerRect(rect));
    EXPECT_EQ(rect, Rect(1, 2, 3, 4));
    EXPECT_FALSE(multi->getWindowLevel(width, level));
    EXPECT_FALSE(multi->getSliceInfo(info));
    multi->getCurrentImagePath(path);
    EXPECT_EQ(path, "");

    multi->addViewer(isViewer::VIEWER_TYPE_AXIAL, Rect(10, 20, 300, 200), a.data());
    multi->addViewer(isViewer::VIEWER_TYPE_CORONAL, Rect(310, 20, 300, 200), a.data());
    multi->addViewer(isViewer::VIEWER_TYPE_PLANE4, Rect(10, 220, 300, 200), a.data());
    multi->addViewer(isViewer::VIEWER_TYPE_VR_TRACKBALL, Rect(310, 220, 200, 150), a.data());
    multi->addViewer(isViewer::VIEWER_TYPE_ORIGINAL, Rect(600, 0, 100, 100), one.data());
    // Indexes 0 to 3 are the panes of the first series in the order added, and 4 is the pane of
    // the other. This holds while the series loaded first has the lower id.
    const std::vector<KeyViewProperty*> slots = walk(multi);
    KeyViewProperty* axial = multi->getCurrentSlot();

    EXPECT_EQ(multi->getCurrentViewerType(), isViewer::VIEWER_TYPE_AXIAL);
    ASSERT_TRUE(multi->getCurrentViewerRect(rect));
    // Position is the pane's origin plus the viewer's offset: 10 + 7 = 17 and 20 + 9 = 29. The
    // size is unchanged.
    EXPECT_EQ(rect, Rect(17, 29, 300, 200)) << "the focused pane, in the viewer's parent";
    ASSERT_TRUE(multi->getSliceInfo(info));
    EXPECT_EQ(info.index, 11);
    EXPECT_EQ(info.count, 24);
    multi->getCurrentImagePath(path);
    EXPECT_NE(path.find(".dcm"), std::string::npos) << path;
    multi->setWindowLevel(1234.0f, 56.0f);
    ASSERT_TRUE(multi->getWindowLevel(width, level));
    EXPECT_EQ(width, 1234.0f);
    EXPECT_EQ(level, 56.0f);
    // Read from a pane that is not current, since getWindowLevel alone would not show that the
    // change had spread. The pointer is used again after the volume pane gets its own window.
    isImageSDK::isClut* coronalTable = browserOf(slots[1])->getPanes()[0]->getImageActor()->getClut();
    EXPECT_EQ(coronalTable->getWindowWidth(), 1234.0f) << "every 2D pane of the same data";
    isImageSDK::isClut* otherTable = browserOf(slots[4])->getPanes()[0]->getImageActor()->getClut();
    EXPECT_NE(otherTable->getWindowWidth(), 1234.0f) << "not a pane of other data";

    // The oblique pane has no slice slider data.
    multi->handleCommand(NSUI::CMD_WINDOW_TOUCHED, nullptr, browserOf(slots[2]));
    EXPECT_EQ(multi->getCurrentViewerType(), isViewer::VIEWER_TYPE_PLANE4);
    EXPECT_FALSE(multi->getSliceInfo(info));

    // The volume pane: its own rectangle and window, no slice data.
    KeyViewProperty* volume = slots[3];
    multi->handleCommand(NSUI::CMD_WINDOW_TOUCHED, nullptr, isViewerMulti::volumeOf(volume));
    ASSERT_EQ(multi->getCurrentSlot(), volume);
    EXPECT_EQ(multi->getCurrentViewerType(), isViewer::VIEWER_TYPE_VR_TRACKBALL);
    EXPECT_FALSE(multi->getSliceInfo(info));
    ASSERT_TRUE(multi->getCurrentViewerRect(rect));
    EXPECT_EQ(rect, Rect(317, 229, 200, 150));
    // The volume pane shares its data with the coronal one but not its window: the coronal table
    // must still read 1234 after this call.
    multi->setWindowLevel(300.0f, 30.0f);
    ASSERT_TRUE(multi->getWindowLevel(width, level));
    EXPECT_EQ(width, 300.0f);
    EXPECT_EQ(level, 30.0f);
    EXPECT_EQ(coronalTable->getWindowWidth(), 1234.0f);

    // A browser without a focused pane.
    multi->handleCommand(NSUI::CMD_WINDOW_TOUCHED, nullptr, browserOf(axial));
    browserOf(axial)->cleanup();
    rect = Rect(1, 2, 3, 4);
    EXPECT_FALSE(multi->getCurrentViewerRect(rect));
    EXPECT_EQ(rect, Rect(1, 2, 3, 4)) << "left as passed in";
}

// The fault this guards: panes removed without clean-up kept their observer
// registrations after they were freed, and each pane and its actor manager
// kept the other alive.
TEST_F(ViewerMultiTest, RemovingEveryViewerReleasesEveryPaneAndObserver)
{
    // A frame slower than 0.3 s (the software rasteriser on a loaded CI
    // machine) moved the image path to the processor after the second panes
    // were made; their fall-back released an object the first count held,
    // and the end found one fewer (67 of 68). Pinned, both counts see the
    // same path.
    struct PinnedShader
    {
        PinnedShader() { isImageSDK::isShaderSwitch::getInstance()->reset(isImageSDK::isShaderSwitch::Mode::PINNED_GPU); }
        // Restoring in a destructor also covers a failed ASSERT, which returns from the test
        // early. Being declared before the series, this object is destroyed after it.
        ~PinnedShader() { isImageSDK::isShaderSwitch::getInstance()->reset(); }
    } pinned;
    LoadedSeries a;
    ASSERT_TRUE(a.load(store->sub("ct"), director));
    isViewerMulti* multi = bare();
    // Both rounds run this same function, so the second creates the same set of objects as the
    // first and their counts can be compared.
    auto fill = [&]() {
        multi->addViewer(isViewer::VIEWER_TYPE_AXIAL, Rect(0, 300, 398, 298), a.data());
        multi->addViewer(isViewer::VIEWER_TYPE_CORONAL, Rect(402, 300, 398, 298), a.data());
        multi->addViewer(isViewer::VIEWER_TYPE_VR_TRACKBALL, Rect(402, 0, 398, 298), a.data());
        multi->addViewer(isViewer::VIEWER_TYPE_SAGITTAL, Rect(0, 0, 398, 298), a.data());
        multi->sendCommand(NSUI::CMD_TILE_2X2, nullptr);
        deliver(director, 10);
    };
    auto* centre = NSUI::NSNotificationCenter::getInstance();
    // Once before counting: caches (textures, fonts) fill on first use.
    fill();
    multi->removeAllViewers();
    deliver(director, 10);

    // The baseline is taken with the viewer empty but the series and the filled caches still
    // alive, so those do not show up as a difference.
    const size_t liveBefore = cocos2d::Ref::getLiveObjectCount();
    const size_t observersBefore = centre->getObserverCount();
    fill();
    // A lower bound of 148 new registrations. Without it the equality at the end would also pass
    // if the panes had registered nothing.
    EXPECT_GT(centre->getObserverCount(), observersBefore + 4 * 37);
    multi->removeAllViewers();
    EXPECT_EQ(multi->getSlotCount(), 0);
    EXPECT_EQ(multi->getCurrentSlot(), nullptr);
    EXPECT_EQ(multi->getChildrenCount(), 0);
    // Some objects may be let go only after removeAllViewers() has returned, so the count is
    // polled up to a limit. It must match exactly: a higher count means something is still held, a
    // lower one that an object from the baseline was released.
    EXPECT_TRUE(director.waitUntil([&]() { return cocos2d::Ref::getLiveObjectCount() == liveBefore; }, 20000,
                                   "the live object count back to " + std::to_string(liveBefore)))
        << "live objects now " << cocos2d::Ref::getLiveObjectCount();
    EXPECT_EQ(centre->getObserverCount(), observersBefore);
}
