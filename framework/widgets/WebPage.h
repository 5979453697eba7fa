// WebPage: one HTML document laid out at a width and painted at a scroll
// offset: the layout engine, its master stylesheet (the resource
// "web/default.css") and the container that paints for it. Markup nested
// deeper than kMaxNestingDepth is refused before the layout engine sees it,
// since the engine walks the tree recursively and hostile markup must not end
// the program.
//
// Owner: NSWebView. Main loop only.
#pragma once

#include <memory>
#include <string>

namespace NSUI {

class WebCanvas;

class WebPage
{
public:
    static constexpr int kMaxNestingDepth = 256;
    static constexpr const char* kMasterStylesheet = "web/default.css";

    WebPage();
    ~WebPage();

    // Parses and lays out the markup at the view's size; false, with the
    // reason, when it is refused (the page is then empty). localFolder is
    // where a file page's relative paths lead (see WebPageContainer).
    bool load(const std::string& html, bool localFilesAllowed, const std::string& localFolder, int viewWidth,
              int viewHeight, std::string& why);
    bool isLoaded() const;
    // The laid-out height; 0 without a page.
    int getHeight() const;
    // Paints the part from scrollY down to the canvas's height.
    void paint(WebCanvas& canvas, int scrollY);
    // The href of the anchor at the point of the view (y from the top); ""
    // when none.
    std::string click(int x, int y, int scrollY);
    // The words of the page as drawn, lines apart.
    const std::string& getText() const { return _text; }

    // How deep the markup's elements nest; counting stops past limit.
    static int nestingDepth(const std::string& html, int limit);

private:
    struct Engine;
    std::unique_ptr<Engine> _engine;
    std::string _text;
};

} // namespace NSUI
