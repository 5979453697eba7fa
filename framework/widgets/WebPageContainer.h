// WebPageContainer: what the HTML layout engine asks of its host: fonts
// (the engine's FreeType faces), text, boxes, borders and images painted into
// a WebCanvas, local stylesheets and images, and the anchor a click lands on.
//
// Local files are read only when the page may use them (a page of the
// application's own): regular files, a stylesheet up to kMaxStylesheetBytes,
// a PNG or JPEG up to kMaxImageBytes and kMaxImageSide pixels a side. A page
// from the network gets no file and no network resource: its images are
// empty boxes and its linked stylesheets are empty.
//
// Owner: WebPage, which outlives every document made with it. Main loop only.
#pragma once

#include "WebCanvas.h"

#include <litehtml/litehtml.h>
#include <litehtml/utf8_strings.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace cocos2d {
class Image;
}

namespace NSUI {

class WebPageContainer final : public litehtml::document_container
{
public:
    static constexpr int kDefaultFontSize = 16;
    static constexpr size_t kMaxStylesheetBytes = 256 * 1024;
    static constexpr size_t kMaxImageBytes = 8 * 1024 * 1024;
    static constexpr int kMaxImageSide = 4096;

    // localFolder: where relative paths of a page read from a file lead;
    // empty for a page handed as text (relative paths are resources).
    WebPageContainer(bool localFilesAllowed, const std::string& localFolder, int viewWidth, int viewHeight);
    ~WebPageContainer();

    // The canvas painted into until the next call; null records text only.
    void setCanvas(WebCanvas* canvas) { _canvas = canvas; }
    // The words drawn since the last call, lines apart.
    std::string takeRecordedText();
    // The href of the anchor clicked since the last call; empty when none.
    std::string takeClickedAnchor();

    // Where a local resource path leads; empty when it may not be read.
    std::string localPathFor(const std::string& src, const std::string& baseurl) const;
    // A bounded regular file's bytes; false when it is missing, not regular
    // or larger than maxBytes.
    static bool readBoundedFile(const std::string& path, size_t maxBytes, std::string& bytes);

    litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                   litehtml::font_style italic, unsigned int decoration,
                                   litehtml::font_metrics* fm) override;
    void delete_font(litehtml::uint_ptr hFont) override;
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) override;
    void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                   litehtml::web_color color, const litehtml::position& pos) override;
    int pt_to_px(int pt) const override;
    int get_default_font_size() const override;
    const litehtml::tchar_t* get_default_font_name() const override;
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool redraw_on_ready) override;
    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) override;
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& draw_pos,
                      bool root) override;
    void set_caption(const litehtml::tchar_t* caption) override;
    void set_base_url(const litehtml::tchar_t* base_url) override;
    void link(const std::shared_ptr<litehtml::document>& doc, const litehtml::element::ptr& el) override;
    void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr& el) override;
    void set_cursor(const litehtml::tchar_t* cursor) override;
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
    void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) override;
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& bdr_radius, bool valid_x,
                  bool valid_y) override;
    void del_clip() override;
    void get_client_rect(litehtml::position& client) const override;
    std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t* tag_name,
                                                      const litehtml::string_map& attributes,
                                                      const std::shared_ptr<litehtml::document>& doc) override;
    void get_media_features(litehtml::media_features& media) const override;
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;

private:
    struct Font;
    const cocos2d::Image* imageFor(const std::string& src, const std::string& baseurl) const;

    bool _localFilesAllowed;
    std::string _localFolder;
    int _viewWidth;
    int _viewHeight;
    WebCanvas* _canvas = nullptr; // not owned
    std::vector<std::unique_ptr<Font>> _fonts;
    // Decoded images by path; null for a path that could not be used.
    std::map<std::string, std::unique_ptr<cocos2d::Image>> _images;
    std::string _recorded;
    int _recordedLineEnd = 0; // the bottom of the line recorded last
    std::string _clickedAnchor;
};

} // namespace NSUI
