#include <log/log.h>
#include <utils/RefBase.h>

#include <atomic>

namespace android {

namespace {

// The strong count starts here so that the first incStrong is recognisable and runs
// onFirstRef exactly once.
constexpr int32_t kInitialStrongValue = 1 << 28;

}  // namespace

// The counts live apart from the object, so weak pointers can still ask about an object
// whose strong references are all gone.
class RefBase::weakref_impl : public RefBase::weakref_type {
  public:
    explicit weakref_impl(RefBase* base) : mBase(base) {}

    std::atomic<int32_t> mStrong{kInitialStrongValue};
    std::atomic<int32_t> mWeak{0};
    std::atomic<int32_t> mFlags{OBJECT_LIFETIME_STRONG};
    RefBase* const mBase;

    bool weakLifetime() const {
        return (mFlags.load(std::memory_order_relaxed) & OBJECT_LIFETIME_MASK) ==
               OBJECT_LIFETIME_WEAK;
    }
};

RefBase::RefBase() : mRefs(new weakref_impl(this)) {}

RefBase::~RefBase() {
    const int32_t strong = mRefs->mStrong.load(std::memory_order_relaxed);
    const int32_t weak = mRefs->mWeak.load(std::memory_order_relaxed);
    if (mRefs->weakLifetime()) {
        // Destroyed by the last decWeak (weak is 0 then) or directly before any reference.
        if (weak == 0) delete mRefs;
    } else if (strong == kInitialStrongValue) {
        // Never strongly referenced, so destroyed by its owner: the counts go with it unless
        // weak pointers still hold them, in which case they must stay valid for those.
        if (weak == 0) {
            delete mRefs;
        } else {
            ALOGW("RefBase: object %p destroyed while %d weak references remain", this, weak);
        }
    }
    // Otherwise the strong count reached zero and the decWeak that follows frees the counts.
}

void RefBase::incStrong(const void* id) const {
    mRefs->incWeak(id);
    const int32_t c = mRefs->mStrong.fetch_add(1, std::memory_order_relaxed);
    if (c != kInitialStrongValue) return;
    mRefs->mStrong.fetch_sub(kInitialStrongValue, std::memory_order_relaxed);
    const_cast<RefBase*>(this)->onFirstRef();
}

void RefBase::forceIncStrong(const void* id) const {
    incStrong(id);
}

void RefBase::decStrong(const void* id) const {
    weakref_impl* const refs = mRefs;
    const int32_t c = refs->mStrong.fetch_sub(1, std::memory_order_release);
    LOG_ALWAYS_FATAL_IF(c <= 0 || c == kInitialStrongValue,
                        "decStrong() called on %p too many times", refs);
    if (c == 1) {
        std::atomic_thread_fence(std::memory_order_acquire);
        const_cast<RefBase*>(this)->onLastStrongRef(id);
        if (!refs->weakLifetime()) delete this;
    }
    // The object may be gone now; only the counts are used from here on.
    refs->decWeak(id);
}

int32_t RefBase::getStrongCount() const {
    return mRefs->mStrong.load(std::memory_order_relaxed);
}

void RefBase::extendObjectLifetime(int32_t mode) {
    mRefs->mFlags.fetch_or(mode, std::memory_order_relaxed);
}

void RefBase::onFirstRef() {}

void RefBase::onLastStrongRef(const void* /*id*/) {}

bool RefBase::onIncStrongAttempted(uint32_t flags, const void* /*id*/) {
    return (flags & FIRST_INC_STRONG) != 0;
}

void RefBase::onLastWeakRef(const void* /*id*/) {}

RefBase::weakref_type* RefBase::createWeak(const void* id) const {
    mRefs->incWeak(id);
    return mRefs;
}

RefBase::weakref_type* RefBase::getWeakRefs() const {
    return mRefs;
}

RefBase* RefBase::weakref_type::refBase() const {
    return static_cast<const weakref_impl*>(this)->mBase;
}

void RefBase::weakref_type::incWeak(const void* /*id*/) {
    static_cast<weakref_impl*>(this)->mWeak.fetch_add(1, std::memory_order_relaxed);
}

void RefBase::weakref_type::decWeak(const void* id) {
    weakref_impl* const impl = static_cast<weakref_impl*>(this);
    const int32_t c = impl->mWeak.fetch_sub(1, std::memory_order_release);
    LOG_ALWAYS_FATAL_IF(c <= 0, "decWeak() called on %p too many times", impl);
    if (c != 1) return;
    std::atomic_thread_fence(std::memory_order_acquire);

    if (!impl->weakLifetime()) {
        if (impl->mStrong.load(std::memory_order_relaxed) == kInitialStrongValue) {
            // Only weak references ever existed: the owner still has to destroy the object,
            // and its destructor frees the counts.
            return;
        }
        delete impl;
    } else {
        impl->mBase->onLastWeakRef(id);
        delete impl->mBase;
    }
}

bool RefBase::weakref_type::attemptIncStrong(const void* id) {
    incWeak(id);
    weakref_impl* const impl = static_cast<weakref_impl*>(this);

    int32_t current = impl->mStrong.load(std::memory_order_relaxed);
    while (current > 0 && current != kInitialStrongValue) {
        if (impl->mStrong.compare_exchange_weak(current, current + 1, std::memory_order_relaxed)) {
            return true;
        }
    }

    if (!impl->weakLifetime()) {
        // Strong lifetime: at zero the object is gone or going; before the first strong
        // reference it may still be taken.
        while (current > 0) {
            if (impl->mStrong.compare_exchange_weak(current, current + 1,
                                                    std::memory_order_relaxed)) {
                break;
            }
        }
        if (current <= 0) {
            decWeak(id);
            return false;
        }
    } else {
        // Weak lifetime: the object is alive as long as we hold a weak reference; the object
        // decides whether it may be revived.
        if (!impl->mBase->onIncStrongAttempted(FIRST_INC_STRONG, id)) {
            decWeak(id);
            return false;
        }
        current = impl->mStrong.fetch_add(1, std::memory_order_relaxed);
    }

    if (current == kInitialStrongValue) {
        impl->mStrong.fetch_sub(kInitialStrongValue, std::memory_order_relaxed);
        impl->mBase->onFirstRef();
    }
    return true;
}

bool RefBase::weakref_type::attemptIncWeak(const void* /*id*/) {
    weakref_impl* const impl = static_cast<weakref_impl*>(this);
    int32_t current = impl->mWeak.load(std::memory_order_relaxed);
    while (current > 0) {
        if (impl->mWeak.compare_exchange_weak(current, current + 1, std::memory_order_relaxed)) {
            return true;
        }
    }
    return false;
}

int32_t RefBase::weakref_type::getWeakCount() const {
    return static_cast<const weakref_impl*>(this)->mWeak.load(std::memory_order_relaxed);
}

}  // namespace android
