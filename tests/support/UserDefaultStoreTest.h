// UserDefaultStoreTest: a fixture whose tests get the engine's settings store
// in a fresh temporary folder, so no test reads or writes the user's real
// settings or another test's. SetUp drops any running instance and points the
// store at <folder>/UserDefault.xml; TearDown drops the instance (which writes
// the file out), points the store back at its default and removes the folder.
//
// The test's main thread.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

class UserDefaultStoreTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::string folder;
    std::string storePath; // <folder>/UserDefault.xml
};

} // namespace testing_support
