/*
 * Checks the strong pointer sp: copies, moves, assignments, conversion to a base type, comparison
 * and hashing. Counted adds one to an int owned by the test when it is destroyed, so a test can
 * read both the reference count and the number of deleted objects.
 */
#include <gtest/gtest.h>
#include <utils/RefBase.h>
#include <utils/StrongPointer.h>

#include <unordered_set>
#include <utility>

namespace {

using android::RefBase;
using android::sp;

class Counted : public RefBase {
  public:
    explicit Counted(int* destroyed) : destroyed_(destroyed) {}
    ~Counted() override { ++*destroyed_; }

  private:
    int* destroyed_;
};

class Derived : public Counted {
  public:
    using Counted::Counted;
};

TEST(StrongPointerTest, CopyMoveAndAssignKeepTheCountRight) {
    int destroyed = 0;
    sp<Counted> a(new Counted(&destroyed));
    sp<Counted> b(a);
    EXPECT_EQ(a->getStrongCount(), 2);
    sp<Counted> c(std::move(b));
    EXPECT_EQ(b, nullptr);  // NOLINT(bugprone-use-after-move): a moved-from sp is empty
    EXPECT_EQ(a->getStrongCount(), 2);
    sp<Counted>& alias = c;
    c = alias;  // Self-assignment must not free the object.
    EXPECT_EQ(a->getStrongCount(), 2);
    // c gives up its own reference and takes over a's, so the count falls from 2 to 1 and nothing
    // is deleted.
    c = std::move(a);
    EXPECT_EQ(c->getStrongCount(), 1);
    EXPECT_EQ(destroyed, 0);
    // The first object loses its last reference here; both objects report to the same counter,
    // which then reads 1.
    c = new Counted(&destroyed);
    EXPECT_EQ(destroyed, 1);
    c = nullptr;
    EXPECT_EQ(destroyed, 2);
}

TEST(StrongPointerTest, ConvertsFromDerivedAndComparesByPointer) {
    int destroyed = 0;
    Derived* raw = new Derived(&destroyed);
    sp<Derived> derived(raw);
    sp<Counted> base = derived;
    EXPECT_TRUE(base == derived);
    EXPECT_TRUE(base == raw);
    EXPECT_TRUE(raw == base);
    EXPECT_FALSE(base != derived);
    EXPECT_TRUE(base != nullptr);
    EXPECT_FALSE(nullptr == base);
    EXPECT_TRUE(static_cast<bool>(base));

    sp<Counted> other(new Counted(&destroyed));
    EXPECT_NE(base, other);
    // Exactly one order must hold, whichever address is lower.
    EXPECT_TRUE((base < other) != (other < base));
    EXPECT_TRUE(base <= base && base >= base);

    // base is given twice and counted once.
    std::unordered_set<sp<Counted>> set{base, other, base};
    EXPECT_EQ(set.size(), 2u);
}

TEST(StrongPointerTest, NullPointerIsEmptyAndClearIsSafe) {
    sp<Counted> empty;
    sp<Counted> fromNull(nullptr);
    EXPECT_EQ(empty.get(), nullptr);
    EXPECT_EQ(empty, fromNull);
    EXPECT_FALSE(static_cast<bool>(empty));
    empty.clear();
    EXPECT_EQ(empty, nullptr);
}

}  // namespace
