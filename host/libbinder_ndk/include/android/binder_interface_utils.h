#pragma once

#include <android/binder_auto_utils.h>
#include <android/binder_ibinder.h>
#include <android/binder_shell.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

namespace ndk {

// Shared ownership for binder objects: created only through make(), then shared by ref().
class SharedRefBase {
  public:
    SharedRefBase() = default;
    // Misuse ends the process, as on the platform, so that tests cannot miss it: an object that
    // no shared_ptr ever owned (on the stack, a member), or one destroyed while its owner lives.
    virtual ~SharedRefBase() {
        if (!mRefd) abortWith("SharedRefBase: no ref created during lifetime");
        if (!mThis.expired()) {
            abortWith(
                    "SharedRefBase: destructed but still able to lock weak_ptr. Is this object "
                    "double-owned?");
        }
    }
    SharedRefBase(const SharedRefBase&) = delete;
    SharedRefBase& operator=(const SharedRefBase&) = delete;

    std::shared_ptr<SharedRefBase> ref() { return mThis.lock(); }
    template <class C>
    std::shared_ptr<C> ref() {
        return std::static_pointer_cast<C>(ref());
    }

    template <class T, class... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        std::shared_ptr<T> t(new T(std::forward<Args>(args)...));
        static_cast<SharedRefBase*>(t.get())->adopt(t);
        return t;
    }

    static void operator delete(void* p) { ::operator delete(p); }

  private:
    [[noreturn]] static void abortWith(const char* message) {
        std::fprintf(stderr, "%s\n", message);
        std::abort();
    }

    // Private so that the only owner is the shared_ptr that make() builds.
    static void* operator new(size_t size) { return ::operator new(size); }

    void adopt(const std::shared_ptr<SharedRefBase>& self) {
        mThis = self;
        mRefd = true;
    }

    std::weak_ptr<SharedRefBase> mThis;
    bool mRefd = false;
};

// The root of every NDK interface.
class ICInterface : public SharedRefBase {
  public:
    ICInterface() = default;
    ~ICInterface() override = default;

    virtual SpAIBinder asBinder() = 0;
    virtual bool isRemote() = 0;
    virtual binder_status_t dump(int /*fd*/, const char** /*args*/, uint32_t /*numArgs*/) {
        return STATUS_OK;
    }
    virtual binder_status_t handleShellCommand(int /*in*/, int /*out*/, int /*err*/,
                                               const char** /*argv*/, uint32_t /*argc*/) {
        return STATUS_OK;
    }

    // The local interface a binder was made for, or null (remote or foreign binder).
    static std::shared_ptr<ICInterface> asInterface(AIBinder* binder);

    // A class whose binders hold a strong reference to the interface passed to AIBinder_new.
    static AIBinder_Class* defineClass(const char* interfaceDescriptor,
                                       AIBinder_Class_onTransact onTransact);

  private:
    struct Data {
        std::shared_ptr<ICInterface> interface;
    };
    static void* onCreate(void* args);
    static void onDestroy(void* userData);
    static binder_status_t onDump(AIBinder* binder, int fd, const char** args, uint32_t numArgs);
    static binder_status_t onShellCommand(AIBinder* binder, int in, int out, int err,
                                          const char** argv, uint32_t argc);
};

// The server side of interface I: makes its binder on first use and keeps only a weak reference,
// since the binder holds the interface.
template <class I>
class BnCInterface : public I {
  public:
    BnCInterface() = default;
    ~BnCInterface() override = default;

    SpAIBinder asBinder() override {
        std::lock_guard<std::mutex> lock(mMutex);
        SpAIBinder binder = mWeakBinder.promote();
        if (binder.get() == nullptr) {
            binder = createBinder();
            mWeakBinder.set(AIBinder_Weak_new(binder.get()));
        }
        return binder;
    }
    bool isRemote() override { return false; }

  protected:
    virtual SpAIBinder createBinder() = 0;

  private:
    std::mutex mMutex;
    ScopedAIBinder_Weak mWeakBinder;
};

// The client side of interface I, over a remote binder.
template <class I>
class BpCInterface : public I {
  public:
    explicit BpCInterface(const SpAIBinder& binder) : mBinder(binder) {}
    ~BpCInterface() override = default;

    SpAIBinder asBinder() override { return mBinder; }
    bool isRemote() override { return AIBinder_isRemote(mBinder.get()); }

  private:
    SpAIBinder mBinder;
};

inline std::shared_ptr<ICInterface> ICInterface::asInterface(AIBinder* binder) {
    if (binder == nullptr) return nullptr;
    void* userData = AIBinder_getUserData(binder);
    if (userData == nullptr) return nullptr;
    return static_cast<Data*>(userData)->interface;
}

inline AIBinder_Class* ICInterface::defineClass(const char* interfaceDescriptor,
                                                AIBinder_Class_onTransact onTransact) {
    AIBinder_Class* clazz =
            AIBinder_Class_define(interfaceDescriptor, onCreate, onDestroy, onTransact);
    if (clazz == nullptr) return nullptr;
    // Whether a subclass overrides these is not known here; the defaults answer OK.
    AIBinder_Class_setOnDump(clazz, onDump);
    AIBinder_Class_setHandleShellCommand(clazz, onShellCommand);
    return clazz;
}

inline void* ICInterface::onCreate(void* args) {
    std::shared_ptr<ICInterface> interface = static_cast<ICInterface*>(args)->ref<ICInterface>();
    return std::make_unique<Data>(Data{std::move(interface)}).release();
}

inline void ICInterface::onDestroy(void* userData) {
    std::unique_ptr<Data> data(static_cast<Data*>(userData));
}

inline binder_status_t ICInterface::onDump(AIBinder* binder, int fd, const char** args,
                                           uint32_t numArgs) {
    std::shared_ptr<ICInterface> interface = asInterface(binder);
    return interface ? interface->dump(fd, args, numArgs) : STATUS_DEAD_OBJECT;
}

inline binder_status_t ICInterface::onShellCommand(AIBinder* binder, int in, int out, int err,
                                                   const char** argv, uint32_t argc) {
    std::shared_ptr<ICInterface> interface = asInterface(binder);
    return interface ? interface->handleShellCommand(in, out, err, argv, argc) : STATUS_DEAD_OBJECT;
}

}  // namespace ndk
