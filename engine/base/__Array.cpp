/*
 * Reference counting is left to the inner Vector, which retains on insertion and releases on
 * removal. The methods here screen out null objects and out-of-range indexes first, because Vector
 * only asserts on them. New arrays are handed to the autorelease pool, so a caller that keeps one
 * must retain it.
 */
#include "__Array.h"

#include "Console.h"

namespace cocos2d {

__Array* __Array::create()
{
    auto* array = new __Array();
    array->autorelease();
    return array;
}

__Array* __Array::createWithCapacity(ssize_t capacity)
{
    __Array* array = create();
    array->_data.reserve(capacity);
    return array;
}

Ref* __Array::getObjectAtIndex(ssize_t index) const
{
    if (index < 0 || index >= _data.size()) {
        return nullptr;
    }
    return _data.at(index);
}

void __Array::addObject(Ref* object)
{
    if (object != nullptr) {
        _data.pushBack(object);
    }
}

void __Array::insertObject(Ref* object, ssize_t index)
{
    if (object == nullptr) {
        return;
    }
    // An index outside [0, size] appends: with 3 elements, both -1 and 7 become 3.
    if (index < 0 || index > _data.size()) {
        index = _data.size();
    }
    _data.insert(index, object);
}

void __Array::removeObjectAtIndex(ssize_t index)
{
    if (index >= 0 && index < _data.size()) {
        _data.erase(index);
    }
}

void __Array::removeObject(Ref* object)
{
    if (object != nullptr) {
        _data.eraseObject(object);
    }
}

__Array* __Array::clone() const
{
    __Array* copy = createWithCapacity(_data.size());
    ssize_t index = 0;
    for (Ref* object : _data) {
        if (auto* clonable = dynamic_cast<const Clonable*>(object)) {
            // Clonable is a base beside Ref, so a cross-cast brings the copy back to the type the
            // list stores. A nested __Array is cloned recursively through this same call.
            Ref* cloned = dynamic_cast<Ref*>(clonable->clone());
            if (cloned != nullptr) {
                copy->_data.pushBack(cloned);
            }
        } else {
            log("__Array::clone: element %zd (ref id %u) is not Clonable, left out", index, object->getRefID());
        }
        // Counts skipped elements too, so a logged index is the position in the source.
        ++index;
    }
    return copy;
}

} // namespace cocos2d
