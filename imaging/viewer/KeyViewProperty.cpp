/*
 * Keeps the references of one slot balanced: the setters swap one retained object for another, and
 * cleanup drops all three. Both init and the destructor go through cleanup. The key is computed
 * from the data held at the time of the call, so it changes as soon as a data setter swaps an
 * object.
 */
#include "KeyViewProperty.h"

#include "isImageData.h"
#include "isViewer.h"

#include <new>

namespace isImageSDK {

KeyViewProperty* KeyViewProperty::create()
{
    KeyViewProperty* slot = createOwned(new (std::nothrow) KeyViewProperty());
    if (slot != nullptr) {
        slot->autorelease();
    }
    return slot;
}

KeyViewProperty::~KeyViewProperty()
{
    cleanup();
}

bool KeyViewProperty::init()
{
    if (!isObject::init()) {
        return false;
    }
    _linked = true;
    // Drops whatever an earlier use of the slot retained, so a second init leaks nothing.
    cleanup();
    return true;
}

void KeyViewProperty::cleanup()
{
    if (_primary != nullptr) {
        _primary->release();
        _primary = nullptr;
    }
    if (_secondary != nullptr) {
        _secondary->release();
        _secondary = nullptr;
    }
    if (_viewer != nullptr) {
        isViewer* viewer = _viewer;
        // The field is emptied before the release, so code that runs during the release finds no
        // viewer in the slot.
        _viewer = nullptr;
        viewer->release();
    }
}

void KeyViewProperty::setViewer(isViewer* viewer)
{
    if (viewer == _viewer) {
        return;
    }
    if (viewer != nullptr) {
        viewer->retain();
    }
    isViewer* old = _viewer;
    _viewer = viewer;
    if (old != nullptr) {
        old->release();
    }
}

int KeyViewProperty::getViewerType() const
{
    return _viewer != nullptr ? _viewer->getViewerType() : isViewer::VIEWER_TYPE_NONE;
}

void KeyViewProperty::setPrimaryData(isImageData* data)
{
    // Retaining comes first because data may be the object already held; releasing its last
    // reference first would destroy it before it is stored again.
    if (data != nullptr) {
        data->retain();
    }
    if (_primary != nullptr) {
        _primary->release();
    }
    _primary = data;
}

void KeyViewProperty::setSecondaryData(isImageData* data)
{
    if (data != nullptr) {
        data->retain();
    }
    if (_secondary != nullptr) {
        _secondary->release();
    }
    _secondary = data;
}

uint32_t KeyViewProperty::makeKey(const isImageData* primary, const isImageData* secondary)
{
    // Unsigned arithmetic: the sum wraps modulo 2^32 as the key is defined.
    const uint32_t first = primary != nullptr ? primary->getRefID() : 0u;
    if (secondary == nullptr) {
        return first;
    }
    // Ids 5 and 3 give 3,000,005. A lone primary with id 3,000,005 gives the same key, so equal
    // keys do not prove equal data.
    return first + kSecondaryFactor * static_cast<uint32_t>(secondary->getRefID());
}

} // namespace isImageSDK
