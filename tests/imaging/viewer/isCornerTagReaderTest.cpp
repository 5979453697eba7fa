// test-labels: threads
// The corner texts' DICOM tags, read from real files changed with DCMTK's
// dcmodify; and a pane cleaned up while its reader is held at a gate.
#include "isCornerTagReader.h"

#include "isActorManager.h"
#include "isImageData.h"
#include "isViewerImage.h"

#include "dcmLibrary.h"

#include "Gate.h"
#include "HeadlessDirector.h"
#include "NotificationRecorder.h"

#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NotificationIds.h"
#include "UIJson.h"

#include "2d/Scene.h"
#include "base/Director.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

using isImageSDK::isCornerTagReader;
using isImageSDK::isViewerImage;

namespace {

// Checks the JSON that isCornerTagReader::read makes from a DICOM file, then how a viewer pane
// runs that reader on a thread. The table test edits copies of one sample file with dcmodify and
// compares a single key per case. In the pane tests setImageData starts the reader, whose text
// ends up in the image data and in a CMD_OVERLAY_TAGS notification to the pane. GatedPane wraps
// the reader so that a test can remove the pane before the read happens. The pane tests step the
// frames themselves, since notifications are delivered as frames pass.
const std::string kCtSmall = "/usr/lib/python3/dist-packages/pydicom/data/test_files/CT_small.dcm";
constexpr int kWaitMs = 20000;

class Folder
{
public:
    Folder()
    {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/glenarch-tags-XXXXXX";
        const char* made = mkdtemp(pattern);
        _path = std::string(made != nullptr ? made : "/tmp") + "/";
    }
    ~Folder()
    {
        // The overload with an error code does not throw on a file system error, which matters
        // inside a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }
    // A copy of CT_small.dcm changed by the dcmodify arguments.
    std::string modified(const std::string& name, const std::string& arguments) const
    {
        const std::string path = _path + name + ".dcm";
        std::filesystem::copy_file(kCtSmall, path, std::filesystem::copy_options::overwrite_existing);
        if (!arguments.empty()) {
            // The arguments go to the shell as they stand, so a tag in parentheses or a value with
            // a space must bring its own double quotes. -nb keeps dcmodify from leaving a backup
            // beside the copy, and with the output discarded the exit status is what reports a
            // failed edit.
            const std::string command = "dcmodify -nb " + arguments + " " + path + " >/dev/null 2>&1";
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
        }
        return path;
    }
    const std::string& path() const { return _path; }

private:
    std::string _path;
};

bool hasKey(const std::string& json, const char* key)
{
    // findValue wants two positions to fill; they are dropped here because the question is whether
    // the key exists, not what it holds.
    int begin = 0;
    int end = 0;
    return NSUI::UIJson::findValue(json, key, begin, end);
}

TEST(isCornerTagReaderTest, TheCornerTextsOfRealFiles)
{
    struct Case
    {
        const char* name;
        const char* modify;
        bool full;
        const char* key;
        const char* value; // null: the key is missing
    };
    // In the dcmodify arguments -ea erases a tag, -m changes one and -i inserts one. Date and time
    // are formatted separately: a date of 1997 stays as it is while 112749 beside it still becomes
    // 11:27:49. With three time tags erased the whole seriesTime key goes, although no date was
    // touched. A sex of 0000 disappears but the space after it stays, giving " 000Y".
    const Case cases[] = {
        {"series date and time", "", true, "seriesTime", "1997.04.30 11:27:49"},
        {"sex and age; a weight of 0.000000 left out", "", true, "patientInfo", "O 000Y"},
        {"study id", "", true, "studyID", "1CT1"},
        {"no time tag, no series time",
         "-ea \"(0008,0031)\" -ea \"(0008,0030)\" -ea \"(0008,0032)\"", true, "seriesTime", nullptr},
        {"the study time when the series has none", "-ea \"(0008,0031)\"", true, "seriesTime", "1997.04.30 07:27:30"},
        {"a short date is shown as read", "-m \"(0008,0021)=1997\"", true, "seriesTime", "1997 11:27:49"},
        {"a short time is shown as read", "-m \"(0008,0031)=1127\"", true, "seriesTime", "1997.04.30 1127"},
        {"a time with a fraction", "-m \"(0008,0031)=112749.123\"", true, "seriesTime", "1997.04.30 11:27:49"},
        {"sex 0000 left out", "-m \"(0010,0040)=0000\"", true, "patientInfo", " 000Y"},
        {"a weight", "-m \"(0010,1030)=72.5\"", true, "patientInfo", "O 000Y W=72.5"},
        {"the birth date without an age", "-ea \"(0010,1010)\" -m \"(0010,0030)=19700101\"", true, "patientInfo",
         "O 19700101"},
        {"commas in the hospital", "-i \"(0008,0080)=North, Ward 3\"", true, "hospital", "North_ Ward 3"},
        {"without full information: no study id", "", false, "studyID", nullptr},
        {"without full information: no patient", "", false, "patient", nullptr},
        {"without full information: no description", "", false, "imageDesc", nullptr},
        {"without full information: the series time", "", false, "seriesTime", "1997.04.30 11:27:49"},
        {"without full information: the patient info", "", false, "patientInfo", "O 000Y"},
    };
    Folder folder;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter gives each case its own file, case0.dcm, case1.dcm and so on, made afresh
        // from the sample, so no edit carries over into a later case.
        const std::string path = folder.modified("case" + std::to_string(n++), c.modify);
        std::string json;
        ASSERT_TRUE(isCornerTagReader::read(path, c.full, json));
        if (c.value == nullptr) {
            EXPECT_FALSE(hasKey(json, c.key)) << json;
        } else {
            EXPECT_EQ(NSUI::UIJson::getString(json, c.key), c.value) << json;
        }
    }
}

TEST(isCornerTagReaderTest, AFileThatIsNotDicomGivesNothing)
{
    Folder folder;
    const std::string path = folder.path() + "text.dcm";
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("not a DICOM file", file);
    std::fclose(file);
    // A preset text shows that a failed read leaves the caller's string alone, both for a file
    // with the wrong content and for one that does not exist.
    std::string json = "untouched";
    EXPECT_FALSE(isCornerTagReader::read(path, true, json));
    EXPECT_FALSE(isCornerTagReader::read(folder.path() + "missing.dcm", true, json));
    EXPECT_EQ(json, "untouched");
}

// A pane whose corner-tag reader waits at a gate before it reads.
class GatedPane : public isViewerImage
{
public:
    static GatedPane* create(testing_support::Gate* gate, std::atomic<int>* finished)
    {
        // The gate and the counter are set before init(), so they are in place for anything init()
        // may start. The pane is autoreleased: the caller has to add it to a scene to keep it. It
        // does not own the gate or the counter, and both must outlive the reader.
        auto* pane = new GatedPane();
        pane->_gate = gate;
        pane->_finished = finished;
        pane->init();
        pane->autorelease();
        return pane;
    }

protected:
    TagReader makeTagReader() override
    {
        // The members are copied into locals so that the lambda captures plain pointers and the
        // base class's reader, never `this`. The pane may be deleted while the thread still waits
        // in pass(), and a captured pane would then dangle.
        testing_support::Gate* gate = _gate;
        std::atomic<int>* finished = _finished;
        TagReader read = isViewerImage::makeTagReader();
        return [gate, finished, read](const std::string& path, bool full, std::string& json) {
            gate->pass();
            const bool ok = read(path, full, json);
            // Counted after the read, so a value of 1 means the file work is over, not merely that
            // the gate let the thread through.
            ++*finished;
            return ok;
        };
    }

private:
    testing_support::Gate* _gate = nullptr;
    std::atomic<int>* _finished = nullptr;
};

// One slice record naming the file, as a series loader leaves it.
isImageSDK::isImageData* dataForFile(const std::string& path)
{
    // The caller owns the returned data and has to release it, as both pane tests do at their end.
    // The 4 by 4 slice need not match the file's own image.
    isImageSDK::isImageData* data = isImageSDK::isImageData::create();
    const int size[2] = {4, 4};
    const float spacing[2] = {1.0f, 1.0f};
    isImageSDK::isSliceInfo* slice =
        data->addSlice(size, 1, spacing, isImageSDK::IS_PIXEL_INT16, 0, 0, cocos2d::Mat4::IDENTITY);
    slice->filePath = path;
    slice->modality = isImageSDK::IS_MODALITY_CT;
    return data;
}

TEST(isCornerTagReaderTest, APaneCleanedUpWhileItsReaderIsHeldGetsNoTextsAndNoLaterPaneDoes)
{
    testing_support::HeadlessDirector frames(cocos2d::Size(400, 300));
    isImageSDK::isActorManager::installMaker();
    cocos2d::Scene* scene = cocos2d::Scene::create();
    cocos2d::Director::getInstance()->runWithScene(scene);
    frames.step();
    testing_support::Gate gate;
    std::atomic<int> finished{0};
    isImageSDK::isImageData* data = dataForFile(kCtSmall);

    GatedPane* pane = GatedPane::create(&gate, &finished);
    pane->setContentSize(cocos2d::Size(200, 200));
    scene->addChild(pane);
    pane->setImageData(data);
    // The reader is still held at the gate here, so this count can only come from its start and
    // not from any reading.
    ASSERT_EQ(dcmSDK::dcmLibrary::userCount(), 1) << "the reader counts as a user of the library from its start";
    pane->removeFromParentAndCleanup(true);
    frames.step(2);

    // Made once the first pane is gone, this pane may be allocated at the same address. An answer
    // addressed to the old pointer could then reach it, which is what the recorder listens for.
    isViewerImage* later = isViewerImage::create();
    later->setContentSize(cocos2d::Size(200, 200));
    scene->addChild(later);
    auto* heard = new testing_support::NotificationRecorder();
    heard->listen(NSUI::CMD_OVERLAY_TAGS, static_cast<isImageSDK::isRenderWindow*>(later));
    gate.open();
    // Both conditions are needed: the counter rises inside the reader function, while the library
    // user is given back separately.
    ASSERT_TRUE(frames.waitUntil([&]() { return finished.load() == 1 && dcmSDK::dcmLibrary::userCount() == 0; },
                                 kWaitMs, "the held reader to end"));
    // One step longer than the first delivery delay, then thirty more frames, give a wrongly
    // posted notification time to arrive. Without them a count of 0 could just mean that the test
    // looked too early.
    frames.stepWithDt(NSUI::NSNotificationCenter::kFirstDeliveryDelaySeconds + 0.1f);
    frames.step(30);
    EXPECT_EQ(heard->count(NSUI::CMD_OVERLAY_TAGS), 0) << "no corner texts reach a later pane";
    EXPECT_TRUE(data->getInfoText()->empty()) << "the answer of a pane that is gone is dropped";
    EXPECT_EQ(data->getReferenceCount(), 1u) << "the reader's reference on the data was given back";
    heard->release();
    later->removeFromParentAndCleanup(true);
    frames.step();
    data->release();
    NSUI::NSNotificationCenter::destroyInstance();
}

TEST(isCornerTagReaderTest, AReaderStoresItsTextInTheDataAndPostsItToThePane)
{
    testing_support::HeadlessDirector frames(cocos2d::Size(400, 300));
    isImageSDK::isActorManager::installMaker();
    cocos2d::Scene* scene = cocos2d::Scene::create();
    cocos2d::Director::getInstance()->runWithScene(scene);
    frames.step();
    isImageSDK::isImageData* data = dataForFile(kCtSmall);
    isViewerImage* pane = isViewerImage::create();
    pane->setContentSize(cocos2d::Size(200, 200));
    scene->addChild(pane);
    auto* heard = new testing_support::NotificationRecorder();
    // Listening starts before setImageData starts the reader, so its post cannot be missed.
    heard->listen(NSUI::CMD_OVERLAY_TAGS, static_cast<isImageSDK::isRenderWindow*>(pane));
    pane->setImageData(data);
    ASSERT_TRUE(frames.waitUntil([&]() { return heard->count(NSUI::CMD_OVERLAY_TAGS) == 1; }, kWaitMs, "9084 from the reader"));
    EXPECT_EQ(NSUI::UIJson::getString(*data->getInfoText(), "studyID"), "1CT1");
    heard->release();
    pane->removeFromParentAndCleanup(true);
    frames.step(3);
    data->release();
    NSUI::NSNotificationCenter::destroyInstance();
}

} // namespace
