# Sources that a unity build compiles alone: each gives a file-local name
# (in an anonymous namespace, or static), or brings one in with a using
# directive, that a sibling of its library or test folder gives too, so the
# two cannot share one batch. A unity build that fails with a redefinition or
# an ambiguous name names the file to add; renaming the name in one of the two
# lets the file join a batch again. Paths are relative to the source tree.
set(GLENARCH_UNITY_ALONE
  app/browse/seriesThumbnailJob.cpp
  app/browse/studyList.cpp
  app/browse/studyListCells.cpp
  app/forms/dcmSend.cpp
  app/shell/login.cpp
  app/shell/statApplication.cpp
  app/viewer/quickTool.cpp
  app/viewer/toolDisk.cpp
  dcmsdk/dcmGet.cpp
  dcmsdk/detail/dcmAssociateRequestCheck.cpp
  engine/base/UserDefault.cpp
  engine/platform/FileUtils.cpp
  engine/renderer/ScreenCapture.cpp
  engine/ui/TextField.cpp
  framework/core/NSHttpClient.cpp
  framework/widgets/NSTableView.cpp
  imaging/viewer/isViewerImageCommands.cpp
  imaging/viewer/isViewerMulti.cpp
  imaging/viewer/isViewerVR.cpp
  imaging/viewer/isViewerVRCommands.cpp
  tests/app/AppDelegateTest.cpp
  tests/app/forms/dcmSendSceneTest.cpp
  tests/app/forms/dcmSendTest.cpp
  tests/app/shell/httpCenterTest.cpp
  tests/app/shell/loginTest.cpp
  tests/app/shell/statApplicationTest.cpp
  tests/app/shell/updateServiceTest.cpp
  tests/app/viewer/favoriteListTest.cpp
  tests/app/viewer/favoriteViewTest.cpp
  tests/app/viewer/imageViewerPCTest.cpp
  tests/app/viewer/toolDiskTest.cpp
  tests/app/viewer/viewerMenusTest.cpp
  tests/framework/core/NSDataManagerTest.cpp
  tests/framework/core/NSHttpClientTest.cpp
  tests/framework/core/udpCommTest.cpp
  tests/framework/widgets/NSMenuTest.cpp
  tests/framework/widgets/NSTextFieldTest.cpp
  tests/framework/widgets/UIControlGeneraterTest.cpp
  tests/imaging/render/vrEmptyStretchTest.cpp
  tests/imaging/viewer/isViewerBrowserTest.cpp
  tests/imaging/viewer/isViewerImageMeasurementTest.cpp
  tests/imaging/viewer/isViewerMultiCommandsTest.cpp
  tests/imaging/viewer/isViewerMultiTest.cpp
  tests/imaging/viewer/isViewerVRTest.cpp
)
