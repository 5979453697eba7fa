// isROIManager: the registry of every measurement of the process, in the
// order they were drawn. The panes' measurement layers show the ones whose
// group key matches the slice they show; measurements stay here whatever
// the panes show, until removed or until exit.
//
// Owner: the singleton, made on first getInstance() and kept until
// destroyInstance() at application exit (after the shared objects, before
// the data service), which releases every measurement. Each measurement is
// retained once. Main loop only: no lock.
#pragma once

#include "base/Ref.h"

#include <cstddef>
#include <vector>

namespace isImageSDK {

class ROIData;

class isROIManager : public cocos2d::Ref
{
public:
    static isROIManager* getInstance();
    // Null when there is none; never makes one.
    static isROIManager* getInstanceIfExists();
    // Exit (and tests): removeAllObjects, then the singleton released; a later
    // getInstance() makes a new one.
    static void destroyInstance();

    virtual bool init();
    // Releases every measurement and empties the registry.
    virtual void removeAllObjects();

    // Appends and retains, unless the very same object is registered already.
    void addObject(ROIData* data);
    // Takes out and releases the first entry that is data; false (nothing
    // released) when data is not registered.
    bool removeObject(ROIData* data);
    bool containsObject(const ROIData* data) const;
    const std::vector<ROIData*>& getObjects() const { return _objects; }
    size_t getObjectCount() const { return _objects.size(); }

protected:
    isROIManager() = default;
    ~isROIManager() override;

private:
    std::vector<ROIData*> _objects; // one reference each
};

} // namespace isImageSDK
