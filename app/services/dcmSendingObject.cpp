/*
 * Makes send tasks that are autoreleased, so whoever keeps one must retain it, and joins a node's
 * name and address into one text.
 */
#include "dcmSendingObject.h"

dcmSendingObject* dcmSendingObject::create()
{
    auto* task = new dcmSendingObject();
    if (!task->init()) {
        delete task;
        return nullptr;
    }
    task->autorelease();
    return task;
}

bool dcmSendingObject::init()
{
    return true;
}

std::string dcmSendingObject::getEchoEntry() const
{
    return nodeName + "," + ip + "," + port;
}
