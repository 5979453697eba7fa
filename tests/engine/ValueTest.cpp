/*
 * Pins down how Value converts, copies, compares and changes type. The scalar tests put one value
 * in and read it through several accessors, covering truncation, clamping and text forms. The
 * container tests nest maps and vectors to show that a copy shares nothing with its source and
 * that assigning a value from inside itself works. Reading a container from another type depends
 * on constness: a const value gives an empty one, a mutable value turns into it.
 */
#include "base/Value.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

using namespace cocos2d;

TEST(ValueTest, ScalarsConvertToEveryOtherScalar)
{
    struct Row
    {
        Value value;
        Value::Type type;
        int asInt;
        double asDouble;
        bool asBool;
        const char* asString;
    };
    // Reals lose their fraction towards zero, so -0.1 is 0 as an int and yet true as a bool. The
    // unsigned 4000000000 wraps to -294967296. Text is read up to the first character that does
    // not fit, and "false", "0" and the empty string are false.
    const Row rows[] = {
        {Value(), Value::Type::NONE, 0, 0.0, false, ""},
        {Value(static_cast<unsigned char>(200)), Value::Type::BYTE, 200, 200.0, true, "200"},
        {Value(-17), Value::Type::INTEGER, -17, -17.0, true, "-17"},
        {Value(4000000000u), Value::Type::UNSIGNED, static_cast<int>(4000000000u), 4e9, true, "4000000000"},
        {Value(2.5f), Value::Type::FLOAT, 2, 2.5, true, "2.5"},
        {Value(-0.1), Value::Type::DOUBLE, 0, -0.1, true, "-0.1"},
        {Value(true), Value::Type::BOOLEAN, 1, 1.0, true, "true"},
        {Value(false), Value::Type::BOOLEAN, 0, 0.0, false, "false"},
        {Value("42abc"), Value::Type::STRING, 42, 42.0, true, "42abc"},
        {Value(std::string("-3.75")), Value::Type::STRING, -3, -3.75, true, "-3.75"},
        {Value("false"), Value::Type::STRING, 0, 0.0, false, "false"},
        {Value("0"), Value::Type::STRING, 0, 0.0, false, "0"},
        {Value(""), Value::Type::STRING, 0, 0.0, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value.getDescription());
        EXPECT_EQ(row.value.getType(), row.type);
        EXPECT_EQ(row.value.asInt(), row.asInt);
        EXPECT_DOUBLE_EQ(row.value.asDouble(), row.asDouble);
        EXPECT_EQ(row.value.asBool(), row.asBool);
        EXPECT_EQ(row.value.asString(), row.asString);
        EXPECT_EQ(row.value.isNull(), row.type == Value::Type::NONE);
    }
}

TEST(ValueTest, RealsPrintInTheirShortestExactForm)
{
    EXPECT_EQ(Value(0.1).asString(), "0.1");
    EXPECT_EQ(Value(1e300).asString(), "1e+300");
    // Printed with float precision; widened to double first, it would show digits such as
    // 0.10000000149.
    EXPECT_EQ(Value(0.1f).asString(), "0.1");
    EXPECT_EQ(Value(3.0).asString(), "3");
    const double third = 1.0 / 3.0;
    // One third has no short decimal form, so the check is that the text reads back as the same
    // double.
    EXPECT_EQ(std::stod(Value(third).asString()), third);
}

TEST(ValueTest, OutOfRangeRealsClampInsteadOfOverflowing)
{
    // Casting such a double straight to int is undefined behaviour in C++, so the limit has to be
    // applied before the cast.
    EXPECT_EQ(Value(1e20).asInt(), INT_MAX);
    EXPECT_EQ(Value(-1e20).asInt(), INT_MIN);
    EXPECT_EQ(Value(-5.0).asUnsignedInt(), 0u);
    EXPECT_EQ(Value(std::numeric_limits<double>::quiet_NaN()).asInt(), 0);
    // Text follows the same rule: the number is above 2147483647.
    EXPECT_EQ(Value("99999999999").asInt(), INT_MAX);
}

TEST(ValueTest, NestedContainersCopyDeeply)
{
    ValueMap inner;
    inner["n"] = 1;
    ValueVector list{Value("x"), Value(inner)};
    ValueMap outer;
    outer["list"] = Value(list);
    outer["flag"] = true;

    Value original(outer);
    Value copy = original;
    // Changes the number three levels down, in the copy only: map, second list element, inner map.
    copy.asValueMap()["list"].asValueVector()[1].asValueMap()["n"] = 2;

    EXPECT_EQ(original.asValueMap().at("list").asValueVector().at(1).asValueMap().at("n").asInt(), 1);
    EXPECT_EQ(copy.asValueMap().at("list").asValueVector().at(1).asValueMap().at("n").asInt(), 2);
    EXPECT_NE(original, copy);
    copy.asValueMap()["list"].asValueVector()[1].asValueMap()["n"] = 1;
    // Equal again once the contents match, so comparison goes by content at every depth.
    EXPECT_EQ(original, copy);
}

TEST(ValueTest, AssigningAnElementOfItsOwnContainerIsSafe)
{
    Value holder(ValueVector{Value("kept"), Value(7)});
    // The source lives in the vector that this assignment throws away, so it has to be taken out
    // before the old content is freed.
    holder = holder.asValueVector()[0];
    EXPECT_EQ(holder.getType(), Value::Type::STRING);
    EXPECT_EQ(holder.asString(), "kept");

    Value map(ValueMap{{"k", Value(ValueVector{Value(3)})}});
    // The same with a move, where the source sits in the map being replaced.
    map = std::move(map.asValueMap()["k"]);
    ASSERT_EQ(map.getType(), Value::Type::VECTOR);
    EXPECT_EQ(map.asValueVector().at(0).asInt(), 3);
}

TEST(ValueTest, ContainerAccessOnOtherTypes)
{
    const Value text("not a map");
    // The accessors of a const value cannot convert it, so they give an empty container and the
    // type stays STRING.
    EXPECT_TRUE(text.asValueMap().empty());
    EXPECT_TRUE(text.asValueVector().empty());
    EXPECT_TRUE(text.asIntKeyMap().empty());
    EXPECT_EQ(text.getType(), Value::Type::STRING);

    Value mutableText("becomes a map");
    // The mutable accessor replaces the text with an empty map, which then takes the key.
    mutableText.asValueMap()["a"] = "b";
    EXPECT_EQ(mutableText.getType(), Value::Type::MAP);
    EXPECT_EQ(mutableText.asValueMap().at("a").asString(), "b");

    Value intKeys;
    intKeys.asIntKeyMap()[5] = 6.5;
    EXPECT_EQ(intKeys.getType(), Value::Type::INT_KEY_MAP);
    EXPECT_DOUBLE_EQ(intKeys.asIntKeyMap().at(5).asDouble(), 6.5);
    EXPECT_TRUE(Value::Null.isNull());
}

TEST(ValueTest, EqualityNeedsTheSameType)
{
    EXPECT_EQ(Value(3), Value(3));
    // INTEGER and UNSIGNED are different types, so equal numbers are not enough.
    EXPECT_NE(Value(3), Value(3u));
    EXPECT_NE(Value(3), Value(3.0));
    EXPECT_NE(Value("3"), Value(3));
    EXPECT_EQ(Value(), Value::Null);
    Value moved(Value("text"));
    Value target(std::move(moved));
    EXPECT_TRUE(moved.isNull()); // NOLINT: moved-from state is defined
    EXPECT_EQ(target.asString(), "text");
    target.clear();
    EXPECT_TRUE(target.isNull());
}
