/*
 * Puts a local HTML page into a web view under a back bar and turns one kind of link in it into an
 * application update. createScene builds the scene, the bar and the page; once the entry
 * transition is over, the page's text is read, its two markers are filled and the result goes to
 * loadURL. Later addresses pass through shouldLoadURL, which compares them with the update address
 * that init stored.
 */
#include "advice.h"

#include "AppConfig.h"
#include "bkSceneFrame.h"

#include "StringUtil.h"

#include "2d/Scene.h"
#include "base/Director.h"
#include "base/base64.h"
#include "platform/FileUtils.h"

cocos2d::Scene* advice::createScene()
{
    cocos2d::Scene* scene = cocos2d::Scene::create();
    if (scene == nullptr) {
        return nullptr;
    }
    scene->enableAndroidReturnKey(true);
    cocos2d::Node* frame = bkSceneFrame::attachPopping(scene, kTitle);
    advice* page = create();
    if (page == nullptr) {
        return scene;
    }
    page->setContentSize(bkSceneFrame::contentSize());
    page->setPosition(cocos2d::Vec2::ZERO);
    page->setAnchorPoint(cocos2d::Vec2::ZERO);
    (frame != nullptr ? frame : static_cast<cocos2d::Node*>(scene))->addChild(page);
    return scene;
}

advice* advice::create()
{
    auto* page = new advice();
    if (!page->init()) {
        delete page;
        return nullptr;
    }
    page->autorelease();
    return page;
}

bool advice::init()
{
    if (!NSUI::NSWebView::init()) {
        return false;
    }
    setName(kNodeName);
    _updateAddress = getUpdateApkURL();
    return true;
}

void advice::cleanup()
{
    removeAllChildren();
    cocos2d::Node::cleanup();
}

std::string advice::fillPage(std::string page, const std::string& scriptFolder, const std::string& updatePayload)
{
    NSUI::replaceAll(page, kScriptMarker, scriptFolder);
    NSUI::replaceAll(page, kPayloadMarker, updatePayload);
    return page;
}

std::string advice::packagePayload()
{
    return cocos2d::safeBase64EncodeString(AppConfig::getServerBaseUrl() + kPackagePath);
}

void advice::onEnterTransitionDidFinish()
{
    NSUI::NSWebView::onEnterTransitionDidFinish();
    cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
    const std::string path = files->fullPathForFilename(kPageFile);
    const std::string page = path.empty() ? std::string() : files->getStringFromFile(path);
    _loadedPage = fillPage(page, files->getWritablePath() + kScriptFolder, packagePayload());
    loadURL(_loadedPage);
    setVisible(true);
}

bool advice::shouldLoadURL(const std::string& url)
{
    // With an update address of 20 characters, a match needs at least 21 characters and a '/' at
    // index 20. The size test comes first so that url[n] is in range.
    const size_t n = _updateAddress.size();
    // The bare address carries no request: only address, separator and payload do.
    const bool update = url.size() > n && url.compare(0, n, _updateAddress) == 0 && url[n] == '/';
    // Asked before the page goes: removeFromParent may drop the last reference to this object, so
    // the answer waits in a local and no member is touched afterwards.
    const bool load = NSUI::NSWebView::shouldLoadURL(url);
    if (update) {
        // The bar and its back button stay; only the page goes.
        removeFromParent();
    }
    return load;
}
