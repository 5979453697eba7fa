// protocolItem: one display protocol of "protocal/protocal.xml": the view
// mode handed to the image viewer (file), the label shown under it (title)
// and the picture file shown for it (type).
//
// Owned by AppConfig, which keeps the list for its lifetime; read on the main
// loop by the study list.
#pragma once

#include <string>

struct protocolItem
{
    std::string file;
    std::string title;
    std::string type;
};
