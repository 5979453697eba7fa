// CSLoader: builds a node tree from a layout file (".csb"). The file is UTF-8
// JSON of our own format:
//   {"format": "csb-json", "version": 1, "root": NODE}
// A NODE has a "type" (Node, Sprite, Scale9Sprite, Widget, Layout, Button,
// Text, ImageView, TextField, Slider, CheckBox), optional common settings
// ("name", "tag", "position", "anchor", "size", "scale", "rotation",
// "visible", "zOrder", "globalZOrder", "color", "opacity", "flipX", "flipY",
// "touchEnabled", "swallowTouches", "enabled", "userString"), the settings of
// its type (images, texts, fonts, colours, alignments, shadow, title, layout
// type, background, clipping, percent, selection), optional "children", a
// "layoutParam" for its parent layout and a "layout" component that
// ui::Helper::doLayout applies once the caller has sized the root. The keys
// and their types are the tables in CSLoader.cpp.
//
// Layout files may come with a resource update, so nothing in them is
// trusted: a missing, empty, malformed or truncated file, an unknown type or
// key, a value of the wrong type or range, or nesting deeper than kMaxDepth
// gives null and one log line naming the file and the reason; no half-built
// tree is returned. Images resolve through FileUtils' search paths; an image
// that cannot be loaded leaves its widget empty (the texture cache logs it).
//
// The parsed files are cached by full path until the file changes or
// cocostudio::destroyCocosStudio() frees the cache. Main thread only.
#pragma once

#include <memory>
#include <string>

namespace cocos2d {

class Node;

class CSLoader
{
public:
    // Nodes nested deeper than this below the root are refused.
    static constexpr int kMaxDepth = 32;

    static CSLoader* getInstance();
    static void destroyInstance();

    // An autoreleased tree, or null (logged) when the file cannot be used.
    static Node* createNode(const std::string& filename);

    // Parsed files held in the cache (tests).
    size_t getCachedFileCount() const;

    ~CSLoader();

private:
    CSLoader();
    Node* load(const std::string& filename);

    struct Cache;
    std::unique_ptr<Cache> _cache;
};

} // namespace cocos2d

namespace cocostudio {
// Frees the layout reader and its cache (at exit).
void destroyCocosStudio();
} // namespace cocostudio
