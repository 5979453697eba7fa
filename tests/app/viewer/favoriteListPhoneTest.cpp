// test-labels: gl
#include "PhoneFixture.h"

#include "spriteViewScene.h"

#include "NSSpriteView.h"

#include "2d/TransitionScene.h"
#include "TimeUtil.h"

#include <algorithm>

using namespace phonetest;

// Opens the phone list as a pushed scene and drives it by touch. The phone helpers go through the
// phone pointer that pushList() sets, so a test must call that first and stop if it returns null.
class favoriteListPhoneTest : public PhoneFixture
{
protected:
    // The phone favourites scene pushed over the base scene, its list filled.
    favoriteListPhone* pushList()
    {
        cocos2d::Scene* pushed = favoriteListPhone::createScene();
        director()->pushScene(pushed);
        loop.step(3);
        // Cleared first so that a screen from an earlier push cannot be returned when the new
        // scene holds none.
        phone = nullptr;
        for (cocos2d::Node* child : pushed->getChildren()) {
            if (auto* found = dynamic_cast<favoriteListPhone*>(child)) {
                phone = found;
            }
        }
        // A fatal assertion is not allowed in a function that returns a value, so failures are
        // only recorded here and the null result is left for the caller to assert on.
        EXPECT_NE(phone, nullptr) << "the scene holds no phone favourites screen";
        if (phone != nullptr) {
            // Rows alone are not enough, since requests may still be running when the first ones
            // appear. An empty store also ends the wait, because its placeholder counts as a row.
            EXPECT_TRUE(until([this] { return phoneList()->getListView() != nullptr && phoneRows() > 0 &&
                                              !store()->hasPendingRequests(); },
                              "the favourites to be listed"));
        }
        loop.step(3);
        return phone;
    }
    captureList* phoneList() const { return phone->getList(); }
    int phoneRows() const { return phoneList()->getListView()->getRowCount(); }
    captureList::listObject* phoneRow(int index) const
    {
        // The cast is unchecked and relies on the list holding nothing but listObject rows; index
        // must lie between 0 and phoneRows() - 1.
        return static_cast<captureList::listObject*>(phoneList()->getListView()->rowData.at(size_t(index)));
    }
    std::vector<Kind> phoneKinds() const
    {
        std::vector<Kind> result;
        for (int i = 0; i < phoneRows(); ++i) {
            result.push_back(phoneRow(i)->kind);
        }
        return result;
    }

    // Taps the middle of the item's thumbnail, as a user picks it.
    void pickPhone(const std::string& image)
    {
        // Stays at -1 when no row matches; if several rows share the path, the last one is taken.
        // A failed assertion below leaves only this helper, and the calling test carries on.
        int index = -1;
        for (int i = 0; i < phoneRows(); ++i) {
            index = capturePath(phoneRow(i)->image) == image ? i : index;
        }
        ASSERT_GE(index, 0) << image << " is not listed";
        NSUI::NSTableViewCell* cell = phoneList()->getListView()->cellAtIndex(index);
        ASSERT_NE(cell, nullptr) << "row " << index << " is not in sight";
        cocos2d::Node* thumbnail = cell->getChildByTag(captureList::kThumbnailTag);
        ASSERT_NE(thumbnail, nullptr);
        const cocos2d::Rect box = thumbnail->getBoundingBox();
        // The bounding box is given in the coordinates of the thumbnail's parent, so the cell has
        // to do the conversion and not the thumbnail.
        input->tap(cell->convertToWorldSpace(Vec2(box.getMidX(), box.getMidY())));
        loop.step(1);
    }

    favoriteListPhone* phone = nullptr; // its scene's
};

// The list with the phone's sizes shows the stored items; a capture stored
// meanwhile joins its end without a reload, a DICOM favourite does not.
TEST_F(favoriteListPhoneTest, CapturesStoredMeanwhileJoinTheEndButDicomFavouritesWait)
{
    const std::string capture = addCapture(Color3B(200, 40, 40), 200, 100);
    const std::string ct = saveFavorite(ctSlice(1), "CT");
    ASSERT_NE(pushList(), nullptr);
    EXPECT_EQ(phoneList()->getContentSize(), cocos2d::Size(720, 1280 - 60));
    EXPECT_FLOAT_EQ(phoneList()->getRowHeight(), 80.0f);
    EXPECT_EQ(phoneList()->getCheckBoxSpace(), 60);
    for (const char* name : {"btnShare", "btnRemove", "goBack", "chkAll"}) {
        EXPECT_NE(phone->findChildByName(name), nullptr) << name;
    }
    const std::vector<Kind> listed = phoneKinds();
    // Kinds are counted rather than compared as a full list, so other rows such as markers may
    // stand among the items.
    ASSERT_EQ(std::count(listed.begin(), listed.end(), Kind::CAPTURE), 1);
    ASSERT_EQ(std::count(listed.begin(), listed.end(), Kind::DICOM), 1);
    const int before = phoneRows();
    // Kept only to compare addresses: appending leaves the first row's object in place, while a
    // reload would build new ones.
    captureList::listObject* first = phoneRow(0);
    picture("favorite-list-phone.png");
    EXPECT_EQ(grey(pixel(Vec2(700, 1280 - 5))), 44) << "no bar at the top";

    const std::string later = addCapture(Color3B(40, 40, 200), 300, 100);
    loop.step(3);
    // Asserted because phoneRow(before) below reads the row just past the old end.
    ASSERT_EQ(phoneRows(), before + 1);
    EXPECT_EQ(phoneRow(0), first) << "the list was built again";
    captureList::listObject* added = phoneRow(before);
    EXPECT_EQ(added->kind, Kind::CAPTURE);
    EXPECT_EQ(capturePath(added->image), later);
    // The scale is width over height, here 300 / 100 = 3.
    EXPECT_NEAR(added->scale, 3.0f, 0.01f);
    // The highest ID of type 1 is the capture stored last, so the appended row must carry its real
    // database ID, not a temporary one.
    EXPECT_EQ(added->id, std::atoi(query("select ID from favorite where type=1 order by ID desc limit 1")
                                       .getValue(0, 0)
                                       .c_str()));
    NSUI::DateTimeFields stamp;
    EXPECT_TRUE(NSUI::parseDateTime(added->time, stamp)) << added->time;
    EXPECT_TRUE(added->message.empty() && added->icon.empty());

    // The count stays at before + 1, the one row that the later capture added.
    saveFavorite(ctSlice(2), "CT");
    loop.step(3);
    EXPECT_EQ(phoneRows(), before + 1) << "a DICOM favourite joined the list without a reload";
}

// On a list that shows only its placeholder, a capture comes after it.
TEST_F(favoriteListPhoneTest, ACaptureOnAnEmptyListComesAfterThePlaceholder)
{
    ASSERT_NE(pushList(), nullptr);
    ASSERT_EQ(phoneKinds(), (std::vector<Kind>{Kind::PLACEHOLDER}));
    // Position 1 is where the row after the placeholder starts, so the placeholder is four normal
    // rows high: 4 * 80 = 320.
    EXPECT_FLOAT_EQ(phoneList()->getListView()->getRowPositions().at(1), 4 * 80.0f);
    addCapture(Color3B(40, 200, 40), 100, 100);
    loop.step(3);
    EXPECT_EQ(phoneKinds(), (std::vector<Kind>{Kind::PLACEHOLDER, Kind::CAPTURE}));
}

// Picking an item flips to its own screen: a capture in the picture scene,
// a DICOM favourite in the phone viewer with the file shown.
TEST_F(favoriteListPhoneTest, PickingAnItemFlipsToItsOwnScreen)
{
    const std::string capture = addCapture(Color3B(200, 40, 40), 200, 100);
    const std::string ct = saveFavorite(ctSlice(1), "CT");
    ASSERT_NE(pushList(), nullptr);
    // Remembered so that going back can be checked to return to this very scene and not to a newly
    // built list.
    cocos2d::Scene* listScene = running();

    pickPhone(ct);
    // This must directly follow the pick: pickPhone steps a single frame, so the transition is
    // still the running scene. A longer wait would miss it.
    EXPECT_NE(dynamic_cast<cocos2d::TransitionScene*>(running()), nullptr) << "no flip";
    // While the flip runs, the running scene is the transition, which has no child with this tag,
    // so the lookup has to be repeated until the viewer's own scene takes over.
    ASSERT_TRUE(until([&] { return running()->getChildByTag(favoriteViewPhone::kViewTag) != nullptr; },
                      "the phone viewer"));
    auto* view = dynamic_cast<favoriteViewPhone*>(running()->getChildByTag(favoriteViewPhone::kViewTag));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getCurrentPath(), ct);
    ASSERT_NE(view->getViewer(), nullptr);
    EXPECT_TRUE(view->getViewer()->isVisible());
    backKey();
    ASSERT_TRUE(until([&] { return running() == listScene; }, "the list again"));

    pickPhone(capture);
    auto* pictureScene = runningAs<spriteViewScene>("the picture scene");
    ASSERT_NE(pictureScene, nullptr);
    auto* shown = dynamic_cast<NSUI::NSSpriteView*>(pictureScene->findChildByTag(spriteViewScene::kViewTag));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(capturePath(shown->getImageFile()), capture);
    loop.step(3);
    picture("favorite-list-phone-capture.png");
    // The capture was made with red 200, so a threshold of 150 leaves room for small colour
    // changes while a dark background still fails.
    EXPECT_GT(pixel(Vec2(360, 600)).r, 150) << "the red capture is not shown";
    press(named<cocos2d::Node>(pictureScene, "goBack"));
    ASSERT_TRUE(until([&] { return running() == listScene; }, "the list after goBack"));

    // Called directly with the path of an existing favourite, so the kind alone has to keep a
    // screen from opening.
    phone->onSelect(ct, static_cast<int>(Kind::MARKER));
    loop.step(3);
    EXPECT_EQ(running(), listScene) << "a marker opened a screen";
}

// Both favourites screens name their layout "favoriteView.csb" and the phone
// folder is searched first: each still gets its own folder's file.
TEST_F(favoriteListPhoneTest, EachFavouritesClassLoadsItsOwnFoldersLayout)
{
    // The precondition for the cases below: looked up by its bare name, the layout resolves to the
    // phone file, so a desktop class that relied on the search order would load the wrong one.
    ASSERT_NE(cocos2d::FileUtils::getInstance()->fullPathForFilename(favoriteList::kLayoutFile).find("res/phone/"),
              std::string::npos)
        << "the phone folder comes first under the flag";
    // Each screen is checked for names from its own layout and for names from the other one; the
    // absent list is what exposes a mix-up.
    struct LayoutCase
    {
        const char* screen;
        cocos2d::Scene* (*make)();
        std::vector<const char*> present;
        std::vector<const char*> absent;
    };
    const LayoutCase cases[] = {
        {"desktop favourites list", &favoriteList::createScene, {"btnShare", "btnRemove", "chkAll"},
         {"dcmInfo", "wwwl"}},
        {"phone favourite view", &favoriteViewPhone::createScene, {"dcmInfo", "wwwl", "favoriteDicom"},
         {"btnShare", "chkAll"}},
    };
    for (const LayoutCase& c : cases) {
        // The scene is built but not pushed; its layout nodes must already be there when the
        // create function returns.
        cocos2d::Scene* made = c.make();
        ASSERT_NE(made, nullptr) << c.screen;
        for (const char* name : c.present) {
            EXPECT_NE(made->findChildByName(name), nullptr) << c.screen << " lacks " << name;
        }
        for (const char* name : c.absent) {
            EXPECT_EQ(made->findChildByName(name), nullptr) << c.screen << " holds " << name;
        }
    }
}
