// windowPreset: one named display window (width and level) that the window
// and level menu and the tool disk offer, and the presets a series gets from
// its modality: six named CT windows, six PET count ranges, and for any other
// modality eight numeric windows whose names read level/width.
//
// Owner: the screen that keeps the list (by value). Threads: any; no state.
//
// Notification ids written by number above and below: 9029 `CMD_WL_PRESET`.
#pragma once

#include <string>
#include <vector>

struct windowPreset
{
    std::string name;
    float width = 0.0f;
    float level = 0.0f;

    // The payload of the preset command 9029: {"ww":"<width>","wl":"<level>"},
    // each "%.6f", width first.
    std::string toJson() const;

    // The presets of a modality code (the slice record's: 0 CT, 1 PT, any
    // other code the numeric ones), in the order they are offered.
    static std::vector<windowPreset> forModality(int modality);
};
