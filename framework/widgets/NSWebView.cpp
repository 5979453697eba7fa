/*
 * Turns an address or a text into pixels on a child sprite. loadURL picks the source and ends,
 * directly or through the HTTP callback, in show, which records the page and what it may read;
 * layout then builds a new WebPage, scrollBy clamps the offset and repaint copies the canvas into
 * the texture. The listeners set up in init feed the same scrollBy, while a tap goes through
 * followLink and shouldLoadURL back to loadURL. _html, _origin, _base and _localFiles describe the
 * page shown, so a resize can lay it out again without loading it.
 */
#include "NSWebView.h"

#include "MouseEventFilter.h"
#include "NSHttpClient.h"
#include "NSHttpRequest.h"
#include "NSHttpResponse.h"
#include "NSNotificationCenter.h"
#include "NodeVisibility.h"
#include "NotificationIds.h"
#include "StringUtil.h"
#include "WebCanvas.h"
#include "WebPage.h"
#include "WebPageContainer.h"

#include "2d/Sprite.h"
#include "base/Console.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventListenerMouse.h"
#include "base/EventListenerTouchOneByOne.h"
#include "base/EventMouse.h"
#include "base/Touch.h"
#include "base/base64.h"
#include "platform/FileUtils.h"
#include "renderer/Texture2D.h"

#include <litehtml/url.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace NSUI {

namespace {

constexpr const char* kFetchTag = "NSWebView";
constexpr const char* kFileScheme = "file://";

bool isHttpAddress(const std::string& text)
{
    return startsWithNoCase(text, "http://") || startsWithNoCase(text, "https://");
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// One word without markup: an address or a path, not a page.
bool isSingleWord(const std::string& text)
{
    // An empty string is no word, so loadURL takes it as page text and not as a resource name.
    return !text.empty() && text.find_first_of("<> \t\r\n") == std::string::npos;
}

// "scheme:" at the start, as an address of any kind has.
bool hasScheme(const std::string& text)
{
    // The colon must follow a letter and then only letters, digits, '+', '-' or '.'. "data:x" has
    // a scheme; "help/a:b.html" has none, because the '/' comes before the colon.
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    for (size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

std::string failurePage()
{
    return std::string("<p>") + NSWebView::kFailureText + "</p>";
}

} // namespace

// Both objects must exist before init runs: its setContentSize reads _page, and repaint uses the
// two without a null check.
NSWebView::NSWebView() : _page(std::make_unique<WebPage>()), _canvas(std::make_unique<WebCanvas>()) {}

NSWebView::~NSWebView()
{
    // The pending callback captures this, so the request is cancelled before anything it would
    // touch is torn down.
    cancelFetch();
    if (_touchListener != nullptr) {
        _eventDispatcher->removeEventListener(_touchListener);
        _touchListener->release();
    }
    if (_wheelListener != nullptr) {
        _eventDispatcher->removeEventListener(_wheelListener);
        _wheelListener->release();
    }
    NSWebView::cleanup();
    CC_SAFE_RELEASE_NULL(_sprite);
    CC_SAFE_RELEASE_NULL(_texture);
}

NSWebView* NSWebView::create()
{
    auto* view = new NSWebView();
    if (!view->init()) {
        view->release();
        return nullptr;
    }
    view->autorelease();
    return view;
}

bool NSWebView::init()
{
    if (!cocos2d::Node::init()) {
        return false;
    }
    setPosition(cocos2d::Vec2::ZERO);
    setAnchorPoint(cocos2d::Vec2::ZERO);
    setContentSize(cocos2d::Director::getInstance()->getWinSize());
    setLocalZOrder(kZOrder);
    _firstEnter = true;
    // These strings are compared with the addresses a page asks for. Removal, main menu and retry
    // must match whole; the other two are followed by "/" and a Base64 payload.
    const std::string host = kActionHost;
    _updateApkURL = host + "/updateapk.html";
    _openURLURL = host + "/openurl.html";
    _retryURL = host + "/retry.html";
    _backToMainURL = host + "/backToMain.html";
    _removeURL = host + "/remove.html";

    _touchListener = cocos2d::EventListenerTouchOneByOne::create();
    _touchListener->retain();
    // A touch that onTouchBegan claims goes no further; one outside the rectangle or on a hidden
    // view returns false and passes on to the nodes below.
    _touchListener->setSwallowTouches(true);
    _touchListener->onTouchBegan = [this](cocos2d::Touch* touch, cocos2d::Event*) {
        cocos2d::Vec2 local;
        if (!localPoint(touch, local)) {
            return false;
        }
        _touchStart = touch->getLocation();
        _touchLastY = _touchStart.y;
        _dragging = false;
        return true;
    };
    _touchListener->onTouchMoved = [this](cocos2d::Touch* touch, cocos2d::Event*) {
        const cocos2d::Vec2 at = touch->getLocation();
        // Small movements still count as a tap. With a press at y 100, a move to 106 does nothing;
        // a move to 110 starts the drag and scrolls by the full 10, as _touchLastY is still 100.
        // Once _dragging is set, returning to the start does not make it a tap again.
        if (!_dragging && std::abs(at.y - _touchStart.y) <= kTapSlop && std::abs(at.x - _touchStart.x) <= kTapSlop) {
            return;
        }
        _dragging = true;
        // The page follows the finger: up shows what lies further down.
        scrollBy(at.y - _touchLastY);
        _touchLastY = at.y;
    };
    _touchListener->onTouchEnded = [this](cocos2d::Touch* touch, cocos2d::Event*) {
        if (_dragging) {
            return;
        }
        cocos2d::Vec2 local;
        // Checked again at release: the finger may have slipped over the edge within the slop, or
        // the view may have been hidden since the press.
        if (!localPoint(touch, local)) {
            return;
        }
        const int x = static_cast<int>(local.x);
        // Node coordinates grow upwards and page coordinates downwards, so y is flipped: in a view
        // 600 high, a touch at 450 is 150 below the top. The scroll offset is passed separately.
        const int y = static_cast<int>(getContentSize().height - local.y);
        const std::string href = _page->click(x, y, static_cast<int>(_scrollY));
        if (!href.empty()) {
            followLink(href);
        }
    };
    _touchListener->onTouchCancelled = [this](cocos2d::Touch*, cocos2d::Event*) { _dragging = false; };
    _eventDispatcher->addEventListenerWithSceneGraphPriority(_touchListener, this);

    _wheelListener = cocos2d::EventListenerMouse::create();
    _wheelListener->retain();
    _wheelListener->onMouseScroll = [this](cocos2d::EventMouse* event) {
        cocos2d::Vec2 local;
        if (!MouseEventFilter::accepts(*this, *event, local)) {
            return;
        }
        scrollBy(event->getScrollY() * kWheelStep);
        event->stopPropagation();
    };
    _eventDispatcher->addEventListenerWithSceneGraphPriority(_wheelListener, this);
    return true;
}

bool NSWebView::localPoint(cocos2d::Touch* touch, cocos2d::Vec2& local) const
{
    if (!NodeVisibility::isShown(*this)) {
        return false;
    }
    local = convertToNodeSpace(touch->getLocation());
    const cocos2d::Size size = getContentSize();
    return local.x >= 0 && local.y >= 0 && local.x < size.width && local.y < size.height;
}

// The order matters: the action addresses are http addresses too, so they must be dealt with
// before the general http test, which would have them fetched. A subclass that overrides this must
// pass on what it does not handle, or the actions stop working.
bool NSWebView::shouldLoadURL(const std::string& url)
{
    if (url == _removeURL || url == _backToMainURL) {
        // This may drop the last reference to the view; followLink holds one of its own across the
        // call.
        removeFromParent();
        return false;
    }
    if (url == _retryURL) {
        loadURL(_lastURL, _lastLocalFiles);
        return false;
    }
    const std::string updatePrefix = _updateApkURL + "/";
    if (startsWith(url, updatePrefix)) {
        NSNotificationCenter::getInstance()->postStringNotification(
            this, NOTIFY_UPDATE_APK_URL, cocos2d::safeBase64DecodeString(url.substr(updatePrefix.size())), nullptr,
            kFrameQueue);
        return false;
    }
    const std::string openPrefix = _openURLURL + "/";
    if (startsWith(url, openPrefix)) {
        const std::string address = cocos2d::safeBase64DecodeString(url.substr(openPrefix.size()));
        if (isHttpAddress(address)) {
            NSNotificationCenter::getInstance()->postStringNotification(this, NOTIFY_OPEN_URL, address, nullptr,
                                                                        kFrameQueue);
        } else {
            cocos2d::log("NSWebView: a page asked to open \"%s\", which is no http(s) address", address.c_str());
        }
        return false;
    }
    // Catches what the tests above let through, such as "/openurl.html" without a payload or an
    // unknown action name.
    if (startsWith(url, std::string(kActionHost) + "/")) {
        return false; // an action address is never fetched
    }
    if (isHttpAddress(url)) {
        return true;
    }
    return startsWithNoCase(url, kFileScheme) && _origin == Origin::Local;
}

// Tests run from the most specific form to the least: http, file, single word, page text. The file
// test precedes the word test so that a file path may contain spaces. The arguments are recorded
// before any failure, so a retry repeats the same request with the same rights.
void NSWebView::loadURL(const std::string& url, LocalFiles localFiles)
{
    cancelFetch();
    _lastURL = url;
    _lastLocalFiles = localFiles;
    if (isHttpAddress(url)) {
        fetch(url);
        return;
    }
    std::string path;
    if (startsWithNoCase(url, kFileScheme)) {
        path = url.substr(std::strlen(kFileScheme));
    } else if (isSingleWord(url)) {
        // Any scheme still left here is refused; otherwise the word would be looked up as a
        // resource name.
        if (hasScheme(url)) {
            showFailure(url, "only http, https and file addresses are loaded");
            return;
        }
        path = cocos2d::FileUtils::getInstance()->fullPathForFilename(url);
        if (path.empty()) {
            showFailure(url, "no such page among the resources");
            return;
        }
    } else {
        show(url, Origin::Local, std::string(), localFiles);
        return;
    }
    std::string html;
    if (!WebPageContainer::readBoundedFile(path, kMaxPageBytes, html)) {
        showFailure(url, "not a regular file of at most 1 MiB");
        return;
    }
    // The resolved path becomes the base, so relative links and the local folder work the same for
    // a resource name as for a file address.
    show(html, Origin::Local, std::string(kFileScheme) + path, localFiles);
}

void NSWebView::fetch(const std::string& url)
{
    _fetching = true;
    // The old page goes at once, so the view is blank and getPageText has no old words while the
    // request runs.
    _html.clear();
    _page = std::make_unique<WebPage>();
    repaint();
    auto* request = new NSHttpRequest();
    request->setType(NSHttpRequest::Type::GET);
    request->setUrl(url);
    request->setTag(kFetchTag);
    request->setOwner(this);
    request->setMaxBodyBytes(kMaxPageBytes);
    // The callback keeps its own copy of url, since the caller's string may be gone by then, but a
    // bare pointer to the view; cancelFetch in the destructor and in loadURL covers that.
    request->setCallback([this, url](NSHttpClient*, NSHttpResponse* response) {
        _fetching = false;
        if (response->isSucceeded()) {
            show(response->getBodyText(), Origin::Network, url, LocalFiles::Refused);
            return;
        }
        const std::string why = !response->getErrorText().empty()
                                    ? response->getErrorText()
                                    : "status " + std::to_string(response->getResponseCode());
        showFailure(url, why);
    });
    NSHttpClient::getInstance()->send(request);
    request->release();
}

void NSWebView::cancelFetch()
{
    if (!_fetching) {
        return;
    }
    _fetching = false;
    // Asks only for an existing client, so destroying a view does not create one.
    if (NSHttpClient* client = NSHttpClient::getInstanceIfExists()) {
        client->cancelRequestsForOwner(this);
    }
}

void NSWebView::show(const std::string& html, Origin origin, const std::string& base, LocalFiles localFiles)
{
    _html = html;
    _origin = origin;
    _base = base;
    // The origin outranks the argument: a page from the network is refused local files whatever
    // the caller passed.
    _localFiles = origin == Origin::Network ? LocalFiles::Refused : localFiles;
    _scrollY = 0.0f;
    layout();
}

void NSWebView::showFailure(const std::string& address, const std::string& why)
{
    cocos2d::log("NSWebView: cannot load %s: %s", address.substr(0, 200).c_str(), why.c_str());
    show(failurePage(), Origin::Local, std::string(), LocalFiles::Refused);
}

void NSWebView::layout()
{
    // Nothing has been loaded yet, so there is only the empty view to repaint.
    if (_html.empty() && !_page->isLoaded()) {
        repaint();
        return;
    }
    const cocos2d::Size size = getContentSize();
    std::string localFolder;
    if (startsWith(_base, kFileScheme)) {
        localFolder = _base.substr(std::strlen(kFileScheme));
        localFolder = localFolder.substr(0, localFolder.find_last_of('/'));
    }
    std::string why;
    _page = std::make_unique<WebPage>();
    if (!_page->load(_html, _localFiles == LocalFiles::Allowed, localFolder, static_cast<int>(size.width),
                     static_cast<int>(size.height), why)) {
        cocos2d::log("NSWebView: page of %s refused: %s", _base.empty() ? "text" : _base.c_str(), why.c_str());
        // The refused page is replaced in _html as well, so a later resize lays out the failure
        // line and does not try the refused page again.
        _html = failurePage();
        _origin = Origin::Local;
        _localFiles = LocalFiles::Refused;
        _page->load(_html, false, std::string(), static_cast<int>(size.width), static_cast<int>(size.height), why);
    }
    // Moves nothing by itself, but clamps an offset that a shorter new layout has put out of
    // range, then repaints.
    scrollBy(0.0f);
}

void NSWebView::scrollBy(float dy)
{
    // A page 900 high in a view of 600 scrolls from 0 to 300; one shorter than the view stays at
    // 0.
    const float most = std::max(0.0f, static_cast<float>(_page->getHeight()) - getContentSize().height);
    _scrollY = std::min(most, std::max(0.0f, _scrollY + dy));
    repaint();
}

void NSWebView::repaint()
{
    const cocos2d::Size size = getContentSize();
    const int width = static_cast<int>(size.width);
    const int height = static_cast<int>(size.height);
    if (!_page->isLoaded() || width <= 0 || height <= 0) {
        _canvas->reset(0, 0);
        if (_sprite != nullptr && _sprite->getParent() == this) {
            // The sprite is only taken out of the tree; our own reference keeps it for the next
            // page.
            _sprite->removeFromParent();
        }
        return;
    }
    _canvas->reset(width, height);
    _page->paint(*_canvas, static_cast<int>(_scrollY));
    const std::vector<uint8_t>& pixels = _canvas->getPixels();
    // The texture is updated in place only while its size matches; after a resize a new one is
    // made.
    if (_texture != nullptr && (_texture->getPixelsWide() != width || _texture->getPixelsHigh() != height)) {
        CC_SAFE_RELEASE_NULL(_texture);
    }
    if (_texture == nullptr) {
        _texture = new cocos2d::Texture2D();
        if (!_texture->initWithData(pixels.data(), pixels.size(), cocos2d::Texture2D::PixelFormat::RGBA8888, width,
                                    height, size)) {
            cocos2d::log("NSWebView: cannot make a %d x %d texture for the page", width, height);
            CC_SAFE_RELEASE_NULL(_texture);
            return;
        }
    } else {
        _texture->updateWithData(pixels.data(), 0, 0, width, height);
    }
    if (_sprite == nullptr) {
        _sprite = cocos2d::Sprite::createWithTexture(_texture);
        _sprite->retain();
        _sprite->setAnchorPoint(cocos2d::Vec2::ZERO);
        _sprite->setPosition(cocos2d::Vec2::ZERO);
    } else if (_sprite->getTexture() != _texture) {
        // A new texture leaves the sprite's old rectangle in place, so the rectangle is set along
        // with it.
        _sprite->setTexture(_texture);
        _sprite->setTextureRect(cocos2d::Rect(0, 0, size.width, size.height));
    }
    if (_sprite->getParent() != this) {
        addChild(_sprite);
    }
}

std::string NSWebView::absoluteAddress(const std::string& href) const
{
    // Without a base a relative link stays relative, and the base shouldLoadURL then refuses it.
    if (hasScheme(href) || _base.empty()) {
        return href;
    }
    return litehtml::resolve(litehtml::url(_base), litehtml::url(href)).string();
}

void NSWebView::followLink(const std::string& href)
{
    const std::string address = absoluteAddress(href);
    // The hook may remove the view.
    retain();
    if (shouldLoadURL(address)) {
        // Rights never grow along a link: a network page leads to pages without local files, a
        // local page passes on its own setting.
        loadURL(address, _origin == Origin::Network ? LocalFiles::Refused : _localFiles);
    }
    release();
}

std::string NSWebView::getPageText() const
{
    return _page->getText();
}

void NSWebView::setContentSize(const cocos2d::Size& size)
{
    // Compared before the base class overwrites the old size. A page is laid out again only on a
    // real change, keeping its scroll offset where the new height allows.
    const bool changed = !size.equals(getContentSize());
    cocos2d::Node::setContentSize(size);
    if (changed && _page != nullptr && _page->isLoaded()) {
        layout();
    }
}

void NSWebView::cleanup()
{
    removeAllChildren();
    cocos2d::Node::cleanup();
}

void NSWebView::onEnterTransitionDidFinish()
{
    cocos2d::Node::onEnterTransitionDidFinish();
    // Cleared last, so a subclass must test isFirstEnter before it calls this method.
    _firstEnter = false;
}

} // namespace NSUI
