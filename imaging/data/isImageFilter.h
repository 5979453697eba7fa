// isImageFilter: the base of every filter and reader. Owns one output image
// data, made on first use, whose upstream link points back here (not
// retained, so there is no cycle), and keeps a typed pointer to its input.
// Subclasses override updateGeometry (open with pullGeometry(), or with
// pullInputGeometry() / resetOutputGeometry(), and stop when it answers
// false or null, then rebuild the output's records from the input)
// and copyData (fill the pixels of those records); readers also answer
// isReader() and requestFile().
//
// Owner: a subclass's create() hands the filter to the caller with one
// reference and WITHOUT autorelease; the caller releases it, which releases
// the output too (viewers keep their own reference on an output they hold).
// Threads: as isFilterObject: one thread pulls a chain at a time.
#pragma once

#include "isFilterObject.h"

#include "base/Ref.h"

#include <string>

namespace isImageSDK {

class isImageData;

class isImageFilter : public isFilterObject
{
public:
    // Pipeline clean-up, then no input and no output.
    void cleanup() override;
    bool init() override;
    // The data stage: when something changed, copyData(input, output).
    void updateData() override;
    // A new, reset isImageData whose upstream is this filter.
    void createOutput() override;
    // The base link; the typed input is forgotten when it is no longer the
    // upstream, so it never outlives the reference the link held.
    void setInputConnection(isFilterObject* up) override;

    // Links to in (retained through the upstream link) and keeps it typed.
    virtual void setInputData(isImageData* in);
    // Readers bring the pixels of that file forward in their loading order
    // and tell requester (used as the notification scope) when they arrive.
    // Other filters ignore it.
    virtual void requestFile(cocos2d::Ref* requester, const std::string& path);
    // Fills the pixels of out's records from in; nothing here.
    virtual void copyData(isImageData* in, isImageData* out);

    isImageData* getInput() const { return _input; }
    // getOutput(), typed; made on first use.
    isImageData* getOutputData();

protected:
    isImageFilter() = default;
    ~isImageFilter() override;

    // The opening of a reader's updateGeometry: pullGeometry(), then the
    // output emptied of its records and reset. The output, or null when
    // nothing changed or there is no output (the caller stops then).
    isImageData* resetOutputGeometry();
    // The opening of a filter's updateGeometry: resetOutputGeometry(), then
    // the input's geometry brought up to date. The output, or null when the
    // caller stops (as above, or there is no input).
    isImageData* pullInputGeometry();
    // The opening of copyData: out's geometry brought up to date; false when
    // there is no output, it has no valid records, or there is no input.
    static bool refreshOutput(isImageData* in, isImageData* out);

    isImageData* _input = nullptr;      // the reference is the upstream link's
    isImageData* _outputData = nullptr; // the same object as the output node
};

} // namespace isImageSDK
