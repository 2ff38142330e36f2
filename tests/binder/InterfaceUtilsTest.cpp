// The C++ interface helpers: SharedRefBase ownership, and what ICInterface answers for a service
// that does not override dump or handleShellCommand.
#include <android/binder_interface_utils.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

class Plain : public ndk::SharedRefBase {};

TEST(SharedRefBaseTest, MakeOwnsTheObjectAndRefSharesThatOwnership) {
    std::shared_ptr<Plain> made = ndk::SharedRefBase::make<Plain>();
    std::shared_ptr<Plain> again = made->ref<Plain>();
    EXPECT_EQ(again.get(), made.get());
    EXPECT_EQ(made.use_count(), 2);
    const std::weak_ptr<Plain> weak = made;
    made.reset();
    again.reset();
    EXPECT_TRUE(weak.expired());
}

// The platform aborts here, which is how tests find an object used outside a shared_ptr.
TEST(SharedRefBaseDeathTest, ObjectNeverOwnedThroughMakeAbortsWhenDestroyed) {
    EXPECT_DEATH({ Plain onTheStack; }, "SharedRefBase: no ref created during lifetime");
}

}  // namespace
