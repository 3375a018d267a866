// One instance per data folder, with real lock files, sockets and processes: a later launch hands
// a reopen to the running instance, a launch during a restart waits for the lock, and the lock is
// never inherited by a process the instance starts.
#include "lib/shell/single_instance.h"

#include "test_scratch.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

using namespace orr;
using namespace orr::shell;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

extern char** environ;

namespace {

fs::path scratch(const std::string& name)
{
    fs::path dir = orr::testing::fresh_scratch(fs::path("single-instance") / name);
    fs::remove_all(dir); // acquire() makes the data folder itself
    return dir;
}

const InstanceOptions kQuick { .lock_wait = 300ms, .answer_wait = 1000ms };

} // namespace

TEST(SingleInstance, ALaterLaunchHandsAReopenToTheRunningInstance)
{
    fs::path data = scratch("handoff") / "com.orrivale.app";
    SingleInstance running;
    ASSERT_EQ(running.acquire(data, kQuick).value(), InstanceRole::Primary);
    std::atomic<int> reopens { 0 };
    ASSERT_TRUE(running.listen([&] { ++reopens; }).is_ok());

    for (int launch = 1; launch <= 2; ++launch) {
        SingleInstance later;
        auto role = later.acquire(data, kQuick);
        ASSERT_TRUE(role.is_ok()) << role.error().message();
        EXPECT_EQ(role.value(), InstanceRole::HandedOff);
        EXPECT_EQ(reopens.load(), launch) << "answered only once the reopen was handed over";
    }
}

TEST(SingleInstance, TheRunningInstanceAnswersOnlyOnceItsReopenRan)
{
    // A launch that is answered before the reopen ran ends while the running instance may still
    // fail to show itself. A client of our own sees whether the answer is already waiting for it
    // when the reopen handler runs: the answer is in its socket the moment it was sent.
    fs::path data = scratch("answer-order");
    SingleInstance running;
    ASSERT_EQ(running.acquire(data, kQuick).value(), InstanceRole::Primary);
    int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    std::atomic<int> answered_before_reopen { -1 };
    ASSERT_TRUE(running
                    .listen([&] {
                        char byte = 0;
                        answered_before_reopen = ::recv(client, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0 ? 1 : 0;
                    })
                    .is_ok());

    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::string path = (data / "instance.sock").string();
    ASSERT_LT(path.size(), sizeof address.sun_path) << "the scratch path fits a socket address";
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::send(client, "reopen\n", 7, MSG_NOSIGNAL), 7);
    // Only a safety net against a listener that never answers; the test does not wait for it.
    timeval limit { .tv_sec = 30, .tv_usec = 0 };
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string answer;
    char buffer[8];
    for (ssize_t n; answer.size() < 3 && (n = ::recv(client, buffer, sizeof buffer, 0)) > 0;)
        answer.append(buffer, static_cast<size_t>(n));
    ::close(client);
    EXPECT_EQ(answer, "ok\n");
    EXPECT_EQ(answered_before_reopen.load(), 0) << "the launch was answered before its reopen ran";
}

TEST(SingleInstance, ALaunchDuringARestartWaitsForTheLock)
{
    fs::path data = scratch("restart");
    auto ending = std::make_unique<SingleInstance>();
    ASSERT_EQ(ending->acquire(data, kQuick).value(), InstanceRole::Primary);
    ASSERT_TRUE(ending->listen({}).is_ok());
    // The loop has ended: no more answers, but the lock is held until the process is gone.
    ending->stop_listening();
    std::thread exiting([&] {
        std::this_thread::sleep_for(100ms);
        ending->release();
    });
    SingleInstance restarted;
    auto role = restarted.acquire(data, InstanceOptions { .lock_wait = 5000ms, .answer_wait = 1000ms });
    exiting.join();
    ASSERT_TRUE(role.is_ok()) << role.error().message();
    EXPECT_EQ(role.value(), InstanceRole::Primary);
}

TEST(SingleInstance, AnInstanceThatNeverAnswersNorEndsIsReported)
{
    fs::path data = scratch("silent");
    SingleInstance silent;
    ASSERT_EQ(silent.acquire(data, kQuick).value(), InstanceRole::Primary);
    SingleInstance later;
    auto role = later.acquire(data, kQuick);
    ASSERT_TRUE(role.is_error());
    EXPECT_EQ(role.error().code(), instance_not_answering);
    EXPECT_EQ(role.error().message(),
        "another instance of the application runs for " + data.string() + " and does not answer");
}

TEST(SingleInstance, AProcessTheInstanceStartsNeverHoldsTheLock)
{
    fs::path data = scratch("inherit");
    auto first = std::make_unique<SingleInstance>();
    ASSERT_EQ(first->acquire(data, kQuick).value(), InstanceRole::Primary);
    ASSERT_TRUE(first->listen({}).is_ok());
    // As a restart does: start a process while holding the lock and the socket, then end.
    pid_t child = 0;
    char sleep_path[] = "/bin/sleep";
    char seconds[] = "3";
    char* argv[] = { sleep_path, seconds, nullptr };
    ASSERT_EQ(posix_spawn(&child, "/bin/sleep", nullptr, nullptr, argv, environ), 0);
    first.reset();

    SingleInstance next;
    auto role = next.acquire(data, InstanceOptions { .lock_wait = 0ms, .answer_wait = 500ms });
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(role.is_ok()) << role.error().message();
    EXPECT_EQ(role.value(), InstanceRole::Primary);
}

TEST(SingleInstance, DifferentDataFoldersAreDifferentInstances)
{
    SingleInstance a;
    SingleInstance b;
    EXPECT_EQ(a.acquire(scratch("one"), kQuick).value(), InstanceRole::Primary);
    EXPECT_EQ(b.acquire(scratch("two"), kQuick).value(), InstanceRole::Primary);
}

TEST(SingleInstance, ALockFileThatCannotBeOpenedIsAnError)
{
    fs::path data = scratch("blocked");
    fs::create_directories(data / "instance.lock"); // a folder where the lock file belongs
    SingleInstance instance;
    auto role = instance.acquire(data, kQuick);
    ASSERT_TRUE(role.is_error());
    EXPECT_TRUE(role.error().code().empty());
    EXPECT_NE(role.error().message().find("instance lock"), std::string::npos) << role.error().message();
}
