/*
 * Implements a value that holds one of several types at a time: _type tells which member of _field
 * is in use. Strings, vectors and maps live on the heap and belong to the Value, while numbers and
 * booleans sit in _field itself. Construction, assignment and destruction rest on clear(),
 * reset(), copyFrom() and moveFrom(), which keep _type and _field in step. The as... readers
 * convert between scalar types and give zero, false or empty where no conversion exists, but the
 * non-const container accessors change the Value's type instead.
 */
#include "Value.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace cocos2d {

const Value Value::Null;

namespace {

// The const container accessors return references to these when the type does not match, so they
// must outlive the call and stay empty.
const ValueVector s_emptyVector;
const ValueMap s_emptyMap;
const ValueMapIntKey s_emptyIntKeyMap;

// Gives the shortest text that reads back as the same number of type Real. Being a template
// matters: 0.1f prints as "0.1", whereas widened to double first it would print as
// 0.10000000149011612.
template <class Real>
std::string realToString(Real v)
{
    if (std::isnan(v)) {
        return "nan";
    }
    if (std::isinf(v)) {
        return v < 0 ? "-inf" : "inf";
    }
    char buffer[64];
    // to_chars writes no terminating zero, hence the end pointer below. The shortest form of a
    // double takes at most 24 characters, so the buffer cannot run out.
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), v);
    return std::string(buffer, result.ptr);
}

// Skips leading white space and stops at the first character that is no digit: "12abc" gives 12
// and "abc" gives 0. Numbers too large for long long end at its limits.
long long parseInteger(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

// The text "3000000000" thus becomes 2147483647 in asInt() instead of wrapping to a negative
// number.
int clampToInt(long long v)
{
    if (v > INT_MAX) {
        return INT_MAX;
    }
    if (v < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(v);
}

// Real to integer without the undefined behaviour of an out-of-range cast.
template <class Int, class Real>
Int realToInt(Real v)
{
    if (std::isnan(v)) {
        return 0;
    }
    // The comparison must include equality: INT_MAX as a float rounds up to 2147483648, which
    // itself does not fit an int. Values in range lose their fraction, so -2.7 gives -2, and for
    // an unsigned Int anything negative gives 0.
    if (v >= static_cast<Real>(std::numeric_limits<Int>::max())) {
        return std::numeric_limits<Int>::max();
    }
    if (v <= static_cast<Real>(std::numeric_limits<Int>::min())) {
        return std::numeric_limits<Int>::min();
    }
    return static_cast<Int>(v);
}

// Declared ahead because describe() and describeEntries() call each other for nested containers.
void describe(const Value& value, int depth, std::ostringstream& out);

// A map of either key type, one "key: value" line an entry.
template <class Map>
void describeEntries(const Map& map, int depth, std::ostringstream& out)
{
    const std::string indent(static_cast<size_t>(depth) * 2, ' ');
    // The opening bracket gets no indent, as the caller has already written the start of the line.
    // The entries go one level deeper and the closing bracket lines up with the caller's line.
    out << "{\n";
    for (const auto& entry : map) {
        out << indent << "  " << entry.first << ": ";
        describe(entry.second, depth + 1, out);
        out << "\n";
    }
    out << indent << "}";
}

void describe(const Value& value, int depth, std::ostringstream& out)
{
    const std::string indent(static_cast<size_t>(depth) * 2, ' ');
    switch (value.getType()) {
    case Value::Type::VECTOR:
        out << "[\n";
        for (const auto& item : value.asValueVector()) {
            out << indent << "  ";
            describe(item, depth + 1, out);
            out << "\n";
        }
        out << indent << "]";
        break;
    case Value::Type::MAP:
        describeEntries(value.asValueMap(), depth, out);
        break;
    case Value::Type::INT_KEY_MAP:
        describeEntries(value.asIntKeyMap(), depth, out);
        break;
    case Value::Type::NONE:
        // Written out here because asString() gives an empty string for NONE.
        out << "null";
        break;
    case Value::Type::STRING:
        // The quotes tell the string "1" from the number 1.
        out << '"' << value.asString() << '"';
        break;
    default:
        out << value.asString();
        break;
    }
}

} // namespace

Value::Value() : _type(Type::NONE) { _field.intVal = 0; }
Value::Value(unsigned char v) : _type(Type::BYTE) { _field.byteVal = v; }
Value::Value(int v) : _type(Type::INTEGER) { _field.intVal = v; }
Value::Value(unsigned int v) : _type(Type::UNSIGNED) { _field.unsignedVal = v; }
Value::Value(float v) : _type(Type::FLOAT) { _field.floatVal = v; }
Value::Value(double v) : _type(Type::DOUBLE) { _field.doubleVal = v; }
Value::Value(bool v) : _type(Type::BOOLEAN) { _field.boolVal = v; }
// A null pointer makes an empty string, not a NONE value.
Value::Value(const char* v) : _type(Type::STRING) { _field.strVal = new std::string(v ? v : ""); }
Value::Value(const std::string& v) : _type(Type::STRING) { _field.strVal = new std::string(v); }
Value::Value(std::string&& v) : _type(Type::STRING) { _field.strVal = new std::string(std::move(v)); }
Value::Value(const ValueVector& v) : _type(Type::VECTOR) { _field.vectorVal = new ValueVector(v); }
Value::Value(ValueVector&& v) : _type(Type::VECTOR) { _field.vectorVal = new ValueVector(std::move(v)); }
Value::Value(const ValueMap& v) : _type(Type::MAP) { _field.mapVal = new ValueMap(v); }
Value::Value(ValueMap&& v) : _type(Type::MAP) { _field.mapVal = new ValueMap(std::move(v)); }
Value::Value(const ValueMapIntKey& v) : _type(Type::INT_KEY_MAP) { _field.intKeyMapVal = new ValueMapIntKey(v); }
Value::Value(ValueMapIntKey&& v) : _type(Type::INT_KEY_MAP) { _field.intKeyMapVal = new ValueMapIntKey(std::move(v)); }

Value::Value(const Value& other) : _type(Type::NONE)
{
    // Starts as NONE because copyFrom() overwrites _field without freeing what it held.
    _field.intVal = 0;
    copyFrom(other);
}

// Being noexcept lets standard vectors of Values move their elements instead of copying them when
// they grow.
Value::Value(Value&& other) noexcept : _type(Type::NONE)
{
    _field.intVal = 0;
    moveFrom(other);
}

Value::~Value() { clear(); }

Value& Value::operator=(const Value& other)
{
    if (this != &other) {
        // Copy before clearing: other may live inside this Value's container.
        Value copy(other);
        // The copy is finished before anything is freed, so an allocation that fails leaves this
        // Value as it was.
        clear();
        moveFrom(copy);
    }
    return *this;
}

Value& Value::operator=(Value&& other) noexcept
{
    if (this != &other) {
        Value taken;
        taken.moveFrom(other); // other may live inside this Value's container
        clear();
        moveFrom(taken);
    }
    return *this;
}

// The scalar assignments take v by value, so freeing the old contents first does no harm even if v
// was read out of them. reset() must come first, since it also zeroes _field.
Value& Value::operator=(unsigned char v) { reset(Type::BYTE); _field.byteVal = v; return *this; }
Value& Value::operator=(int v) { reset(Type::INTEGER); _field.intVal = v; return *this; }
Value& Value::operator=(unsigned int v) { reset(Type::UNSIGNED); _field.unsignedVal = v; return *this; }
Value& Value::operator=(float v) { reset(Type::FLOAT); _field.floatVal = v; return *this; }
Value& Value::operator=(double v) { reset(Type::DOUBLE); _field.doubleVal = v; return *this; }
Value& Value::operator=(bool v) { reset(Type::BOOLEAN); _field.boolVal = v; return *this; }
// From here on v may point into this Value's own string or container, so a temporary copies it
// first and the move assignment then frees the old contents. A null pointer becomes an empty
// string.
Value& Value::operator=(const char* v) { return *this = Value(v); }
Value& Value::operator=(const std::string& v) { return *this = Value(v); }
Value& Value::operator=(const ValueVector& v) { return *this = Value(v); }
Value& Value::operator=(const ValueMap& v) { return *this = Value(v); }
Value& Value::operator=(const ValueMapIntKey& v) { return *this = Value(v); }

// No conversion takes place: an INTEGER 1 and a DOUBLE 1.0 are unequal. Containers compare by
// content, which brings nested Values back here.
bool Value::operator==(const Value& other) const
{
    // Besides saving work, this makes a Value holding NaN equal to itself, though not to another
    // Value holding NaN.
    if (this == &other) {
        return true;
    }
    if (_type != other._type) {
        return false;
    }
    switch (_type) {
    case Type::NONE: return true;
    case Type::BYTE: return _field.byteVal == other._field.byteVal;
    case Type::INTEGER: return _field.intVal == other._field.intVal;
    case Type::UNSIGNED: return _field.unsignedVal == other._field.unsignedVal;
    case Type::FLOAT: return _field.floatVal == other._field.floatVal;
    case Type::DOUBLE: return _field.doubleVal == other._field.doubleVal;
    case Type::BOOLEAN: return _field.boolVal == other._field.boolVal;
    case Type::STRING: return *_field.strVal == *other._field.strVal;
    case Type::VECTOR: return *_field.vectorVal == *other._field.vectorVal;
    case Type::MAP: return *_field.mapVal == *other._field.mapVal;
    case Type::INT_KEY_MAP: return *_field.intKeyMapVal == *other._field.intKeyMapVal;
    }
    return false;
}

// Integers keep their low eight bits, so 300 gives 44 and -1 gives 255. Reals go through int
// first, where they lose their fraction and stop at the int limits, so 300.7 also gives 44.
unsigned char Value::asByte() const
{
    switch (_type) {
    case Type::BYTE: return _field.byteVal;
    case Type::INTEGER: return static_cast<unsigned char>(_field.intVal);
    case Type::UNSIGNED: return static_cast<unsigned char>(_field.unsignedVal);
    case Type::FLOAT: return static_cast<unsigned char>(realToInt<int>(_field.floatVal));
    case Type::DOUBLE: return static_cast<unsigned char>(realToInt<int>(_field.doubleVal));
    case Type::BOOLEAN: return _field.boolVal ? 1 : 0;
    case Type::STRING: return static_cast<unsigned char>(parseInteger(*_field.strVal));
    default: return 0;
    }
}

int Value::asInt() const
{
    switch (_type) {
    case Type::BYTE: return _field.byteVal;
    case Type::INTEGER: return _field.intVal;
    // Keeps the bits, so 4294967295 comes out as -1, while reals and strings stop at the int
    // limits.
    case Type::UNSIGNED: return static_cast<int>(_field.unsignedVal);
    case Type::FLOAT: return realToInt<int>(_field.floatVal);
    case Type::DOUBLE: return realToInt<int>(_field.doubleVal);
    case Type::BOOLEAN: return _field.boolVal ? 1 : 0;
    case Type::STRING: return clampToInt(parseInteger(*_field.strVal));
    default: return 0;
    }
}

unsigned int Value::asUnsignedInt() const
{
    switch (_type) {
    case Type::BYTE: return _field.byteVal;
    // A negative int wraps, -1 giving 4294967295, whereas a negative real gives 0 through
    // realToInt().
    case Type::INTEGER: return static_cast<unsigned int>(_field.intVal);
    case Type::UNSIGNED: return _field.unsignedVal;
    case Type::FLOAT: return realToInt<unsigned int>(_field.floatVal);
    case Type::DOUBLE: return realToInt<unsigned int>(_field.doubleVal);
    case Type::BOOLEAN: return _field.boolVal ? 1u : 0u;
    case Type::STRING: return static_cast<unsigned int>(std::strtoul(_field.strVal->c_str(), nullptr, 10));
    default: return 0;
    }
}

float Value::asFloat() const
{
    switch (_type) {
    case Type::FLOAT: return _field.floatVal;
    // Parsed straight to float, so the number is rounded once rather than first to double and then
    // to float.
    case Type::STRING: return std::strtof(_field.strVal->c_str(), nullptr);
    default: return static_cast<float>(asDouble());
    }
}

double Value::asDouble() const
{
    switch (_type) {
    case Type::BYTE: return _field.byteVal;
    case Type::INTEGER: return _field.intVal;
    case Type::UNSIGNED: return _field.unsignedVal;
    case Type::FLOAT: return _field.floatVal;
    case Type::DOUBLE: return _field.doubleVal;
    case Type::BOOLEAN: return _field.boolVal ? 1.0 : 0.0;
    case Type::STRING: return std::strtod(_field.strVal->c_str(), nullptr);
    default: return 0.0;
    }
}

bool Value::asBool() const
{
    switch (_type) {
    case Type::BYTE: return _field.byteVal != 0;
    case Type::INTEGER: return _field.intVal != 0;
    case Type::UNSIGNED: return _field.unsignedVal != 0;
    case Type::FLOAT: return _field.floatVal != 0.0f;
    case Type::DOUBLE: return _field.doubleVal != 0.0;
    case Type::BOOLEAN: return _field.boolVal;
    case Type::STRING: {
        const std::string& s = *_field.strVal;
        // Only these three texts are false. The comparison is exact, so "False", "0.0" and a
        // single space count as true.
        return !(s.empty() || s == "0" || s == "false");
    }
    // Containers end here too and give false even when they hold entries.
    default: return false;
    }
}

std::string Value::asString() const
{
    switch (_type) {
    // to_string() takes the byte as an int, so 65 gives "65" and not "A".
    case Type::BYTE: return std::to_string(_field.byteVal);
    case Type::INTEGER: return std::to_string(_field.intVal);
    case Type::UNSIGNED: return std::to_string(_field.unsignedVal);
    case Type::FLOAT: return realToString(_field.floatVal);
    case Type::DOUBLE: return realToString(_field.doubleVal);
    case Type::BOOLEAN: return _field.boolVal ? "true" : "false";
    case Type::STRING: return *_field.strVal;
    default: return std::string();
    }
}

// Leaves the Value unchanged, unlike the non-const overload, and answers a wrong type with the
// shared empty vector.
const ValueVector& Value::asValueVector() const
{
    return _type == Type::VECTOR ? *_field.vectorVal : s_emptyVector;
}

const ValueMap& Value::asValueMap() const
{
    return _type == Type::MAP ? *_field.mapVal : s_emptyMap;
}

const ValueMapIntKey& Value::asIntKeyMap() const
{
    return _type == Type::INT_KEY_MAP ? *_field.intKeyMapVal : s_emptyIntKeyMap;
}

// Turns a Value of another type into an empty vector and drops its old contents. Overloads are
// picked by constness, so merely reading through a non-const Value that holds a string destroys
// the string; check getType() first or read through a const reference. The map accessors below
// behave alike.
ValueVector& Value::asValueVector()
{
    if (_type != Type::VECTOR) {
        reset(Type::VECTOR);
    }
    return *_field.vectorVal;
}

ValueMap& Value::asValueMap()
{
    if (_type != Type::MAP) {
        reset(Type::MAP);
    }
    return *_field.mapVal;
}

ValueMapIntKey& Value::asIntKeyMap()
{
    if (_type != Type::INT_KEY_MAP) {
        reset(Type::INT_KEY_MAP);
    }
    return *_field.intKeyMapVal;
}

// A vector holding the number 1 gives "[", then "  1", then "]", each on its own line, with a line
// break at the end.
std::string Value::getDescription() const
{
    std::ostringstream out;
    describe(*this, 0, out);
    out << "\n";
    return out.str();
}

// Deleting a container runs the destructors of its Values, which clear themselves in turn. Ending
// as NONE makes a second call harmless.
void Value::clear()
{
    switch (_type) {
    case Type::STRING: delete _field.strVal; break;
    case Type::VECTOR: delete _field.vectorVal; break;
    case Type::MAP: delete _field.mapVal; break;
    case Type::INT_KEY_MAP: delete _field.intKeyMapVal; break;
    default: break;
    }
    _type = Type::NONE;
    _field.intVal = 0;
}

// Each heap type gets a fresh empty object, so the accessors can dereference the pointer at once.
void Value::reset(Type type)
{
    clear();
    _type = type;
    switch (type) {
    case Type::STRING: _field.strVal = new std::string(); break;
    case Type::VECTOR: _field.vectorVal = new ValueVector(); break;
    case Type::MAP: _field.mapVal = new ValueMap(); break;
    case Type::INT_KEY_MAP: _field.intKeyMapVal = new ValueMapIntKey(); break;
    default: _field.intVal = 0; break;
    }
}

// Copies deeply: the new container copies its elements through the copy constructor, which returns
// here for each nested Value.
void Value::copyFrom(const Value& other)
{
    // Precondition: this Value is NONE.
    switch (other._type) {
    case Type::STRING: _field.strVal = new std::string(*other._field.strVal); break;
    case Type::VECTOR: _field.vectorVal = new ValueVector(*other._field.vectorVal); break;
    case Type::MAP: _field.mapVal = new ValueMap(*other._field.mapVal); break;
    case Type::INT_KEY_MAP: _field.intKeyMapVal = new ValueMapIntKey(*other._field.intKeyMapVal); break;
    default: _field = other._field; break;
    }
    // Set last, so if an allocation above throws, this Value is still NONE and owns nothing to
    // delete.
    _type = other._type;
}

void Value::moveFrom(Value& other)
{
    // Precondition: this Value is NONE. The pointers change hands.
    _field = other._field;
    _type = other._type;
    // Without this both Values would own the same object and the second destructor would free it
    // again.
    other._type = Type::NONE;
    other._field.intVal = 0;
}

} // namespace cocos2d
