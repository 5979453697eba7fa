/*
 * Creates destination rows as autoreleased objects, either with the header's defaults or filled
 * from a stored neighbour record, so whoever keeps one must retain it.
 */
#include "dcmNodeObject.h"

dcmNodeObject* dcmNodeObject::create()
{
    auto* row = new dcmNodeObject();
    if (!row->init()) {
        delete row;
        return nullptr;
    }
    row->autorelease();
    return row;
}

dcmNodeObject* dcmNodeObject::create(const neighborRecord& record)
{
    dcmNodeObject* row = create();
    if (row == nullptr) {
        return nullptr;
    }
    row->ID = record.ID;
    row->device = record.device;
    row->lastTime = record.lastTime;
    row->wifi = record.wifi;
    row->saveType = record.saveType;
    row->ip = record.ip;
    row->port = record.port;
    row->name = record.name;
    // Narrowed to one byte; the send screen just tests it for zero.
    row->busy = static_cast<unsigned char>(record.busy);
    row->rowKind = record.rowKind;
    row->appid = record.appid;
    return row;
}
