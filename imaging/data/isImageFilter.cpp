/*
 * Runs the two-stage pull that filters share and keeps the typed pointers to input and output in
 * step with the base class's links. A pull for pixels enters at updateData, which hands over to
 * the subclass's copyData when pullData reports a change. Geometry is left to the subclass, which
 * opens its stage with one of the helpers here and gets back an emptied output. The output is made
 * once, on first use, and points back at the filter, so pulling it pulls the filter.
 */
#include "isImageFilter.h"

#include "isImageData.h"

#include "base/Console.h"

namespace isImageSDK {

isImageFilter::~isImageFilter()
{
    isImageFilter::cleanup();
}

void isImageFilter::cleanup()
{
    isFilterObject::cleanup();
    _input = nullptr;
    _outputData = nullptr;
}

bool isImageFilter::init()
{
    if (!isFilterObject::init()) {
        return false;
    }
    _input = nullptr;
    _outputData = nullptr;
    return true;
}

void isImageFilter::updateData()
{
    if (!pullData()) {
        return;
    }
    copyData(_input, _outputData);
}

void isImageFilter::createOutput()
{
    if (_outputData != nullptr) {
        return;
    }
    isImageData* data = isImageData::create();
    if (data == nullptr) {
        cocos2d::log("isImageFilter::createOutput: no output image data for '%s': init failed", getName().c_str());
        return;
    }
    _outputData = data;
    setOutputNode(data);
    data->reset();
    data->setInputConnection(this);
}

void isImageFilter::setInputConnection(isFilterObject* up)
{
    isFilterObject::setInputConnection(up);
    // Compares with the link now in place, not with the argument, so linking the same input again
    // keeps its typed pointer.
    if (getUpstream() != _input) {
        _input = nullptr;
    }
}

void isImageFilter::setInputData(isImageData* in)
{
    isFilterObject::setInputConnection(in);
    _input = in;
}

void isImageFilter::requestFile(cocos2d::Ref* requester, const std::string& path)
{
}

void isImageFilter::copyData(isImageData* in, isImageData* out)
{
}

isImageData* isImageFilter::resetOutputGeometry()
{
    if (!pullGeometry()) {
        return nullptr;
    }
    isImageData* out = getOutputData();
    if (out == nullptr) {
        return nullptr;
    }
    out->clearSlices();
    out->reset();
    return out;
}

isImageData* isImageFilter::pullInputGeometry()
{
    isImageData* out = resetOutputGeometry();
    if (out == nullptr || _input == nullptr) {
        return nullptr;
    }
    _input->updateGeometry();
    return out;
}

bool isImageFilter::refreshOutput(isImageData* in, isImageData* out)
{
    if (out == nullptr) {
        return false;
    }
    out->updateGeometry();
    return out->isValid() && in != nullptr;
}

isImageData* isImageFilter::getOutputData()
{
    // Called for its effect: on first use it leads to createOutput, which sets _outputData. After
    // a failed creation the result is null.
    getOutput();
    return _outputData;
}

} // namespace isImageSDK
