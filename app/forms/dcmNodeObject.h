// dcmNodeObject: one destination row of the send screen's node list: this
// device's own receiving server, the row where the user types an address, or
// a known peer device or DICOM node. It mirrors the neighbour table's record
// field for field, so a row read from the study database copies all of it.
// Owner: the node list (retained per row). Threads: main loop only.
#pragma once

#include "neighborRecord.h"

#include "base/Ref.h"

#include <string>

class dcmNodeObject : public cocos2d::Ref
{
public:
    // What a row stands for.
    enum RowKind : int
    {
        ROW_KNOWN_NODE = 0,
        ROW_INPUT = 1,
        ROW_LOCAL = 2,
    };
    static constexpr int kSavedFavourite = 1;
    static constexpr int kDeviceDicomNode = 5;

    static dcmNodeObject* create();
    static dcmNodeObject* create(const neighborRecord& record);

    int ID = -1;
    int device = 2;
    std::string lastTime;
    std::string wifi; // last seen, local time "YYYY-MM-DD hh:mm:ss"
    int saveType = 3;
    std::string ip;
    std::string port = "4587";
    std::string name;
    unsigned char busy = 0; // non-zero: the row cannot be chosen as a destination
    int rowKind = ROW_KNOWN_NODE;
    std::string appid;

protected:
    dcmNodeObject() = default;
    virtual bool init() { return true; }
};
