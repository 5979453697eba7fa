// test-labels: gl
// The multi-pane viewer's command dispatch through the notification ids:
// slice steps, plane and volume switches, the current pane, measurement
// removal, refusals and the peer sets each command reaches, with real
// wheel and touch input and the drawn frames of layout 3.
#include "MultiSceneFixture.h"

using namespace panefixture;
using namespace multifixture;
using namespace multiscene;

// A single wheel notch enters as real input over the axial pane. Success means that three peers
// end up on the same point: a second axial pane, matched by slice index and cursor, and the
// sagittal and coronal panes, matched by cursor alone.
TEST_F(ViewerMultiTest, TheWheelOnTheAxialPaneMovesItsPeersAndTheOtherCursors)
{
    LoadedSeries a;
    ASSERT_TRUE(a.load(store->sub("ct"), director));
    isViewerMulti* multi = layout3(a.data());
    KeyViewProperty* axial = slotOfType(multi, isViewer::VIEWER_TYPE_AXIAL);
    // The extra pane shows the same data in the same plane, so it has to page along with the
    // first. It is added after layout3 has filled its slots, which is why walk(multi).back() finds
    // it on the next line.
    multi->addViewer(isViewer::VIEWER_TYPE_AXIAL, Rect(402, 0, 120, 120), a.data());
    KeyViewProperty* second = walk(multi).back();
    KeyViewProperty* sagittal = slotOfType(multi, isViewer::VIEWER_TYPE_SAGITTAL);
    KeyViewProperty* coronal = slotOfType(multi, isViewer::VIEWER_TYPE_CORONAL);
    deliver(director, 10);
    const int before = sliceOf(axial);
    ASSERT_EQ(sliceOf(second), before);

    testing_support::HeadlessInput input(director.view());
    // The point lies inside the axial rectangle, which spans x 0 to 398 and y 302 to 600 in layout
    // 3, so the wheel event that follows goes to that pane.
    input.mouseMove(Vec2(150, 420));
    input.wheel(1.0f); // down: the next slice
    int frames = 0;
    // The parent's count is part of the condition and must equal one exactly. A step reported
    // twice would keep this false until the loop gives up at 60 frames, so duplicates fail here as
    // well as missing moves.
    auto settled = [&]() {
        const Vec3 centre = centreOf(axial);
        return sliceOf(axial) == before + 1 && sliceOf(second) == before + 1 &&
               near(centreOf(second), centre, 1e-3f) && near(centreOf(sagittal), centre, 1e-3f) &&
               near(centreOf(coronal), centre, 1e-3f) && parent->count(NSUI::CMD_SLICE_NEXT) == 1;
    };
    while (!settled() && frames < 60) {
        director.step();
        ++frames;
    }
    EXPECT_TRUE(settled()) << "axial " << sliceOf(axial) << ", second " << sliceOf(second) << ", sagittal "
                           << text(centreOf(sagittal)) << " against " << text(centreOf(axial)) << ", parent heard "
                           << parent->count(NSUI::CMD_SLICE_NEXT);
    std::cout << "[ frames ] the wheel's slice step settled in " << frames << " frames" << std::endl;
    EXPECT_LE(frames, 3) << "the pane, the browser and the viewer each take one tick";
    // The cast goes through Node to name the Ref base that is compared, because the recorded
    // sender is a Ref pointer and the comparison is by address.
    EXPECT_EQ(parent->last(NSUI::CMD_SLICE_NEXT)->sender, static_cast<cocos2d::Ref*>(static_cast<cocos2d::Node*>(multi)));
    // Paging changes the slice but not the plane, so no view type report may go out.
    EXPECT_EQ(types->count(NSUI::CMD_VIEW_TYPE_CHANGED), 0);
}

// At the last slice a further step forward, and at slice 0 a step back, must leave the pane and
// its peers as they are, while the parent still hears the command exactly once.
TEST_F(ViewerMultiTest, ASliceStepPastEitherEndOnlyReachesTheParent)
{
    LoadedSeries a;
    ASSERT_TRUE(a.load(store->sub("ct"), director));
    isViewerMulti* multi = layout3(a.data());
    KeyViewProperty* axial = slotOfType(multi, isViewer::VIEWER_TYPE_AXIAL);
    KeyViewProperty* sagittal = slotOfType(multi, isViewer::VIEWER_TYPE_SAGITTAL);
    const struct
    {
        int slice;
        unsigned int id;
    } cases[] = {{23, NSUI::CMD_SLICE_NEXT}, {0, NSUI::CMD_SLICE_PRIOR}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // The focal point's third voxel coordinate picks the axial slice: 23 puts the pane on
        // slice 23, the upper end, and 0 on the lower one. The assertion below makes sure the pane
        // is really at the end before the step is posted.
        browserOf(axial)->setFocalPoint(voxel(a.data(), 20.0f, 20.0f, float(c.slice)));
        deliver(director, 10);
        ASSERT_EQ(sliceOf(axial), c.slice);
        // Cursor and count are read after the positioning has been delivered, so whatever
        // setFocalPoint sends out is not mistaken for an effect of the step.
        const Vec3 cursor = centreOf(sagittal);
        const int heard = parent->count(c.id);
        post(multi, c.id, browserOf(axial));
        deliver(director, 5);
        EXPECT_EQ(parent->count(c.id), heard + 1);
        EXPECT_EQ(sliceOf(axial), c.slice);
        EXPECT_TRUE(near(centreOf(sagittal), cursor, 1e-5f)) << "no cursor sent";
    }
}

// The switch is run twice, once with a linked sagittal pane whose slice, zoom and camera target
// the switching pane must adopt, and once in a viewer with a single slot, where the pane has
// nobody to copy and must keep its own state.
TEST_F(ViewerMultiTest, ThePlaneSwitchTakesALinkedPanesViewOrKeepsItsOwn)
{
    LoadedSeries a;
    ASSERT_TRUE(a.load(store->sub("ct"), director));
    isViewerMulti* multi = layout3(a.data());
    KeyViewProperty* axial = slotOfType(multi, isViewer::VIEWER_TYPE_AXIAL);
    KeyViewProperty* sagittal = slotOfType(multi, isViewer::VIEWER_TYPE_SAGITTAL);
    ASSERT_EQ(multi->getCurrentSlot(), axial);
    // Point, zoom and camera target are all set to values of their own. Copying only one or two of
    // them would therefore show up: the point is at voxel 30, 20, 5, the target at 25, 18, 7 and
    // the zoom at 1.7.
    browserOf(sagittal)->setFocalPoint(voxel(a.data(), 30.0f, 20.0f, 5.0f));
    browserOf(sagittal)->setZoomRatio(1.7f);
    const Vec3 target = voxel(a.data(), 25.0f, 18.0f, 7.0f);
    browserOf(sagittal)->centerOn(target);

    // A null sender makes the command act on the current slot, which the assertion above has fixed
    // as the axial one.
    post(multi, NSUI::CMD_VIEW_SAGITTAL, nullptr);
    deliver(director, 3);
    EXPECT_EQ(axial->getViewerType(), isViewer::VIEWER_TYPE_SAGITTAL);
    EXPECT_EQ(sliceOf(axial), sliceOf(sagittal)) << "the linked sagittal pane's position";
    EXPECT_NEAR(browserOf(axial)->getZoomRatio(), 1.7f, 1e-4f);
    // Only the in-plane part of the targets is compared. The target was given at column 25 while
    // the slice passes through column 30, so the depth along the sagittal normal is not what is
    // being tested.
    EXPECT_TRUE(nearInPlane(browserOf(axial)->getCameraTarget(), browserOf(sagittal)->getCameraTarget(),
                            normalOf(sagittal), 1e-3f))
        << text(browserOf(axial)->getCameraTarget()) << " against " << text(browserOf(sagittal)->getCameraTarget());
    settle();
    ASSERT_EQ(types->count(NSUI::CMD_VIEW_TYPE_CHANGED), 1);
    // The report carries 0 for a plane view and 1 for a volume view; the volume switch test sees
    // both values.
    EXPECT_EQ(types->last(NSUI::CMD_VIEW_TYPE_CHANGED)->intValue, 0);

    // Already sagittal: nothing, not even the report.
    multi->sendCommand(NSUI::CMD_VIEW_SAGITTAL, nullptr);
    settle();
    EXPECT_EQ(types->count(NSUI::CMD_VIEW_TYPE_CHANGED), 1);

    // Without a sagittal peer the pane keeps its point and zoom.
    isViewerMulti* lone = bare();
    lone->addViewer(isViewer::VIEWER_TYPE_AXIAL, Rect(0, 0, 400, 400), a.data());
    // With one viewer added, the current slot is that viewer's, so the null sender below needs no
    // touch to select it first.
    KeyViewProperty* only = lone->getCurrentSlot();
    const Vec3 point = voxel(a.data(), 12.0f, 31.0f, 9.0f);
    browserOf(only)->setFocalPoint(point);
    browserOf(only)->setZoomRatio(2.0f);
    lone->sendCommand(NSUI::CMD_VIEW_SAGITTAL, nullptr);
    // No director step lies between the command and these checks: sendCommand has replaced the
    // plane by the time it returns, unlike post, which needs a delivery.
    EXPECT_EQ(only->getViewerType(), isViewer::VIEWER_TYPE_SAGITTAL);
    EXPECT_TRUE(near(centreOf(only), point, 1e-3f)) << text(centreOf(only));
    EXPECT_NEAR(browserOf(only)->getZoomRatio(), 2.0f, 1e-4f);
    EXPECT_TRUE(nearInPlane(browserOf(only)->getCameraTarget(), point, normalOf(only), 1e-3f))
        << "centred on its point";
}

// One slot is taken from a browser to a volume rendering, on to MIP and back to a plane, and at
// each change the data, window, colours and rectangle must carry over. A second slot goes straight
// from a browser to MIP.
TEST_F(ViewerMultiTest, TheVolumeSwitchKeepsDataWindowAndColours)
{
    LoadedSeries a;
    ASSERT_TRUE(a.load(store->sub("ct"), director));
    isViewerMulti* multi = layout3(a.data());
    KeyViewProperty* axial = slotOfType(multi, isViewer::VIEWER_TYPE_AXIAL);
    isViewerBrowser* browser = browserOf(axial);
    // Width 400 and centre 40 are set explicitly so that they can be recognised again, first in
    // the volume renderer and later in the browser that replaces it.
    browser->setWindowLevel(400.0f, 40.0f);
    browser->getPanes()[0]->setColorTable(isViewerImage::kInverseTableName);
    // The table is copied out as 256 entries of three bytes, and the position and size are saved
    // too, because the browser leaves the slot in the switch. The test does not use the browser
    // pointer after posting the command.
    unsigned char table[768];
    browser->copyColorTable(table);
    const Vec2 position = browser->getPosition();
    const cocos2d::Size size = browser->getContentSize();

    post(multi, NSUI::CMD_VIEW_VR, browser);
    deliver(director, 3);
    isViewerVR* volume = isViewerMulti::volumeOf(axial);
    ASSERT_NE(volume, nullptr) << "the browser is replaced by a volume viewer";
    EXPECT_EQ(axial->getViewerType(), isViewer::VIEWER_TYPE_VR_TRACKBALL);
    EXPECT_EQ(volume->getParent(), multi);
    EXPECT_EQ(volume->getLinkedWindow(), static_cast<cocos2d::Node*>(multi));
    EXPECT_EQ(volume->getImageData(), a.data());
    EXPECT_EQ(volume->getPosition(), position);
    EXPECT_EQ(volume->getContentSize(), size);
    ASSERT_NE(volume->getVRActor(), nullptr);
    // Width and centre are read as the renderer's pending values, so the check does not depend on
    // a volume frame having been drawn with them.
    EXPECT_EQ(volume->getVRActor()->getRealtime().getPendingWidth(), 400.0f);
    EXPECT_EQ(volume->getVRActor()->getRealtime().getPendingCenter(), 40.0f);
    unsigned char given[768];
    volume->getVRActor()->getRealtime().getColorTable(given);
    EXPECT_EQ(std::memcmp(given, table, sizeof(table)), 0) << "the pane's colour table";
    EXPECT_EQ(given[0], 255) << "the inverse table starts white";
    EXPECT_EQ(multi->findSlotOfViewer(volume), axial);
    settle();
    ASSERT_EQ(types->count(NSUI::CMD_VIEW_TYPE_CHANGED), 1);
    EXPECT_EQ(types->last(NSUI::CMD_VIEW_TYPE_CHANGED)->intValue, 1);

    post(multi, NSUI::CMD_VIEW_MIP, volume);
    // Between volume modes the viewer object is kept: the same volume pointer is read afterwards,
    // and only the slot's type and the render mode have changed. The type report still goes out
    // and brings the count to two.
    deliver(director, 3);
    EXPECT_EQ(axial->getViewerType(), isViewer::VIEWER_TYPE_VR);
    EXPECT_EQ(volume->getVRActor()->getRealtime().getRenderMode(), isViewerVR::kMipMode);
    settle();
    EXPECT_EQ(types->count(NSUI::CMD_VIEW_TYPE_CHANGED), 2);

    // Back to a plane: a browser with the volume's window.
    post(multi, NSUI::CMD_VIEW_CORONAL, volume);
    deliver(director, 3);
    // The slot gets a browser again, so it has to be looked up afresh; the pointer from the start
    // of the test belongs to the one that was replaced.
    isViewerBrowser* back = browserOf(axial);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(axial->getViewerType(), isViewer::VIEWER_TYPE_CORONAL);
    EXPECT_EQ(back->getPosition(), position);
    // The width of 400 has now made the round trip from browser to volume and back, without being
    // set again on the way.
    EXPECT_EQ(back->getPanes()[0]->getImageActor()->getClut()->getWindowWidth(), 400.0f);
    settle();
    EXPECT_EQ(types->last(NSUI::CMD_VIEW_TYPE_CHANGED)->intValue, 0);

    // 9015 straight on a browser renders a MIP from its first frame.
    KeyViewProperty* sagittal = slotOfType(multi, isViewer::VIEWER_TYPE_SAGITTAL);
    // The value -1 means that no frame has been shown yet. The hook stores a mode only while the
    // value is negative, so later frames cannot hide a first frame drawn in the wrong mode.
    int firstMode = -1;
    multi->handleCommand(NSUI::CMD_VIEW_MIP, nullptr, browserOf(sagittal));
    isViewerVR* mip = isViewerMulti::volumeOf(sagittal);
    ASSERT_NE(mip, nullptr);
    EXPECT_EQ(sagittal->getViewerType(), isViewer::VIEWER_TYPE_VR);
    // The hook is installed right after handleCommand and before the director runs again, so the
    // first frame shown by the new viewer passes through it.
    mip->getVRActor()->setShownHook([&](const isImageSDK::isVRRenderRequest&, bool) {
        if (firstMode < 0) {
            firstMode = mip->getVRActor()->getRealtime().getRenderMode();
        }
    });
    EXPECT_TRUE(director.waitUntil([&]() { return firstMode >= 0; }, int(kBestWaitMs), "a first MIP frame"));
    EXPECT_EQ(firstMode, isViewerVR::kMipMode);

    // A type-6 pane is made as 9015 would make it.
    multi->addViewer(isViewer::VIEWER_TYPE_VR, Rect(600, 0, 200, 200), a.data());
    // The new viewer comes last in walk order, so this finds it without searching by type; the
    // sagittal slot has type VIEWER_TYPE_VR by now too and would make such a search ambiguous.
    KeyViewProperty* made = walk(multi).back();
    ASSERT_NE(isViewerMulti::volumeOf(made), nullptr);
    EXPECT_EQ(made->getViewerType(), isViewer::VIEWER_TYPE_VR);
    EXPECT_EQ(isViewerMulti::volumeOf(made)->getVRActor()->getRealtime().getRenderMode(), isViewerVR::kMipMode);
}

// The first half makes the volume slot current and shows that its maximised viewer blocks a plane
// switch. The second half makes the axial slot current and shows the same for a browser with a
// maximised pane and the volume switch.
TEST_F(ViewerMultiTest, TheTouchedPaneBecomesCurrentAndSwitchesWaitForTheNormalSize)
{
    LoadedSeries a;
    ASSERT_TRUE(a.load(store->sub("ct"), director));
    isViewerMulti* multi = layout3(a.data());
    KeyViewProperty* axial = slotOfType(multi, isViewer::VIEWER_TYPE_AXIAL);
    KeyViewProperty* volumeSlot = slotOfType(multi, isViewer::VIEWER_TYPE_VR_TRACKBALL);
    isViewerVR* volume = isViewerMulti::volumeOf(volumeSlot);

    // A touch on the volume pane: its interactor's 9096 in its own scope.
    NSUI::NSNotificationCenter::getInstance()->postNotification(
        nullptr, NSUI::CMD_WINDOW_TOUCHED, nullptr, static_cast<isImageSDK::isRenderWindow*>(volume), true);
    // The notification was posted with the volume viewer, as its isRenderWindow base, for its
    // scope; no coordinates are involved. The slot has to be found from that window alone.
    settle();
    EXPECT_EQ(multi->getCurrentSlot(), volumeSlot);
    ASSERT_EQ(types->count(NSUI::CMD_VIEW_TYPE_CHANGED), 1);
    EXPECT_EQ(types->last(NSUI::CMD_VIEW_TYPE_CHANGED)->intValue, 1);
    EXPECT_EQ(multi->getCurrentViewerType(), isViewer::VIEWER_TYPE_VR_TRACKBALL);

    // The measurement tools reach the screen even from a volume slot.
    multi->sendCommand(NSUI::CMD_ROI_LINE, nullptr);
    deliver(director, 2);
    EXPECT_EQ(parent->count(NSUI::CMD_ROI_LINE), 1);

    // A maximised volume pane refuses the plane switch.
    auto* maximise = new NSUI::NSNotificationData();
    // The payload names the viewer by its reference id and gives the size as JSON with the numbers
    // in strings. It is used for two onCommand calls, so it is released only after the second one.
    maximise->setUintValue(volume->getRefID());
    maximise->setStringValue("{\"w\":\"800\",\"h\":\"600\"}");
    volume->onCommand(NSUI::CMD_MAXIMIZE_VIEWER, maximise, nullptr);
    ASSERT_TRUE(volume->isMaximised());
    multi->sendCommand(NSUI::CMD_VIEW_AXIAL, nullptr);
    director.step();
    // The refusal has two sides: a message on screen, and a slot that still holds the very same
    // volume viewer.
    EXPECT_EQ(shownMessage(), isViewerMulti::kRefuseSwitch);
    EXPECT_EQ(isViewerMulti::volumeOf(volumeSlot), volume) << "nothing changes";
    volume->onCommand(NSUI::CMD_MAXIMIZE_VIEWER, maximise, nullptr);
    maximise->release();

    // A maximised pane of a browser refuses the volume switch.
    multi->handleCommand(NSUI::CMD_WINDOW_TOUCHED, nullptr, browserOf(axial));
    // The touch has just made the axial slot current, which the null sender of the volume switch
    // below relies on. Settling first lets any report caused by the touch arrive before the
    // baseline count is taken.
    settle();
    const int reports = types->count(NSUI::CMD_VIEW_TYPE_CHANGED);
    isViewerImage* pane = browserOf(axial)->getPanes()[0];
    auto* paneMax = new NSUI::NSNotificationData();
    paneMax->setUintValue(pane->getRefID());
    paneMax->setStringValue("{\"w\":\"800\",\"h\":\"600\"}");
    pane->onCommand(NSUI::CMD_MAXIMIZE_VIEWER, paneMax, nullptr);
    paneMax->release();
    ASSERT_TRUE(browserOf(axial)->hasMaximisedPane());
    // The command is refused for the whole browser although only one pane inside it is maximised,
    // which is why the precondition asks the browser and not the pane.
    multi->sendCommand(NSUI::CMD_VIEW_VR, nullptr);
    settle();
    // browserOf gives null for a slot that holds a volume viewer, so a non-null result is enough
    // to show that no switch took place.
    EXPECT_NE(browserOf(axial), nullptr) << "still a browser";
    EXPECT_EQ(types->count(NSUI::CMD_VIEW_TYPE_CHANGED), reports) << "no type report";
}

// An angle takes more than one tap, so after the first tap it is still being drawn. The remove
// command has to end it in the interactor, take it out of the shared registry and clear it from
// the layers of both axial panes.
TEST_F(ViewerMultiTest, RemovingTheMeasurementBeingDrawnRemovesItFromEverySameDataPane)
{
    LoadedSeries a;
    ASSERT_TRUE(a.load(store->sub("ct"), director));
    isViewerMulti* multi = layout3(a.data());
    multi->addViewer(isViewer::VIEWER_TYPE_AXIAL, Rect(402, 0, 200, 200), a.data());
    KeyViewProperty* axial = slotOfType(multi, isViewer::VIEWER_TYPE_AXIAL);
    KeyViewProperty* second = walk(multi).back();
    isViewerImage* pane = browserOf(axial)->getPanes()[0];
    multi->sendCommand(NSUI::CMD_ROI_ANGLE, nullptr);
    deliver(director, 2);
    isImageSDK::isInteractorImage* interactor = pane->getImageInteractor();
    // Checking the mode first matters: if the tool command had not reached this interactor, the
    // tap below would not start an angle and the failure would look like one of removal.
    ASSERT_EQ(interactor->getInteractionMode(), isImageSDK::isInteractorImage::kAngle);

    // Nothing being drawn: nothing removed.
    multi->sendCommand(NSUI::CMD_ROI_REMOVE, nullptr);

    // The test moves the clock itself, so the 0.4 between touch down and touch up is the same
    // however fast the machine runs.
    cocos2d::Clock::advance(1.0);
    cocos2d::Touch finger;
    finger.setTouchInfo(1, 150.0f, 450.0f);
    // The touch is handed straight to the pane's handler and does not go through the view, so the
    // hit test between overlapping panes plays no part here.
    pane->onTouchesBegan({&finger}, nullptr);
    cocos2d::Clock::advance(0.4);
    pane->onTouchesEnded({&finger}, nullptr);
    ASSERT_NE(interactor->getCurrentROI(), nullptr) << "an angle is being drawn";
    deliver(director, 3);
    auto* registry = isImageSDK::isROIManager::getInstance();
    // The registry holds one object although two panes show the data, so one removal there has to
    // be enough for both.
    ASSERT_EQ(registry->getObjectCount(), 1u);
    EXPECT_EQ(pane->getManager()->getROILayer()->getActors().size(), 1u);

    // The results are read without a director step in between, so the removal must be complete
    // when sendCommand returns.
    multi->sendCommand(NSUI::CMD_ROI_REMOVE, nullptr);
    EXPECT_EQ(interactor->getCurrentROI(), nullptr);
    EXPECT_EQ(registry->getObjectCount(), 0u);
    EXPECT_TRUE(pane->getManager()->getROILayer()->getActors().empty());
    isImageSDK::isActorROI* otherLayer = browserOf(second)->getPanes()[0]->getManager()->getROILayer();
    // A second pane without any measurement layer counts as empty, hence the null test before the
    // layer is read.
    EXPECT_TRUE(otherLayer == nullptr || otherLayer->getActors().empty());
}

// The chosen point is exact in the axial slice but falls between voxels in the other two
// directions. The cursors must land on the point itself, while the slices shown may be off by up
// to half a spacing.
TEST_F(ViewerMultiTest, ATouchInSelectModePutsTheOtherPlanesThroughThePoint)
{
    LoadedSeries a;
    ASSERT_TRUE(a.load(store->sub("ct"), director));
    isViewerMulti* multi = layout3(a.data());
    KeyViewProperty* axial = slotOfType(multi, isViewer::VIEWER_TYPE_AXIAL);
    KeyViewProperty* others[] = {slotOfType(multi, isViewer::VIEWER_TYPE_SAGITTAL),
                                 slotOfType(multi, isViewer::VIEWER_TYPE_CORONAL)};
    multi->sendCommand(NSUI::CMD_TOOL_SELECT, nullptr);
    deliver(director, 5);
    float spacing[3];
    a.data()->getSpacing(spacing);

    // On the axial pane's slice, off the centre lines of every axis.
    const Vec3 p = voxel(a.data(), 17.3f, 29.6f, float(sliceOf(axial)));
    // The third coordinate is the axial slice index itself, so P lies on the slice. Column 17.3 is
    // 0.3 voxel from column 17 and row 29.6 is 0.4 voxel from row 30, so a slice through the
    // nearest voxel stays within half a spacing.
    const Vec2 at = scenePoint(axial, p);
    // Guards the touch: a point outside the axial rectangle would hit another pane, and the
    // cursors would then say nothing about this one.
    ASSERT_TRUE(Rect(0, 302, 398, 298).containsPoint(at)) << at.x << ", " << at.y;
    testing_support::HeadlessInput input(director.view());
    cocos2d::Clock::advance(1.0);
    input.touchDown(at);
    director.step();
    input.touchUp(at);
    // Both planes have to agree before this is true. Its negation further down is therefore true
    // as soon as one of them has moved.
    auto through = [&](const Vec3& point) {
        return near(centreOf(others[0]), point, 1e-3f) && near(centreOf(others[1]), point, 1e-3f);
    };
    EXPECT_TRUE(director.runUntil([&]() { return through(p); }, 300, "the sagittal and coronal cursors on P"))
        << text(centreOf(others[0])) << ", " << text(centreOf(others[1])) << " against " << text(p);
    for (KeyViewProperty* slot : others) {
        SCOPED_TRACE(slot->getViewerType());
        isViewerImage* pane = browserOf(slot)->getFocusedPane();
        Vec3 sliceCentre;
        pane->getImageActor()->getSliceCenter(sliceCentre);
        const Vec3 normal = normalOf(slot).getNormalized();
        // The dot product with the unit normal keeps only the distance between P and the slice,
        // and ignores how far P lies from the slice centre within the plane.
        EXPECT_LE(std::fabs((p - sliceCentre).dot(normal)), 0.5f * spacing[0] + 1e-4f)
            << "the slice shown passes within half a spacing of P";
        Vec3 back;
        // This is the reverse of scenePoint: the window position of P is turned back into a point
        // on the slice shown. The result can miss P by the distance between the slice and P, hence
        // the same half spacing.
        ASSERT_TRUE(pane->windowToFocalPlane(scenePoint(slot, p), back));
        EXPECT_LE(back.distance(p), 0.5f * spacing[0]) << text(back);
    }

    // A step in the axial pane takes both cursors one slice along its normal.
    const Vec3 normal = normalOf(axial).getNormalized();
    // The command is given to the pane itself, as its own input would do, so it has to travel
    // through browser and viewer before the other cursors move.
    browserOf(axial)->getFocusedPane()->onCommand(NSUI::CMD_SLICE_NEXT, nullptr, nullptr);
    EXPECT_TRUE(director.runUntil([&]() { return !through(p); }, 60, "the cursors moved"));
    // The wait above ends when the first cursor has moved; these extra frames let the second one
    // follow before both are measured.
    director.step(5);
    for (KeyViewProperty* slot : others) {
        const Vec3 moved = centreOf(slot) - p;
        // Length and projection are both compared with the spacing. A move of length 2.5 whose
        // projection on the normal is also 2.5 has no sideways part left.
        EXPECT_NEAR(moved.length(), spacing[2], 1e-3f) << text(moved);
        EXPECT_NEAR(std::fabs(moved.dot(normal)), spacing[2], 1e-3f) << "along the axial normal";
    }
    // The step size is pinned to 2.5, so the comparisons above are known to be against a real
    // distance between slices.
    EXPECT_EQ(spacing[2], 2.5f);
}

// The composed frame is read back pixel by pixel: the gaps between the panes, the sphere and both
// cross lines in each plane pane, and the volume pane. The axial slot is then switched to a volume
// and its picture compared with that of the existing volume pane.
TEST_F(ViewerMultiTest, Layout3OnScreen)
{
    LoadedSeries a;
    ASSERT_TRUE(a.load(store->sub("ct"), director));
    isViewerMulti* multi = layout3(a.data());
    KeyViewProperty* axial = slotOfType(multi, isViewer::VIEWER_TYPE_AXIAL);
    KeyViewProperty* planes[] = {axial, slotOfType(multi, isViewer::VIEWER_TYPE_SAGITTAL),
                                 slotOfType(multi, isViewer::VIEWER_TYPE_CORONAL)};
    isViewerVR* volume = isViewerMulti::volumeOf(slotOfType(multi, isViewer::VIEWER_TYPE_VR_TRACKBALL));
    int best = 0;
    // The hook adds one for each frame flagged as best and nothing for the others, so best stays 0
    // until a final-quality frame has been shown.
    volume->getVRActor()->setShownHook([&](const isImageSDK::isVRRenderRequest&, bool isBest) { best += isBest; });
    // The cursor on the sphere's centre, off the volume's middle by half a
    // voxel so that no pane sits on it by chance.
    const Vec3 p(0.0f, 0.0f, 0.0f);
    browserOf(axial)->setFocalPoint(p);
    multi->sendCommand(NSUI::CMD_CURSOR_POSITION, nullptr);
    auto* cursor = new NSUI::NSNotificationData();
    cursor->setStringValue(pointJson(p));
    // With the axial browser as sender, the cursor message goes out to its peers as if the user
    // had set the point there, which puts all the cross lines on p.
    multi->handleCommand(NSUI::CMD_CURSOR_POSITION, cursor, browserOf(axial));
    cursor->release();
    deliver(director, 10);
    // Reading the frame earlier could catch a volume picture that is still coarse or not there
    // yet.
    ASSERT_TRUE(director.waitUntil([&]() { return best > 0; }, int(kBestWaitMs), "a best volume frame"));
    std::unique_ptr<cocos2d::Image> image = director.drawAndRead();
    ASSERT_NE(image, nullptr);
    OffscreenDirector::writePng(*image, "multi_layout3.png");

    const cocos2d::Color4B clear(233, 239, 249, 255);
    // The axial rectangle ends at x 398 and y 302 and the right column starts at 402, so 399 and
    // 400 fall between the columns, and 299 and 300 between the rows.
    for (const Vec2& gap : {Vec2(399, 450), Vec2(400, 150), Vec2(200, 299), Vec2(600, 300)}) {
        EXPECT_EQ(OffscreenDirector::pixelAt(*image, int(gap.x), int(gap.y)), clear)
            << "the gap at " << gap.x << ", " << gap.y << " shows the clear colour";
    }
    for (KeyViewProperty* slot : planes) {
        SCOPED_TRACE(slot->getViewerType());
        isViewerImage* pane = browserOf(slot)->getFocusedPane();
        const Vec2 centre = scenePoint(slot, p);
        // Inside the sphere, off the cross lines.
        EXPECT_GT(grey(OffscreenDirector::pixelAt(*image, int(centre.x + 12), int(centre.y + 12))), 200)
            << "the sphere, bright at the soft-tissue window";
        // The matrix is stored by columns: elements 0 to 2 are the plane's x axis in space and
        // elements 4 to 6 its y axis. These are the directions of the two cross lines.
        const cocos2d::Mat4& m = pane->getPlaneMatrix();
        const int index = pane->getManager()->getCrossLineActor()->getColorIndex();
        const struct
        {
            Vec3 axis;
            cocos2d::Color4F colour;
        } lines[] = {{Vec3(m.m[0], m.m[1], m.m[2]), isImageSDK::isActorCrossLine::xAxisColor(index)},
                     {Vec3(m.m[4], m.m[5], m.m[6]), isImageSDK::isActorCrossLine::yAxisColor(index)}};
        for (const auto& line : lines) {
            // A point one unit along the axis is projected and the centre subtracted, which gives
            // the line's direction on screen at whatever zoom the pane has. The sample is then
            // taken 50 pixels along it, clear of the crossing.
            const Vec2 towards = scenePoint(slot, p + line.axis) - centre;
            const Vec2 on = centre + towards.getNormalized() * 50.0f;
            const cocos2d::Color4B seen = OffscreenDirector::pixelAt(*image, int(std::lround(on.x)), int(std::lround(on.y)));
            const cocos2d::Color4B want(line.colour);
            // The limit applies to the sum over the three channels: a pixel off by 20 in each
            // still passes with 60, one off by 21 in each fails with 63.
            EXPECT_LE(std::abs(seen.r - want.r) + std::abs(seen.g - want.g) + std::abs(seen.b - want.b), 60)
                << "the line at " << on.x << ", " << on.y << " is (" << int(seen.r) << ", " << int(seen.g) << ", "
                << int(seen.b) << ")";
        }
    }
    const cocos2d::Color4B rendered = OffscreenDirector::pixelAt(*image, 601, 149);
    EXPECT_NE(rendered, clear) << "the volume rendering in its rectangle";

    // The axial slot as a volume rendering.
    multi->sendCommand(NSUI::CMD_VIEW_VR, nullptr);
    // The command had no sender, so it went to the current slot, still the axial one. The new
    // viewer is there at once, and its hook can be set before its first frame.
    isViewerVR* switched = isViewerMulti::volumeOf(axial);
    ASSERT_NE(switched, nullptr);
    // A separate counter is needed, because the first one has already counted frames of the other
    // volume pane and would end the wait immediately.
    int switchedBest = 0;
    switched->getVRActor()->setShownHook(
        [&](const isImageSDK::isVRRenderRequest&, bool isBest) { switchedBest += isBest; });
    ASSERT_TRUE(director.waitUntil([&]() { return switchedBest > 0; }, int(kBestWaitMs), "the switched pane's frame"));
    image = director.drawAndRead();
    ASSERT_NE(image, nullptr);
    OffscreenDirector::writePng(*image, "multi_layout3_axial_vr.png");
    // Both renderings show the same volume from the same default view.
    int same = 0;
    // The offsets -40, -20, 0, 20 and 40 in both directions give 25 samples around the two pane
    // centres: 199, 451 at the top left and 601, 149 at the bottom right. Twenty must be equal, so
    // up to five may differ.
    for (int dy = -40; dy <= 40; dy += 20) {
        for (int dx = -40; dx <= 40; dx += 20) {
            same += OffscreenDirector::pixelAt(*image, 199 + dx, 451 + dy) ==
                            OffscreenDirector::pixelAt(*image, 601 + dx, 149 + dy)
                        ? 1
                        : 0;
        }
    }
    EXPECT_GE(same, 20) << "the top-left rectangle shows the volume rendering the bottom-right one shows";
}

// Which panes a command reaches, read from what each pane then shows.
TEST_F(ViewerMultiTest, CommandsReachTheirPeerSets)
{
    // Two series are loaded because many commands are limited to panes of the same data. The fifth
    // pane shows the second series and serves as the one that must often stay untouched.
    LoadedSeries a, one;
    ASSERT_TRUE(a.load(store->sub("ct"), director));
    ASSERT_TRUE(one.load(store->sub("one"), director));
    isViewerMulti* multi = layout3(a.data());
    multi->addViewer(isViewer::VIEWER_TYPE_ORIGINAL, Rect(700, 500, 100, 100), one.data());
    KeyViewProperty* axial = slotOfType(multi, isViewer::VIEWER_TYPE_AXIAL);
    KeyViewProperty* plain = slotOfType(multi, isViewer::VIEWER_TYPE_ORIGINAL);
    isViewerVR* volume = isViewerMulti::volumeOf(slotOfType(multi, isViewer::VIEWER_TYPE_VR_TRACKBALL));
    // The result is one number per slot in walk order, with a v before a volume viewer's mode. A
    // single string comparison therefore shows both which panes a command reached and which it
    // left alone.
    auto modes = [&]() {
        std::string text;
        for (KeyViewProperty* slot : walk(multi)) {
            if (isViewerBrowser* browser = browserOf(slot)) {
                text += std::to_string(browser->getFocusedPane()->getImageInteractor()->getInteractionMode()) + " ";
            } else {
                auto* interactor = dynamic_cast<isImageSDK::isInteractorImage*>(isViewerMulti::volumeOf(slot)->getInteractor());
                text += "v" + std::to_string(interactor->getInteractionMode()) + " ";
            }
        }
        return text;
    };
    const std::string order = [&]() {
        std::string text;
        for (KeyViewProperty* slot : walk(multi)) {
            text += std::to_string(slot->getViewerType()) + " ";
        }
        return text;
    }();
    // This fixes how the mode strings are read: the third entry is the volume viewer and the last
    // the plain pane of the other series. A different order would make the strings below
    // mismatched.
    ASSERT_EQ(order, "1 3 5 2 0 ");

    // The zoom tool reaches every linked viewer, the volume viewer too.
    multi->sendCommand(NSUI::CMD_TOOL_ZOOM, nullptr);
    // The strings build on each other, since a pane that a command does not reach keeps the mode
    // of the one before. The v6 set here is still there after the select and locate tools.
    EXPECT_EQ(modes(), "6 6 v6 6 6 ");
    // The select tool only the 2D ones.
    multi->sendCommand(NSUI::CMD_TOOL_SELECT, nullptr);
    EXPECT_EQ(modes(), "0 0 v6 0 0 ");
    // The locate tool the linked planes 1-4, not the plain pane.
    multi->sendCommand(NSUI::CMD_TOOL_LOCATE, nullptr);
    EXPECT_EQ(modes(), "7 7 v6 7 0 ");
    // The rotate tool only from a volume slot.
    multi->sendCommand(NSUI::CMD_TOOL_ROTATE, nullptr);
    // The current slot is the axial one, so with a null sender nothing changes. The same command
    // with the volume viewer as sender, on the next line, changes only the third entry, from v6 to
    // v1.
    EXPECT_EQ(modes(), "7 7 v6 7 0 ");
    multi->handleCommand(NSUI::CMD_TOOL_ROTATE, nullptr, volume);
    EXPECT_EQ(modes(), "7 7 v1 7 0 ");

    // A colour table reaches the 2D panes of the same data only.
    auto* table = new NSUI::NSNotificationData();
    table->setStringValue(isViewerImage::kInverseTableName);
    multi->sendCommand(NSUI::CMD_SET_CLUT, table);
    table->release();
    unsigned char rgb[768];
    for (KeyViewProperty* slot : walk(multi)) {
        if (isViewerBrowser* browser = browserOf(slot)) {
            browser->copyColorTable(rgb);
            // The inverse table starts at 255, so the first byte alone tells the panes apart: the
            // plain pane, which shows the other series, must still start at 0.
            EXPECT_EQ(int(rgb[0]), slot == plain ? 0 : 255) << "type " << slot->getViewerType();
        }
    }

    // The slice of the current 2D viewer.
    multi->sendCommandInt(NSUI::CMD_SET_SLICE, 4);
    EXPECT_EQ(sliceOf(axial), 4);
    // With one tile the first slice and the current slice are the same index, so both accessors
    // have to give 4.
    EXPECT_EQ(browserOf(axial)->getFirstSliceIndex(), 4);

    // Tiles reach the current 2D viewer alone.
    multi->sendCommand(NSUI::CMD_TILE_1X2, nullptr);
    EXPECT_EQ(browserOf(axial)->getPanes().size(), 2u);
    EXPECT_EQ(browserOf(slotOfType(multi, isViewer::VIEWER_TYPE_CORONAL))->getPanes().size(), 1u);

    // The volume switch leaves a plain pane as it is and says so.
    settle();
    // Settling comes first so that reports still on their way are counted in the baseline and not
    // taken for the answer to the refused switch.
    const int reports = types->count(NSUI::CMD_VIEW_TYPE_CHANGED);
    multi->handleCommand(NSUI::CMD_VIEW_VR, nullptr, browserOf(plain));
    settle();
    EXPECT_NE(browserOf(plain), nullptr);
    // A refused switch on a plain pane is reported all the same, with 0 for a plane view. This
    // differs from the maximised case in the touch test, where no report is made.
    ASSERT_EQ(types->count(NSUI::CMD_VIEW_TYPE_CHANGED), reports + 1);
    EXPECT_EQ(types->last(NSUI::CMD_VIEW_TYPE_CHANGED)->intValue, 0) << "still a plane view";

    // A command from a viewer that no slot holds is dropped.
    isViewerBrowser* stranger = isViewerBrowser::create();
    // The stranger shows the same data as the linked panes, so only its missing slot can be the
    // reason why the command is dropped.
    stranger->setImageData(a.data());
    multi->handleCommand(NSUI::CMD_TOOL_ZOOM, nullptr, stranger);
    EXPECT_EQ(modes(), "7 7 v1 7 0 ");
    stranger->cleanup();
}

// A window/level drag on the axial pane: at mouse-up the coronal and sagittal
// panes of the same volume show the same window.
TEST_F(ViewerMultiTest, AWindowLevelDragOnOnePaneReachesTheOtherPlanes)
{
    // The drag is real touch input, but the mode is set on the axial interactor alone. The other
    // planes can only get the new window from the viewer passing it on.
    LoadedSeries a;
    ASSERT_TRUE(a.load(store->sub("ct"), director));
    isViewerMulti* multi = layout3(a.data());
    settle();
    KeyViewProperty* axial = slotOfType(multi, isViewer::VIEWER_TYPE_AXIAL);
    isViewerImage* dragged = browserOf(axial)->getFocusedPane();
    dragged->getImageInteractor()->setInteractionMode(isImageSDK::isInteractorImage::kWindowLevel);
    // The window is written as whole numbers, width/centre, so comparing two panes is a string
    // comparison and differences below one unit can vanish.
    auto windowOf = [](KeyViewProperty* slot) {
        isImageSDK::isClut* clut = browserOf(slot)->getFocusedPane()->getImageActor()->getClut();
        return std::to_string(int(clut->getWindowWidth())) + "/" + std::to_string(int(clut->getWindowCentre()));
    };
    const std::string before = windowOf(axial);

    testing_support::HeadlessInput input(director.view());
    // The start is given in the pane's own coordinates and converted, so the drag stays on the
    // pane wherever the layout has put it.
    const Vec2 from = dragged->convertToWorldSpace(Vec2(200, 150));
    cocos2d::Clock::advance(1.0);
    input.touchDown(from);
    input.touchMove(from + Vec2(60, -20));
    input.touchMove(from + Vec2(120, -40));
    input.touchUp(from + Vec2(120, -40));
    settle();
    const std::string after = windowOf(axial);
    // Needed for the comparison below to mean anything: if the drag did nothing, all panes could
    // still agree on the window they started with.
    EXPECT_NE(after, before) << "the drag changed the axial window";
    for (int type : {isViewer::VIEWER_TYPE_CORONAL, isViewer::VIEWER_TYPE_SAGITTAL}) {
        KeyViewProperty* slot = slotOfType(multi, type);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(windowOf(slot), after) << "viewer type " << type;
    }
}

// One wheel step from the top slice: at the fitted zoom the coronal camera
// stays where it was (the same view as the slice reached by the slider);
// zoomed four times with the cursor near the edge, it follows the cursor.
TEST_F(ViewerMultiTest, PagingPansTheOtherPlanesOnlyWhereTheImageRunsPastThePane)
{
    // The two cases differ only in the coronal pane's zoom. The same one-slice step must leave the
    // coronal picture in place when it is fitted and shift it when it is magnified.
    LoadedSeries a;
    ASSERT_TRUE(a.load(store->sub("ct"), director));
    isViewerMulti* multi = layout3(a.data());
    settle();
    KeyViewProperty* axial = slotOfType(multi, isViewer::VIEWER_TYPE_AXIAL);
    KeyViewProperty* coronal = slotOfType(multi, isViewer::VIEWER_TYPE_CORONAL);
    isViewerImage* axialPane = browserOf(axial)->getFocusedPane();
    isViewerImage* coronalPane = browserOf(coronal)->getFocusedPane();
    const int count = axialPane->getSliceCount();
    ASSERT_GT(count, 2);
    testing_support::HeadlessInput input(director.view());
    const Vec2 overAxial = axialPane->convertToWorldSpace(axialPane->getContentSize() / 2);

    struct Case
    {
        const char* what;
        float zoom;
        bool pans;
    };
    // The fitted case must come first: the zoom applied in the second is never undone, so in the
    // reverse order the fitted case would run on a magnified image.
    const Case cases[] = {{"fitted", 1.0f, false}, {"zoomed x4", 4.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* last = new NSUI::NSNotificationData();
        // Each case starts again from the last slice, because the wheel step of the case before
        // has moved the pane away from it.
        last->setIntValue(count - 1);
        multi->sendCommand(NSUI::CMD_SET_SLICE, last);
        last->release();
        settle();
        if (c.zoom != 1.0f) {
            coronalPane->zoomBy(c.zoom);
            settle();
        }
        // Where the coronal pane shows the volume's first voxel: what a
        // reader sees move when the view pans.
        Vec3 origin;
        a.data()->getImageToWorld().transformPoint(Vec3::ZERO, &origin);
        const Vec2 shownBefore = windowPoint(coronalPane, origin);
        const int before = sliceOf(axial);
        input.mouseMove(overAxial);
        // A positive notch pages to the next slice, and at index count - 1 there is none, so the
        // wheel is turned the other way and the pane goes to count - 2.
        input.wheel(before == count - 1 ? -1.0f : 1.0f);
        settle();
        ASSERT_NE(sliceOf(axial), before) << "the wheel paged";
        // The shift is measured on screen between the same voxel's position before and after. The
        // limits 0.01 and 0.1 lie a factor of ten apart, so a shift in between passes neither
        // case.
        const float moved = windowPoint(coronalPane, origin).distance(shownBefore);
        if (c.pans) {
            EXPECT_GT(moved, 0.1f) << "the cursor near the edge of a zoomed image is followed";
        } else {
            EXPECT_LT(moved, 0.01f) << "a fitted image does not move";
        }
    }
}

// Paged by the wheel, turned twice by 15 degrees and turned back by the
// plane's own view button, the axial pane shows the slice it showed before,
// as an axial plane again: with its cross lines shown, after the line tool,
// with its cross lines hidden (the turn then makes it a plane of type 4),
// and after a touch on the coronal pane moved its centre while it was
// turned; two -15 degree turns take it back the same way.
TEST_F(ViewerMultiTest, ATurnedPlaneComesBackToTheSliceItShowed)
{
    // All cases share one viewer and one axial pane, so what a case changes has to be put back at
    // its end, and each starts on the slice where the previous one finished.
    LoadedSeries a;
    ASSERT_TRUE(a.load(store->sub("ct"), director));
    isViewerMulti* multi = layout3(a.data());
    settle();
    KeyViewProperty* axial = slotOfType(multi, isViewer::VIEWER_TYPE_AXIAL);
    KeyViewProperty* coronal = slotOfType(multi, isViewer::VIEWER_TYPE_CORONAL);
    isViewerImage* pane = browserOf(axial)->getFocusedPane();
    testing_support::HeadlessInput input(director.view());
    enum class Before { Nothing, LineTool, LinesHidden, CoronalTouched };
    // The wheel steps add up from case to case: counted from the first slice shown, the pane is at
    // +5, +2, +6, +8 and +2 when it is turned. The returns are thus tried at different slices.
    const struct
    {
        const char* what;
        int wheelSteps;
        Before before;
        bool turnedBack; // by two -15 degree turns instead of the view button
    } cases[] = {{"cross lines shown", 5, Before::Nothing, false},
                 {"after the line tool", -3, Before::LineTool, false},
                 {"cross lines hidden", 4, Before::LinesHidden, false},
                 {"turned back by -15 twice", 2, Before::LinesHidden, true},
                 {"the coronal pane touched while turned", -6, Before::CoronalTouched, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        input.mouseMove(pane->convertToWorldSpace(pane->getContentSize() / 2));
        for (int step = 0; step < std::abs(c.wheelSteps); ++step) {
            input.wheel(c.wheelSteps > 0 ? 1.0f : -1.0f);
            // Frames are run between notches so that each one is handled as a step of its own.
            director.step(2);
        }
        settle();
        if (c.before == Before::LineTool) {
            // Selecting the line tool and then the select tool leaves no measurement started; what
            // is under test is only that having passed through the tool does not disturb the
            // return.
            multi->sendCommand(NSUI::CMD_ROI_LINE, nullptr);
            multi->sendCommand(NSUI::CMD_TOOL_SELECT, nullptr);
        } else if (c.before == Before::LinesHidden) {
            pane->setToolCursorVisible(false);
        }
        settle();
        // Slice and side label are taken after the preparation and just before the turn, as these
        // are what the return has to restore.
        const int before = sliceOf(axial);
        const std::string label = pane->getImageActor()->getSideLabel();
        multi->sendCommandFloat(NSUI::CMD_ROTATE_PLANE, 15.0f);
        multi->sendCommandFloat(NSUI::CMD_ROTATE_PLANE, 15.0f);
        settle();
        // Without this a turn that had no effect would make all the checks after the return pass.
        ASSERT_EQ(overlayItem(pane, NSUI::CMD_OVERLAY_PLANE_NAME)->getString(), " Oblique");
        if (c.before == Before::CoronalTouched) {
            multi->sendCommand(NSUI::CMD_TOOL_SELECT, nullptr);
            settle();
            // The touch is made on the coronal pane while the axial one is turned, and the centre
            // must move by more than 1. The return is then known to start from a different point
            // than the turn left behind.
            const Vec3 turnedCentre = centreOf(axial);
            const Vec2 at = scenePoint(coronal, voxel(a.data(), 20.3f, 30.0f, 3.4f));
            cocos2d::Clock::advance(1.0);
            input.touchDown(at);
            director.step();
            input.touchUp(at);
            settle();
            ASSERT_GT(centreOf(axial).distance(turnedCentre), 1.0f) << "the touch moved the centre";
        }
        if (c.turnedBack) {
            multi->sendCommandFloat(NSUI::CMD_ROTATE_PLANE, -15.0f);
            multi->sendCommandFloat(NSUI::CMD_ROTATE_PLANE, -15.0f);
        } else {
            // The axial browser is named as sender because a touch makes its pane current: after
            // the coronal touch, a null sender would address the wrong pane.
            multi->handleCommand(NSUI::CMD_VIEW_AXIAL, nullptr, browserOf(axial));
        }
        settle();
        EXPECT_EQ(sliceOf(axial), before);
        EXPECT_EQ(pane->getImageActor()->getSideLabel(), label);
        EXPECT_EQ(pane->getViewerType(), isViewer::VIEWER_TYPE_AXIAL);
        EXPECT_EQ(overlayItem(pane, NSUI::CMD_OVERLAY_PLANE_NAME)->getString(), " Axial");
        EXPECT_TRUE(looksRadiologically(pane, isViewer::VIEWER_TYPE_AXIAL));
        Vec3 sliceCentre;
        pane->getImageActor()->getSliceCenter(sliceCentre);
        // The cursor may lie anywhere within the slice, so only its distance along the normal has
        // to be zero.
        EXPECT_NEAR((centreOf(axial) - sliceCentre).dot(normalOf(axial).getNormalized()), 0.0f, 1e-3f)
            << "the cursor lies on the slice shown";
        // Puts the cross lines back for the next case, since the hidden-lines cases turn them off
        // on this same pane.
        pane->setToolCursorVisible(true);
    }
}

// The slider's page (9005) moves the cursor of the other planes, so their
// cross lines mark the axial slice shown, as after the wheel.
TEST_F(ViewerMultiTest, TheSliderMovesTheOtherPlanesCrossLinesAsTheWheelDoes)
{
    // The position is read from the matrix the cross line actor really draws with, not from the
    // browser's stored point, so a cursor that was updated but not passed on to the drawing is
    // noticed.
    LoadedSeries a;
    ASSERT_TRUE(a.load(store->sub("ct"), director));
    isViewerMulti* multi = layout3(a.data());
    settle();
    KeyViewProperty* axial = slotOfType(multi, isViewer::VIEWER_TYPE_AXIAL);
    // With slices 0 to 23 in this series, 3 and 20 lie on either side of the middle, so the cursor
    // has to move in both directions.
    for (int slice : {3, 20}) {
        SCOPED_TRACE(slice);
        multi->sendCommandInt(NSUI::CMD_SET_SLICE, slice);
        settle();
        ASSERT_EQ(sliceOf(axial), slice);
        Vec3 shown;
        browserOf(axial)->getFocusedPane()->getImageActor()->getSliceCenter(shown);
        const Vec3 normal = normalOf(axial).getNormalized();
        for (int type : {isViewer::VIEWER_TYPE_CORONAL, isViewer::VIEWER_TYPE_SAGITTAL}) {
            isViewerImage* other = browserOf(slotOfType(multi, type))->getFocusedPane();
            const cocos2d::Mat4& drawnPlane = other->getManager()->getCrossLineActor()->getPlaneMatrix();
            // Elements 12 to 14 of the column-ordered matrix are its translation, the point where
            // the two lines cross.
            const Vec3 cursor(drawnPlane.m[12], drawnPlane.m[13], drawnPlane.m[14]);
            // Only the part along the axial normal is compared: it decides where the axial slice
            // is marked in the other planes, while the rest may differ.
            EXPECT_NEAR((cursor - shown).dot(normal), 0.0f, 1e-3f) << "the cross lines of type " << type;
        }
    }
}

// Turned twice by 15 degrees about its y axis (anterior-posterior), the
// axial plane of a head-first supine series no longer claims the axial
// axes: its position is its distance along its own normal, named by the two
// axes the normal leans to; the left and right edges name two axes each;
// the slider's place is the plane's along its normal. Back to "Axial", all
// three are the axial plane's again.
TEST_F(ViewerMultiTest, ATurnedPlaneNamesItsPositionEdgesAndPlaceByItsOwnAxes)
{
    // The expected texts and places are computed here from the series' dimensions and spacing and
    // the 30 degree angle. Each slice is checked before the turn, while turned and after the
    // return.
    LoadedSeries a;
    ASSERT_TRUE(a.load(store->sub("ct"), director));
    isViewerMulti* multi = layout3(a.data());
    settle();
    KeyViewProperty* axial = slotOfType(multi, isViewer::VIEWER_TYPE_AXIAL);
    isViewerImage* pane = browserOf(axial)->getFocusedPane();
    int dims[3];
    float spacing[3];
    a.data()->getDimensions(dims);
    a.data()->getSpacing(spacing);
    const float pi = 3.14159265f;
    // Pi / 6 is the sum of the two 15 degree turns. The cosine, about 0.866, is the share of the
    // old normal in the new one, and the sine, 0.5, the share of the left-right axis.
    const float cosine = std::cos(pi / 6.0f);
    const float sine = std::sin(pi / 6.0f);
    for (int slice : {4, 19}) {
        SCOPED_TRACE(slice);
        multi->sendCommandInt(NSUI::CMD_SET_SLICE, slice);
        settle();
        const std::string axialLabel = pane->getImageActor()->getSideLabel();
        // The letters run top, right, bottom, left, as the single edges read after the turn
        // confirm.
        ASSERT_EQ(edgeLetters(pane), "A/L/P/R");
        isViewerMulti::SliceInfo info;
        ASSERT_TRUE(multi->getSliceInfo(info));
        // A turned place of -1 marks a plane that is not turned, for which the slice index
        // applies. While turned it is the other way round: count is -1 and the place holds.
        EXPECT_EQ(info.turnedPlace, -1.0f);

        multi->sendCommandFloat(NSUI::CMD_ROTATE_PLANE, 15.0f);
        multi->sendCommandFloat(NSUI::CMD_ROTATE_PLANE, 15.0f);
        settle();
        // The slice's signed height above the volume's middle; the middle
        // lies at the patient's origin (x and z of the phantom's axis at 0).
        const float height = (float(slice) - float(dims[2] - 1) / 2.0f) * spacing[2];
        const std::string label = pane->getImageActor()->getSideLabel();
        ASSERT_GE(label.size(), 3u) << label;
        EXPECT_EQ(label[0], height > 0.0f ? 'S' : 'I') << label;
        EXPECT_TRUE(label[1] == 'L' || label[1] == 'R') << label;
        // The number is parsed from behind the colon. The tolerance of 0.051 leaves room for a
        // label rounded to one decimal, such as 16.2 for 16.24.
        EXPECT_NEAR(std::atof(label.c_str() + label.find(':') + 1), cosine * std::fabs(height), 0.051f) << label;
        EXPECT_NE(overlayItem(pane, NSUI::CMD_OVERLAY_POSITION)->getString().find(label), std::string::npos);

        const std::string right = edgeLetter(pane, isImageSDK::isActorOverlay::Edge::Right);
        const std::string left = edgeLetter(pane, isImageSDK::isActorOverlay::Edge::Left);
        EXPECT_EQ(edgeLetter(pane, isImageSDK::isActorOverlay::Edge::Top), "A");
        EXPECT_EQ(edgeLetter(pane, isImageSDK::isActorOverlay::Edge::Bottom), "P");
        ASSERT_EQ(right.size(), 2u) << right;
        ASSERT_EQ(left.size(), 2u) << left;
        EXPECT_EQ(right[0], 'L');
        EXPECT_EQ(left[0], 'R');
        // Whether the right edge leans up or down is left open, but the two edges must lean
        // opposite ways, since they are the two ends of one axis.
        EXPECT_TRUE((right[1] == 'S' && left[1] == 'I') || (right[1] == 'I' && left[1] == 'S')) << right << " " << left;

        // The volume's voxel centres span cos 30 x its height and sin 30 x
        // its width along the turned normal, on both sides of the middle.
        const float halfHeight = float(dims[2] - 1) * spacing[2] / 2.0f;
        const float halfWidth = float(dims[0] - 1) * spacing[0] / 2.0f;
        ASSERT_TRUE(multi->getSliceInfo(info));
        EXPECT_EQ(info.count, -1);
        // A plane through the middle has place 0.5, and the denominator is the whole span along
        // the turned normal, so the ends are 0 and 1. Heights of -18.75 and +18.75 give places
        // equally far below and above 0.5.
        EXPECT_NEAR(info.turnedPlace, 0.5f + cosine * height / (2.0f * (cosine * halfHeight + sine * halfWidth)), 1e-3f);

        multi->sendCommand(NSUI::CMD_VIEW_AXIAL, nullptr);
        settle();
        EXPECT_EQ(pane->getImageActor()->getSideLabel(), axialLabel);
        EXPECT_EQ(edgeLetters(pane), "A/L/P/R");
        ASSERT_TRUE(multi->getSliceInfo(info));
        // The index must be the one set by the slider, so the turn and the return have not shifted
        // the plane to a neighbouring slice.
        EXPECT_EQ(info.index, slice);
        EXPECT_EQ(info.turnedPlace, -1.0f);
    }
}
