// neighborRecord: one row of the neighbour table (a peer device running this
// system, or a DICOM node that answered an echo), kept by value in lists.
// The send screen's node rows copy every field, the two ints included.
// Threads: a plain value.
#pragma once

#include <string>

struct neighborRecord
{
    int ID = -1;        // row ID; -1 for a record not read from the table
    int device = 2;     // 2: a device running this system, 5: a DICOM node, else as announced
    std::string lastTime;
    std::string wifi;   // last seen, local time "YYYY-MM-DD hh:mm:ss"
    int saveType = 3;
    std::string ip;
    std::string port = "4587";
    std::string name;
    // Carried for the send screen, never read from the table.
    int busy = 0;
    int rowKind = 0;
    std::string appid;
};
