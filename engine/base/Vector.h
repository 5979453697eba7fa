// Vector<T>: an ordered list of Ref-derived objects that holds one reference
// to each element. Inserting retains, erasing, clearing, replacing and
// destruction release. Copies retain every element again; moves hand the
// references over. Not synchronised: the owner guards it (most owners use it
// on one thread; the worker queues take their own lock around it).
#pragma once

#include "base/Ref.h"

#include <algorithm>
#include <cassert>
#include <initializer_list>
#include <sys/types.h>
#include <type_traits>
#include <utility>
#include <vector>

namespace cocos2d {

template <class T>
class Vector
{
    static_assert(std::is_pointer<T>::value, "Vector holds pointers to Ref objects");

public:
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;
    using reverse_iterator = typename std::vector<T>::reverse_iterator;
    using const_reverse_iterator = typename std::vector<T>::const_reverse_iterator;

    Vector() = default;
    explicit Vector(ssize_t capacity) { reserve(capacity); }
    Vector(std::initializer_list<T> list)
    {
        reserve(static_cast<ssize_t>(list.size()));
        for (T object : list) {
            pushBack(object);
        }
    }
    Vector(const Vector& other) : _data(other._data) { retainAll(); }
    Vector(Vector&& other) noexcept : _data(std::move(other._data)) { other._data.clear(); }
    ~Vector() { clear(); }

    Vector& operator=(const Vector& other)
    {
        if (this != &other) {
            // Retain the new elements before releasing the old ones: the two
            // lists may share objects whose last reference is ours.
            for (T object : other._data) {
                object->retain();
            }
            std::vector<T> old;
            old.swap(_data);
            _data = other._data;
            for (T object : old) {
                object->release();
            }
        }
        return *this;
    }
    Vector& operator=(Vector&& other) noexcept
    {
        if (this != &other) {
            clear();
            _data = std::move(other._data);
            other._data.clear();
        }
        return *this;
    }

    iterator begin() { return _data.begin(); }
    iterator end() { return _data.end(); }
    const_iterator begin() const { return _data.begin(); }
    const_iterator end() const { return _data.end(); }
    const_iterator cbegin() const { return _data.cbegin(); }
    const_iterator cend() const { return _data.cend(); }
    reverse_iterator rbegin() { return _data.rbegin(); }
    reverse_iterator rend() { return _data.rend(); }
    const_reverse_iterator rbegin() const { return _data.rbegin(); }
    const_reverse_iterator rend() const { return _data.rend(); }

    ssize_t size() const { return static_cast<ssize_t>(_data.size()); }
    bool empty() const { return _data.empty(); }
    ssize_t capacity() const { return static_cast<ssize_t>(_data.capacity()); }
    void reserve(ssize_t n)
    {
        if (n > 0) {
            _data.reserve(static_cast<size_t>(n));
        }
    }

    T at(ssize_t index) const
    {
        assert(index >= 0 && index < size() && "Vector::at: index out of range");
        return _data[static_cast<size_t>(index)];
    }
    T front() const { return _data.empty() ? nullptr : _data.front(); }
    T back() const { return _data.empty() ? nullptr : _data.back(); }

    // Index of the first occurrence, -1 when absent.
    ssize_t getIndex(T object) const
    {
        auto it = std::find(_data.begin(), _data.end(), object);
        return it == _data.end() ? -1 : static_cast<ssize_t>(it - _data.begin());
    }
    const_iterator find(T object) const { return std::find(_data.begin(), _data.end(), object); }
    iterator find(T object) { return std::find(_data.begin(), _data.end(), object); }
    bool contains(T object) const { return find(object) != _data.end(); }

    // Identity of the elements, in order.
    bool equals(const Vector& other) const { return _data == other._data; }

    void pushBack(T object)
    {
        assert(object != nullptr && "Vector::pushBack: null object");
        _data.push_back(object);
        object->retain();
    }
    void pushBack(const Vector& other)
    {
        // Copy first: other may be this vector.
        std::vector<T> added = other._data;
        for (T object : added) {
            pushBack(object);
        }
    }
    void insert(ssize_t index, T object)
    {
        assert(object != nullptr && "Vector::insert: null object");
        assert(index >= 0 && index <= size() && "Vector::insert: index out of range");
        _data.insert(_data.begin() + index, object);
        object->retain();
    }

    void popBack()
    {
        assert(!_data.empty() && "Vector::popBack: empty vector");
        T last = _data.back();
        _data.pop_back();
        last->release();
    }

    // Erases the first occurrence (every occurrence with removeAll).
    void eraseObject(T object, bool removeAll = false)
    {
        assert(object != nullptr && "Vector::eraseObject: null object");
        if (removeAll) {
            for (auto it = _data.begin(); it != _data.end();) {
                if (*it == object) {
                    it = _data.erase(it);
                    object->release();
                } else {
                    ++it;
                }
            }
        } else {
            auto it = std::find(_data.begin(), _data.end(), object);
            if (it != _data.end()) {
                _data.erase(it);
                object->release();
            }
        }
    }
    iterator erase(iterator position)
    {
        assert(position >= _data.begin() && position < _data.end() && "Vector::erase: bad iterator");
        T object = *position;
        auto next = _data.erase(position);
        const ssize_t nextIndex = next - _data.begin();
        object->release(); // may destroy the object, never the vector's storage
        return _data.begin() + nextIndex;
    }
    iterator erase(iterator first, iterator last)
    {
        std::vector<T> removed(first, last);
        const ssize_t firstIndex = first - _data.begin();
        _data.erase(first, last);
        for (T object : removed) {
            object->release();
        }
        return _data.begin() + firstIndex;
    }
    iterator erase(ssize_t index)
    {
        assert(index >= 0 && index < size() && "Vector::erase: index out of range");
        return erase(_data.begin() + index);
    }

    void clear()
    {
        // Detach first so that a destructor reaching back into this vector
        // sees it already empty.
        std::vector<T> old;
        old.swap(_data);
        for (T object : old) {
            object->release();
        }
    }

    // Puts object at index, releasing the element that was there.
    void replace(ssize_t index, T object)
    {
        assert(index >= 0 && index < size() && "Vector::replace: index out of range");
        assert(object != nullptr && "Vector::replace: null object");
        object->retain();
        T old = _data[static_cast<size_t>(index)];
        _data[static_cast<size_t>(index)] = object;
        old->release();
    }
    // Exchanges the positions of two elements (first occurrences).
    void swap(T object1, T object2)
    {
        const ssize_t index1 = getIndex(object1);
        const ssize_t index2 = getIndex(object2);
        assert(index1 >= 0 && index2 >= 0 && "Vector::swap: object not in the vector");
        std::swap(_data[static_cast<size_t>(index1)], _data[static_cast<size_t>(index2)]);
    }
    void swap(ssize_t index1, ssize_t index2)
    {
        assert(index1 >= 0 && index1 < size() && index2 >= 0 && index2 < size() && "Vector::swap: index out of range");
        std::swap(_data[static_cast<size_t>(index1)], _data[static_cast<size_t>(index2)]);
    }
    void reverse() { std::reverse(_data.begin(), _data.end()); }

    void shrinkToFit() { _data.shrink_to_fit(); }

private:
    void retainAll()
    {
        for (T object : _data) {
            object->retain();
        }
    }

    std::vector<T> _data;
};

} // namespace cocos2d
