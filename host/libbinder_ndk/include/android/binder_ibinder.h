#pragma once

#include <android/binder_parcel.h>
#include <android/binder_status.h>
#include <stdint.h>
#include <sys/cdefs.h>
#include <sys/types.h>

__BEGIN_DECLS

typedef uint32_t transaction_code_t;
typedef uint32_t binder_flags_t;

enum {
    FIRST_CALL_TRANSACTION = 0x00000001,
    LAST_CALL_TRANSACTION = 0x00ffffff,
};

enum {
    FLAG_ONEWAY = 0x01,
};

// A binder object: local (AIBinder_new) or a proxy of one in another process.
struct AIBinder;
typedef struct AIBinder AIBinder;

// A weak reference to a binder; AIBinder_Weak_promote gives a strong one while it lives.
struct AIBinder_Weak;
typedef struct AIBinder_Weak AIBinder_Weak;

// The behaviour shared by the binders of one interface descriptor.
struct AIBinder_Class;
typedef struct AIBinder_Class AIBinder_Class;

struct AIBinder_DeathRecipient;
typedef struct AIBinder_DeathRecipient AIBinder_DeathRecipient;

typedef void* (*AIBinder_Class_onCreate)(void* args);
typedef void (*AIBinder_Class_onDestroy)(void* userData);
typedef binder_status_t (*AIBinder_Class_onTransact)(AIBinder* binder, transaction_code_t code,
                                                     const AParcel* in, AParcel* out);
typedef binder_status_t (*AIBinder_onDump)(AIBinder* binder, int fd, const char** args,
                                           uint32_t numArgs);

// Defined once per interface and never freed. `descriptor` is copied.
AIBinder_Class* AIBinder_Class_define(const char* interfaceDescriptor,
                                      AIBinder_Class_onCreate onCreate,
                                      AIBinder_Class_onDestroy onDestroy,
                                      AIBinder_Class_onTransact onTransact);
// Without one, a dump of the class's binders writes nothing and answers STATUS_OK.
void AIBinder_Class_setOnDump(AIBinder_Class* clazz, AIBinder_onDump onDump);

// A new local binder with one strong reference; its user data is onCreate(args) and
// onDestroy(userData) runs when the last strong reference goes.
AIBinder* AIBinder_new(const AIBinder_Class* clazz, void* args);
bool AIBinder_isRemote(const AIBinder* binder);
bool AIBinder_isAlive(const AIBinder* binder);
// STATUS_OK when the object answers; STATUS_DEAD_OBJECT when its process is gone.
binder_status_t AIBinder_ping(AIBinder* binder);

// No-ops on null.
void AIBinder_incStrong(AIBinder* binder);
void AIBinder_decStrong(AIBinder* binder);
int32_t AIBinder_debugGetRefCount(AIBinder* binder);

// True if the binder has this class already, or is remote with the class's descriptor.
bool AIBinder_associateClass(AIBinder* binder, const AIBinder_Class* clazz);
const AIBinder_Class* AIBinder_getClass(AIBinder* binder);
// Null for a remote binder.
void* AIBinder_getUserData(AIBinder* binder);

// Creates *in and writes the interface token; STATUS_INVALID_OPERATION without a class.
binder_status_t AIBinder_prepareTransaction(AIBinder* binder, AParcel** in);
// Always deletes *in. On success *out is a new parcel the caller deletes; null on error.
binder_status_t AIBinder_transact(AIBinder* binder, transaction_code_t code, AParcel** in,
                                  AParcel** out, binder_flags_t flags);

// Asks the binder's class to dump its state to fd (a device's dumpsys), here or in its process;
// the answer is the dump's status. fd stays the caller's.
binder_status_t AIBinder_dump(AIBinder* binder, int fd, const char** args, uint32_t numArgs);

// The caller of the transaction being served, or this process outside one.
uid_t AIBinder_getCallingUid(void);
pid_t AIBinder_getCallingPid(void);

AIBinder_Weak* AIBinder_Weak_new(AIBinder* binder);
void AIBinder_Weak_delete(AIBinder_Weak* weakBinder);
// A +1 strong reference, or null once the binder is gone.
AIBinder* AIBinder_Weak_promote(AIBinder_Weak* weakBinder);

typedef void (*AIBinder_DeathRecipient_onBinderDied)(void* cookie);
AIBinder_DeathRecipient* AIBinder_DeathRecipient_new(AIBinder_DeathRecipient_onBinderDied onDied);
void AIBinder_DeathRecipient_delete(AIBinder_DeathRecipient* recipient);
// Local binders never die: STATUS_INVALID_OPERATION. The recipient runs once, on the thread
// that first finds the peer gone.
binder_status_t AIBinder_linkToDeath(AIBinder* binder, AIBinder_DeathRecipient* recipient,
                                     void* cookie);
// STATUS_NAME_NOT_FOUND if that recipient and cookie were not linked.
binder_status_t AIBinder_unlinkToDeath(AIBinder* binder, AIBinder_DeathRecipient* recipient,
                                       void* cookie);

__END_DECLS
