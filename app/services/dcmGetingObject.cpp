/*
 * Builds a retrieve task in two phases, so that a list of the wrong length gives the caller null
 * and not a half-filled task.
 */
#include "dcmGetingObject.h"

dcmGetingObject* dcmGetingObject::create(const std::vector<std::string>& fields, int state)
{
    auto* task = new dcmGetingObject();
    if (!task->init(fields, state)) {
        // No other reference exists yet, so a plain delete ends it.
        delete task;
        return nullptr;
    }
    task->autorelease();
    return task;
}

bool dcmGetingObject::init(const std::vector<std::string>& fields, int state)
{
    if (fields.size() != kFieldCount) {
        return false;
    }
    for (size_t i = 0; i < kFieldCount; ++i) {
        _fields[i] = fields[i];
    }
    setState(state);
    return true;
}
