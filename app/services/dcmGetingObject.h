// dcmGetingObject: one DICOM retrieve as the library lists it: ten texts in
// dcmSDK::dcmGet's order (ip, port, calling AE, called AE, study UID, series
// UID - the task's key -, folder, patient name, series number, modality) and
// an eleventh, the instance total once the send screen knows it.
// Owner: the data service's get and failed-get lists. Threads: main loop only.
#pragma once

#include "dcmTask.h"

#include <array>
#include <string>
#include <vector>

class dcmGetingObject : public dcmTask
{
public:
    static constexpr size_t kFieldCount = 10;
    static constexpr size_t kKeyField = 5; // field 6, counted from 1

    // Null unless there are exactly kFieldCount fields.
    static dcmGetingObject* create(const std::vector<std::string>& fields, int state);

    const std::string& getField(size_t index) const { return _fields[index]; }
    const std::array<std::string, kFieldCount>& getFields() const { return _fields; }
    const std::string& getKey() const { return _fields[kKeyField]; }

    std::string total; // the eleventh text
    int flags = 0;     // 0 when listed

protected:
    dcmGetingObject() : dcmTask(Kind::GET) {}
    virtual bool init(const std::vector<std::string>& fields, int state);

private:
    std::array<std::string, kFieldCount> _fields;
};
