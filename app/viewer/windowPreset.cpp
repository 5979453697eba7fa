/*
 * Serialises a preset's numbers and picks a fixed preset table by modality code, built afresh on
 * each call.
 */
#include "windowPreset.h"

#include "UIJson.h"

#include "isImageTypes.h"

std::string windowPreset::toJson() const
{
    // The name is left out of the payload.
    std::string json;
    NSUI::UIJson::setFloat(json, "ww", width);
    NSUI::UIJson::setFloat(json, "wl", level);
    return json;
}

std::vector<windowPreset> windowPreset::forModality(int modality)
{
    if (modality == isImageSDK::IS_MODALITY_CT) {
        // Values follow field order, width before level: Lung covers -400 ± 750, so -1150 to 350.
        return {{"Abdomen", 400.0f, 60.0f}, {"Angio", 600.0f, 300.0f}, {"Bone", 1500.0f, 300.0f},
                {"Brain", 80.0f, 40.0f},    {"Chest", 400.0f, 40.0f},  {"Lung", 1500.0f, -400.0f}};
    }
    if (modality == isImageSDK::IS_MODALITY_PT) {
        return {{"10K", 10000.0f, 5000.0f},   {"20K", 20000.0f, 10000.0f},   {"40K", 40000.0f, 20000.0f},
                {"80K", 80000.0f, 40000.0f},  {"160K", 160000.0f, 80000.0f}, {"320K", 320000.0f, 160000.0f}};
    }
    // Names read level first, values width first. Level is half the width, so each window starts
    // at 0.
    return {{"20/40", 40.0f, 20.0f},       {"40/80", 80.0f, 40.0f},       {"80/160", 160.0f, 80.0f},
            {"160/320", 320.0f, 160.0f},   {"320/640", 640.0f, 320.0f},   {"640/1280", 1280.0f, 640.0f},
            {"1280/2560", 2560.0f, 1280.0f}, {"2560/5120", 5120.0f, 2560.0f}};
}
