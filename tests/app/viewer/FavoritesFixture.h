// FavoritesFixture: the forms' fixture (the data service and its study
// database on a fresh store, an offscreen 1280 x 800 window over a grey
// scene, the build's layouts and English texts, a scripted user) plus
// favourites made the program's way: screen captures through 1004, saved
// images written by favoriteFile from a synthetic CT series through 9104.
// Helpers push the favourites screen, find its controls and read pixels.
// Main test thread.
#pragma once

#include "../forms/FormsFixture.h"

#include "captureList.h"
#include "favoriteFile.h"
#include "favoriteList.h"
#include "favoriteView.h"

#include "dcmServiceCallbacks.h"
#include "dicomDB.h"

#include "isActorManager.h"
#include "isDcmReader.h"
#include "isInteractorBase.h"
#include "isROIManager.h"
#include "isRenderWindowActors.h"
#include "isImageData.h"
#include "isSliceInfo.h"
#include "isViewerMulti.h"

#include "NSListView.h"
#include "NSNotificationCenter.h"
#include "NSTableViewCell.h"
#include "ScreenCaptureFile.h"

#include "TestPaths.h"
#include "Waits.h"

#include "dcmLibrary.h"

#include "2d/Label.h"
#include "2d/Sprite.h"
#include "base/Director.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace favoritetest {

using cocos2d::Color3B;
using cocos2d::Color4B;
using cocos2d::Vec2;
using Kind = captureList::listObject::Kind;

inline int colourDistance(const Color4B& a, const Color4B& b)
{
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

inline int grey(const Color4B& c)
{
    return (int(c.r) + int(c.g) + int(c.b)) / 3;
}

// A copy of a slice record, as an image pane hands one over with 9103.
inline isImageSDK::isSliceInfo* copyOf(const isImageSDK::isSliceInfo& slice)
{
    auto* record = new isImageSDK::isSliceInfo();
    record->copyFrom(slice);
    record->width = slice.width;
    record->height = slice.height;
    record->pixelType = slice.pixelType;
    record->spacingX = slice.spacingX;
    record->spacingY = slice.spacingY;
    record->sliceToWorld = slice.sliceToWorld;
    record->patientPosture = slice.patientPosture;
    record->patientDirection = slice.patientDirection;
    record->windowWidth = slice.windowWidth;
    record->windowCenter = slice.windowCenter;
    const size_t bytes =
        static_cast<size_t>(slice.width) * static_cast<size_t>(slice.height) * isImageSDK::bytesPerSample(slice.pixelType);
    record->pixels = static_cast<unsigned char*>(std::calloc(bytes, 1));
    std::memcpy(record->pixels, slice.pixels, bytes);
    return record;
}

template <class Director>
class FavoritesFixtureOn : public formstest::FormsFixtureOn<Director>
{
protected:
    using Base = formstest::FormsFixtureOn<Director>;
    using Base::config;
    using Base::input;
    using Base::lastImage;
    using Base::loop;
    using Base::query;
    using Base::scene;
    using Base::service;
    using Base::until;
    using Base::writable;

    // One synthetic CT series for the program: 3 axial slices of 64 x 64,
    // 0.8 mm pixels, a bone sphere in a water body.
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/glenarch-x4-series-XXXXXX";
        const char* made = mkdtemp(pattern);
        seriesRoot() = made != nullptr ? made : "";
        const std::string tool = testing_support::sourceDir() + "/tools/make_ct_series.py";
        seriesMade() = storetest::run("/usr/bin/python3 " + storetest::quote(tool) + " " +
                                      storetest::quote(seriesRoot() + "/ct") + " 3 64 Favourite^Phantom FAV001");
    }
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        std::filesystem::remove_all(seriesRoot(), ignored);
    }
    static std::string& seriesRoot()
    {
        static std::string root;
        return root;
    }
    static bool& seriesMade()
    {
        static bool made = false;
        return made;
    }

    void SetUp() override
    {
        Base::SetUp();
        ASSERT_TRUE(seriesMade()) << "make_ct_series.py failed";
        ASSERT_NE(service()->getDB(), nullptr) << "the data service has no study database";
        dcmSDK::setSavePngCallback(&dcmSavePngCallback);
        isImageSDK::isActorManager::installMaker();
    }

    void TearDown() override
    {
        cocos2d::Director* director = cocos2d::Director::getInstance();
        // Back to the base scene: the favourites scene ends with its screen.
        while (director->getRunningScene() != scene && director->getRunningScene() != nullptr) {
            director->popScene();
            loop.step(2);
        }
        loop.step(2);
        EXPECT_TRUE(testing_support::eventually([] { return dcmSDK::dcmLibrary::userCount() == 0; },
                                                "the thumbnail converters to end"));
        dcmSDK::setSavePngCallback(nullptr);
        Base::TearDown();
        isImageSDK::isInteractorBase::resetTouchOwner();
        isImageSDK::isROIManager::destroyInstance();
        isImageSDK::isRenderWindowActors::setMaker(nullptr);
    }

    dicomDB* store() { return service()->getDB(); }
    std::string favoriteFolder() const { return writable() + favoriteFile::kFolderBelowWritablePath; }

    // The panes post every frame: only the store's worker is waited for,
    // then a few frames deliver what it posted.
    void settleStore()
    {
        int quiet = 0;
        ASSERT_TRUE(until(
            [this, &quiet]() {
                quiet = store()->hasPendingRequests() ? 0 : quiet + 1;
                return quiet > 3;
            },
            "the study database to finish its requests"));
    }

    // Captures and saved images (not the time markers).
    int favoriteRows()
    {
        return std::atoi(query("select count(*) from favorite where type in (1, 2)").getValue(0, 0).c_str());
    }
    std::string capturePath(const std::string& stored) const
    {
        return stored.empty() || stored[0] == '/' ? stored : writable() + stored;
    }

    std::string ctSlice(int index) const
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(seriesRoot() + "/ct")) {
            files.push_back(entry.path().string());
        }
        std::sort(files.begin(), files.end());
        return files.at(static_cast<size_t>(index));
    }

    // A saved image as the viewer writes it: the slice's record through
    // favoriteFile (9104), then the modality set on the file, because the
    // writer stores every favourite as "OT".
    std::string saveFavorite(const std::string& source, const std::string& modality)
    {
        isImageSDK::isDcmReader* reader = isImageSDK::isDcmReader::create();
        reader->setFileName(source);
        reader->update();
        isImageSDK::isImageData* data = reader->getOutputData();
        const isImageSDK::isSliceInfo* slice = data != nullptr ? data->getSlice(0) : nullptr;
        std::string path;
        if (slice != nullptr) {
            path = favoriteFile::save(copyOf(*slice), favoriteFolder());
        }
        reader->release();
        EXPECT_FALSE(path.empty()) << "favoriteFile did not write " << source;
        settleStore();
        EXPECT_TRUE(storetest::run("dcmodify -nb -m '(0008,0060)=" + modality + "' " + storetest::quote(path)))
            << "dcmodify failed on " << path;
        // Two saves in one second get "_1" names: still distinct files.
        return path;
    }

    // A DICOM file of one row, width pixels wide, written by pydicom.
    std::string wideFile(int width)
    {
        const std::string path = this->temp() + "/wide" + std::to_string(width) + ".dcm";
        const std::string script =
            "import sys,numpy\n"
            "from pydicom.dataset import Dataset,FileMetaDataset\n"
            "from pydicom.uid import generate_uid,ExplicitVRLittleEndian\n"
            "m=FileMetaDataset();m.MediaStorageSOPClassUID='1.2.840.10008.5.1.4.1.1.7'\n"
            "m.MediaStorageSOPInstanceUID=generate_uid();m.TransferSyntaxUID=ExplicitVRLittleEndian\n"
            "d=Dataset();d.file_meta=m;d.SOPClassUID=m.MediaStorageSOPClassUID;d.SOPInstanceUID=m.MediaStorageSOPInstanceUID\n"
            "d.StudyInstanceUID=generate_uid();d.SeriesInstanceUID=generate_uid();d.Modality='OT'\n"
            "d.PatientName='Wide^Image';d.Rows=1;d.Columns=int(sys.argv[2]);d.SamplesPerPixel=1\n"
            "d.PhotometricInterpretation='MONOCHROME2';d.BitsAllocated=16;d.BitsStored=16;d.HighBit=15\n"
            "d.PixelRepresentation=0;d.PixelData=numpy.arange(d.Columns,dtype=numpy.uint16).tobytes()\n"
            "d.is_little_endian=True;d.is_implicit_VR=False;d.save_as(sys.argv[1],write_like_original=False)\n";
        EXPECT_TRUE(storetest::run("/usr/bin/python3 -c " + storetest::quote(script) + " " + storetest::quote(path) +
                                   " " + std::to_string(width)))
            << "pydicom could not write " << path;
        return path;
    }

    // A screen capture as the viewer makes one: a frame of one colour over
    // everything, a rectangle of it captured to a file, stored through 1004.
    std::string addCapture(const Color3B& colour, int width, int height)
    {
        const int before = favoriteRows();
        auto* ground = cocos2d::LayerColor::create(Color4B(colour));
        scene->addChild(ground, 100000);
        NSUI::captureScreenToFile(0, 0, width, height);
        EXPECT_TRUE(until([&] { return favoriteRows() > before; }, "the capture to be stored"));
        settleStore();
        ground->removeFromParent();
        return capturePath(lastCapturePath());
    }
    std::string lastCapturePath()
    {
        return query("select image from favorite where type=1 order by ID desc limit 1").getValue(0, 0);
    }

    // The favourites scene pushed over the base scene, its list filled.
    favoriteList* push()
    {
        cocos2d::Scene* pushed = favoriteList::createScene();
        cocos2d::Director::getInstance()->pushScene(pushed);
        loop.step(3);
        screen = nullptr;
        for (cocos2d::Node* child : pushed->getChildren()) {
            if (auto* found = dynamic_cast<favoriteList*>(child)) {
                screen = found;
            }
        }
        EXPECT_NE(screen, nullptr) << "the scene holds no favourites screen";
        if (screen != nullptr) {
            EXPECT_TRUE(until([this] { return list()->getListView() != nullptr && rows() > 0 &&
                                              !store()->hasPendingRequests(); },
                              "the favourites to be listed"));
        }
        loop.step(3);
        return screen;
    }

    captureList* list() const { return screen->getList(); }
    favoriteView* view() const { return screen->getView(); }
    NSUI::NSSpriteView* picture() const { return screen->getPicture(); }
    int rows() const { return list()->getListView()->getRowCount(); }
    captureList::listObject* row(int index) const
    {
        return static_cast<captureList::listObject*>(list()->getListView()->rowData.at(static_cast<size_t>(index)));
    }
    std::vector<Kind> kinds() const
    {
        std::vector<Kind> result;
        for (int i = 0; i < rows(); ++i) {
            result.push_back(row(i)->kind);
        }
        return result;
    }
    int indexOfImage(const std::string& image) const
    {
        for (int i = 0; i < rows(); ++i) {
            if (row(i)->image == image) {
                return i;
            }
        }
        return -1;
    }
    cocos2d::Node* control(const char* name) const { return screen->findChildByName(name); }
    cocos2d::Node* toolButton(const char* name) const { return view()->getToolBar()->findChildByName(name); }

    // Taps the middle of the row's thumbnail, as a user picks an item.
    void pick(const std::string& image)
    {
        const int index = indexOfImage(image);
        ASSERT_GE(index, 0) << image << " is not listed";
        NSUI::NSTableViewCell* cell = list()->getListView()->cellAtIndex(index);
        ASSERT_NE(cell, nullptr) << "row " << index << " is not in sight";
        auto* thumbnail = cell->getChildByTag(captureList::kThumbnailTag);
        ASSERT_NE(thumbnail, nullptr);
        const cocos2d::Rect box = thumbnail->getBoundingBox();
        input->tap(cell->convertToWorldSpace(Vec2(box.getMidX(), box.getMidY())));
        loop.step(3);
    }

    std::string message() const
    {
        cocos2d::Node* panel = view()->getChildByName(favoriteView::kMessageName);
        if (panel == nullptr || !panel->isVisible()) {
            return "";
        }
        auto* text = dynamic_cast<cocos2d::ui::Text*>(panel->findChildByName(favoriteView::kMessageText));
        return text != nullptr ? text->getString() : "";
    }

    // Draws a frame and writes it beside the test program.
    std::string picture(const std::string& name)
    {
        std::unique_ptr<cocos2d::Image> image = loop.drawAndRead();
        if (image == nullptr) {
            ADD_FAILURE() << "no frame could be read for " << name;
            return "";
        }
        const char* binary = std::getenv("GLENARCH_BINARY_DIR");
        const std::string path = std::string(binary != nullptr ? binary : "/tmp") + "/tests/app/viewer/" + name;
        EXPECT_TRUE(image->saveToFile(path)) << path;
        lastImage = std::move(image);
        return path;
    }
    Color4B pixel(const Vec2& at) const
    {
        return testing_support::OffscreenDirector::pixelAt(*lastImage, int(at.x), int(at.y));
    }

    favoriteList* screen = nullptr; // its scene's
};

using FavoritesFixture = FavoritesFixtureOn<formstest::FormsDirector>;

} // namespace favoritetest
