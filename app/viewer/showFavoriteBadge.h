// showFavoriteBadge: the count of new favourites drawn on a screen's button:
// a red disc ("imgs/newFiles.png") with the number on it, beside the button.
// The viewer screens and the study lists share it.
//
// The count lives in the button's user string, so a screen that asks for
// "one more" (count below 0) needs no field of its own. The disc and its
// label ("favoriteNodesBK", "favoriteNodes") are made once, in the button's
// parent, and found there again on later calls.
//
// Owner: the pair belongs to the button's parent. Main loop only.
#pragma once

#include "math/Vec2.h"

#include <string>

namespace cocos2d {
class Node;
}

struct favoriteBadge
{
    static constexpr const char* kGroundName = "favoriteNodesBK";
    static constexpr const char* kLabelName = "favoriteNodes";
    static constexpr const char* kGroundImage = "imgs/newFiles.png";
    static constexpr float kFontSize = 15.0f;
    static constexpr float kGroundScale = 2.0f;
};

// Finds buttonName deep below root (nothing without it). count below 0: the
// count stored in the button plus one. Stores the count; a count below 1
// hides the badge, any other shows it with that number. Returns the count
// stored, or -1 when there is no such button.
int showFavoriteBadge(cocos2d::Node* root, const std::string& buttonName, int count, const cocos2d::Vec2& offset,
                      int groundZStep, int labelZStep);
