/*
 * Links pipeline nodes and pulls changes through them on demand. setInputConnection makes a link
 * and raises both flags. update() recurses to the head of the chain, then on the way back runs the
 * stages for which a change was seen; pullGeometry and pullData lower the node's own flag and
 * raise those of its consumers. An output is not in its owner's consumer list, so it learns of
 * changes by asking up the chain.
 */
#include "isFilterObject.h"

#include <algorithm>
#include <new>

namespace isImageSDK {

isFilterObject* isFilterObject::create()
{
    return createOwned(new (std::nothrow) isFilterObject());
}

isFilterObject::~isFilterObject()
{
    isFilterObject::cleanup();
}

bool isFilterObject::init()
{
    if (!isObject::init()) {
        return false;
    }
    _geometryModified = false;
    _dataModified = false;
    _upstream = nullptr;
    _output = nullptr;
    _consumers.clear();
    return true;
}

void isFilterObject::cleanup()
{
    if (_upstream != nullptr) {
        isFilterObject* up = _upstream;
        _upstream = nullptr;
        // Unlinking comes before the release, which may destroy up. An output skips the release
        // because it holds no reference on its owner.
        up->removeConsumer(this);
        if (!up->isOwnOutput(this)) {
            up->release();
        }
    }
    if (_output != nullptr) {
        isFilterObject* output = _output;
        // _output must still be set here: setInputConnection compares the node with getOutput(),
        // which would otherwise make a fresh output, and the old one would then release an owner
        // it never retained.
        output->setInputConnection(nullptr);
        _output = nullptr;
        output->release();
    }
    _geometryModified = false;
    _dataModified = false;
    _consumers.clear();
    isObject::cleanup();
}

isFilterObject* isFilterObject::getOutput()
{
    if (_output == nullptr) {
        createOutput();
    }
    return _output;
}

void isFilterObject::setInputConnection(isFilterObject* up)
{
    if (_upstream != nullptr && _upstream->equal(up)) {
        return;
    }
    if (_upstream != nullptr) {
        isFilterObject* old = _upstream;
        old->removeConsumer(this);
        _upstream = nullptr;
        if (old->getOutput() != this) {
            old->release();
        }
    }
    if (up != nullptr && up->getOutput() != this) {
        up->retain();
    }
    _upstream = up;
    _geometryModified = true;
    _dataModified = true;
    if (up != nullptr) {
        up->addConsumer(this);
    }
}

bool isFilterObject::pullGeometry()
{
    if (!_geometryModified && !(_upstream != nullptr && _upstream->isGeometryModified())) {
        return false;
    }
    if (_upstream != nullptr) {
        _upstream->updateGeometry();
    }
    // Lowered after the upstream pull, since that pull raises this flag again when the node is a
    // listed consumer.
    _geometryModified = false;
    for (isFilterObject* consumer : _consumers) {
        consumer->_geometryModified = true;
    }
    return true;
}

bool isFilterObject::pullData()
{
    if (!_dataModified && !(_upstream != nullptr && _upstream->isDataModified())) {
        return false;
    }
    if (_upstream != nullptr) {
        _upstream->updateData();
    }
    getOutput();
    _dataModified = false;
    for (isFilterObject* consumer : _consumers) {
        consumer->_dataModified = true;
    }
    return true;
}

void isFilterObject::updateGeometry()
{
    pullGeometry();
}

void isFilterObject::updateData()
{
    pullData();
}

bool isFilterObject::isReader() const
{
    return false;
}

void isFilterObject::createOutput()
{
    if (_output != nullptr) {
        return;
    }
    isFilterObject* output = isFilterObject::create();
    if (output == nullptr) {
        return;
    }
    // Set before linking: setInputConnection calls getOutput() on this node, which with a null
    // _output would come back here without end.
    _output = output;
    output->setInputConnection(this);
}

void isFilterObject::update()
{
    // Both questions are asked before anything runs: the upstream pull
    // below lowers the chain's flags.
    const bool geometry = _geometryModified || (_upstream != nullptr && _upstream->isGeometryModified());
    const bool data = _dataModified || (_upstream != nullptr && _upstream->isDataModified());
    if (_upstream != nullptr) {
        _upstream->update();
    }
    getOutput();
    if (geometry) {
        // The upstream update may have lowered the only raised flag, and an output is not told as
        // a consumer. Without this, pullGeometry() would answer false and the stage would be
        // skipped.
        _geometryModified = true;
        updateGeometry();
    }
    if (data) {
        _dataModified = true;
        updateData();
    }
}

bool isFilterObject::isGeometryModified() const
{
    for (const isFilterObject* node = this; node != nullptr; node = node->_upstream) {
        if (node->_geometryModified) {
            return true;
        }
    }
    return false;
}

bool isFilterObject::isDataModified() const
{
    for (const isFilterObject* node = this; node != nullptr; node = node->_upstream) {
        if (node->_dataModified) {
            return true;
        }
    }
    return false;
}

void isFilterObject::addConsumer(isFilterObject* node)
{
    if (node == nullptr || isOwnOutput(node)) {
        return;
    }
    // Listing a node once lets the single erase in removeConsumer unlink it fully.
    if (std::find(_consumers.begin(), _consumers.end(), node) != _consumers.end()) {
        return;
    }
    _consumers.push_back(node);
}

void isFilterObject::removeConsumer(isFilterObject* node)
{
    auto it = std::find(_consumers.begin(), _consumers.end(), node);
    if (it != _consumers.end()) {
        _consumers.erase(it);
    }
}

} // namespace isImageSDK
