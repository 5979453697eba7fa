// CaptureListFixture: a fresh store and study database on an offscreen
// 1280 x 800 window, favourites made the way the program makes them (screen
// captures through 1004, saved images through 9104), the launch's PNG writer
// wrapped to count and hold conversions, and helpers that read the list's
// rows, cells and thumbnails. Main test thread.
#pragma once

#include "captureList.h"
#include "captureThumbnails.h"

#include "../services/StoreFixture.h"

#include "dcmServiceCallbacks.h"
#include "dicomDB.h"
#include "statApplication.h"

#include "DebugLog.h"
#include "NSDBUtil.h"
#include "NSLanguage.h"
#include "NSListView.h"
#include "NSNotificationCenter.h"
#include "NSTableViewCell.h"
#include "NotificationIds.h"
#include "ScreenCaptureFile.h"
#include "StringUtil.h"
#include "UILocalConfig.h"

#include "dcmCallbacks.h"
#include "dcmLibrary.h"

#include "Gate.h"
#include "HeadlessInput.h"
#include "OffscreenDirector.h"
#include "TempDir.h"
#include "TestPaths.h"

#include "2d/Label.h"
#include "2d/LayerColor.h"
#include "2d/Scene.h"
#include "2d/Sprite.h"
#include "base/Director.h"
#include "base/base64.h"
#include "platform/FileUtils.h"
#include "platform/GLViewImpl.h"
#include "renderer/Image.h"
#include "renderer/TextureCache.h"
#include "ui/CheckBox.h"
#include "ui/Layout.h"
#include "ui/Scale9Sprite.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>


namespace capturetest {

using cocos2d::Color3B;
using cocos2d::Color4B;
using cocos2d::Size;
using cocos2d::Vec2;
using Kind = captureList::listObject::Kind;
using testing_support::OffscreenDirector;


// Takes favourites from their creation to the visible list and back into values a test can
// compare. addDicom() and addCapture() store through the program's notifications, while
// storeRows() writes rows straight to the database; makeListOn() then builds a captureList and
// waits until it has rows, which the helpers look up by index, kind or image. PNG conversions pass
// through watchedSavePng(), which shares pngWatch with the test under a mutex. The hooks refer to
// the fixture or to shared state, so the destructor lets the converters end before it takes them
// away.
inline const Size kWindow(1280, 800);
inline const Size kListSize(300, 740);

// Where the pictures a person opens are written: the test's own folder,
// read before the fixture points the writable path at its temporary store.
inline const std::string kPictureFolder = [] {
    // getenv() gives null for an unset variable, and a string cannot be built from null.
    const char* folder = std::getenv("GLENARCH_WRITABLE_PATH");
    return std::string(folder != nullptr ? folder : "/tmp/");
}();

// StoreFixtureOn takes the loop as a type, so the window size is fixed in a default constructor.
struct ListLoop : OffscreenDirector
{
    ListLoop() : OffscreenDirector(kWindow) {}
};

// The launch's PNG writer, wrapped: counts the files it is asked to write
// and holds each writer at the gate while one is set.
struct PngWatch
{
    std::mutex lock; // guards counts and gate
    std::map<std::string, int> counts;
    // Not owned. A writer uses the gate after giving up the lock, so it must outlive the writers
    // that have picked it up.
    testing_support::Gate* gate = nullptr;

    int count(const std::string& path)
    {
        std::lock_guard<std::mutex> guard(lock);
        // Looks before indexing, because operator[] would add an entry for a path that was never
        // written.
        return counts.count(path) != 0 ? counts[path] : 0;
    }
    int total()
    {
        std::lock_guard<std::mutex> guard(lock);
        int sum = 0;
        for (const auto& entry : counts) {
            sum += entry.second;
        }
        return sum;
    }
};
inline PngWatch pngWatch;

// Counts first and waits afterwards, so a test can see that a conversion was asked for while it is
// still held. The real writer runs last and its result is passed on.
inline bool watchedSavePng(int width, int height, const unsigned char* rgb, const char* path)
{
    testing_support::Gate* gate = nullptr;
    {
        std::lock_guard<std::mutex> guard(pngWatch.lock);
        ++pngWatch.counts[path];
        // Copied under the lock and used outside it: waiting in pass() with the lock held would
        // block count(), total() and the other writers.
        gate = pngWatch.gate;
    }
    if (gate != nullptr) {
        gate->pass();
    }
    return dcmSavePngCallback(width, height, rgb, path);
}

// One row for storeRows(); the scale is widened to double when it is bound.
struct StoredRow
{
    Kind kind;
    std::string time;
    float scale;
};

struct HandOff
{
    std::string subject;
    std::string body;
    std::string attachments;
};

inline int colourDistance(const Color4B& a, const Color4B& b)
{
    // Sums the differences of red, green and blue and ignores alpha, giving 0 to 765. (200,10,0)
    // against (190,15,0) gives 10 + 5 = 15.
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

class CaptureListFixture : public storetest::StoreFixtureOn<ListLoop>
{
protected:
    // pngWatch lives as long as the program, so counts and gate of the previous test are cleared
    // here. The hooks are set before openDb(), so lines logged while opening are kept as well.
    CaptureListFixture()
    {
        EXPECT_TRUE(loop.isReady()) << "no offscreen GL window";
        input = std::make_unique<testing_support::HeadlessInput>(loop.view());
        scene = loop.startScene();
        {
            std::lock_guard<std::mutex> guard(pngWatch.lock);
            pngWatch.counts.clear();
            pngWatch.gate = nullptr;
        }
        dcmSDK::setSavePngCallback(&watchedSavePng);
        // The hook holds this and may be called from other threads, hence the lock; the destructor
        // has to remove it.
        NSUI::setDebugLogHook([this](const std::string& line) {
            std::lock_guard<std::mutex> guard(logLock);
            logLines.push_back(line);
        });
        openDb();
    }
    // The order matters: drop the gate so that new writers are not held, release the list, wait
    // for the converters, and only then remove the PNG callback they use.
    ~CaptureListFixture() override
    {
        {
            std::lock_guard<std::mutex> guard(pngWatch.lock);
            pngWatch.gate = nullptr;
        }
        releaseList();
        // Converters still running would post into the next test's centre.
        EXPECT_TRUE(testing_support::eventually([] { return dcmSDK::dcmLibrary::userCount() == 0; },
                                                "the thumbnail converters to end"));
        dcmSDK::setSavePngCallback(nullptr);
        NSUI::setDebugLogHook(nullptr);
        NSUI::setMailHandOffHook(nullptr);
    }

    std::string favoriteFolder() const { return writable() + "lh/favorite/"; }

    // A saved image as the viewer stores it: the file in the favourite
    // folder, then 9104 with intValue 100 (the store reads its scale).
    std::string addDicom(const std::string& source, const std::string& name)
    {
        std::filesystem::create_directories(favoriteFolder());
        const std::string path = favoriteFolder() + name;
        // Without overwrite_existing, saving the same name twice would be an error.
        std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
        auto* data = new NSUI::NSNotificationData();
        data->setStringValue(path);
        data->setIntValue(100);
        NSUI::NSNotificationCenter::getInstance()->postNotification(nullptr, NSUI::CMD_FAVORITE_SAVED, data, nullptr,
                                                                    false);
        // Gives back the reference that came with new.
        data->release();
        settle();
        return path;
    }

    // Made once for the program: the tests only copy them into their stores.
    std::string generated(const std::string& name)
    {
        // Statics of a function are set up once, at the first call, so the script runs a single
        // time. The folder has to come before the command that names it.
        static const testing_support::TempDir folder;
        static const bool made = storetest::run("/usr/bin/python3 " +
                                                storetest::quote(testing_support::sourceDir() +
                                                                 "/tools/make_favorite_images.py") +
                                                " " + storetest::quote(folder.path()));
        EXPECT_TRUE(made) << "make_favorite_images.py failed";
        return folder.file(name);
    }

    // A screen capture as the viewer makes it: a frame of one colour, a
    // rectangle of it captured to a file, stored through 1004.
    void addCapture(const Color3B& colour, int width, int height)
    {
        // The wait below looks for one row more than this, so captures already stored do not end
        // it early.
        const int before = count("favorite");
        auto* ground = cocos2d::LayerColor::create(Color4B(colour));
        // The high z-order puts the colour above the rest of the scene. It stays there until the
        // row is stored, because the capture needs a frame to be drawn.
        scene->addChild(ground, 1000);
        NSUI::captureScreenToFile(0, 0, width, height);
        ASSERT_TRUE(loop.waitUntil([&] { return count("favorite") > before; }, 20000, "the capture to be stored"));
        settle();
        ground->removeFromParent();
    }

    void storeRows(const std::vector<StoredRow>& rows)
    {
        // A connection of its own to the same database file, beside the fixture's.
        NSUI::NSDBUtil second;
        ASSERT_TRUE(second.open(dbPath().c_str()));
        int id = 1;
        for (const StoredRow& row : rows) {
            // Markers have no image. Other rows name a file that is not created here: the third
            // row, if not a marker, gets lh/favorite/missing3.jpg.
            const std::string image = row.kind == Kind::MARKER ? "" : "lh/favorite/missing" + std::to_string(id) + ".jpg";
            ASSERT_TRUE(second.execute(
                "insert into favorite(ID,type,message,icon,image,valid,updateTime,scale) values (?,?,'','',?,1,?,?)",
                {id, static_cast<int>(row.kind), image, row.time, static_cast<double>(row.scale)}));
            ++id;
        }
    }

    captureList* makeList() { return makeListOn(db()); }
    // On a store that may be closed or missing (null: the data service's,
    // which no test starts).
    captureList* makeListOn(dicomDB* store)
    {
        // One list at a time: the former one leaves the scene before its successor is made.
        releaseList();
        list = captureList::create();
        list->retain();
        // Store, size and place in the scene are set before build(); the selection callback
        // follows it.
        list->setDatabase(store);
        list->setContentSize(kListSize);
        list->setPosition(Vec2::ZERO);
        scene->addChild(list);
        list->build();
        list->setOnSelect([this](const std::string& path, int kind) { selected.push_back({path, kind}); });
        // Needs at least one row, so a list that stays empty fails after 20 seconds. A given store
        // must also have no requests pending.
        EXPECT_TRUE(loop.waitUntil(
            [this, store] { return view()->getRowCount() > 0 && (store == nullptr || !store->hasPendingRequests()); },
            20000, "the favourites to be listed"));
        loop.step(3);
        return list;
    }
    void releaseList()
    {
        // The scene and the fixture each hold a reference; both are given back, and a null list is
        // left alone.
        if (list != nullptr) {
            list->removeFromParent();
            list->release();
            list = nullptr;
        }
    }

    NSUI::NSListView* view() const { return list->getListView(); }
    captureList::listObject* row(int index) const
    {
        // The cast relies on the list putting only listObject entries into rowData.
        return static_cast<captureList::listObject*>(view()->rowData.at(static_cast<size_t>(index)));
    }
    std::vector<Kind> kinds() const
    {
        std::vector<Kind> result;
        for (int i = 0; i < view()->getRowCount(); ++i) {
            result.push_back(row(i)->kind);
        }
        return result;
    }
    std::vector<float> heights() const
    {
        std::vector<float> result;
        const std::vector<float>& positions = view()->getRowPositions();
        for (int i = 0; i < view()->getRowCount(); ++i) {
            // Positions are the rows' edges, one more than there are rows: 0, 30, 110 means
            // heights of 30 and 80.
            result.push_back(positions[i + 1] - positions[i]);
        }
        return result;
    }
    int indexOfKind(Kind kind, int nth = 0) const
    {
        for (int i = 0; i < view()->getRowCount(); ++i) {
            // nth goes down only on rows of the wanted kind, because && stops at the first false
            // part. With nth 1 the second such row is returned, and -1 if there is none.
            if (row(i)->kind == kind && nth-- == 0) {
                return i;
            }
        }
        return -1;
    }
    int indexOfImage(const std::string& image) const
    {
        for (int i = 0; i < view()->getRowCount(); ++i) {
            if (row(i)->image == image) {
                return i;
            }
        }
        return -1;
    }
    // Scrolls the row into sight and gives its cell.
    NSUI::NSTableViewCell* showRow(int index)
    {
        const std::vector<float>& positions = view()->getRowPositions();
        const float content = view()->getInnerContainerSize().height;
        // The container's y runs from 740 minus the content height (top) up to 0 (bottom). With
        // 2000 of content and a row at 100 this gives 740 - 1900 = -1160, within -1260 to 0.
        // Content of 500 fits, and the max below then gives 240, its place at the top.
        const float top = std::min(0.0f, kListSize.height - (content - positions[index]));
        view()->setInnerContainerPosition(Vec2(0.0f, std::max(top, kListSize.height - content)));
        // The list needs a frame after scrolling before the row's cell can be asked for.
        loop.step();
        return view()->cellAtIndex(index);
    }
    cocos2d::Sprite* thumbnailOf(NSUI::NSTableViewCell* cell) const
    {
        return static_cast<cocos2d::Sprite*>(cell->getChildByTag(captureList::kThumbnailTag));
    }
    bool showsTexture(int index, const std::string& path)
    {
        NSUI::NSTableViewCell* cell = view()->cellAtIndex(index);
        cocos2d::Texture2D* texture = cocos2d::Director::getInstance()->getTextureCache()->getTextureForKey(path);
        // Compares the texture object itself with the cached one for the path. A row without a
        // cell or a path that is not cached gives false.
        return cell != nullptr && texture != nullptr && thumbnailOf(cell)->getTexture() == texture;
    }
    // The thumbnail's rectangle in window coordinates.
    cocos2d::Rect thumbnailOnScreen(NSUI::NSTableViewCell* cell) const
    {
        cocos2d::Sprite* thumbnail = thumbnailOf(cell);
        // The box is in the cell's coordinates, so the cell converts it. Converting both corners
        // keeps any scaling further up in the size.
        const cocos2d::Rect box = thumbnail->getBoundingBox();
        const Vec2 origin = cell->convertToWorldSpace(box.origin);
        const Vec2 corner = cell->convertToWorldSpace(Vec2(box.getMaxX(), box.getMaxY()));
        return cocos2d::Rect(origin.x, origin.y, corner.x - origin.x, corner.y - origin.y);
    }
    int logCount(const std::string& text)
    {
        std::lock_guard<std::mutex> guard(logLock);
        int n = 0;
        for (const std::string& line : logLines) {
            // Counts lines, not occurrences: a line with the text twice adds one.
            n += line.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    }

    std::unique_ptr<testing_support::HeadlessInput> input;
    cocos2d::Scene* scene = nullptr;
    captureList* list = nullptr; // retained
    // One entry for each call of the selection callback, in order, with its path and kind.
    std::vector<std::pair<std::string, int>> selected;
    std::mutex logLock; // guards logLines
    std::vector<std::string> logLines;
};

} // namespace capturetest
