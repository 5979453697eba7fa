/*
 * Turns markup into a laid-out litehtml document, then paints it and passes clicks to it. load
 * checks the nesting, builds the context, container and document in that order, lays the page out
 * and keeps its words; only then does the page count as loaded. paint and click work on that
 * document and do nothing without it. Both get their results through the container: it paints on
 * the canvas lent to it, and it remembers the anchor that was clicked.
 */
#include "WebPage.h"

#include "WebPageContainer.h"

#include "base/Console.h"
#include "platform/FileUtils.h"

#include <litehtml/litehtml.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

namespace NSUI {

namespace {

// Elements that never hold others, and elements whose end tag may be left
// out (the parser closes them at the next sibling, so they do not nest).
const std::set<std::string>& elementsThatDoNotNest()
{
    static const std::set<std::string> names = {
        "area",  "base", "br",  "col",   "embed",  "hr",       "img",      "input",   "link", "meta",
        "param", "source", "track", "wbr", "p",     "li",      "dt",       "dd",      "option", "optgroup",
        "tr",    "td",   "th",  "thead", "tbody",  "tfoot",    "colgroup", "caption", "html", "head",
        "body",  "rt",   "rp",  "!doctype",
    };
    return names;
}

bool isRawText(const std::string& name)
{
    return name == "script" || name == "style" || name == "textarea" || name == "title";
}

// Reads the tag name at from and leaves end just past it. The '!' is accepted so that "!doctype"
// can be found in the set above; lower case makes <DIV> and <div> the same. The name is empty when
// no such character stands at from.
std::string lowerName(const std::string& html, size_t from, size_t& end)
{
    end = from;
    while (end < html.size() && (std::isalnum(static_cast<unsigned char>(html[end])) || html[end] == '!')) {
        ++end;
    }
    std::string name = html.substr(from, end - from);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

} // namespace

// The document holds plain pointers to the container and the context. Members are destroyed in
// reverse order, so it has to stay the last one declared.
struct WebPage::Engine
{
    litehtml::context context;
    std::unique_ptr<WebPageContainer> container;
    litehtml::document::ptr document;
};

// Defined here because the unique_ptr member needs the complete Engine.
WebPage::WebPage() = default;

WebPage::~WebPage()
{
    // The document calls its container while it goes.
    if (_engine) {
        _engine->document.reset();
    }
}

// Keeps a running depth, up one at an opening tag and down one at a closing tag, and returns the
// highest value reached: "<div><p><b>x</b></div>" gives 2, since p is not counted. The scan stops
// as soon as the limit is passed, so the result is at most limit + 1.
int WebPage::nestingDepth(const std::string& html, int limit)
{
    int depth = 0;
    int deepest = 0;
    size_t at = 0;
    while (deepest <= limit) {
        at = html.find('<', at);
        if (at == std::string::npos || at + 1 >= html.size()) {
            break;
        }
        // Tags inside a comment do not count; a comment that is never closed ends the scan.
        if (html.compare(at, 4, "<!--") == 0) {
            const size_t close = html.find("-->", at + 4);
            at = close == std::string::npos ? html.size() : close + 3;
            continue;
        }
        const bool closing = html[at + 1] == '/';
        size_t nameEnd = 0;
        const std::string name = lowerName(html, at + (closing ? 2 : 1), nameEnd);
        const size_t tagEnd = html.find('>', nameEnd);
        at = tagEnd == std::string::npos ? html.size() : tagEnd + 1;
        if (name.empty() || elementsThatDoNotNest().count(name) != 0) {
            continue;
        }
        if (closing) {
            depth = std::max(0, depth - 1);
            continue;
        }
        const bool selfClosing = tagEnd != std::string::npos && tagEnd > 0 && html[tagEnd - 1] == '/';
        if (selfClosing) {
            continue;
        }
        deepest = std::max(deepest, ++depth);
        // The content is skipped up to the next "</". The position stays on it, so the next turn
        // reads the end tag and takes the level back.
        if (isRawText(name)) {
            const size_t close = html.find("</", at);
            at = close == std::string::npos ? html.size() : close;
        }
    }
    return deepest;
}

bool WebPage::load(const std::string& html, bool localFilesAllowed, const std::string& localFolder, int viewWidth,
                   int viewHeight, std::string& why)
{
    // The old page goes before anything can fail, so a refused load leaves the page empty.
    if (_engine) {
        _engine->document.reset();
    }
    _engine.reset();
    _text.clear();
    const int depth = nestingDepth(html, kMaxNestingDepth);
    if (depth > kMaxNestingDepth) {
        why = "elements nest deeper than " + std::to_string(kMaxNestingDepth) + " levels";
        return false;
    }
    // Built in a local and moved to _engine only at the end; an early return destroys it, and
    // isLoaded stays false.
    auto engine = std::make_unique<Engine>();
    cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
    const std::string master = files->fullPathForFilename(kMasterStylesheet);
    if (master.empty()) {
        cocos2d::log("NSWebView: the master stylesheet %s is missing; pages are laid out without it",
                     kMasterStylesheet);
    } else {
        engine->context.load_master_stylesheet(files->getStringFromFile(master).c_str());
    }
    engine->container = std::make_unique<WebPageContainer>(localFilesAllowed, localFolder, viewWidth, viewHeight);
    engine->document = litehtml::document::createFromUTF8(html.c_str(), engine->container.get(), &engine->context);
    if (!engine->document) {
        why = "the markup could not be parsed";
        return false;
    }
    engine->document->render(std::max(1, viewWidth));
    // One pass without a canvas records the words as they are drawn.
    engine->container->setCanvas(nullptr);
    engine->document->draw(0, 0, 0, nullptr);
    _text = engine->container->takeRecordedText();
    _engine = std::move(engine);
    return true;
}

bool WebPage::isLoaded() const
{
    return _engine != nullptr;
}

int WebPage::getHeight() const
{
    return _engine ? _engine->document->height() : 0;
}

void WebPage::paint(WebCanvas& canvas, int scrollY)
{
    if (!_engine) {
        return;
    }
    const litehtml::position clip(0, 0, canvas.getWidth(), canvas.getHeight());
    _engine->container->setCanvas(&canvas);
    // Page row scrollY lands on canvas row 0: with scrollY 300, an element at 350 is painted at
    // row 50. The canvas is not cleared here, so that is up to the caller.
    _engine->document->draw(0, 0, -scrollY, &clip);
    // The canvas is only borrowed for the draw; kept longer, the pointer could outlive it.
    _engine->container->setCanvas(nullptr);
    // Drawing records the words each time. They are dropped here so that they do not pile up from
    // paint to paint; _text keeps those from load.
    _engine->container->takeRecordedText();
}

std::string WebPage::click(int x, int y, int scrollY)
{
    if (!_engine) {
        return std::string();
    }
    litehtml::position::vector redraw;
    // litehtml acts on the element under the pointer, so the move comes before the press and the
    // release. It takes page coordinates first, then view coordinates: y 40 at scrollY 300 is page
    // row 340. An anchor that is hit reaches on_anchor_click in the container, where
    // takeClickedAnchor picks it up; the redraw boxes are not used.
    _engine->document->on_mouse_over(x, y + scrollY, x, y, redraw);
    _engine->document->on_lbutton_down(x, y + scrollY, x, y, redraw);
    _engine->document->on_lbutton_up(x, y + scrollY, x, y, redraw);
    _engine->document->on_mouse_leave(redraw);
    return _engine->container->takeClickedAnchor();
}

} // namespace NSUI
