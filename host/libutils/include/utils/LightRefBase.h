#pragma once

#include <atomic>
#include <cstdint>

namespace android {

// Strong-only reference counting without weak references; the last decStrong deletes the
// object as its most derived type T.
template <class T>
class LightRefBase {
  public:
    LightRefBase() = default;

    void incStrong(const void* /*id*/) const { mCount.fetch_add(1, std::memory_order_relaxed); }
    void decStrong(const void* /*id*/) const {
        if (mCount.fetch_sub(1, std::memory_order_release) == 1) {
            std::atomic_thread_fence(std::memory_order_acquire);
            delete static_cast<const T*>(this);
        }
    }
    int32_t getStrongCount() const { return mCount.load(std::memory_order_relaxed); }

    using basetype = LightRefBase<T>;

    LightRefBase(const LightRefBase&) = delete;
    LightRefBase& operator=(const LightRefBase&) = delete;

  protected:
    ~LightRefBase() = default;

  private:
    mutable std::atomic<int32_t> mCount{0};
};

// LightRefBase for class hierarchies: deletes through the virtual destructor.
class VirtualLightRefBase : public LightRefBase<VirtualLightRefBase> {
  public:
    virtual ~VirtualLightRefBase() = default;
};

}  // namespace android
