// Attached consoles over the real console socket: each sees the board's
// screen at once and every change after it, each types into the board's
// keyboard (keys beyond its room wait, none lost), a console that stops
// reading is dropped while the screen goes on changing, and the board's end
// is told to every console.
#include "platform/console/console_server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/console/console_protocol.h"
#include "platform/console/console_socket.h"
#include "tests/harness/temp_dir.h"

namespace {

using platform::ConsoleMessage;
using platform::TextScreen;
using SteadyClock = std::chrono::steady_clock;

// An upper bound, not a delay: both waiting helpers return as soon as their condition holds, so a
// passing run rarely comes near it.
constexpr auto kPatience = std::chrono::seconds(20);

// Waits on the wall clock, generously, for a state the threads reach.
template <typename Condition>
bool Eventually(Condition condition) {
  const auto until = SteadyClock::now() + kPatience;
  while (SteadyClock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // One last look after the deadline, so a state reached during the final sleep still counts.
  return condition();
}

// orbinex-console's side of the socket, without a terminal: what the board
// sends is put on a copy of the screen.
class Console {
 public:
  Console(const std::string& path, platform::ConsoleWish wish) {
    // A failed connect leaves a negative descriptor and the constructor goes on; connected() tells
    // the two cases apart.
    fd_ = platform::ConnectConsoleSocket(path);
    std::string hello;
    platform::AppendConsoleMessage(hello, ConsoleMessage::kHello, platform::HelloPayload(wish));
    Send(hello);
  }
  ~Console() {
    if (fd_ >= 0) close(fd_);
  }
  bool connected() const { return fd_ >= 0; }
  // MSG_NOSIGNAL matters because the server may already have closed the connection: without it the
  // write would raise SIGPIPE and end the test program instead of failing the assertion. The
  // assertion returns from Send alone, so the calling test runs on with the failure recorded.
  void Send(const std::string& bytes) const {
    ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // Each key is two bytes, character then scan code. A function key has character 0, an ordinary
  // key scan code 0.
  void Type(const std::string& pairs) const {
    std::string message;
    platform::AppendConsoleMessage(message, ConsoleMessage::kKeys, pairs);
    Send(message);
  }
  // Reads until the condition holds of what came; false at the end of the
  // connection or after the patience.
  template <typename Condition>
  bool ReadUntil(Condition condition) {
    const auto until = SteadyClock::now() + kPatience;
    while (!condition()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now());
      pollfd p{fd_, POLLIN, 0};
      // The time left is tested before poll, because poll takes a negative timeout as "wait
      // without end".
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buffer[8192];
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        // Set before the condition is asked again, so a caller can wait for the end itself by
        // giving `ended` as its condition. A plain close leaves end_error 0, a failed recv leaves
        // its errno.
        ended = true;
        end_error = n < 0 ? errno : 0;
        return condition();
      }
      in_.append(buffer, static_cast<size_t>(n));
      ConsoleMessage type{};
      std::string payload;
      // One recv may bring several messages or a piece of one; an unfinished piece stays in in_
      // until more bytes follow.
      while (platform::TakeConsoleMessage(in_, type, payload) == platform::ConsoleRead::kMessage) {
        messages.emplace_back(type, payload);
        if (type == ConsoleMessage::kScreen) {
          EXPECT_TRUE(platform::ApplyScreenUpdate(payload, mirror));
          ++screens;
        }
      }
    }
    return true;
  }
  // Compares cells and cursor from copies of both screens. Bells are not compared, so a test about
  // a bell has to wait for the count separately.
  bool Shows(TextScreen& board) {
    TextScreen::Shown a;
    TextScreen::Shown b;
    mirror.CopyShown(a);
    board.CopyShown(b);
    return a.cells == b.cells && a.cursor_column == b.cursor_column && a.cursor_row == b.cursor_row;
  }
  // The board's screen, once the board has sent one.
  bool WaitShows(TextScreen& board) {
    // Without the count, a fresh mirror would equal an untouched board at once and the wait would
    // pass with nothing received. The count runs from the start of the connection, so later calls
    // rest on the comparison alone.
    return ReadUntil([&] { return screens > 0 && Shows(board); });
  }

  TextScreen mirror;
  // Everything received, in order of arrival, screens included; tests look at its first entry, its
  // last and its size.
  std::vector<std::pair<ConsoleMessage, std::string>> messages;
  int screens = 0;
  bool ended = false;
  int end_error = 0;

 private:
  int fd_ = -1;
  std::string in_;
};

struct Board {
  // The ten seconds let a test leave a console unread for a while without losing it; the test
  // about dropping passes a much shorter limit.
  explicit Board(std::chrono::milliseconds stuck_limit = std::chrono::milliseconds(10'000))
      : server(screen, keyboard, [this] { ++wakes; }) {
    platform::ConsoleServerOptions options;
    options.socket_path = dir.File("orbinex-console.sock");
    options.board_directory = dir.path();
    options.status_line = [] { return std::string("waiting for a caller since 9:30"); };
    options.stuck_limit = stuck_limit;
    // A few screens in flight, so a console that stops reading is stuck soon.
    options.send_buffer = 8192;
    std::string error;
    started = server.Start(options, &error);
    EXPECT_TRUE(started) << error;
  }
  std::string path() const { return dir.File("orbinex-console.sock"); }

  TempDir dir;
  TextScreen screen;
  platform::Keyboard keyboard;
  std::atomic<int> wakes{0};
  // Declared after the screen, the keyboard and the wake counter it works with: members are
  // destroyed in reverse order, so the server goes first and its callback cannot touch a counter
  // that is already gone.
  platform::ConsoleServer server;
  bool started = false;
};

TEST(ConsoleServer, AConsoleSeesTheScreenAtOnceAndEveryChangeAfter) {
  Board b;
  b.screen.PutText("\r\nAwaiting Caller: CTS ON - DSR ON - XONXOFF ON\r\n");
  b.screen.WriteCell(1, 24, 'N', 0x0F);
  Console console(b.path(), platform::ConsoleWish::kConsole);
  ASSERT_TRUE(console.WaitShows(b.screen));
  // The welcome comes ahead of the first screen, so a console that shows the board has at least
  // these two messages.
  ASSERT_GE(console.messages.size(), 2u);
  EXPECT_EQ(console.messages[0].first, ConsoleMessage::kWelcome);
  EXPECT_EQ(console.mirror.RowText(2), "Awaiting Caller: CTS ON - DSR ON - XONXOFF ON");
  EXPECT_EQ(console.mirror.ReadCell(1, 24), (platform::Cell{'N', 0x0F}));
  EXPECT_EQ(b.server.Attached(), 1u);

  b.screen.PutText("\x1b[33mANN LEE\x1b[0m is on\r\n");
  ASSERT_TRUE(console.WaitShows(b.screen));
  // Columns and rows count from 1. The earlier text began with one line end and closed with
  // another, which took the cursor from row 1 to 2 and then to 3, so the A is at column 1, row 3.
  // ANSI colour 33 becomes PC attribute 6.
  EXPECT_EQ(console.mirror.ReadCell(1, 3), (platform::Cell{'A', 0x06}));
  // Taken before the bell is written, so a bell that arrives quickly still counts as a new one.
  const uint64_t bells = console.mirror.Bells();
  b.screen.PutText("* \a");
  ASSERT_TRUE(console.ReadUntil([&] { return console.mirror.Bells() > bells; }));
  ASSERT_TRUE(console.WaitShows(b.screen));
}

TEST(ConsoleServer, TwoConsolesSeeTheSameAndBothTypeAndADetachedOneLeavesNothing) {
  Board b;
  Console first(b.path(), platform::ConsoleWish::kConsole);
  Console second(b.path(), platform::ConsoleWish::kConsole);
  ASSERT_TRUE(first.WaitShows(b.screen));
  ASSERT_TRUE(second.WaitShows(b.screen));
  ASSERT_TRUE(Eventually([&] { return b.server.Attached() == 2; }));
  // The length is given because a string built from the bare literal would stop at the zero byte:
  // this one would be empty, and the "7" below would lose its scan code.
  first.Type(std::string("\0\x3E", 2));
  // Two connections have no order between them, so the second key is typed once the first is in
  // the buffer. Waiting() counts keys, not bytes: a pair adds one, though ReadKey later takes two
  // calls for F4, first 0 and then 0x3E.
  ASSERT_TRUE(Eventually([&] { return b.keyboard.Waiting() == 1; }));
  second.Type(std::string("7\0", 2));
  ASSERT_TRUE(Eventually([&] { return b.keyboard.Waiting() == 2; }));
  EXPECT_EQ(b.keyboard.ReadKey(), 0);
  EXPECT_EQ(b.keyboard.ReadKey(), 0x3E);
  EXPECT_EQ(b.keyboard.ReadKey(), '7');
  EXPECT_GE(b.wakes.load(), 2);
  b.screen.PutText("The New Access Level Is:  7");
  EXPECT_TRUE(first.WaitShows(b.screen));
  EXPECT_TRUE(second.WaitShows(b.screen));

  {
    Console gone(b.path(), platform::ConsoleWish::kConsole);
    ASSERT_TRUE(gone.WaitShows(b.screen));
    ASSERT_TRUE(Eventually([&] { return b.server.Attached() == 3; }));
  }
  // Leaving the block closed the socket, but the server notices that in its own time, so the count
  // is waited for rather than read once.
  ASSERT_TRUE(Eventually([&] { return b.server.Attached() == 2; }));
  // Attached again, the console is shown the screen as it is now.
  b.screen.PutText("\r\nwhile nobody was looking");
  Console again(b.path(), platform::ConsoleWish::kConsole);
  EXPECT_TRUE(again.WaitShows(b.screen));
}

TEST(ConsoleServer, KeysBeyondTheBuffersRoomWaitAndNoneIsLost) {
  Board b;
  Console console(b.path(), platform::ConsoleWish::kConsole);
  ASSERT_TRUE(console.WaitShows(b.screen));
  std::string pairs;
  for (char c = 'a'; c <= 'z'; ++c)
    pairs += std::string{c, '\0'};
  // All 26 keys go out in one message, so the server has to hold back what the buffer cannot take
  // yet.
  console.Type(pairs);
  std::string taken;
  while (taken.size() < 26) {
    // Each read makes room for another key, and the buffer may stand empty for a moment before the
    // server refills it, hence the wait on every turn.
    ASSERT_TRUE(Eventually([&] { return b.keyboard.Waiting() > 0; })) << taken;
    EXPECT_LE(b.keyboard.Waiting(), platform::Keyboard::kCapacity);
    taken.push_back(static_cast<char>(b.keyboard.ReadKey()));
  }
  EXPECT_EQ(taken, "abcdefghijklmnopqrstuvwxyz");
}

// A console that stops reading holds nothing up: the screen goes on
// changing at full speed, the console is let go once it has taken nothing
// for the stuck limit, and the others see every change.
TEST(ConsoleServer, AConsoleThatStopsReadingIsDroppedWhileTheOthersGoOn) {
  Board b(std::chrono::milliseconds(200));
  Console stuck(b.path(), platform::ConsoleWish::kConsole);
  Console reading(b.path(), platform::ConsoleWish::kConsole);
  ASSERT_TRUE(stuck.WaitShows(b.screen));
  ASSERT_TRUE(reading.WaitShows(b.screen));
  std::atomic<bool> writing{true};
  std::thread writer([&] {
    for (int line = 0; writing; ++line)
      b.screen.PutText("line " + std::to_string(line) + " of a screen shown at full speed\r\n");
  });
  // The reading console reads all along; the stuck one never.
  EXPECT_TRUE(reading.ReadUntil([&] { return b.server.Attached() == 1; }));
  writing = false;
  // The writer has to be finished before the comparison below; against a screen still changing at
  // full speed the copy might not catch up.
  writer.join();
  EXPECT_TRUE(reading.WaitShows(b.screen));
  EXPECT_FALSE(reading.ended);
  // The stuck console finds its connection ended once it reads again.
  EXPECT_TRUE(stuck.ReadUntil([&] { return stuck.ended; }));
}

TEST(ConsoleServer, TheStatusLineIsOneAnswerAndAnotherVersionIsRefused) {
  Board b;
  Console status(b.path(), platform::ConsoleWish::kStatusLine);
  ASSERT_TRUE(status.ReadUntil([&] { return status.ended; }));
  // A status request gets no welcome and no screen: the one message, then the close that ended the
  // wait above.
  ASSERT_EQ(status.messages.size(), 1u);
  EXPECT_EQ(status.messages[0].first, ConsoleMessage::kStatus);
  EXPECT_EQ(status.messages[0].second, "waiting for a caller since 9:30");

  // A bare socket, because Console would greet with the payload HelloPayload makes, and this
  // greeting must differ from it.
  const int fd = platform::ConnectConsoleSocket(b.path());
  ASSERT_GE(fd, 0);
  std::string hello;
  // The literal is in two pieces because C is a hex digit: "\x02C" would be read as the single
  // byte 0x2C instead of the two bytes 2 and 'C'.
  platform::AppendConsoleMessage(hello, ConsoleMessage::kHello,
                                 std::string("\x02"
                                             "C"));
  ASSERT_EQ(send(fd, hello.data(), hello.size(), MSG_NOSIGNAL), static_cast<ssize_t>(hello.size()));
  std::string answer;
  char buffer[512];
  // Reads up to the close, so the comparison covers the message's framing and shows that nothing
  // follows the refusal.
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
    answer.append(buffer, static_cast<size_t>(n));
  close(fd);
  std::string expected;
  platform::AppendConsoleMessage(expected, ConsoleMessage::kRefused,
                                 "this orbinex-console is of another version than the board; use "
                                 "the one installed with it");
  EXPECT_EQ(answer, expected);
  EXPECT_EQ(b.server.Attached(), 0u);
}

TEST(ConsoleServer, TheBoardsEndIsToldAndTheSocketGoes) {
  Board b;
  b.screen.PutText("the last screen");
  Console console(b.path(), platform::ConsoleWish::kConsole);
  ASSERT_TRUE(console.WaitShows(b.screen));
  struct stat st {};
  ASSERT_EQ(stat(b.path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  // On Linux, connecting takes write permission on the socket's file, so this mode lets other
  // accounts attach. bind alone, under a umask of 022, would give 0755.
  EXPECT_EQ(st.st_mode & 0777, 0666u);
  b.server.Stop();
  ASSERT_TRUE(console.ReadUntil([&] { return console.ended; }));
  // A reset connection could have thrown away the farewell before it was read; an end without an
  // error means the stream arrived complete.
  EXPECT_EQ(console.end_error, 0) << strerror(console.end_error);
  ASSERT_FALSE(console.messages.empty());
  EXPECT_EQ(console.messages.back().first, ConsoleMessage::kEnd);
  EXPECT_EQ(console.messages.back().second, "the board has ended");
  EXPECT_NE(stat(b.path().c_str(), &st), 0);
}

TEST(ConsoleServer, ASocketLeftByAnEarlierRunIsReplacedAndAFileInTheWayIsNot) {
  TempDir dir;
  const std::string path = dir.File("orbinex-console.sock");
  // A board that died leaves its socket's file, with nobody listening.
  {
    const int left = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(left, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Closing does not remove the file, and a plain bind to the same path would then fail with
    // "address in use". This is the state the next Start has to get past.
    close(left);
  }
  TextScreen screen;
  platform::Keyboard keyboard;
  platform::ConsoleServerOptions options;
  options.socket_path = path;
  std::string error;
  {
    // The block's end destroys the console, then the server. The path must be free by then, since
    // an ordinary file is written there next.
    platform::ConsoleServer server(screen, keyboard, [] {});
    ASSERT_TRUE(server.Start(options, &error)) << error;
    Console console(path, platform::ConsoleWish::kConsole);
    EXPECT_TRUE(console.WaitShows(screen));
  }
  dir.Write("orbinex-console.sock", "the sysop's own file");
  platform::ConsoleServer refused(screen, keyboard, [] {});
  EXPECT_FALSE(refused.Start(options, &error));
  EXPECT_EQ(error, path + " is in the way: it is no socket the board left");
  EXPECT_EQ(dir.Read("orbinex-console.sock"), "the sysop's own file");
}

// A board whose socket is in a runtime directory links it from its own
// directory; a path longer than a socket address holds still works.
TEST(ConsoleServer, TheSocketIsLinkedFromTheBoardDirectoryAndALongPathWorks) {
  TempDir dir;
  // The two directories and the socket's name alone make 143 characters with their slashes (61 +
  // 61 + 21), more than the 108 bytes Linux has for a socket path.
  const std::string deep = dir.path() + "/" + std::string(60, 'd') + "/" + std::string(60, 'e');
  std::filesystem::create_directories(deep);
  TextScreen screen;
  platform::Keyboard keyboard;
  platform::ConsoleServer server(screen, keyboard, [] {});
  platform::ConsoleServerOptions options;
  options.socket_path = deep + "/orbinex-console.sock";
  options.link_path = dir.File("orbinex-console.sock");
  std::string error;
  ASSERT_TRUE(server.Start(options, &error)) << error;
  screen.PutText("reached through the link");
  Console console(options.link_path, platform::ConsoleWish::kConsole);
  ASSERT_TRUE(console.connected());
  EXPECT_TRUE(console.WaitShows(screen));
  server.Stop();
  // symlink_status looks at the link itself. A plain exists() would follow it and also say false
  // for a link left dangling.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(options.link_path)));

  // A file of the sysop's where the link would go stops the console and
  // stays as it is.
  dir.Write("orbinex-console.sock", "the sysop's own file");
  EXPECT_FALSE(server.Start(options, &error));
  EXPECT_EQ(error, options.link_path + " is in the way: it is no socket the board left");
  EXPECT_EQ(dir.Read("orbinex-console.sock"), "the sysop's own file");
  // The start that failed at the link leaves no socket behind at its own path either.
  EXPECT_FALSE(std::filesystem::exists(options.socket_path));
}

TEST(ConsoleSocketPlaces, AServicesStateDirectoryIsLookedForInItsRuntimeDirectoryToo) {
  struct Case {
    std::string directory;
    std::vector<std::string> places;
  };
  // A directory directly below /var/lib gains a second place of the same name under /run;
  // "private" and a trailing slash drop out of that name. /var/lib itself and anything deeper keep
  // their one place.
  const std::vector<Case> cases = {
      {"/srv/bbs", {"/srv/bbs/orbinex-console.sock"}},
      {"/var/lib/orbinex",
       {"/var/lib/orbinex/orbinex-console.sock", "/run/orbinex/orbinex-console.sock"}},
      {"/var/lib/private/orbinex/",
       {"/var/lib/private/orbinex/orbinex-console.sock", "/run/orbinex/orbinex-console.sock"}},
      {"/var/lib", {"/var/lib/orbinex-console.sock"}},
      {"/var/lib/orbinex/MENUS", {"/var/lib/orbinex/MENUS/orbinex-console.sock"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory);
    EXPECT_EQ(platform::ConsoleSocketPlaces(c.directory), c.places);
  }
  // A missing runtime directory and an empty one count alike and give the board's own directory; a
  // named one replaces it.
  EXPECT_EQ(platform::ConsoleSocketPath(".", nullptr), "./orbinex-console.sock");
  EXPECT_EQ(platform::ConsoleSocketPath(".", ""), "./orbinex-console.sock");
  EXPECT_EQ(platform::ConsoleSocketPath(".", "/run/orbinex"), "/run/orbinex/orbinex-console.sock");
}

}  // namespace
