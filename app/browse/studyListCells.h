// studyListCells: what the study list's cells show: a study header or a
// series row of the study table (each its own layout, made once per cell and
// swapped when a reused cell changes kind), and a protocol of the strip (its
// picture over its title). The texts are set on every call.
//
// Owner: none (the study list calls it for its tables). Main loop only.
#pragma once

#include "studyList.h"

namespace NSUI {
class NSTableViewCell;
}

struct studyListCells
{
    static void fillStudyCell(NSUI::NSTableViewCell* cell, studyList::listObject* row, const cocos2d::Size& size);
    static void fillProtocolCell(NSUI::NSTableViewCell* cell, studyList::protocalObject* item,
                                 const cocos2d::Size& size);
};
