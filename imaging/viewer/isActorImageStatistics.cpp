// The image actor's answer to a measurement's statistics request (9095):
// the measurement, brought into the shown slice, measured on the pixels of
// the frame the image node shows.
#include "isActorImage.h"

#include "ROIData.h"
#include "isImageData.h"
#include "isImageSlice.h"
#include "isNodeImage.h"
#include "isOrientationLabels.h"
#include "isRegionStatistics.h"
#include "isSliceInfo.h"

#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NotificationIds.h"
#include "StringUtil.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace isImageSDK {

namespace {

constexpr double kPi = 3.1415926;
constexpr int kDecimals = 2;
// Lengths and areas are worked out in millimetres and only converted when the text is built: a
// circle of radius 20 mm has 1256.64 mm2, which is 12.57 after the division by 100, and a width of
// 40 mm, which is 4 after the division by 10.
constexpr double kSquareMmPerSquareCm = 100.0;
constexpr double kMmPerCm = 10.0;
constexpr const char* kUnknownValue = "Unknown";

// The value is narrowed to float before formatting, so about seven significant digits survive; a
// very large total loses its last digits.
std::string number(double value)
{
    // A coordinate of minus zero reads "0".
    return NSUI::floatToString(value == 0.0 ? 0.0f : static_cast<float>(value), kDecimals);
}

std::string regionText(double areaMm2, double widthMm, double heightMm, const isRegionStatistics::Result& r)
{
    return "Area:" + number(areaMm2 / kSquareMmPerSquareCm) + ",W:" + number(widthMm / kMmPerCm) +
           " H:" + number(heightMm / kMmPerCm) + " Unit:cm\nAvg:" + number(r.mean) +
           ",StdDev:" + number(r.deviation) + ",Total:" + number(r.total) + "\nMin:" + number(r.minimum) +
           ",Max:" + number(r.maximum);
}

// Callers use only x and y of the result. The local z, the distance from the slice plane, is
// dropped, so a point off the plane is still measured at its x and y.
cocos2d::Vec3 toSlice(const cocos2d::Mat4& worldToSlice, const cocos2d::Vec3& world)
{
    cocos2d::Vec3 local;
    worldToSlice.transformPoint(world, &local);
    return local;
}

} // namespace

// Runs in three steps: reject what cannot be measured, build the text for the measurement's kind,
// post it. Each early return leaves the request without an answer.
void isActorImage::onRegionRequest(NSUI::NSNotificationData* data)
{
    // Answers (and other actors' 9095 without a measurement) carry no object.
    auto* roi = data != nullptr ? dynamic_cast<ROIData*>(data->getObject()) : nullptr;
    void* scope = windowScope();
    // The answer is posted in the same scope, so without one there is no point in measuring.
    if (roi == nullptr || scope == nullptr || _imageData == nullptr) {
        return;
    }
    const isSliceInfo* slice = firstInputSlice(true);
    if (slice == nullptr || slice->getLoadedPixels() == nullptr || slice->pixelType == IS_PIXEL_RGB24) {
        return;
    }
    // A copy, because inverse() works in place and the slice record must keep its matrix. A matrix
    // that cannot be inverted ends the request.
    cocos2d::Mat4 worldToSlice = slice->sliceToWorld;
    if (!worldToSlice.inverse()) {
        return;
    }
    const int frame = _imageNode != nullptr ? _imageNode->getFrameIndex() : 0;
    const isRegionStatistics::Grid grid = frameGrid(*slice, frame);

    std::string text;
    switch (roi->getKind()) {
    case ROIData::kPoint: {
        const cocos2d::Vec3 world = roi->getPoint(0);
        // The pixel is looked up from the untouched world point; the patient position is applied
        // later, to a copy that serves the text only.
        const cocos2d::Vec3 local = toSlice(worldToSlice, world);
        float value = 0.0f;
        if (isRegionStatistics::valueAt(grid, local.x, local.y, value)) {
            // The reader shows patient millimetres, as the slice's side label does.
            cocos2d::Vec3 patient = world;
            applyPatientPosition(slice->patientPosture, slice->patientDirection, patient);
            text = "Value:" + number(value) + "\nx=" + number(patient.x) + ",y=" + number(patient.y) +
                   ",z=" + number(patient.z);
        } else {
            // Unlike the circle and the polygon, a point that cannot be read is still answered.
            text = kUnknownValue;
        }
        break;
    }
    case ROIData::kCircle: {
        if (!isRegionStatistics::isUsable(grid)) {
            return;
        }
        // Point 0 is the centre and point 1 lies on the rim. The radius is taken in world space
        // and used unchanged in the slice, which holds only while sliceToWorld does not scale.
        const double radius = roi->getPoint(0).distance(roi->getPoint(1));
        const cocos2d::Vec3 centre = toSlice(worldToSlice, roi->getPoint(0));
        isRegionStatistics::Result result;
        if (!isRegionStatistics::circle(grid, centre.x, centre.y, radius, result)) {
            return;
        }
        // Area and size come from the ideal circle, the averages and extremes from the pixels.
        text = regionText(kPi * radius * radius, 2.0 * radius, 2.0 * radius, result);
        break;
    }
    case ROIData::kPolygon: {
        // The bounds below start from outline[0], so an empty outline must leave here.
        if (!isRegionStatistics::isUsable(grid) || roi->getPointCount() == 0) {
            return;
        }
        std::vector<cocos2d::Vec2> outline;
        outline.reserve(static_cast<size_t>(roi->getPointCount()));
        for (int32_t i = 0; i < roi->getPointCount(); ++i) {
            const cocos2d::Vec3 local = toSlice(worldToSlice, roi->getPoint(i));
            outline.emplace_back(local.x, local.y);
        }
        float minX = outline[0].x;
        float maxX = outline[0].x;
        float minY = outline[0].y;
        float maxY = outline[0].y;
        for (const cocos2d::Vec2& v : outline) {
            minX = std::min(minX, v.x);
            maxX = std::max(maxX, v.x);
            minY = std::min(minY, v.y);
            maxY = std::max(maxY, v.y);
        }
        isRegionStatistics::Result result;
        if (!isRegionStatistics::polygon(grid, outline.data(), outline.size(), result)) {
            return;
        }
        const double area = isRegionStatistics::evenOddArea(outline.data(), outline.size());
        // Width and height are the outline's extent along the slice's own axes: a 30 by 20 mm
        // upright rectangle reads W 3, H 2 and area 6.
        text = regionText(area, static_cast<double>(maxX) - minX, static_cast<double>(maxY) - minY, result);
        break;
    }
    default:
        return;
    }

    // The answer goes out under the id and scope this method listens to. It is given no object, so
    // the cast at the top yields null for it and it is not measured again.
    auto* answer = new NSUI::NSNotificationData();
    answer->setIndexValue(data->getIndexValue());
    answer->setIntValue(data->getIntValue());
    answer->setStringValue(text);
    NSUI::NSNotificationCenter::getInstance()->postNotification(this, NSUI::CMD_ROI_MEASURE_TEXT, answer, scope, NSUI::kBatchQueue);
    answer->release();
}

} // namespace isImageSDK
