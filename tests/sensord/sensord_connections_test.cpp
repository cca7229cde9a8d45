// The server's table of connections on its own, on a clock of the test's:
// the head's deadline from its first byte, whatever arrives in between,
// and which connections make room near the limit.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <thread>
#include <vector>

#include "Connections.h"

using sensord::http::Connections;

namespace {

struct ConnectionsTest : ::testing::Test {
    std::vector<int> ended;
    std::map<int, uint64_t> bytes;  // what each socket has received
    const Connections::Group loop = std::this_thread::get_id();

    // A deadline of 10 s for heads; loops of 8 connections keeping 2 free.
    Connections table{10000, 8, 2, [this](int fd) { ended.push_back(fd); },
                      [this](int fd) { return bytes.count(fd) != 0 ? bytes[fd] : 0; }};
};

TEST_F(ConnectionsTest, AHeadHasItsDeadlineFromItsFirstByte) {
    table.opened(3, loop, 0);
    // Nothing sent for 30 s: that is the idle timer's business, not the head's.
    table.sweep(30000);
    EXPECT_TRUE(ended.empty());
    // The first byte, seen at 31 s: the deadline runs from there, however
    // many lines follow it.
    bytes[3] = 1;
    table.sweep(31000);
    for (long long t = 31200; t < 41000; t += 200) {
        bytes[3] += 20;
        table.sweep(t);
    }
    EXPECT_TRUE(ended.empty());
    table.sweep(41000);
    EXPECT_EQ(std::vector<int>{3}, ended);
    // Ended once: a second look ends nothing more.
    table.sweep(50000);
    EXPECT_EQ(1u, ended.size());
    EXPECT_EQ(1u, table.counts().endedLate);
}

TEST_F(ConnectionsTest, AHeadDoneInTimeAndAKeptAliveConnection) {
    table.opened(4, loop, 0);
    table.headBegun(4, 100);  // the request line
    table.headDone(4);
    table.answering(4);
    table.sweep(60000);
    EXPECT_TRUE(ended.empty()) << "an answer going out has no head deadline";
    // Kept alive: the bytes so far are the first request's.
    bytes[4] = 500;
    table.requestDone(4, 60000);
    table.sweep(80000);
    EXPECT_TRUE(ended.empty());
    // The next request's head starts with its first byte, at 80.2 s.
    bytes[4] = 501;
    table.sweep(80200);
    table.sweep(90100);
    EXPECT_TRUE(ended.empty());
    table.sweep(90200);
    EXPECT_EQ(std::vector<int>{4}, ended);
}

TEST_F(ConnectionsTest, TheRequestLineStartsTheDeadlineWhenNoByteWasSeen) {
    table.opened(5, loop, 0);
    table.headBegun(5, 2000);
    table.sweep(11900);
    EXPECT_TRUE(ended.empty());
    table.sweep(12000);
    EXPECT_EQ(std::vector<int>{5}, ended);
}

TEST_F(ConnectionsTest, TheOldestUnfinishedRequestsMakeRoomFirst) {
    // 6 of the 8 a loop may hold: heads 10 to 12, a kept-alive 13, an
    // answer going out 14, a body arriving 15.
    for (int fd = 10; fd <= 15; ++fd) table.opened(fd, loop, fd * 100);
    table.requestDone(13, 1300);
    table.answering(14);
    table.headDone(15);
    EXPECT_TRUE(ended.empty());
    // The seventh: the oldest unfinished (10) goes; the newcomer stays.
    table.opened(16, loop, 2000);
    EXPECT_EQ(std::vector<int>{10}, ended);
    table.opened(17, loop, 2100);
    table.opened(18, loop, 2200);
    table.opened(19, loop, 2300);
    table.opened(20, loop, 2400);
    EXPECT_EQ((std::vector<int>{10, 11, 12, 15, 16}), ended);
    // Only newcomers left unfinished beside the kept-alive one: the oldest
    // newcomer before the kept-alive one.
    table.opened(21, loop, 2500);
    EXPECT_EQ((std::vector<int>{10, 11, 12, 15, 16, 17}), ended);
    // Their closes seen: room without ending anything.
    for (int fd : ended) table.closed(fd);
    size_t before = ended.size();
    EXPECT_EQ(6u, table.counts().open);  // 13, 14, 18, 19, 20, 21
    table.closed(18);
    table.opened(22, loop, 2600);
    EXPECT_EQ(before, ended.size());
    EXPECT_EQ(6u, table.counts().endedForRoom);
}

TEST_F(ConnectionsTest, AKeptAliveConnectionGoesWhenNoRequestIsUnfinished) {
    for (int fd = 30; fd < 36; ++fd) {
        table.opened(fd, loop, fd);
        table.answering(fd);
    }
    table.requestDone(31, 100);
    table.requestDone(33, 50);
    table.opened(36, loop, 200);
    EXPECT_EQ(std::vector<int>{33}, ended) << "the kept-alive connection waiting longest";
    // A newcomer that has sent nothing is an unfinished request: it goes
    // before a kept-alive connection once it is not the newest.
    table.opened(37, loop, 300);
    EXPECT_EQ((std::vector<int>{33, 36}), ended);
    table.closed(37);
    table.opened(38, loop, 400);
    EXPECT_EQ((std::vector<int>{33, 36}), ended);
    table.opened(39, loop, 500);
    EXPECT_EQ((std::vector<int>{33, 36, 38}), ended);
}

TEST_F(ConnectionsTest, EachLoopHasItsOwnShare) {
    Connections::Group other;
    std::thread([&] { other = std::this_thread::get_id(); }).join();
    for (int fd = 40; fd < 46; ++fd) table.opened(fd, loop, fd);
    for (int fd = 50; fd < 56; ++fd) table.opened(fd, other, fd);
    EXPECT_TRUE(ended.empty());
    table.opened(56, other, 100);
    EXPECT_EQ(std::vector<int>{50}, ended);
}

// A first byte is seen by the kernel's count even when the server has
// already read it.
TEST(ConnectionsTcp, TheKernelCountsTheBytesReceived) {
    EXPECT_EQ(0u, Connections::tcpBytesIn(-1));
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)));
    ASSERT_EQ(0, listen(listener, 1));
    ASSERT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len));
    int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(0, connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)));
    int server = accept(listener, nullptr, nullptr);
    ASSERT_GE(server, 0);
    // No wait without end.
    struct timeval tv {
        5, 0
    };
    setsockopt(server, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    EXPECT_EQ(0u, Connections::tcpBytesIn(server));
    ASSERT_EQ(5, send(client, "GET /", 5, 0));
    char buf[8];
    ASSERT_EQ(5, recv(server, buf, 5, MSG_WAITALL));
    EXPECT_EQ(5u, Connections::tcpBytesIn(server));
    close(server);
    close(client);
    close(listener);
}

}  // namespace
