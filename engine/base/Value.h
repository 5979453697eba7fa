// Value: one variant of the engine's plain data (a number, a flag, a text, or
// a list or map of further Values). Property lists are read into ValueMaps of
// these. The as*() conversions never fail: a Value of another type converts as
// sensibly as it can (numbers parse texts, texts print numbers) and a missing
// container reads as an empty one. A Value is a plain copyable object; callers
// that share one between threads guard it themselves.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace cocos2d {

class Value;

using ValueVector = std::vector<Value>;
using ValueMap = std::unordered_map<std::string, Value>;
using ValueMapIntKey = std::unordered_map<int, Value>;

class Value
{
public:
    enum class Type {
        NONE = 0,
        BYTE = 1,
        INTEGER = 2,
        UNSIGNED = 3,
        FLOAT = 4,
        DOUBLE = 5,
        BOOLEAN = 6,
        STRING = 7,
        VECTOR = 8,
        MAP = 9,
        INT_KEY_MAP = 10,
    };

    static const Value Null;

    Value();
    explicit Value(unsigned char v);
    explicit Value(int v);
    explicit Value(unsigned int v);
    explicit Value(float v);
    explicit Value(double v);
    explicit Value(bool v);
    explicit Value(const char* v);
    explicit Value(const std::string& v);
    explicit Value(std::string&& v);
    explicit Value(const ValueVector& v);
    explicit Value(ValueVector&& v);
    explicit Value(const ValueMap& v);
    explicit Value(ValueMap&& v);
    explicit Value(const ValueMapIntKey& v);
    explicit Value(ValueMapIntKey&& v);

    Value(const Value& other);
    Value(Value&& other) noexcept;
    ~Value();

    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    Value& operator=(unsigned char v);
    Value& operator=(int v);
    Value& operator=(unsigned int v);
    Value& operator=(float v);
    Value& operator=(double v);
    Value& operator=(bool v);
    Value& operator=(const char* v);
    Value& operator=(const std::string& v);
    Value& operator=(const ValueVector& v);
    Value& operator=(const ValueMap& v);
    Value& operator=(const ValueMapIntKey& v);

    // Same type and same contents; numbers of different types are unequal.
    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

    unsigned char asByte() const;
    int asInt() const;
    unsigned int asUnsignedInt() const;
    float asFloat() const;
    double asDouble() const;
    // Texts "", "0" and "false" are false; other texts are true.
    bool asBool() const;
    // Numbers print in decimal (reals in their shortest exact form), flags as
    // "true"/"false"; containers give "".
    std::string asString() const;

    // The container, or an empty one when this Value holds something else.
    const ValueVector& asValueVector() const;
    const ValueMap& asValueMap() const;
    const ValueMapIntKey& asIntKeyMap() const;
    // Mutable access: a Value of another type becomes an empty container
    // first, so that value.asValueMap()["key"] = ... always works.
    ValueVector& asValueVector();
    ValueMap& asValueMap();
    ValueMapIntKey& asIntKeyMap();

    bool isNull() const { return _type == Type::NONE; }
    Type getType() const { return _type; }
    // A readable multi-line dump, for logs and test failures.
    std::string getDescription() const;

    void clear();

private:
    void reset(Type type);
    void copyFrom(const Value& other);
    void moveFrom(Value& other);

    union Field {
        unsigned char byteVal;
        int intVal;
        unsigned int unsignedVal;
        float floatVal;
        double doubleVal;
        bool boolVal;
        std::string* strVal;
        ValueVector* vectorVal;
        ValueMap* mapVal;
        ValueMapIntKey* intKeyMapVal;
    };

    Field _field;
    Type _type;
};

} // namespace cocos2d
