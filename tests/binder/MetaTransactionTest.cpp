// The meta transactions a device's dumpsys and cmd send to any service: dump and shell command,
// served by the class's handlers, and by ICInterface's defaults for a generated service that
// overrides neither.
#include <android/binder_ibinder.h>
#include <android/binder_manager.h>
#include <binder_host/ParcelMessage.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <hostipc/Client.h>
#include <hostipc/Message.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "FakeDisplayOutputManager.h"
#include "RawService.h"
#include "ServiceProcess.h"

namespace {

// binder's codes, '_DMP' and '_CMD'.
constexpr uint32_t kDumpTransaction = 0x5f444d50;
// The four bytes are ASCII with the first character highest: 0x5f '_', 0x43 'C', 0x4d 'M', 0x44
// 'D'.
constexpr uint32_t kShellCommandTransaction = 0x5f434d44;

// The fake inherits the descriptor from the generated interface, so the name looked up follows the
// interface.
const std::string kDisplayInstance =
        std::string(testbinder::FakeDisplayOutputManager::descriptor) + "/default";

// A pipe for a handler to write to. The calls are synchronous, so once one has returned all it
// wrote is in the pipe: the read end never waits.
class Pipe {
  public:
    Pipe() {
        // Starting at -1 means that a failed pipe2 leaves both members holding an invalid
        // descriptor instead of a stray number.
        int fds[2] = {-1, -1};
        // O_NONBLOCK is what lets drain stop on an empty pipe: this object keeps the write end
        // open, so a blocking read would wait forever. O_CLOEXEC keeps the pipe out of programs
        // started by exec.
        ok_ = ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0;
        readEnd_.set(fds[0]);
        writeEnd_.set(fds[1]);
    }
    bool ok() const { return ok_; }
    // The descriptor is lent, not given away; the Pipe still closes it, so it must outlive the
    // call that uses it.
    int writeEnd() const { return writeEnd_.get(); }
    // Collects what has been written so far and empties the pipe. Text longer than the buffer
    // takes several reads, and the loop ends when read reports that nothing is left; an unused
    // pipe gives an empty string.
    std::string drain() {
        std::string text;
        char buffer[256];
        ssize_t n;
        while ((n = ::read(readEnd_.get(), buffer, sizeof(buffer))) > 0) text.append(buffer, n);
        return text;
    }

  private:
    bool ok_ = false;
    ndk::ScopedFileDescriptor readEnd_;
    ndk::ScopedFileDescriptor writeEnd_;
};

// Takes the vector by value because AIBinder_dump wants a pointer to non-const elements, which
// data() gives only on a non-const vector.
binder_status_t dump(AIBinder* binder, int fd, std::vector<const char*> args) {
    return AIBinder_dump(binder, fd, args.data(), static_cast<uint32_t>(args.size()));
}

TEST(MetaTransactionTest, DumpReachesTheClassHandlerInAnotherProcessOrInThisOne) {
    testbinder::ServiceProcess service("raw");
    ASSERT_TRUE(service.ready()) << service.child().stderrText();
    ndk::SpAIBinder remote(AServiceManager_checkService(testbinder::kRawInstance));
    ASSERT_NE(remote.get(), nullptr);
    // Made from the same class as the remote service, so one set of expectations holds for both
    // ways to the handler.
    ndk::SpAIBinder local(AIBinder_new(testbinder::rawClass(), nullptr));
    for (AIBinder* binder : {remote.get(), local.get()}) {
        SCOPED_TRACE(AIBinder_isRemote(binder) ? "remote" : "local");
        Pipe out;
        ASSERT_TRUE(out.ok());
        EXPECT_EQ(dump(binder, out.writeEnd(), {"-a", "two words"}), STATUS_OK);
        // The handler joins its arguments with spaces, so the argument containing a space arrives
        // whole.
        EXPECT_EQ(out.drain(), "dump -a two words");
        // A second pipe keeps the output of the failing call apart from that of the first.
        Pipe none;
        // The handler's own error must come back to the caller of dump unchanged, also across
        // processes.
        EXPECT_EQ(dump(binder, none.writeEnd(), {"fail"}), STATUS_INVALID_OPERATION);
        EXPECT_EQ(none.drain(), "");
    }
    // The failed dump must not have taken the service process down.
    EXPECT_EQ(AIBinder_ping(remote.get()), STATUS_OK);
}

TEST(MetaTransactionTest, GeneratedServiceWithoutADumpAnswersOkAndWritesNothing) {
    testbinder::ServiceProcess service("display");
    ASSERT_TRUE(service.ready()) << service.child().stderrText();
    ndk::SpAIBinder remote(AServiceManager_checkService(kDisplayInstance.c_str()));
    ASSERT_NE(remote.get(), nullptr);
    auto fake = ndk::SharedRefBase::make<testbinder::FakeDisplayOutputManager>();
    ndk::SpAIBinder local = fake->asBinder();
    for (AIBinder* binder : {remote.get(), local.get()}) {
        SCOPED_TRACE(AIBinder_isRemote(binder) ? "remote" : "local");
        Pipe out;
        ASSERT_TRUE(out.ok());
        EXPECT_EQ(dump(binder, out.writeEnd(), {"--all"}), STATUS_OK);
        EXPECT_EQ(out.drain(), "");
    }
    // A null binder gives an error status; there is no object here to write to descriptor 1.
    EXPECT_EQ(AIBinder_dump(nullptr, 1, nullptr, 0), STATUS_UNEXPECTED_NULL);
}

// What cmd sends: in, out and err, the arguments, then the shell callback and the result
// receiver: null binders here, which the host parcel holds as a 0.
hostipc::Message shellCommand(int in, int out, int err, const std::vector<std::string>& args) {
    ndk::ScopedAParcel parcel(AParcel_create());
    // The order is fixed: the handler tells the three descriptors apart by position alone. Writing
    // them does not take ownership, so the caller's pipes remain open for draining.
    for (int fd : {in, out, err}) AParcel_writeParcelFileDescriptor(parcel.get(), fd);
    // The count goes ahead of the strings, so that the reader knows how many to take before the
    // two trailing binders.
    AParcel_writeInt32(parcel.get(), static_cast<int32_t>(args.size()));
    for (const std::string& arg : args) {
        AParcel_writeString(parcel.get(), arg.c_str(), static_cast<int32_t>(arg.size()));
    }
    AParcel_writeInt32(parcel.get(), 0);
    AParcel_writeInt32(parcel.get(), 0);
    // The parcel went through no AIBinder_prepareTransaction, so the request starts directly with
    // the descriptors and carries no interface token.
    return binder_host::takeRequest(parcel.get(), kShellCommandTransaction);
}

TEST(MetaTransactionTest, ShellCommandReachesTheClassHandlerWithItsDescriptors) {
    testbinder::ServiceProcess service("raw");
    ASSERT_TRUE(service.ready()) << service.child().stderrText();
    std::shared_ptr<hostipc::Client> client = hostipc::Client::connect(testbinder::kRawInstance);
    ASSERT_NE(client, nullptr);
    Pipe in, out, err;
    ASSERT_TRUE(in.ok() && out.ok() && err.ok());
    hostipc::Message reply;
    // Two results are checked: transact returns whether the exchange itself worked, and
    // reply.status holds what the service answered.
    ASSERT_EQ(client->transact(shellCommand(in.writeEnd(), out.writeEnd(), err.writeEnd(),
                                            {"set", "mode 5"}),
                               &reply),
              STATUS_OK);
    EXPECT_EQ(reply.status, STATUS_OK);
    EXPECT_EQ(out.drain(), "set mode 5");
    // Different text on out and err shows that the two descriptors were not swapped on the way.
    EXPECT_EQ(err.drain(), "err");

    Pipe in2, out2, err2;
    ASSERT_EQ(client->transact(
                      shellCommand(in2.writeEnd(), out2.writeEnd(), err2.writeEnd(), {"fail"}),
                      &reply),
              STATUS_OK);
    // The exchange succeeds even though the command fails; the handler's error travels in the
    // reply.
    EXPECT_EQ(reply.status, STATUS_INVALID_OPERATION);
}

TEST(MetaTransactionTest, GeneratedServiceWithoutAShellCommandAnswersOk) {
    testbinder::ServiceProcess service("display");
    ASSERT_TRUE(service.ready()) << service.child().stderrText();
    std::shared_ptr<hostipc::Client> client = hostipc::Client::connect(kDisplayInstance);
    ASSERT_NE(client, nullptr);
    Pipe in, out, err;
    hostipc::Message reply;
    ASSERT_EQ(client->transact(shellCommand(in.writeEnd(), out.writeEnd(), err.writeEnd(), {"x"}),
                               &reply),
              STATUS_OK);
    EXPECT_EQ(reply.status, STATUS_OK);
    // The default handler answers OK without writing anything to out.
    EXPECT_EQ(out.drain(), "");
}

TEST(MetaTransactionTest, MalformedMetaRequestsAreRefusedAndTheServiceKeepsServing) {
    testbinder::ServiceProcess service("raw");
    ASSERT_TRUE(service.ready()) << service.child().stderrText();
    std::shared_ptr<hostipc::Client> client = hostipc::Client::connect(testbinder::kRawInstance);
    ASSERT_NE(client, nullptr);
    // One pipe serves all the cases, so a single drain at the end shows whether any of them got as
    // far as writing.
    Pipe pipe;
    struct Case {
        const char* what;
        hostipc::Message message;
    };
    const int out = pipe.writeEnd();
    // Builds a request from whatever the callback writes, bypassing the binder calls that would
    // only produce well-formed parcels.
    auto request = [](uint32_t code, const std::function<void(AParcel*)>& write) {
        ndk::ScopedAParcel parcel(AParcel_create());
        write(parcel.get());
        return binder_host::takeRequest(parcel.get(), code);
    };
    std::vector<Case> cases;
    cases.push_back({"dump with a negative count", request(kDumpTransaction, [&](AParcel* p) {
                         AParcel_writeParcelFileDescriptor(p, out);
                         AParcel_writeInt32(p, -1);
                     })});
    // The count claims 2147483647 strings and one follows, so the service has to refuse when the
    // data runs out instead of relying on the count.
    cases.push_back(
            {"dump with more arguments than it carries", request(kDumpTransaction, [&](AParcel* p) {
                 AParcel_writeParcelFileDescriptor(p, out);
                 AParcel_writeInt32(p, 0x7fffffff);
                 AParcel_writeString(p, "only one", 8);
             })});
    // An int stands where the descriptor belongs, followed by a count of zero, so the missing
    // descriptor is the only thing wrong.
    cases.push_back({"dump without a descriptor", request(kDumpTransaction, [](AParcel* p) {
                         AParcel_writeInt32(p, 0);
                         AParcel_writeInt32(p, 0);
                     })});
    // One descriptor is followed by an int where the second of three is due.
    cases.push_back({"shell command short of descriptors",
                     request(kShellCommandTransaction, [&](AParcel* p) {
                         AParcel_writeParcelFileDescriptor(p, out);
                         AParcel_writeInt32(p, 0);
                     })});
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        hostipc::Message reply;
        // Delivery has to succeed even for a malformed request; the refusal is looked for in
        // reply.status. Any error will do, as the exact code is not pinned.
        ASSERT_EQ(client->transact(c.message, &reply), STATUS_OK);
        EXPECT_NE(reply.status, STATUS_OK);
    }
    // No refused request may have reached a handler that wrote to the pipe.
    EXPECT_EQ(pipe.drain(), "");
    // Looks the service up again and pings it, so the test fails if one of the requests ended the
    // process.
    ndk::SpAIBinder binder(AServiceManager_checkService(testbinder::kRawInstance));
    EXPECT_EQ(AIBinder_ping(binder.get()), STATUS_OK);
}

}  // namespace
