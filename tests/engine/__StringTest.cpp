/*
 * Checks how __String turns its text into numbers and truth values, and that a clone is a separate
 * object with equal text.
 */
#include "base/AutoreleasePool.h"
#include "base/__String.h"

#include <gtest/gtest.h>

using namespace cocos2d;

TEST(__StringTest, HoldsTheTextAndReadsNumbersFromIt)
{
    AutoreleasePool pool;
    // Number reading skips leading spaces and stops at the first character that does not fit, so "
    // 7 apples" gives 7. The int drops the fraction: -12.75 becomes -12. Truth follows the text,
    // not the number: "apples" reads as 0 yet is true, while "0", "false" and empty text are
    // false.
    const struct
    {
        const char* text;
        int intValue;
        double doubleValue;
        bool boolValue;
    } rows[] = {
        {"255", 255, 255.0, true},
        {"-12.75", -12, -12.75, true},
        {"  7 apples", 7, 7.0, true},
        {"apples", 0, 0.0, true},
        {"0", 0, 0.0, false},
        {"false", 0, 0.0, false},
        {"", 0, 0.0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        __String* text = __String::create(row.text);
        EXPECT_STREQ(text->getCString(), row.text);
        EXPECT_EQ(text->length(), static_cast<int>(std::string(row.text).size()));
        EXPECT_EQ(text->intValue(), row.intValue);
        EXPECT_DOUBLE_EQ(text->doubleValue(), row.doubleValue);
        EXPECT_FLOAT_EQ(text->floatValue(), static_cast<float>(row.doubleValue));
        EXPECT_EQ(text->boolValue(), row.boolValue);
        EXPECT_EQ(text->compare(row.text), 0);
    }
}

TEST(__StringTest, CloneIsANewEqualObject)
{
    AutoreleasePool pool;
    __String* text = __String::create("Hounsfield");
    __String* copy = text->clone();
    EXPECT_NE(copy, text);
    EXPECT_NE(copy->getRefID(), text->getRefID());
    EXPECT_TRUE(copy->isEqual(text));
    // Comparison is case-sensitive, and null below counts as unequal.
    EXPECT_FALSE(copy->isEqual(__String::create("hounsfield")));
    EXPECT_FALSE(copy->isEqual(nullptr));
    EXPECT_TRUE(pool.contains(copy)); // autoreleased like create()
}
