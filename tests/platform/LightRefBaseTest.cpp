/*
 * Checks that objects counted through LightRefBase and VirtualLightRefBase are destroyed exactly
 * once, when the last sp to them goes. The helper classes count destructor runs in a counter owned
 * by the test, which outlives the object and can be read after the inner block ends.
 */
#include <gtest/gtest.h>
#include <utils/LightRefBase.h>
#include <utils/StrongPointer.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using android::LightRefBase;
using android::sp;
using android::VirtualLightRefBase;

class Light : public LightRefBase<Light> {
  public:
    explicit Light(std::atomic<int>* destroyed) : destroyed_(destroyed) {}
    ~Light() { ++*destroyed_; }

  private:
    // Atomic because the thread that drops the last reference runs the destructor.
    std::atomic<int>* destroyed_;
};

class VirtualChild : public VirtualLightRefBase {
  public:
    explicit VirtualChild(int* destroyed) : destroyed_(destroyed) {}
    ~VirtualChild() override { ++*destroyed_; }

  private:
    int* destroyed_;
};

TEST(LightRefBaseTest, ConcurrentReferencesDeleteExactlyOnce) {
    std::atomic<int> destroyed{0};
    {
        sp<Light> shared(new Light(&destroyed));
        std::vector<std::thread> threads;
        threads.reserve(8);
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 50000; ++i) {
                    // Each pass takes and drops one reference, 400000 pairs over eight threads. A
                    // lost update would leave a count other than 1 or delete the object early.
                    sp<Light> copy = shared;  // NOLINT(performance-unnecessary-copy-initialization)
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(shared->getStrongCount(), 1);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(LightRefBaseTest, VirtualLightRefBaseDeletesThroughTheDerivedDestructor) {
    int destroyed = 0;
    {
        // The sp knows only the base type, so ~VirtualChild() runs only if deletion goes through a
        // virtual destructor.
        sp<VirtualLightRefBase> base(new VirtualChild(&destroyed));
        EXPECT_EQ(base->getStrongCount(), 1);
    }
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
