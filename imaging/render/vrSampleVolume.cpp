#include "vrSampleVolume.h"

#include <cstddef>

namespace isImageSDK {

std::vector<float> makeTrilinearWeights()
{
    constexpr int n = vrSampleVolume::kWeightResolution;
    std::vector<float> weights(static_cast<size_t>(vrSampleVolume::kWeightEntries) * 8);
    for (int k = 0; k < n; ++k) {
        const float fz = (k + 0.5f) / n;
        for (int j = 0; j < n; ++j) {
            const float fy = (j + 0.5f) / n;
            for (int i = 0; i < n; ++i) {
                const float fx = (i + 0.5f) / n;
                float* w = &weights[static_cast<size_t>((k * n + j) * n + i) * 8];
                w[0] = (1 - fz) * (1 - fy) * (1 - fx);
                w[1] = (1 - fz) * (1 - fy) * fx;
                w[2] = (1 - fz) * fy * (1 - fx);
                w[3] = (1 - fz) * fy * fx;
                w[4] = fz * (1 - fy) * (1 - fx);
                w[5] = fz * (1 - fy) * fx;
                w[6] = fz * fy * (1 - fx);
                w[7] = fz * fy * fx;
            }
        }
    }
    return weights;
}

} // namespace isImageSDK
