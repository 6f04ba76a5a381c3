// The board's end of a DOS emulator's COM port: the kernel's socket table
// read for a connection's inode, and the loopback listener, which takes the
// connection the emulator makes and closes any other process's unseen.
#include "platform/process/dos_bridge.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace platform {
namespace {

sockaddr_in End(const char* address, uint16_t port) {
  sockaddr_in end{};
  end.sin_family = AF_INET;
  inet_pton(AF_INET, address, &end.sin_addr);
  end.sin_port = htons(port);
  return end;
}

TEST(DosBridge, FindsAConnectionsInodeInTheKernelsTableByBothEnds) {
  // As /proc/net/tcp has it: the listener, the emulator's end, the board's.
  const std::string table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
      "timeout inode\n"
      "   0: 0100007F:9C4B 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        "
      "0 51234 1 0000000000000000 100 0 0 10 0\n"
      "   1: 0100007F:D431 0100007F:9C4B 01 00000000:00000000 00:00000000 00000000  1000        "
      "0 51299 1 0000000000000000 20 4 30 10 -1\n"
      "   2: 0100007F:9C4B 0100007F:D431 01 00000000:00000000 00:00000000 00000000  1000        "
      "0 51300 1 0000000000000000 20 4 30 10 -1\n";
  const sockaddr_in listener = End("127.0.0.1", 0x9C4B);
  const sockaddr_in emulator = End("127.0.0.1", 0xD431);
  EXPECT_EQ(TcpSocketInode(table, emulator, listener), 51299u);
  EXPECT_EQ(TcpSocketInode(table, listener, emulator), 51300u);
  EXPECT_EQ(TcpSocketInode(table, emulator, End("127.0.0.2", 0x9C4B)), 0u);
  EXPECT_EQ(TcpSocketInode(table, End("127.0.0.1", 0xD432), listener), 0u);
  EXPECT_EQ(TcpSocketInode("", emulator, listener), 0u);
}

int ConnectTo(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in to = End("127.0.0.1", port);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 10000) == 1;
}

TEST(DosBridge, TakesOnlyTheConnectionTheEmulatorMakes) {
  DosBridge bridge;
  ASSERT_TRUE(bridge.Listen());
  EXPECT_NE(bridge.Port(), 0);
  EXPECT_EQ(bridge.Accept(getpid()), -1);  // nothing waits yet

  // Another process's connection (here: ours, while the emulator is a
  // child that holds no socket) is closed without a byte.
  const pid_t emulator = fork();
  if (emulator == 0) {
    pause();
    _exit(0);
  }
  const int intruder = ConnectTo(bridge.Port());
  ASSERT_GE(intruder, 0);
  ASSERT_TRUE(Readable(bridge.Descriptor()));
  EXPECT_EQ(bridge.Accept(emulator), -1);
  ASSERT_TRUE(Readable(intruder));
  char byte = 0;
  EXPECT_EQ(recv(intruder, &byte, 1, 0), 0);
  close(intruder);
  kill(emulator, SIGKILL);
  waitpid(emulator, nullptr, 0);

  // The emulator's own (this process's) is taken, and carries the bytes.
  const int line = ConnectTo(bridge.Port());
  ASSERT_GE(line, 0);
  ASSERT_TRUE(Readable(bridge.Descriptor()));
  const int taken = bridge.Accept(getpid());
  ASSERT_GE(taken, 0);
  ASSERT_EQ(send(line, "\xFF\x00Q", 3, 0), 3);
  ASSERT_TRUE(Readable(taken));
  char bytes[4] = {};
  EXPECT_EQ(recv(taken, bytes, sizeof bytes, 0), 3);
  EXPECT_EQ(std::string(bytes, 3), std::string("\xFF\x00Q", 3));
  close(taken);
  close(line);
}

}  // namespace
}  // namespace platform
