/*
 * Checks that NSDBDataModel gathers columns into a pending row which endRow closes, stores numbers
 * as text and forgets rows and pending columns on clear.
 */
#include "NSDBDataModel.h"

#include <gtest/gtest.h>

using NSUI::NSDBDataModel;

namespace {

TEST(NSDBDataModelTest, CollectsRowsOfTextColumns)
{
    NSDBDataModel model;
    model.addColumn("a");
    model.addColumn(-42);
    model.endRow();
    model.addColumn(std::string("b"));
    model.endRow();
    model.endRow(); // an empty row is a row too

    ASSERT_EQ(model.getRowCount(), 3);
    EXPECT_EQ(model.getColumnCount(0), 2);
    EXPECT_EQ(model.getColumnCount(1), 1);
    EXPECT_EQ(model.getColumnCount(2), 0);
    EXPECT_EQ(model.getValue(0, 0), "a");
    EXPECT_EQ(model.getValue(0, 1), "-42");
    EXPECT_EQ(model.getValue(1, 0), "b");

    // Row and column numbers outside the data give 0 or an empty text instead of failing.
    EXPECT_EQ(model.getColumnCount(-1), 0);
    EXPECT_EQ(model.getColumnCount(3), 0);
    EXPECT_EQ(model.getValue(1, 1), "");
    EXPECT_EQ(model.getValue(-1, 0), "");
    EXPECT_EQ(model.getValue(7, 0), "");

    model.addColumn("pending");
    model.clear();
    EXPECT_EQ(model.getRowCount(), 0);
    model.endRow();
    EXPECT_EQ(model.getColumnCount(0), 0); // the pending column went with clear()
}

} // namespace
