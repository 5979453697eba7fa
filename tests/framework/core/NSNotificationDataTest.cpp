/*
 * Checks how a notification payload treats the two kinds of pointer it carries and what init()
 * resets. Tracked objects bump a counter owned by the test when they are destroyed, which tells a
 * kept reference from a dropped one. Reference counts are read only while the test still holds its
 * own reference.
 */
#include "NSNotificationData.h"

#include "base/Ref.h"

#include <gtest/gtest.h>

namespace {

class Tracked : public cocos2d::Ref
{
public:
    explicit Tracked(int* freed) : _freed(freed) {}
    ~Tracked() override { ++*_freed; }

private:
    int* _freed;
};

TEST(NSNotificationDataTest, HoldsOneReferenceToItsObjectAndNoneToItsUserData)
{
    int freed = 0;
    auto* first = new Tracked(&freed);
    auto* second = new Tracked(&freed);
    int userData = 7;

    auto* data = new NSUI::NSNotificationData();
    data->setObject(first);
    data->setObject(first); // the same object again must not free it
    EXPECT_EQ(first->getReferenceCount(), 2u);
    data->setObject(second);
    EXPECT_EQ(first->getReferenceCount(), 1u);
    EXPECT_EQ(second->getReferenceCount(), 2u);
    data->setUserData(&userData);
    first->release();
    second->release();
    // The swap already dropped the payload's reference to first, so the test's release was its
    // last; second goes from 2 to 1 and lives on.
    EXPECT_EQ(freed, 1);

    data->release();
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(userData, 7);
}

TEST(NSNotificationDataTest, InitPutsEveryFieldBack)
{
    int freed = 0;
    int userData = 0;
    auto* data = new NSUI::NSNotificationData();
    data->setStringValue("{\"ww\":\"400\"}");
    data->setIntValue(-3);
    data->setFloatValue(1.5f);
    data->setIndexValue(9);
    data->setUintValue(0xfffffff0u);
    data->setObject(new Tracked(&freed));
    data->getObject()->release(); // the payload now holds the only reference
    data->setUserData(&userData);

    EXPECT_TRUE(data->init());
    EXPECT_EQ(data->getStringValue(), "");
    EXPECT_EQ(data->getIntValue(), 0);
    EXPECT_EQ(data->getFloatValue(), 0.0f);
    EXPECT_EQ(data->getIndexValue(), 0);
    EXPECT_EQ(data->getUintValue(), 0u);
    EXPECT_EQ(data->getObject(), nullptr);
    EXPECT_EQ(data->getUserData(), nullptr);
    // The count went 1, 2, 1 through new, setObject and release, so init() letting go destroys the
    // object.
    EXPECT_EQ(freed, 1);
    data->release();
}

} // namespace
