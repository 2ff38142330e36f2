// The meta transactions a device's dumpsys and cmd send to any service: dump and shell command,
// served by the class's handlers, and by ICInterface's defaults for a generated service that
// overrides neither.
#include <android/binder_ibinder.h>
#include <android/binder_manager.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <hostipc/Client.h>
#include <hostipc/Message.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "FakeDisplayOutputManager.h"
#include "RawService.h"
#include "ServiceProcess.h"

namespace {

// binder's codes, '_DMP' and '_CMD'.
constexpr uint32_t kDumpTransaction = 0x5f444d50;
constexpr uint32_t kShellCommandTransaction = 0x5f434d44;

const std::string kDisplayInstance =
        std::string(testbinder::FakeDisplayOutputManager::descriptor) + "/default";

// A pipe for a handler to write to. The calls are synchronous, so once one has returned all it
// wrote is in the pipe: the read end never waits.
class Pipe {
  public:
    Pipe() {
        int fds[2] = {-1, -1};
        ok_ = ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0;
        readEnd_.set(fds[0]);
        writeEnd_.set(fds[1]);
    }
    bool ok() const { return ok_; }
    int writeEnd() const { return writeEnd_.get(); }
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

binder_status_t dump(AIBinder* binder, int fd, std::vector<const char*> args) {
    return AIBinder_dump(binder, fd, args.data(), static_cast<uint32_t>(args.size()));
}

TEST(MetaTransactionTest, DumpReachesTheClassHandlerInAnotherProcessOrInThisOne) {
    testbinder::ServiceProcess service("raw");
    ASSERT_TRUE(service.ready()) << service.child().stderrText();
    ndk::SpAIBinder remote(AServiceManager_checkService(testbinder::kRawInstance));
    ASSERT_NE(remote.get(), nullptr);
    ndk::SpAIBinder local(AIBinder_new(testbinder::rawClass(), nullptr));
    for (AIBinder* binder : {remote.get(), local.get()}) {
        SCOPED_TRACE(AIBinder_isRemote(binder) ? "remote" : "local");
        Pipe out;
        ASSERT_TRUE(out.ok());
        EXPECT_EQ(dump(binder, out.writeEnd(), {"-a", "two words"}), STATUS_OK);
        EXPECT_EQ(out.drain(), "dump -a two words");
        Pipe none;
        EXPECT_EQ(dump(binder, none.writeEnd(), {"fail"}), STATUS_INVALID_OPERATION);
        EXPECT_EQ(none.drain(), "");
    }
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
    EXPECT_EQ(AIBinder_dump(nullptr, 1, nullptr, 0), STATUS_UNEXPECTED_NULL);
}

// The host parcel's layout, as the binder runtime writes it: int32 units; a descriptor is a
// present flag and its index among the message's descriptors; a string its length, its bytes and
// a NUL, padded to 4.
class RequestWriter {
  public:
    void int32(int32_t value) { append(&value, sizeof(value)); }
    void descriptor(int fd) {
        int32(1);
        int32(static_cast<int32_t>(message_.fds.size()));
        message_.fds.emplace_back(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    }
    void string(const std::string& text) {
        int32(static_cast<int32_t>(text.size()));
        append(text.c_str(), text.size() + 1);
    }
    hostipc::Message take(uint32_t code) {
        message_.code = code;
        return std::move(message_);
    }

  private:
    void append(const void* bytes, size_t size) {
        const size_t start = message_.data.size();
        message_.data.resize(start + ((size + 3) & ~size_t{3}), 0);
        std::memcpy(message_.data.data() + start, bytes, size);
    }
    hostipc::Message message_;
};

// What cmd sends: in, out and err, the arguments, then the shell callback and the result
// receiver, null binders here.
hostipc::Message shellCommand(int in, int out, int err, const std::vector<std::string>& args) {
    RequestWriter w;
    w.descriptor(in);
    w.descriptor(out);
    w.descriptor(err);
    w.int32(static_cast<int32_t>(args.size()));
    for (const std::string& arg : args) w.string(arg);
    w.int32(0);
    w.int32(0);
    return w.take(kShellCommandTransaction);
}

TEST(MetaTransactionTest, ShellCommandReachesTheClassHandlerWithItsDescriptors) {
    testbinder::ServiceProcess service("raw");
    ASSERT_TRUE(service.ready()) << service.child().stderrText();
    std::shared_ptr<hostipc::Client> client = hostipc::Client::connect(testbinder::kRawInstance);
    ASSERT_NE(client, nullptr);
    Pipe in, out, err;
    ASSERT_TRUE(in.ok() && out.ok() && err.ok());
    hostipc::Message reply;
    ASSERT_EQ(client->transact(shellCommand(in.writeEnd(), out.writeEnd(), err.writeEnd(),
                                            {"set", "mode 5"}),
                               &reply),
              STATUS_OK);
    EXPECT_EQ(reply.status, STATUS_OK);
    EXPECT_EQ(out.drain(), "set mode 5");
    EXPECT_EQ(err.drain(), "err");

    Pipe in2, out2, err2;
    ASSERT_EQ(client->transact(
                      shellCommand(in2.writeEnd(), out2.writeEnd(), err2.writeEnd(), {"fail"}),
                      &reply),
              STATUS_OK);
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
    EXPECT_EQ(out.drain(), "");
}

TEST(MetaTransactionTest, MalformedMetaRequestsAreRefusedAndTheServiceKeepsServing) {
    testbinder::ServiceProcess service("raw");
    ASSERT_TRUE(service.ready()) << service.child().stderrText();
    std::shared_ptr<hostipc::Client> client = hostipc::Client::connect(testbinder::kRawInstance);
    ASSERT_NE(client, nullptr);
    Pipe pipe;
    struct Case {
        const char* what;
        hostipc::Message message;
    };
    std::vector<Case> cases;
    {
        RequestWriter w;
        w.descriptor(pipe.writeEnd());
        w.int32(-1);
        cases.push_back({"dump with a negative count", w.take(kDumpTransaction)});
    }
    {
        RequestWriter w;
        w.descriptor(pipe.writeEnd());
        w.int32(0x7fffffff);
        w.string("only one");
        cases.push_back({"dump with more arguments than it carries", w.take(kDumpTransaction)});
    }
    {
        RequestWriter w;
        w.int32(0);
        w.int32(0);
        cases.push_back({"dump without a descriptor", w.take(kDumpTransaction)});
    }
    {
        RequestWriter w;
        w.descriptor(pipe.writeEnd());
        w.int32(0);
        cases.push_back({"shell command short of descriptors", w.take(kShellCommandTransaction)});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        hostipc::Message reply;
        ASSERT_EQ(client->transact(c.message, &reply), STATUS_OK);
        EXPECT_NE(reply.status, STATUS_OK);
    }
    EXPECT_EQ(pipe.drain(), "");
    ndk::SpAIBinder binder(AServiceManager_checkService(testbinder::kRawInstance));
    EXPECT_EQ(AIBinder_ping(binder.get()), STATUS_OK);
}

}  // namespace
