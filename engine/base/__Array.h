// __Array: the deprecated ordered list of Ref objects that the framework's
// dictionary builds from property-list arrays. It holds one reference to each
// element. Not synchronised: used on the thread that owns it.
#pragma once

#include "base/Ref.h"
#include "base/Vector.h"

#include <sys/types.h>

namespace cocos2d {

class __Array : public Ref, public Clonable
{
public:
    // Autoreleased.
    static __Array* create();
    static __Array* createWithCapacity(ssize_t capacity);

    ssize_t count() const { return _data.size(); }
    // Null when the index is out of range.
    Ref* getObjectAtIndex(ssize_t index) const;
    Ref* getLastObject() const { return _data.back(); }
    // -1 when absent.
    ssize_t getIndexOfObject(Ref* object) const { return _data.getIndex(object); }
    bool containsObject(Ref* object) const { return _data.contains(object); }

    // Retains the object; a null object is ignored.
    void addObject(Ref* object);
    void insertObject(Ref* object, ssize_t index);
    void removeObjectAtIndex(ssize_t index);
    void removeObject(Ref* object);
    void removeAllObjects() { _data.clear(); }

    Vector<Ref*>::const_iterator begin() const { return _data.begin(); }
    Vector<Ref*>::const_iterator end() const { return _data.end(); }

    // A new autoreleased array holding a clone of each element that is
    // itself Clonable; other elements are left out (and logged).
    __Array* clone() const override;

protected:
    __Array() = default;

private:
    Vector<Ref*> _data;
};

} // namespace cocos2d
