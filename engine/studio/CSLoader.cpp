/*
 * Turns a JSON layout file into a tree of cocos2d nodes and widgets. CSLoader::load finds the
 * file, takes its parsed document from a cache keyed by full path (parsing again when the file
 * time differs) and hands the root description to a TreeBuilder. For each description the builder
 * checks keys and value kinds against static tables, creates the node, applies its settings and
 * recurses into the children; the typed reads rely on that check having run first. Bad content is
 * thrown as a LoadError, which load logs before returning null. The shared instance and its cache
 * are used without locking.
 */
#include "studio/CSLoader.h"

#include "2d/Node.h"
#include "2d/Sprite.h"
#include "base/Console.h"
#include "platform/FileUtils.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/ImageView.h"
#include "ui/Layout.h"
#include "ui/LinearLayoutParameter.h"
#include "ui/RelativeLayoutParameter.h"
#include "ui/Scale9Sprite.h"
#include "ui/Slider.h"
#include "ui/Text.h"
#include "ui/TextField.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <system_error>

namespace cocos2d {

using Json = nlohmann::json;

namespace {

// Both envelope values must match exactly; rootOf refuses a file with another format name or
// version.
constexpr const char* kFormat = "csb-json";
constexpr int kVersion = 1;

// Owned here: created on the first getInstance call and freed by destroyInstance.
CSLoader* s_instance = nullptr;

// A reason a file cannot be used; `where` is the JSON path of the value.
class LoadError : public std::runtime_error
{
public:
    // The path leads the message, so the third child of the root with a short margin logs as
    // "root.children[2].layoutParam.margin: expected an array of 4 numbers".
    LoadError(const std::string& where, const std::string& what) : std::runtime_error(where + ": " + what) {}
};

// ---- Value kinds -------------------------------------------------------------------

enum class Kind
{
    // A new kind needs a case in both matches, which tests a value, and kindName, which words the
    // error.
    STRING,
    INT,
    NUMBER,
    BOOL,
    VEC2,           // [x, y]
    COLOR3,         // [r, g, b], 0-255
    COLOR4,         // [r, g, b] or [r, g, b, a], 0-255
    RECT,           // [x, y, width, height]
    MARGIN,         // [left, top, right, bottom]
    NUMBER_OR_VEC2, // a scale: one number or [x, y]
    BYTE,           // 0-255
    OBJECT,
    ARRAY,
};

// Each text completes the "expected ..." message that checkKeys throws.
const char* kindName(Kind kind)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a kind added without a text.
    switch (kind) {
    case Kind::STRING: return "a string";
    case Kind::INT: return "an integer";
    case Kind::NUMBER: return "a number";
    case Kind::BOOL: return "true or false";
    case Kind::VEC2: return "an array of 2 numbers";
    case Kind::COLOR3: return "an array of 3 integers from 0 to 255";
    case Kind::COLOR4: return "an array of 3 or 4 integers from 0 to 255";
    case Kind::RECT: return "an array of 4 numbers";
    case Kind::MARGIN: return "an array of 4 numbers";
    case Kind::NUMBER_OR_VEC2: return "a number or an array of 2 numbers";
    case Kind::BYTE: return "an integer from 0 to 255";
    case Kind::OBJECT: return "an object";
    case Kind::ARRAY: return "an array";
    }
    return "a value";
}

// Whole numbers pass as well as fractions. The test is made after the cast to float: 1e39 is
// finite as a double but not as a float, so it is refused.
bool isFiniteNumber(const Json& value)
{
    // Settings are floats: a number past their range would load as infinity.
    return value.is_number() && std::isfinite(static_cast<float>(value.get<double>()));
}

// The range is tested on the wide value, before color3Of, color4Of or read narrow it to uint8_t,
// where 300 would become 44. A JSON number written as 255.0 is a float and does not pass.
bool isByte(const Json& value)
{
    return value.is_number_integer() && value.get<long long>() >= 0 && value.get<long long>() <= 255;
}

// The exact length matters because the readers index the elements directly, without a bounds check
// of their own.
bool isNumberArray(const Json& value, size_t size)
{
    return value.is_array() && value.size() == size &&
           std::all_of(value.begin(), value.end(), [](const Json& v) { return isFiniteNumber(v); });
}

// Tests the JSON type first and the range or length after it, so get is not called on a value of
// the wrong type. A JSON null matches no kind, so a setting is left out by omitting its key, not
// by setting it to null.
bool matches(const Json& value, Kind kind)
{
    switch (kind) {
    case Kind::STRING: return value.is_string();
    case Kind::INT:
        // Compared as 64-bit, since read later narrows to int: 3000000000 is refused here instead
        // of turning into another number.
        return value.is_number_integer() && value.get<long long>() >= INT32_MIN && value.get<long long>() <= INT32_MAX;
    case Kind::NUMBER: return isFiniteNumber(value);
    case Kind::BOOL: return value.is_boolean();
    case Kind::VEC2: return isNumberArray(value, 2);
    case Kind::COLOR3:
        return value.is_array() && value.size() == 3 && std::all_of(value.begin(), value.end(), isByte);
    case Kind::COLOR4:
        return value.is_array() && (value.size() == 3 || value.size() == 4) &&
               std::all_of(value.begin(), value.end(), isByte);
    case Kind::RECT:
    case Kind::MARGIN: return isNumberArray(value, 4);
    // Either form passes, so the reader has to look at the JSON type again; applyCommon does this
    // for scale.
    case Kind::NUMBER_OR_VEC2: return isFiniteNumber(value) || isNumberArray(value, 2);
    case Kind::BYTE: return isByte(value);
    case Kind::OBJECT: return value.is_object();
    case Kind::ARRAY: return value.is_array();
    }
    return false;
}

using KeyTable = std::map<std::string, Kind>;

// Settings every node may carry.
const KeyTable& nodeKeys()
{
    // Built once on first use. checkKeys takes pointers to these tables, which stay valid because
    // the maps are static. "type" is listed although build has read it already, since checkKeys
    // would otherwise refuse it. "children" is only checked to be an array; its elements are
    // checked when build recurses.
    static const KeyTable keys = {
        {"type", Kind::STRING},         {"name", Kind::STRING},   {"tag", Kind::INT},
        {"position", Kind::VEC2},       {"anchor", Kind::VEC2},   {"size", Kind::VEC2},
        {"scale", Kind::NUMBER_OR_VEC2}, {"rotation", Kind::NUMBER}, {"visible", Kind::BOOL},
        {"zOrder", Kind::INT},          {"globalZOrder", Kind::NUMBER}, {"color", Kind::COLOR3},
        {"opacity", Kind::BYTE},        {"userString", Kind::STRING}, {"children", Kind::ARRAY},
    };
    return keys;
}

// Settings of widgets beyond those of every node.
const KeyTable& widgetKeys()
{
    // "layoutParam" and "layout" are only checked to be objects here; layoutParameterOf and
    // layoutComponentOf check what is inside them.
    static const KeyTable keys = {
        {"touchEnabled", Kind::BOOL}, {"swallowTouches", Kind::BOOL}, {"enabled", Kind::BOOL},
        {"flipX", Kind::BOOL},        {"flipY", Kind::BOOL},          {"layoutParam", Kind::OBJECT},
        {"layout", Kind::OBJECT},     {"positionPercent", Kind::VEC2},
    };
    return keys;
}

// The settings of each type; the bool says whether the type is a widget.
struct TypeSpec
{
    // Decides whether build also accepts the keys of widgetKeys. It should agree with the class
    // makeNode creates, because applyWidget is chosen by dynamic_cast and not by this flag.
    bool widget;
    KeyTable keys;
};

// The list of types a file may name. A new type needs an entry here, a branch in makeNode and, if
// it has keys of its own, a branch in applyTypeSettings. Scale9Sprite is not marked as a widget,
// so "touchEnabled" on one is refused as an unknown setting.
const std::map<std::string, TypeSpec>& typeSpecs()
{
    static const std::map<std::string, TypeSpec> specs = {
        {"Node", {false, {}}},
        {"Sprite", {false, {{"image", Kind::STRING}, {"flipX", Kind::BOOL}, {"flipY", Kind::BOOL}}}},
        {"Scale9Sprite", {false, {{"image", Kind::STRING}, {"capInsets", Kind::RECT}}}},
        {"Widget", {true, {}}},
        {"Layout",
         {true,
          {{"layoutType", Kind::INT},
           {"backGroundColor", Kind::COLOR3},
           {"backGroundOpacity", Kind::BYTE},
           {"clipping", Kind::BOOL}}}},
        {"Button",
         {true,
          {{"normal", Kind::STRING},
           {"pressed", Kind::STRING},
           {"disabled", Kind::STRING},
           {"title", Kind::STRING},
           {"titleColor", Kind::COLOR3},
           {"titleFontSize", Kind::NUMBER},
           {"titleFontName", Kind::STRING},
           {"pressedAction", Kind::BOOL}}}},
        {"Text",
         {true,
          {{"text", Kind::STRING},
           {"fontSize", Kind::NUMBER},
           {"fontName", Kind::STRING},
           {"textColor", Kind::COLOR4},
           {"hAlign", Kind::STRING},
           {"vAlign", Kind::STRING},
           {"shadow", Kind::OBJECT}}}},
        {"ImageView", {true, {{"image", Kind::STRING}}}},
        {"TextField",
         {true, {{"placeholder", Kind::STRING}, {"fontSize", Kind::NUMBER}, {"fontName", Kind::STRING}}}},
        {"Slider",
         {true,
          {{"bar", Kind::STRING},
           {"progressBar", Kind::STRING},
           {"ball", Kind::STRING},
           {"ballPressed", Kind::STRING},
           {"ballDisabled", Kind::STRING},
           {"percent", Kind::INT}}}},
        {"CheckBox", {true, {{"background", Kind::STRING}, {"cross", Kind::STRING}, {"selected", Kind::BOOL}}}},
    };
    return specs;
}

// Keys inside a Text's "shadow" object. The Text entry in typeSpecs only says that it is an
// object, so applyText runs checkKeys a second time with this table.
const KeyTable& shadowKeys()
{
    static const KeyTable keys = {{"color", Kind::COLOR4}, {"offset", Kind::VEC2}, {"blur", Kind::INT}};
    return keys;
}

// One table serves all three parameter kinds. "align" and "relativeName" are read for "relative"
// only and "gravity" for "linear" only; with another kind they pass the check and have no effect.
const KeyTable& layoutParamKeys()
{
    static const KeyTable keys = {{"kind", Kind::STRING},         {"align", Kind::INT},
                                  {"relativeName", Kind::STRING}, {"gravity", Kind::STRING},
                                  {"margin", Kind::MARGIN}};
    return keys;
}

// Keys inside a widget's "layout" object, checked by layoutComponentOf before it reads them.
const KeyTable& layoutComponentKeys()
{
    static const KeyTable keys = {
        {"horizontalEdge", Kind::STRING}, {"verticalEdge", Kind::STRING}, {"leftMargin", Kind::NUMBER},
        {"rightMargin", Kind::NUMBER},    {"topMargin", Kind::NUMBER},    {"bottomMargin", Kind::NUMBER},
        {"stretchWidth", Kind::BOOL},     {"stretchHeight", Kind::BOOL},  {"percentX", Kind::NUMBER},
        {"percentY", Kind::NUMBER},       {"percentWidth", Kind::NUMBER}, {"percentHeight", Kind::NUMBER},
    };
    return keys;
}

// Every key of the object must be in one of the tables, with its kind.
void checkKeys(const Json& object, const std::string& where, std::initializer_list<const KeyTable*> tables)
{
    // The argument must be a JSON object, because key() throws on iterators of other types. The
    // first bad entry ends the check, so one load reports one error.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const KeyTable* owner = nullptr;
        // The first table holding the key decides its kind, so a key listed in two tables follows
        // the earlier one.
        for (const KeyTable* table : tables) {
            if (table->count(it.key()) != 0) {
                owner = table;
                break;
            }
        }
        if (owner == nullptr) {
            throw LoadError(where + "." + it.key(), "unknown setting");
        }
        const Kind kind = owner->at(it.key());
        if (!matches(it.value(), kind)) {
            throw LoadError(where + "." + it.key(), std::string("expected ") + kindName(kind));
        }
    }
}

// ---- Typed reads of checked values -------------------------------------------------

Vec2 vec2Of(const Json& v)
{
    // This and the two colour readers index without checks; the value must have passed checkKeys
    // as VEC2, COLOR3 or COLOR4.
    return Vec2(v[0].get<float>(), v[1].get<float>());
}

Color3B color3Of(const Json& v)
{
    return Color3B(v[0].get<uint8_t>(), v[1].get<uint8_t>(), v[2].get<uint8_t>());
}

Color4B color4Of(const Json& v)
{
    // Three components mean an opaque colour: [10, 20, 30] gives an alpha of 255.
    return Color4B(v[0].get<uint8_t>(), v[1].get<uint8_t>(), v[2].get<uint8_t>(),
                   v.size() == 4 ? v[3].get<uint8_t>() : 255);
}

// Returns whether the key was present and leaves out untouched when it was not. Callers use both
// halves: a preset value acts as the default, and the result tells them whether to call the setter
// at all.
template <class T>
bool read(const Json& object, const char* key, T& out)
{
    auto it = object.find(key);
    if (it == object.end()) {
        return false;
    }
    out = it->get<T>();
    return true;
}

// One name out of a fixed list, or a LoadError naming the choices.
template <class E>
E choice(const Json& object, const char* key, const std::string& where, const std::map<std::string, E>& names,
         E fallback)
{
    // A missing key is not an error and gives the fallback. A key that is present must already be
    // known to hold a string.
    auto it = object.find(key);
    if (it == object.end()) {
        return fallback;
    }
    auto found = names.find(it->get<std::string>());
    if (found == names.end()) {
        std::string choices;
        // The names come out in the map's sorted order, so "middle" for hAlign gives: "middle" is
        // not one of center, left, right.
        for (const auto& entry : names) {
            choices += (choices.empty() ? "" : ", ") + entry.first;
        }
        throw LoadError(where + "." + key, "\"" + it->get<std::string>() + "\" is not one of " + choices);
    }
    return found->second;
}

// ---- Building --------------------------------------------------------------------------

class TreeBuilder
{
public:
    // Builds one node with everything below it, or throws; where is the JSON path used in errors,
    // and depth is 0 for the root.
    Node* build(const Json& node, const std::string& where, int depth);

private:
    Node* makeNode(const std::string& type, const Json& node, const std::string& where);
    void applyTypeSettings(Node* made, const std::string& type, const Json& node, const std::string& where);
    void applyCommon(Node* made, const Json& node);
    void applyWidget(ui::Widget* widget, const Json& node, const std::string& where);
    void applyText(ui::Text* text, const Json& node, const std::string& where);
    ui::LayoutParameter* layoutParameterOf(const Json& param, const std::string& where);
    ui::LayoutComponent layoutComponentOf(const Json& layout, const std::string& where);
};

// The type is looked up first because it selects the key tables, and all keys of this node are
// checked before the node is created. Children are checked only when the recursion reaches them,
// so an error deep in the file can come after many nodes have been made.
Node* TreeBuilder::build(const Json& node, const std::string& where, int depth)
{
    // Tested on entry, before any other work, so a deeply nested file ends in a LoadError instead
    // of exhausting the stack.
    if (depth > CSLoader::kMaxDepth) {
        throw LoadError(where, "nodes nested deeper than " + std::to_string(CSLoader::kMaxDepth) + " levels");
    }
    // Needed for children, whose array elements have not been checked, and for the root, which
    // rootOf returns without looking at its type.
    if (!node.is_object()) {
        throw LoadError(where, "expected an object");
    }
    auto typeIt = node.find("type");
    if (typeIt == node.end() || !typeIt->is_string()) {
        throw LoadError(where + ".type", "missing, or not a string");
    }
    const std::string type = typeIt->get<std::string>();
    auto spec = typeSpecs().find(type);
    if (spec == typeSpecs().end()) {
        throw LoadError(where + ".type", "unknown type \"" + type + "\"");
    }
    if (spec->second.widget) {
        checkKeys(node, where, {&nodeKeys(), &widgetKeys(), &spec->second.keys});
    } else {
        checkKeys(node, where, {&nodeKeys(), &spec->second.keys});
    }

    // The order counts: images, fonts and text go in first, then the common settings, so an
    // explicit size is set after the content that could change it. Widget settings come last.
    Node* made = makeNode(type, node, where);
    applyTypeSettings(made, type, node, where);
    applyCommon(made, node);
    if (auto* widget = dynamic_cast<ui::Widget*>(made)) {
        applyWidget(widget, node, where);
    }
    auto children = node.find("children");
    if (children != node.end()) {
        for (size_t i = 0; i < children->size(); ++i) {
            // The path grows with each level, giving for example "root.children[0].children[3]".
            Node* child = build((*children)[i], where + ".children[" + std::to_string(i) + "]", depth + 1);
            // The recursive call has already applied the child's zOrder, so it is passed on from
            // the child and not read from the JSON again.
            made->addChild(child, child->getLocalZOrder());
        }
    }
    return made;
}

Node* TreeBuilder::makeNode(const std::string& type, const Json& node, const std::string& where)
{
    // The type is already known to typeSpecs, so a null result means that create() failed or that
    // a listed type has no branch here.
    Node* made = nullptr;
    if (type == "Node") made = Node::create();
    else if (type == "Sprite") made = Sprite::create();
    else if (type == "Scale9Sprite") made = ui::Scale9Sprite::create();
    else if (type == "Widget") made = ui::Widget::create();
    else if (type == "Layout") made = ui::Layout::create();
    else if (type == "Button") made = ui::Button::create();
    else if (type == "Text") made = ui::Text::create();
    else if (type == "ImageView") made = ui::ImageView::create();
    else if (type == "TextField") made = ui::TextField::create();
    else if (type == "Slider") made = ui::Slider::create();
    else if (type == "CheckBox") made = ui::CheckBox::create();
    if (made == nullptr) {
        throw LoadError(where, "cannot create a node of type \"" + type + "\"");
    }
    return made;
}

// The static_casts rely on makeNode having created made from the same type string. Keys and kinds
// are already checked; what remains to test here are limits a Kind cannot express, such as a font
// size above 0.
void TreeBuilder::applyTypeSettings(Node* made, const std::string& type, const Json& node, const std::string& where)
{
    std::string image;
    if (type == "Sprite") {
        auto* sprite = static_cast<Sprite*>(made);
        // An empty image name counts as no image, so the sprite stays without a texture.
        if (read(node, "image", image) && !image.empty()) {
            sprite->setTexture(image);
        }
        bool flip = false;
        if (read(node, "flipX", flip)) sprite->setFlippedX(flip);
        if (read(node, "flipY", flip)) sprite->setFlippedY(flip);
    } else if (type == "Scale9Sprite") {
        auto* sprite = static_cast<ui::Scale9Sprite*>(made);
        Rect insets;
        auto it = node.find("capInsets");
        if (it != node.end()) {
            insets = Rect((*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>(), (*it)[3].get<float>());
        }
        // Without "capInsets" a default Rect is set. The same insets are passed to initWithFile,
        // so both calls agree.
        sprite->setCapInsets(insets);
        if (read(node, "image", image) && !image.empty()) {
            sprite->initWithFile(insets, image);
        }
    } else if (type == "Layout") {
        auto* layout = static_cast<ui::Layout*>(made);
        int layoutType = 0;
        if (read(node, "layoutType", layoutType)) {
            // The number is cast straight to the enum, so this list has to stay in step with
            // ui::Layout::Type; 2 is refused.
            if (layoutType != 0 && layoutType != 1 && layoutType != 3 && layoutType != 4 && layoutType != 5) {
                throw LoadError(where + ".layoutType", std::to_string(layoutType) + " is not one of 0, 1, 3, 4, 5");
            }
            layout->setLayoutType(static_cast<ui::Layout::Type>(layoutType));
        }
        auto color = node.find("backGroundColor");
        if (color != node.end()) {
            layout->setBackGroundColor(color3Of(*color));
            // Giving a colour also selects the solid fill; without the key the layout keeps its
            // own colour type.
            layout->setBackGroundColorType(ui::Layout::BackGroundColorType::SOLID);
        }
        uint8_t opacity = 255;
        if (read(node, "backGroundOpacity", opacity)) layout->setBackGroundColorOpacity(opacity);
        bool clipping = false;
        if (read(node, "clipping", clipping)) {
            layout->setClippingEnabled(clipping);
            layout->setClippingType(ui::Layout::ClippingType::SCISSOR);
        }
    } else if (type == "Button") {
        auto* button = static_cast<ui::Button*>(made);
        std::string normal, pressed, disabled, title, font;
        // The results are ignored on purpose here: loadTextures takes all three names at once, and
        // a missing one is passed as an empty string.
        read(node, "normal", normal);
        read(node, "pressed", pressed);
        read(node, "disabled", disabled);
        button->loadTextures(normal, pressed, disabled);
        if (read(node, "titleFontName", font)) button->setTitleFontName(font);
        float size = 0.0f;
        if (read(node, "titleFontSize", size)) {
            // Kind::NUMBER lets zero and negative values through, so the lower limit is enforced
            // at the point of use.
            if (size <= 0.0f) throw LoadError(where + ".titleFontSize", "must be above 0");
            button->setTitleFontSize(size);
        }
        if (read(node, "title", title)) button->setTitleText(title);
        auto color = node.find("titleColor");
        if (color != node.end()) button->setTitleColor(color3Of(*color));
        bool pressedAction = false;
        if (read(node, "pressedAction", pressedAction)) button->setPressedActionEnabled(pressedAction);
    } else if (type == "Text") {
        applyText(static_cast<ui::Text*>(made), node, where);
    } else if (type == "ImageView") {
        if (read(node, "image", image)) static_cast<ui::ImageView*>(made)->loadTexture(image);
    } else if (type == "TextField") {
        auto* field = static_cast<ui::TextField*>(made);
        std::string text;
        float size = 0.0f;
        if (read(node, "fontName", text)) field->setFontName(text);
        if (read(node, "fontSize", size)) {
            if (size <= 0.0f) throw LoadError(where + ".fontSize", "must be above 0");
            field->setFontSize(size);
        }
        if (read(node, "placeholder", text)) field->setPlaceHolder(text);
    } else if (type == "Slider") {
        auto* slider = static_cast<ui::Slider*>(made);
        std::string ball, ballPressed, ballDisabled;
        if (read(node, "bar", image)) slider->loadBarTexture(image);
        if (read(node, "progressBar", image)) slider->loadProgressBarTexture(image);
        read(node, "ball", ball);
        read(node, "ballPressed", ballPressed);
        read(node, "ballDisabled", ballDisabled);
        // Called even when no ball image is given; missing names go in as empty strings.
        slider->loadSlidBallTextures(ball, ballPressed, ballDisabled);
        int percent = 0;
        if (read(node, "percent", percent)) {
            // Kind::INT covers the whole int range, so the percentage limits are tested here; 0
            // and 100 are both allowed.
            if (percent < 0 || percent > 100) throw LoadError(where + ".percent", "must be from 0 to 100");
            slider->setPercent(percent);
        }
    } else if (type == "CheckBox") {
        auto* box = static_cast<ui::CheckBox*>(made);
        std::string background, cross;
        read(node, "background", background);
        read(node, "cross", cross);
        box->loadTextures(background, cross);
        bool selected = false;
        if (read(node, "selected", selected)) box->setSelected(selected);
    }
}

void TreeBuilder::applyText(ui::Text* text, const Json& node, const std::string& where)
{
    std::string string;
    float size = 0.0f;
    if (read(node, "fontName", string)) text->setFontName(string);
    if (read(node, "fontSize", size)) {
        if (size <= 0.0f) throw LoadError(where + ".fontSize", "must be above 0");
        text->setFontSize(size);
    }
    if (read(node, "text", string)) text->setString(string);
    auto color = node.find("textColor");
    if (color != node.end()) text->setTextColor(color4Of(*color));
    // The fallback is the text's present alignment, so without the key this sets the value it
    // already has. The vertical alignment below works the same way.
    text->setTextHorizontalAlignment(choice<TextHAlignment>(
        node, "hAlign", where,
        {{"left", TextHAlignment::LEFT}, {"center", TextHAlignment::CENTER}, {"right", TextHAlignment::RIGHT}},
        text->getTextHorizontalAlignment()));
    text->setTextVerticalAlignment(choice<TextVAlignment>(
        node, "vAlign", where,
        {{"top", TextVAlignment::TOP}, {"center", TextVAlignment::CENTER}, {"bottom", TextVAlignment::BOTTOM}},
        text->getTextVerticalAlignment()));
    auto shadow = node.find("shadow");
    if (shadow != node.end()) {
        // This must come before the reads below, which take the colour and offset elements without
        // checking them.
        checkKeys(*shadow, where + ".shadow", {&shadowKeys()});
        Color4B shadowColor = Color4B::BLACK;
        Vec2 offset(2.0f, -2.0f);
        int blur = 0;
        // The contains test is required: operator[] on a const JSON object may not be used with a
        // missing key.
        if (shadow->contains("color")) shadowColor = color4Of((*shadow)["color"]);
        if (shadow->contains("offset")) offset = vec2Of((*shadow)["offset"]);
        read(*shadow, "blur", blur);
        // The offset is passed as a Size, x as width and y as height; with no "offset" it is (2,
        // -2), and the colour and blur default to black and 0.
        text->enableShadow(shadowColor, Size(offset.x, offset.y), blur);
    }
}

// Each setter runs only if its key is present, so a node keeps its own defaults for everything the
// file leaves out.
void TreeBuilder::applyCommon(Node* made, const Json& node)
{
    std::string string;
    int integer = 0;
    float number = 0.0f;
    bool flag = false;
    if (read(node, "name", string)) made->setName(string);
    if (read(node, "tag", integer)) made->setTag(integer);
    if (read(node, "userString", string)) made->setUserString(string);
    auto size = node.find("size");
    if (size != node.end()) {
        const Vec2 s = vec2Of(*size);
        if (auto* widget = dynamic_cast<ui::Widget*>(made)) {
            // Must come before setContentSize: a widget that adapts to its content would otherwise
            // use its own size and not the one from the file.
            widget->ignoreContentAdaptWithSize(false);
        }
        // Negative sizes are raised to zero, not refused: [-5, 40] gives a size of 0 by 40.
        made->setContentSize(Size(std::fmax(0.0f, s.x), std::fmax(0.0f, s.y)));
    }
    auto anchor = node.find("anchor");
    if (anchor != node.end()) made->setAnchorPoint(vec2Of(*anchor));
    auto position = node.find("position");
    if (position != node.end()) made->setPosition(vec2Of(*position));
    auto scale = node.find("scale");
    if (scale != node.end()) {
        // A single number scales both axes: 2 is the same as [2, 2].
        if (scale->is_array()) {
            const Vec2 s = vec2Of(*scale);
            made->setScale(s.x, s.y);
        } else {
            made->setScale(scale->get<float>());
        }
    }
    if (read(node, "rotation", number)) made->setRotation(number);
    if (read(node, "visible", flag)) made->setVisible(flag);
    if (read(node, "zOrder", integer)) made->setLocalZOrder(integer);
    if (read(node, "globalZOrder", number)) made->setGlobalZOrder(number);
    auto color = node.find("color");
    if (color != node.end()) made->setColor(color3Of(*color));
    uint8_t opacity = 255;
    if (read(node, "opacity", opacity)) made->setOpacity(opacity);
}

void TreeBuilder::applyWidget(ui::Widget* widget, const Json& node, const std::string& where)
{
    bool flag = false;
    if (read(node, "touchEnabled", flag)) widget->setTouchEnabled(flag);
    if (read(node, "swallowTouches", flag)) widget->setSwallowTouches(flag);
    if (read(node, "enabled", flag)) widget->setEnabled(flag);
    if (read(node, "flipX", flag)) widget->setFlippedX(flag);
    if (read(node, "flipY", flag)) widget->setFlippedY(flag);
    auto percent = node.find("positionPercent");
    if (percent != node.end()) {
        // Runs after applyCommon, so a widget with both "position" and "positionPercent" gets the
        // plain position first and is then switched to percent.
        widget->setPositionType(ui::Widget::PositionType::PERCENT);
        widget->setPositionPercent(vec2Of(*percent));
    }
    auto param = node.find("layoutParam");
    if (param != node.end()) {
        widget->setLayoutParameter(layoutParameterOf(*param, where + ".layoutParam"));
    }
    auto layout = node.find("layout");
    if (layout != node.end()) {
        widget->setLayoutComponent(layoutComponentOf(*layout, where + ".layout"));
    }
}

// Picks the parameter class from "kind"; a missing kind counts as "none" and gives a plain
// parameter that carries only the margin. The margin is read first because all three kinds use it.
ui::LayoutParameter* TreeBuilder::layoutParameterOf(const Json& param, const std::string& where)
{
    using Gravity = ui::LinearLayoutParameter::LinearGravity;
    checkKeys(param, where, {&layoutParamKeys()});
    ui::Margin margin;
    auto m = param.find("margin");
    if (m != param.end()) {
        margin = ui::Margin((*m)[0].get<float>(), (*m)[1].get<float>(), (*m)[2].get<float>(), (*m)[3].get<float>());
    }
    enum class ParamKind { NONE, LINEAR, RELATIVE };
    const ParamKind kind = choice<ParamKind>(
        param, "kind", where, {{"none", ParamKind::NONE}, {"linear", ParamKind::LINEAR}, {"relative", ParamKind::RELATIVE}},
        ParamKind::NONE);
    if (kind == ParamKind::RELATIVE) {
        auto* relative = ui::RelativeLayoutParameter::create();
        int align = 0;
        // The range is tested only if the key is present; otherwise align stays 0. The value is
        // cast to the enum below, so the bounds have to follow RelativeAlign.
        if (read(param, "align", align) && (align < 0 || align > 9)) {
            throw LoadError(where + ".align", std::to_string(align) + " is not from 0 to 9");
        }
        relative->setAlign(static_cast<ui::RelativeLayoutParameter::RelativeAlign>(align));
        std::string name;
        if (read(param, "relativeName", name)) relative->setRelativeName(name);
        relative->setMargin(margin);
        return relative;
    }
    if (kind == ParamKind::LINEAR) {
        auto* linear = ui::LinearLayoutParameter::create();
        linear->setGravity(choice<Gravity>(param, "gravity", where,
                                           {{"none", Gravity::NONE},
                                            {"left", Gravity::LEFT},
                                            {"top", Gravity::TOP},
                                            {"right", Gravity::RIGHT},
                                            {"bottom", Gravity::BOTTOM},
                                            {"centerVertical", Gravity::CENTER_VERTICAL},
                                            {"centerHorizontal", Gravity::CENTER_HORIZONTAL}},
                                           Gravity::NONE));
        linear->setMargin(margin);
        return linear;
    }
    auto* plain = ui::LayoutParameter::create();
    plain->setMargin(margin);
    return plain;
}

ui::LayoutComponent TreeBuilder::layoutComponentOf(const Json& layout, const std::string& where)
{
    using H = ui::LayoutComponent::HorizontalEdge;
    using V = ui::LayoutComponent::VerticalEdge;
    checkKeys(layout, where, {&layoutComponentKeys()});
    ui::LayoutComponent c;
    c.horizontalEdge = choice<H>(layout, "horizontalEdge", where,
                                 {{"none", H::NONE}, {"left", H::LEFT}, {"right", H::RIGHT}, {"center", H::CENTER}},
                                 H::NONE);
    c.verticalEdge = choice<V>(layout, "verticalEdge", where,
                               {{"none", V::NONE}, {"bottom", V::BOTTOM}, {"top", V::TOP}, {"center", V::CENTER}},
                               V::NONE);
    // Fields whose keys are missing keep the defaults of ui::LayoutComponent.
    read(layout, "leftMargin", c.leftMargin);
    read(layout, "rightMargin", c.rightMargin);
    read(layout, "topMargin", c.topMargin);
    read(layout, "bottomMargin", c.bottomMargin);
    read(layout, "stretchWidth", c.stretchWidth);
    read(layout, "stretchHeight", c.stretchHeight);
    // The presence of the key switches percent mode on, not its value, so "percentX": 0 still sets
    // usePercentX.
    c.usePercentX = read(layout, "percentX", c.percentX);
    c.usePercentY = read(layout, "percentY", c.percentY);
    c.usePercentWidth = read(layout, "percentWidth", c.percentWidth);
    c.usePercentHeight = read(layout, "percentHeight", c.percentHeight);
    return c;
}

// The file's root node description, after the envelope is checked.
const Json& rootOf(const Json& document)
{
    // Checks only the outer object and leaves the root's content to TreeBuilder. load calls it
    // before caching a document and again to fetch the root for building.
    if (!document.is_object()) {
        throw LoadError("(document)", "expected an object");
    }
    auto format = document.find("format");
    if (format == document.end() || !format->is_string() || format->get<std::string>() != kFormat) {
        throw LoadError("format", std::string("expected \"") + kFormat + "\"");
    }
    auto version = document.find("version");
    // The version must be a JSON integer, so 1.0 is refused although it equals 1.
    if (version == document.end() || !version->is_number_integer() || version->get<long long>() != kVersion) {
        throw LoadError("version", "expected " + std::to_string(kVersion));
    }
    for (auto it = document.begin(); it != document.end(); ++it) {
        if (it.key() != "format" && it.key() != "version" && it.key() != "root") {
            throw LoadError(it.key(), "unknown setting");
        }
    }
    auto root = document.find("root");
    if (root == document.end()) {
        throw LoadError("root", "missing");
    }
    return *root;
}

std::filesystem::file_time_type modificationTime(const std::string& path)
{
    std::error_code error;
    // The error_code overload does not throw; on failure it returns file_time_type::min(). A path
    // whose time cannot be read therefore compares equal on the next load, and its cached document
    // is used.
    return std::filesystem::last_write_time(path, error);
}

} // namespace

// Parsed documents by full path, with the file time they were read at.
struct CSLoader::Cache
{
    struct Entry
    {
        std::filesystem::file_time_type modified;
        Json document;
    };
    // Only documents whose envelope passed rootOf are stored, so load can call rootOf on an entry
    // again without expecting it to fail.
    std::map<std::string, Entry> entries;
};

CSLoader::CSLoader() : _cache(std::make_unique<Cache>()) {}

// Defined here, after Cache is complete, because destroying the owning pointer needs the full
// type.
CSLoader::~CSLoader() = default;

// Creation is not synchronised, so the first call must not race with another one.
CSLoader* CSLoader::getInstance()
{
    if (s_instance == nullptr) {
        s_instance = new CSLoader();
    }
    return s_instance;
}

// Drops all cached documents with the instance. Pointers from earlier getInstance calls dangle
// afterwards, while the next call makes a new loader with an empty cache. Deleting null is
// harmless, so calling this without an instance, or twice, does nothing.
void CSLoader::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

// Includes files whose envelope was valid but whose nodes failed to build, since the document is
// stored before building starts.
size_t CSLoader::getCachedFileCount() const
{
    return _cache->entries.size();
}

// Shortcut through the shared instance, which it creates if needed; the result is null on failure,
// as with load.
Node* CSLoader::createNode(const std::string& filename)
{
    return getInstance()->load(filename);
}

// Returns the root of a newly built tree on each call; only the parsed JSON is shared between
// calls. The file time is compared every time, so an edited file is picked up by the next load.
Node* CSLoader::load(const std::string& filename)
{
    FileUtils* files = FileUtils::getInstance();
    if (filename.empty() || !files->isFileExist(filename)) {
        log("CSLoader: cannot load layout \"%s\": no such file on the search paths", filename.c_str());
        return nullptr;
    }
    const std::string fullPath = files->fullPathForFilename(filename);
    try {
        // Taken before the text is read: if the file changes in between, the stored time is the
        // older one and the next load parses again.
        const auto modified = modificationTime(fullPath);
        auto cached = _cache->entries.find(fullPath);
        // Any difference counts, not just a newer time, so putting back an older file also reloads
        // it.
        if (cached == _cache->entries.end() || cached->second.modified != modified) {
            // The old entry goes before the new text is parsed. If the new file is broken, nothing
            // outdated is served and the next load tries again.
            _cache->entries.erase(fullPath);
            const std::string text = files->getStringFromFile(fullPath);
            if (text.empty()) {
                throw LoadError("(document)", "the file is empty");
            }
            Json document;
            try {
                document = Json::parse(text);
            } catch (const Json::exception& e) {
                throw LoadError("(document)", std::string("not valid JSON: ") + e.what());
            }
            // The returned root is not needed here; the call is made for its exceptions, which
            // keep a bad envelope out of the cache.
            rootOf(document); // the envelope, before the file is kept
            // The key was erased or absent, so emplace does insert, and first points to the new
            // entry for the build below.
            cached = _cache->entries.emplace(fullPath, Cache::Entry{modified, std::move(document)}).first;
        }
        TreeBuilder builder;
        // An error thrown from here leaves the document cached, so loading the unchanged file
        // again fails the same way without another parse.
        return builder.build(rootOf(cached->second.document), "root", 0);
    } catch (const LoadError& e) {
        log("CSLoader: cannot load layout \"%s\": %s", fullPath.c_str(), e.what());
    } catch (const Json::exception& e) {
        log("CSLoader: cannot load layout \"%s\": %s", fullPath.c_str(), e.what());
    }
    return nullptr;
}

} // namespace cocos2d

namespace cocostudio {

// Teardown entry point in the cocostudio namespace; it may be called even if no layout was ever
// loaded.
void destroyCocosStudio()
{
    cocos2d::CSLoader::destroyInstance();
}

} // namespace cocostudio
