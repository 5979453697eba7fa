// PhoneFixture: the favourites fixture on a 720 x 1280 offscreen window with
// AppConfig::isPhone set, so the phone forms run and the layouts come from
// "res/phone" before "res/pad" (the configuration's own search path rule).
// Helpers find a scene's nodes, press buttons and the back key. Main test
// thread.
#pragma once

#include "FavoritesFixture.h"

#include "favoriteListPhone.h"
#include "favoriteViewPhone.h"

#include "2d/Scene.h"
#include "base/Director.h"
#include "platform/FileUtils.h"

namespace phonetest {

using namespace favoritetest;

constexpr int kSdlEscape = 27;

class PhoneDirector : public testing_support::OffscreenDirector
{
public:
    PhoneDirector() : OffscreenDirector(cocos2d::Size(720, 1280)) {}
};

class PhoneFixture : public FavoritesFixtureOn<PhoneDirector>
{
protected:
    using Base = FavoritesFixtureOn<PhoneDirector>;

    void SetUp() override
    {
        Base::SetUp();
        config->isPhone = true;
        cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
        files->setSearchPaths(config->layoutSearchPaths(files->getSearchPaths()));
    }
    void TearDown() override
    {
        Base::TearDown();
        if (AppConfig* live = AppConfig::getInstanceIfExists()) {
            live->isPhone = false;
        }
    }

    static cocos2d::Director* director() { return cocos2d::Director::getInstance(); }
    static cocos2d::Scene* running() { return director()->getRunningScene(); }

    // Steps until the running scene is a T (a transition has ended); null
    // (with a failure) when it does not come.
    template <class T>
    T* runningAs(const char* what)
    {
        T* found = nullptr;
        EXPECT_TRUE(until(
            [&found] {
                found = dynamic_cast<T*>(running());
                return found != nullptr;
            },
            what));
        loop.step(2);
        return found;
    }
    // The node of a scene, by name (deep).
    template <class T>
    static T* named(cocos2d::Node* root, const char* name)
    {
        return root != nullptr ? dynamic_cast<T*>(root->findChildByName(name)) : nullptr;
    }

    void press(cocos2d::Node* button)
    {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        this->tap(button);
        loop.step(2);
    }
    void backKey()
    {
        input->keyDown(kSdlEscape);
        input->keyUp(kSdlEscape);
        loop.step(3);
    }
    // The phone viewer scene pushed as the favourites list does, with path.
    favoriteViewPhone* pushViewer(const std::string& path)
    {
        cocos2d::Scene* pushed = favoriteViewPhone::createScene();
        auto* view = dynamic_cast<favoriteViewPhone*>(pushed->getChildByTag(favoriteViewPhone::kViewTag));
        EXPECT_NE(view, nullptr);
        if (view != nullptr) {
            view->openFile(path);
        }
        director()->pushScene(pushed);
        loop.step(3);
        return view;
    }
    // Back to the base scene.
    void popAll()
    {
        while (running() != scene && running() != nullptr) {
            director()->popScene();
            loop.step(2);
        }
        loop.step(2);
    }
};

} // namespace phonetest
