/*
 * Checks the reference counting of android::RefBase with sp and wp: when the hooks run, when the
 * object is deleted, and when a weak pointer can still be promoted. Tracked reports its hooks and
 * destructor into an Events that lives on the test's stack, so the counts can still be read after
 * the object is gone. Later tests cover virtual inheritance, weak pointer identity when an address
 * is reused, and races between threads that copy, promote and release.
 */
#include <gtest/gtest.h>
#include <utils/RefBase.h>

#include <atomic>
#include <cstddef>
#include <set>
#include <thread>
#include <vector>

namespace {

using android::RefBase;
using android::sp;
using android::wp;

// Records the hooks it sees and its own destruction.
struct Events {
    // Atomic because the last release, and with it the destructor, may happen on another thread
    // than the one that reads the counts.
    std::atomic<int> firstRef{0};
    std::atomic<int> lastStrong{0};
    std::atomic<int> lastWeak{0};
    std::atomic<int> destroyed{0};
};

class Tracked : public RefBase {
  public:
    explicit Tracked(Events& events, bool weakLifetime = false) : events_(events) {
        if (weakLifetime) extendObjectLifetime(OBJECT_LIFETIME_WEAK);
    }
    ~Tracked() override { ++events_.destroyed; }

    bool refuseRevival = false;

  protected:
    void onFirstRef() override { ++events_.firstRef; }
    void onLastStrongRef(const void*) override { ++events_.lastStrong; }
    void onLastWeakRef(const void*) override { ++events_.lastWeak; }
    // A weak-lifetime object is asked here when a promotion finds no strong reference left; false
    // makes promote() return null.
    bool onIncStrongAttempted(uint32_t flags, const void* id) override {
        return !refuseRevival && RefBase::onIncStrongAttempted(flags, id);
    }

  private:
    // Must outlive the object, since the destructor still writes to it. The tests declare Events
    // before their pointers, and locals are destroyed in reverse order.
    Events& events_;
};

// Virtual inheritance, as the HIDL interfaces use it.
struct Interface : public virtual RefBase {};
struct Implementation : public Interface {
    explicit Implementation(Events& e) : events(e) {}
    ~Implementation() override { ++events.destroyed; }
    Events& events;
};

TEST(RefBaseTest, LastStrongReferenceRunsHooksInOrderThenDeletes) {
    Events events;
    {
        sp<Tracked> a(new Tracked(events));
        EXPECT_EQ(events.firstRef, 1);
        EXPECT_EQ(a->getStrongCount(), 1);
        sp<Tracked> b = a;
        EXPECT_EQ(a->getStrongCount(), 2);
        EXPECT_EQ(events.firstRef, 1);
        b.clear();
        EXPECT_EQ(events.lastStrong, 0);
        EXPECT_EQ(events.destroyed, 0);
    }
    EXPECT_EQ(events.lastStrong, 1);
    EXPECT_EQ(events.destroyed, 1);
    // This hook belongs to objects with weak lifetime; here the last strong reference has already
    // ended the object.
    EXPECT_EQ(events.lastWeak, 0);
}

TEST(RefBaseTest, PromoteSucceedsWhileStrongReferencesExistAndFailsAfter) {
    Events events;
    sp<Tracked> strong(new Tracked(events));
    wp<Tracked> weak = strong;
    {
        sp<Tracked> promoted = weak.promote();
        ASSERT_NE(promoted, nullptr);
        EXPECT_EQ(promoted, strong);
        EXPECT_EQ(strong->getStrongCount(), 2);
    }
    strong.clear();
    EXPECT_EQ(events.destroyed, 1);
    EXPECT_EQ(weak.promote(), nullptr);
    EXPECT_EQ(events.firstRef, 1);
}

TEST(RefBaseTest, PromoteOfNeverStrongObjectTakesTheFirstReference) {
    Events events;
    Tracked* raw = new Tracked(events);
    wp<Tracked> weak(raw);
    // No sp has held the object yet, so the promotion counts as its first strong reference and,
    // when cleared, as its last.
    sp<Tracked> promoted = weak.promote();
    ASSERT_EQ(promoted.get(), raw);
    EXPECT_EQ(events.firstRef, 1);
    EXPECT_EQ(raw->getStrongCount(), 1);
    promoted.clear();
    EXPECT_EQ(events.destroyed, 1);
}

TEST(RefBaseTest, WeakLifetimeKeepsObjectUntilLastWeakReference) {
    Events events;
    sp<Tracked> strong(new Tracked(events, /*weakLifetime=*/true));
    wp<Tracked> weak = strong;
    strong.clear();
    EXPECT_EQ(events.lastStrong, 1);
    EXPECT_EQ(events.destroyed, 0);

    // The object may be revived while it lives, unless it refuses.
    sp<Tracked> revived = weak.promote();
    ASSERT_NE(revived, nullptr);
    revived->refuseRevival = true;
    revived.clear();
    // The object is still alive through weak here, so null comes from the refusal and not from its
    // death.
    EXPECT_EQ(weak.promote(), nullptr);

    weak.clear();
    EXPECT_EQ(events.lastWeak, 1);
    EXPECT_EQ(events.destroyed, 1);
}

TEST(RefBaseTest, WorksThroughVirtualBaseAndConversions) {
    Events events;
    // Declared outside the block, so the object survives impl and weak and dies when base is
    // reset.
    sp<Interface> base;
    {
        sp<Implementation> impl(new Implementation(events));
        base = impl;
        wp<Interface> weak(impl);
        EXPECT_EQ(weak.promote(), base);
    }
    EXPECT_EQ(events.destroyed, 0);
    base = nullptr;
    EXPECT_EQ(events.destroyed, 1);
}

// Every object of this class is built in the same block, as an allocator reuses a freed one, so
// a new object has the address of the dead one before it.
class Reused : public RefBase {
  public:
    // Deletion frees nothing, and a second live object would overwrite the first, so a test must
    // drop one Reused before it builds the next.
    static void* operator new(size_t) { return sBlock; }
    static void operator delete(void*) {}

  private:
    alignas(std::max_align_t) static unsigned char sBlock[64];
};
alignas(std::max_align_t) unsigned char Reused::sBlock[64];
static_assert(sizeof(Reused) <= 64);

TEST(RefBaseTest, WeakPointersTellADeadObjectFromANewOneAtItsAddress) {
    sp<Reused> first(new Reused);
    wp<Reused> stale = first;
    first.clear();
    sp<Reused> second(new Reused);
    wp<Reused> fresh = second;
    // The checks below mean nothing unless both objects really had the same address.
    ASSERT_EQ(stale.unsafe_get(), second.get());

    EXPECT_FALSE(stale == second);
    EXPECT_TRUE(stale != second);
    EXPECT_TRUE(fresh == second);
    EXPECT_FALSE(fresh != second);
    EXPECT_FALSE(stale == fresh);
    EXPECT_TRUE(stale != fresh);
    // Ordering agrees with equality, so ordered containers keep both.
    EXPECT_NE(stale < fresh, fresh < stale);
    EXPECT_EQ(stale <= fresh, !(fresh < stale));
    EXPECT_EQ(stale >= fresh, !(stale < fresh));
    EXPECT_EQ(stale > fresh, fresh < stale);
    // Three are inserted, but fresh and the temporary refer to the same object, so two remain.
    const std::set<wp<Reused>> links{stale, fresh, wp<Reused>(second)};
    EXPECT_EQ(links.size(), 2u);
    EXPECT_EQ(links.count(stale), 1u);

    // A raw pointer has no identity beyond its address; null matches only null.
    EXPECT_TRUE(stale == second.get());
    EXPECT_TRUE(wp<Reused>() == sp<Reused>());
    EXPECT_FALSE(fresh == sp<Reused>());
    EXPECT_FALSE(wp<Reused>() == second);
}

TEST(RefBaseTest, ConcurrentCopiesAndPromotesDeleteExactlyOnce) {
    constexpr int kThreads = 8;
    constexpr int kIterations = 20000;
    for (int round = 0; round < 20; ++round) {
        Events events;
        sp<Tracked> shared(new Tracked(events));
        wp<Tracked> weak = shared;
        // Holds the threads back until all eight exist, so their loops overlap.
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        threads.reserve(kThreads);
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                while (!go) std::this_thread::yield();
                for (int i = 0; i < kIterations; ++i) {
                    // Four threads copy and four promote. shared keeps one strong reference until
                    // the join, so a promotion must never fail.
                    if (t % 2 == 0) {
                        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
                        sp<Tracked> copy = shared;
                        wp<Tracked> moreWeak = copy;
                    } else {
                        sp<Tracked> promoted = weak.promote();
                        ASSERT_NE(promoted, nullptr);
                    }
                }
            });
        }
        go = true;
        for (std::thread& thread : threads) thread.join();
        // The 8 * 20000 = 160000 temporary strong references of the round must all be given back,
        // leaving the one in shared.
        EXPECT_EQ(shared->getStrongCount(), 1);
        EXPECT_EQ(events.destroyed, 0);
        shared.clear();
        EXPECT_EQ(events.destroyed, 1);
        EXPECT_EQ(events.lastStrong, 1);
    }
}

TEST(RefBaseTest, RacingLastReleaseAndPromoteNeverResurrects) {
    for (int round = 0; round < 2000; ++round) {
        Events events;
        sp<Tracked> shared(new Tracked(events));
        wp<Tracked> weak = shared;
        std::atomic<int> promotedAfterDeath{0};
        // Either clear() takes the last reference first and promote() yields null from then on, or
        // a promotion wins and p's own release deletes the object on this thread. Holding p while
        // destroyed is already 1 would mean a dead object was revived.
        std::thread promoter([&] {
            for (int i = 0; i < 50; ++i) {
                sp<Tracked> p = weak.promote();
                if (p != nullptr && events.destroyed.load() != 0) ++promotedAfterDeath;
            }
        });
        shared.clear();
        promoter.join();
        EXPECT_EQ(promotedAfterDeath, 0);
        EXPECT_EQ(events.destroyed, 1);
        EXPECT_EQ(weak.promote(), nullptr);
    }
}

}  // namespace
