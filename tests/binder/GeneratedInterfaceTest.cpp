/*
 * Exercises the generated display interface from both sides: through a proxy to a service in
 * another process, and on an object living in this one. The broad checks are driven by the
 * generated description, whose table gives each operation's code, name, parameter types and result
 * type. One helper turns a table entry into a raw transaction and compares the reply with what the
 * fake must answer. The remaining tests cover the meta codes, the conversion from binder to
 * interface, and the default implementation. Tests that need another process start it first and
 * look its service up only once it reports ready.
 */
#include <aidl/vendor/display/output/BpDisplayOutputManager.h>
#include <aidl/vendor/display/output/IDisplayOutputManager.h>
#include <aidl/vendor/display/output/IDisplayOutputManagerDescription.h>
#include <android/binder_manager.h>
#include <android/binder_parcel_utils.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeDisplayOutputManager.h"
#include "RawService.h"
#include "ServiceProcess.h"

namespace {

using aidl::vendor::display::output::IDisplayOutputManager;
using Description = aidl::vendor::display::output::IDisplayOutputManagerDescription;
using Type = Description::AidlType;

// The descriptor followed by "/default" is the name under which these tests look the service up.
const std::string kInstance = std::string(IDisplayOutputManager::descriptor) + "/default";

// Calls one operation by its code, with arguments made from its parameter types, and checks
// that the fake's answer for that operation and those arguments comes back.
void expectOperationAnswers(AIBinder* binder, const Description::Operation& op) {
    // Names the operation in any failure below, since the callers run this for a whole table. A
    // failed ASSERT leaves only this function, so the caller's loop goes on to the next operation.
    SCOPED_TRACE(op.name);
    ndk::ScopedAParcel in;
    // Prepares the parcel with the interface token, which must precede the arguments. The binder
    // needs its class associated by now, so a remote one has to go through fromBinder first.
    ASSERT_EQ(AIBinder_prepareTransaction(binder, in.getR()), STATUS_OK);
    std::vector<int32_t> args;
    for (size_t i = 0; i < op.parameterCount; ++i) {
        if (op.parameters[i].type == Type::kBoolean) {
            // The expected answer counts a bool as 1, matching the true that is written.
            args.push_back(1);
            ASSERT_EQ(AParcel_writeBool(in.get(), true), STATUS_OK);
        } else {
            // Only bool and int arguments can be made here; an operation taking another type stops
            // at this check and needs a new branch.
            ASSERT_EQ(op.parameters[i].type, Type::kInt);
            // Makes each int tell its operation and position: code 23 with three int parameters
            // sends 230, 231 and 232. A swapped or misrouted argument therefore changes the
            // weighted sum.
            args.push_back(static_cast<int32_t>(op.code) * 10 + static_cast<int32_t>(i));
            ASSERT_EQ(AParcel_writeInt32(in.get(), args.back()), STATUS_OK);
        }
    }
    ndk::ScopedAParcel out;
    // The transaction takes ownership of the input parcel, which is why its address is passed, and
    // fills in the output parcel.
    ASSERT_EQ(AIBinder_transact(binder, op.code, in.getR(), out.getR(), 0), STATUS_OK);
    ndk::ScopedAStatus status;
    // The status header comes before the value, so it has to be read first, and a value follows
    // only when the status is OK.
    ASSERT_EQ(AParcel_readStatusHeader(out.get(), status.getR()), STATUS_OK);
    ASSERT_TRUE(status.isOk());
    switch (op.result) {
        // Nothing follows the header, so the OK status is all there is to compare.
        case Type::kVoid:
            break;
        case Type::kInt: {
            int32_t value = 0;
            ASSERT_EQ(AParcel_readInt32(out.get(), &value), STATUS_OK);
            EXPECT_EQ(value, testbinder::expectedInt(op.name, args));
            break;
        }
        case Type::kBoolean: {
            bool value = false;
            ASSERT_EQ(AParcel_readBool(out.get(), &value), STATUS_OK);
            EXPECT_EQ(value, testbinder::expectedBool(op.name, args));
            break;
        }
        case Type::kIntArray: {
            std::vector<int32_t> value;
            ASSERT_EQ(ndk::AParcel_readVector(out.get(), &value), STATUS_OK);
            EXPECT_EQ(value, testbinder::expectedList(op.name, args));
            break;
        }
        case Type::kString:
            FAIL() << "no operation answers a String";
    }
}

TEST(GeneratedInterfaceTest, OtherProcessReachesTheServiceAndReadsVersionAndHash) {
    testbinder::ServiceProcess service("display");
    // A service that failed to start is reported with its own error output, rather than as a
    // failed lookup further down.
    ASSERT_TRUE(service.ready()) << service.child().stderrText();

    ndk::SpAIBinder binder(AServiceManager_getService(kInstance.c_str()));
    ASSERT_NE(binder.get(), nullptr);
    std::shared_ptr<IDisplayOutputManager> manager = IDisplayOutputManager::fromBinder(binder);
    ASSERT_NE(manager, nullptr);
    // Shows that the calls below really go through a proxy and not to an object in this process.
    EXPECT_TRUE(manager->isRemote());

    int32_t version = 0;
    ASSERT_TRUE(manager->getInterfaceVersion(&version).isOk());
    // Version and hash are compared with literals, so changing either in the interface has to be
    // matched here.
    EXPECT_EQ(version, 2);
    std::string hash;
    ASSERT_TRUE(manager->getInterfaceHash(&hash).isOk());
    EXPECT_EQ(hash, "notfrozen");

    // A few typed calls through the generated proxy.
    ASSERT_TRUE(manager->debug(true).isOk());
    std::vector<int32_t> modes;
    ASSERT_TRUE(manager->getSupportModes(1, 4, &modes).isOk());
    // The expected list is {1589, 1, 4}: the name's code, then both arguments.
    EXPECT_EQ(modes, testbinder::expectedList("getSupportModes", {1, 4}));
    int32_t result = 0;
    ASSERT_TRUE(manager->setSNRConfig(0, 1, 2, 3, 4, &result).isOk());
    EXPECT_EQ(result, testbinder::expectedInt("setSNRConfig", {0, 1, 2, 3, 4}));
    bool supported = false;
    ASSERT_TRUE(manager->isSupportHdmiMode(2, 7, &supported).isOk());
    EXPECT_EQ(supported, testbinder::expectedBool("isSupportHdmiMode", {2, 7}));
    ASSERT_TRUE(manager->setBlackWhiteMode(3, true, &result).isOk());
    // result still holds the setSNRConfig answer, 1173040, so a call that wrote nothing would fail
    // here. The expected value is 1711000 + 3 + 2 = 1711005, with true counted as 1.
    EXPECT_EQ(result, testbinder::expectedInt("setBlackWhiteMode", {3, 1}));
}

TEST(GeneratedInterfaceTest, EveryCodeReachesItsOperationInAnotherProcess) {
    testbinder::ServiceProcess service("display");
    ASSERT_TRUE(service.ready()) << service.child().stderrText();
    ndk::SpAIBinder binder(AServiceManager_getService(kInstance.c_str()));
    // Besides checking the interface, fromBinder associates the class with the remote binder,
    // which the raw transactions below depend on.
    ASSERT_NE(IDisplayOutputManager::fromBinder(binder), nullptr);

    // Pins the size of the table, so an operation added or dropped cannot go unnoticed by the
    // loop.
    ASSERT_EQ(Description::kOperationCount, 42u);
    for (const Description::Operation& op : Description::kOperations) {
        expectOperationAnswers(binder.get(), op);
    }
}

TEST(GeneratedInterfaceTest, EveryCodeReachesTheMethodOfTheSameName) {
    auto fake = ndk::SharedRefBase::make<testbinder::FakeDisplayOutputManager>();
    ndk::SpAIBinder binder = fake->asBinder();
    for (size_t i = 0; i < Description::kOperationCount; ++i) {
        const Description::Operation& op = Description::kOperations[i];
        // Codes must run without gaps in table order, starting at FIRST_CALL_TRANSACTION.
        EXPECT_EQ(op.code, FIRST_CALL_TRANSACTION + i);
        expectOperationAnswers(binder.get(), op);
        // The fake is in this process, so it can be asked directly which override ran; the remote
        // test can judge by the answer alone.
        EXPECT_EQ(fake->lastCall(), op.name);
    }
}

TEST(GeneratedInterfaceTest, MetaTransactionsUseTheReservedCodes) {
    auto fake = ndk::SharedRefBase::make<testbinder::FakeDisplayOutputManager>();
    ndk::SpAIBinder binder = fake->asBinder();
    // The meta codes sit at the top of the range open to interfaces while operations count up from
    // its bottom, so the two do not meet. The description and the interface class each state them,
    // and both are compared.
    EXPECT_EQ(Description::kGetInterfaceVersionCode, 0xFFFFFFu);
    EXPECT_EQ(Description::kGetInterfaceHashCode, 0xFFFFFEu);
    EXPECT_EQ(IDisplayOutputManager::TRANSACTION_getInterfaceVersion, 0xFFFFFFu);
    EXPECT_EQ(IDisplayOutputManager::TRANSACTION_getInterfaceHash, 0xFFFFFEu);

    // Each meta call answers an OK status header and then its value.
    auto metaCall = [&](uint32_t code, ndk::ScopedAParcel* out) {
        // The ASSERT macros need a function returning void, so the reply comes back through a
        // parameter. A failure here ends the lambda, not the test.
        ndk::ScopedAParcel in;
        ASSERT_EQ(AIBinder_prepareTransaction(binder.get(), in.getR()), STATUS_OK);
        ASSERT_EQ(AIBinder_transact(binder.get(), code, in.getR(), out->getR(), 0), STATUS_OK);
        ndk::ScopedAStatus status;
        ASSERT_EQ(AParcel_readStatusHeader(out->get(), status.getR()), STATUS_OK);
        EXPECT_TRUE(status.isOk());
    };
    ndk::ScopedAParcel versionReply;
    metaCall(Description::kGetInterfaceVersionCode, &versionReply);
    int32_t version = 0;
    ASSERT_EQ(AParcel_readInt32(versionReply.get(), &version), STATUS_OK);
    EXPECT_EQ(version, Description::kVersion);

    ndk::ScopedAParcel hashReply;
    metaCall(Description::kGetInterfaceHashCode, &hashReply);
    std::string hash;
    ASSERT_EQ(ndk::AParcel_readString(hashReply.get(), &hash), STATUS_OK);
    EXPECT_EQ(hash, Description::kHash);
}

TEST(GeneratedInterfaceTest, LocalBinderGivesBackTheSameObject) {
    auto fake = ndk::SharedRefBase::make<testbinder::FakeDisplayOutputManager>();
    ndk::SpAIBinder binder = fake->asBinder();
    EXPECT_EQ(fake->asBinder(), binder);  // made once while someone holds it
    // For a binder made in this process, fromBinder returns the implementation itself instead of
    // wrapping it in a proxy.
    std::shared_ptr<IDisplayOutputManager> same = IDisplayOutputManager::fromBinder(binder);
    EXPECT_EQ(same.get(), fake.get());
    EXPECT_FALSE(same->isRemote());
    EXPECT_EQ(IDisplayOutputManager::fromBinder(ndk::SpAIBinder()), nullptr);
}

TEST(GeneratedInterfaceTest, BinderOfAnotherInterfaceIsRefused) {
    // First the local case: the binder was made here with a different class.
    ndk::SpAIBinder raw(AIBinder_new(testbinder::rawClass(), nullptr));
    EXPECT_EQ(IDisplayOutputManager::fromBinder(raw), nullptr);

    testbinder::ServiceProcess service("raw");
    ASSERT_TRUE(service.ready()) << service.child().stderrText();
    ndk::SpAIBinder remote(AServiceManager_getService(testbinder::kRawInstance));
    // Without this check, a failed lookup would also give the null expected below and pass for a
    // refusal.
    ASSERT_NE(remote.get(), nullptr);
    EXPECT_EQ(IDisplayOutputManager::fromBinder(remote), nullptr);
}

TEST(GeneratedInterfaceTest, DefaultImplementationAnswersUnknownTransaction) {
    auto fallback =
            ndk::SharedRefBase::make<aidl::vendor::display::output::IDisplayOutputManagerDefault>();
    int32_t value = 0;
    ndk::ScopedAStatus status = fallback->getDisplayOutput(0, &value);
    // The default implementation reports a transport error instead of a service exception: the
    // exception code says that the transaction failed, and the status says why.
    EXPECT_EQ(status.getExceptionCode(), EX_TRANSACTION_FAILED);
    EXPECT_EQ(status.getStatus(), STATUS_UNKNOWN_TRANSACTION);
    // A null default is not accepted, so nothing is installed that could affect other tests in
    // this process.
    EXPECT_FALSE(IDisplayOutputManager::setDefaultImpl(nullptr));
}

}  // namespace
