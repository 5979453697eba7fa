// Keystroke latency of the text field (one character typed at the end, then
// deleted) at 20, 200 and 2,000 characters, beside one Label rendered again
// with the same text each time: the field lays out one node per character
// on every key, the Label shapes the whole string.
#include "NSTextField.h"

#include "2d/Label.h"
#include "base/AutoreleasePool.h"
#include "base/Director.h"
#include "base/PoolManager.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const std::string kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr float kFieldWidth = 300.0f;
constexpr float kFontSize = 20.0f;

std::string textOf(int length)
{
    std::string text;
    for (int i = 0; i < length; ++i) {
        text += static_cast<char>('a' + i % 26);
    }
    return text;
}

void BM_TextFieldKeystroke(benchmark::State& state)
{
    cocos2d::Director::getInstance();
    NSUI::NSTextField* field = NSUI::NSTextField::create("", cocos2d::Size(kFieldWidth, kFontSize));
    field->retain();
    field->fontName = kFont;
    field->fontSize = static_cast<int>(kFontSize);
    field->setMaxHeight(1 << 20);
    field->setString(textOf(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        field->insertText("x", 1);
        field->deleteBackward();
    }
    benchmark::DoNotOptimize(field->getString());
    field->release();
    cocos2d::PoolManager::getInstance()->getCurrentPool()->clear();
}
BENCHMARK(BM_TextFieldKeystroke)->Arg(20)->Arg(200)->Arg(2000);

void BM_LabelKeystroke(benchmark::State& state)
{
    cocos2d::Director::getInstance();
    const std::string text = textOf(static_cast<int>(state.range(0)));
    const std::string typed = text + "x";
    cocos2d::Label* label =
        cocos2d::Label::createWithTTF(text, kFont, kFontSize, cocos2d::Size(kFieldWidth, 0.0f));
    label->retain();
    for (auto _ : state) {
        label->setString(typed);
        label->setString(text);
    }
    label->release();
    cocos2d::PoolManager::getInstance()->getCurrentPool()->clear();
}
BENCHMARK(BM_LabelKeystroke)->Arg(20)->Arg(200)->Arg(2000);

} // namespace
