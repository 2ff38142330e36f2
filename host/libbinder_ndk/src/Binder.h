#pragma once

#include <android/binder_ibinder.h>
#include <android/binder_shell.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hostipc/Client.h"
#include "hostipc/Message.h"

// Transactions the runtime answers itself, outside the user range, as binder's.
inline constexpr transaction_code_t kPingTransaction = 0x5f504e47;          // '_PNG'
inline constexpr transaction_code_t kInterfaceTransaction = 0x5f4e5446;     // '_NTF'
inline constexpr transaction_code_t kDumpTransaction = 0x5f444d50;          // '_DMP'
inline constexpr transaction_code_t kShellCommandTransaction = 0x5f434d44;  // '_CMD'

struct AIBinder_Class {
    std::string descriptor;
    AIBinder_Class_onCreate onCreate = nullptr;
    AIBinder_Class_onDestroy onDestroy = nullptr;
    AIBinder_Class_onTransact onTransact = nullptr;
    AIBinder_onDump onDump = nullptr;
    AIBinder_handleShellCommand handleShellCommand = nullptr;
};

struct AIBinder_DeathRecipient {
    struct State {
        AIBinder_DeathRecipient_onBinderDied onDied;
        std::atomic<bool> deleted{false};
    };
    std::shared_ptr<State> state;
};

// What weak references of one binder share: the binder while it lives.
struct WeakState {
    std::mutex mutex;
    AIBinder* binder = nullptr;
};

// A +1 reference to the binder while it lives, else null.
AIBinder* promoteWeak(WeakState& state);

struct AIBinder {
    explicit AIBinder(const AIBinder_Class* clazz);
    virtual ~AIBinder();
    AIBinder(const AIBinder&) = delete;
    AIBinder& operator=(const AIBinder&) = delete;

    virtual bool isRemote() const = 0;

    std::atomic<int32_t> strong{1};
    std::atomic<const AIBinder_Class*> clazz;
    std::shared_ptr<WeakState> weak = std::make_shared<WeakState>();
};

struct LocalBinder : AIBinder {
    LocalBinder(const AIBinder_Class* clazz, void* args);
    ~LocalBinder() override;
    bool isRemote() const override { return false; }

    void* userData = nullptr;
};

struct RemoteBinder : AIBinder {
    explicit RemoteBinder(std::shared_ptr<hostipc::Client> client);
    bool isRemote() const override { return true; }

    // Runs the linked recipients once, when a call finds the peer gone.
    void reportDeath();

    const std::shared_ptr<hostipc::Client> client;
    std::mutex mutex;
    std::string descriptor;  // asked once, when a class is first associated
    struct Link {
        std::shared_ptr<AIBinder_DeathRecipient::State> recipient;
        void* cookie;
    };
    std::vector<Link> links;
    bool dead = false;
};

// Serves one request on a local binder: the meta transactions, then the interface token check,
// then the class's onTransact. Fills *reply's data and fds; returns the transaction status.
binder_status_t serveTransaction(LocalBinder* binder, const hostipc::Message& request,
                                 AParcel* reply);

// Sends a transaction of any code, the meta ones included. *out is set only on success.
binder_status_t transactAny(AIBinder* binder, transaction_code_t code, AParcel* in, AParcel** out,
                            binder_flags_t flags);
