// The program that GLViewImplX11Test starts under its private Xvfb: a real
// window showing a known scene until the window is asked to close.
//   engine_window_child TITLE X Y WIDTH HEIGHT QUADRANTS_PNG
// Exits with Application::run's result; 2 for bad arguments.
#include "2d/Label.h"
#include "2d/Scene.h"
#include "2d/Sprite.h"
#include "base/Director.h"
#include "platform/Application.h"
#include "platform/GLViewImpl.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace cocos2d;

namespace {

class WindowChild : public Application
{
public:
    // Only stores the values. The window and scene are built later, in
    // applicationDidFinishLaunching, which is why the class keeps its own copies.
    WindowChild(std::string title, Rect rect, std::string picture)
        : _title(std::move(title)), _rect(rect), _picture(std::move(picture))
    {
    }

    // Builds the view first, then the scene that is shown in it. A false result reports that the
    // window or the picture could not be created.
    bool applicationDidFinishLaunching() override
    {
        GLViewImpl* view = GLViewImpl::createWithRect(_title, _rect);
        if (view == nullptr) {
            return false;
        }
        Director* director = Director::getInstance();
        director->setOpenGLView(view);
        // Color4F takes components from 0 to 1, so the 8-bit colour (233, 239, 249) is divided by
        // 255.
        director->setClearColor(Color4F(233 / 255.0f, 239 / 255.0f, 249 / 255.0f, 1.0f));
        Scene* scene = Scene::create();
        const float width = _rect.size.width;
        const float height = _rect.size.height;
        Sprite* sprite = Sprite::create(_picture);
        if (sprite == nullptr) {
            return false;
        }
        // A sprite is anchored at its middle, so half the width and height centre it in the
        // window.
        sprite->setPosition(width / 2, height / 2);
        scene->addChild(sprite);
        Label* label = Label::createWithSystemFont("glenarch", "", 20.0f);
        label->setTextColor(Color4B(0, 0, 0, 255));
        // Makes (10, 10) the label's lower left corner rather than its centre. The label is added
        // after the sprite, so it draws on top where they overlap.
        label->setAnchorPoint(Vec2::ZERO);
        label->setPosition(10, 10);
        scene->addChild(label);
        director->runWithScene(scene);
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}

private:
    std::string _title;
    Rect _rect;
    std::string _picture;
};

} // namespace

int main(int argc, char** argv)
{
    // The program name plus six arguments.
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s TITLE X Y WIDTH HEIGHT QUADRANTS_PNG\n", argv[0]);
        return 2;
    }
    WindowChild child(argv[1],
                      Rect(std::strtof(argv[2], nullptr), std::strtof(argv[3], nullptr), std::strtof(argv[4], nullptr),
                           std::strtof(argv[5], nullptr)),
                      argv[6]);
    return child.run();
}
