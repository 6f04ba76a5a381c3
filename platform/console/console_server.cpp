/*
 * Serves the board's screen to consoles over a Unix socket and feeds their keys to the board's
 * keyboard, on a thread of its own. Start makes the wake descriptors and the socket, then the
 * thread; Run polls them, and Stop joins the thread before it touches the consoles, so the list
 * and the copied screen are used here without a lock. A connection is read in Serve, let in by
 * Hello, and then sent differences against its own `view` through SendScreen and Flush. Drop only
 * closes a console and marks it gone; Run takes it off the list at the end of the pass.
 */
#include "platform/console/console_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "platform/console/console_access.h"
#include "platform/console/console_protocol.h"
#include "platform/console/console_socket.h"
#include "platform/pc/wake_event.h"

namespace platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The screen is copied for the consoles at most this often, as the console
// terminal draws it.
constexpr auto kCopyInterval = std::chrono::milliseconds(20);
constexpr size_t kReadChunk = 4096;
// Connections still saying hello, beyond the consoles attached.
constexpr size_t kMaxGreeting = 8;

// Rounded up, so that poll does not wake just short of the deadline and spin: 19.4 ms left gives
// 20. A wait of over 60 s is cut short, and Run then finds nothing due and polls again.
int MillisecondsUntil(SteadyClock::time_point now, SteadyClock::time_point then) {
  if (then <= now) return 0;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(then - now).count() + 1;
  return static_cast<int>(std::min<long long>(ms, 60'000));
}

void Sooner(int& timeout, int ms) {
  if (timeout < 0 || ms < timeout) timeout = ms;
}

}  // namespace

// One connection. The first `out_sent` bytes of `out` have gone, and `view` is what was last
// queued, not what is known to have arrived. While Pending is true `stuck_since` must hold a real
// time, because Run adds the limit to it; Flush sets it, so whatever fills `out` must call Flush
// next.
struct ConsoleServer::Console {
  enum class Stage { kHello, kAttached };

  int fd = -1;
  Stage stage = Stage::kHello;
  std::optional<PeerCredentials> peer;
  std::string in;
  std::string out;
  size_t out_sent = 0;
  // What it was last sent: the cells and cursor, and the bell count then.
  TextScreen::Shown view;
  bool shown_any = false;
  uint64_t bells_told = 0;
  // Keys that found the keyboard buffer full, in order.
  std::deque<std::pair<uint8_t, uint8_t>> keys;
  bool closing = false;  // closed once what it was sent has gone
  bool gone = false;
  SteadyClock::time_point hello_by{};
  // Since when what it is sent has been waiting for room (max: nothing waits).
  SteadyClock::time_point stuck_since = SteadyClock::time_point::max();

  bool Pending() const { return out_sent < out.size(); }
};

ConsoleServer::ConsoleServer(TextScreen& screen, Keyboard& keyboard,
                             std::function<void()> wake_board)
    : screen_(screen), keyboard_(keyboard), wake_board_(std::move(wake_board)) {}

ConsoleServer::~ConsoleServer() {
  Stop();
}

// While the thread runs, a second call changes nothing, not even the options. Each failure leaves
// through Stop, which takes down what was made so far.
bool ConsoleServer::Start(ConsoleServerOptions options, std::string* error) {
  if (thread_.joinable()) return true;
  options_ = std::move(options);
  for (int* fd : {&stop_fd_, &screen_fd_, &room_fd_}) {
    *fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (*fd < 0) {
      if (error) *error = std::string("eventfd: ") + std::strerror(errno);
      Stop();
      return false;
    }
  }
  listen_fd_ = ListenConsoleSocket(options_.socket_path, error);
  if (listen_fd_ < 0) {
    Stop();
    return false;
  }
  if (!options_.link_path.empty()) {
    if (!LinkConsoleSocket(options_.link_path, options_.socket_path, error)) {
      Stop();
      return false;
    }
    linked_ = true;
  }
  screen_.SetChangeWatch(screen_fd_);
  keyboard_.SetRoomWatch(room_fd_);
  stopping_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void ConsoleServer::Stop() {
  if (thread_.joinable()) {
    stopping_ = true;
    SignalWake(stop_fd_);
    thread_.join();
  }
  // Neither the screen nor the keyboard signals a descriptor about to close.
  screen_.SetChangeWatch(-1);
  keyboard_.SetRoomWatch(-1);
  std::string end;
  AppendConsoleMessage(end, ConsoleMessage::kEnd, "the board has ended");
  for (const std::unique_ptr<Console>& console : consoles_) {
    if (console->gone) continue;
    // A console with part of a message still to go gets no end message, since its bytes would be
    // read as the rest of that message. The send does not wait, so a slow console cannot hold up
    // the stop.
    if (console->stage == Console::Stage::kAttached && !console->Pending())
      ::send(console->fd, end.data(), end.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(console->fd);
  }
  consoles_.clear();
  attached_ = 0;
  // The socket's path is removed only when this server listens on it, so a Start that failed to
  // listen leaves the path alone.
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
    ::unlink(options_.socket_path.c_str());
  }
  // Only the link made here: whatever else is at its name is not the board's.
  if (linked_) ::unlink(options_.link_path.c_str());
  linked_ = false;
  for (int* fd : {&stop_fd_, &screen_fd_, &room_fd_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

void ConsoleServer::Run() {
  std::vector<pollfd> fds;
  while (!stopping_) {
    const auto now = SteadyClock::now();
    int timeout = -1;
    fds.clear();
    fds.push_back({stop_fd_, POLLIN, 0});
    fds.push_back({listen_fd_, POLLIN, 0});
    fds.push_back({screen_fd_, POLLIN, 0});
    fds.push_back({room_fd_, POLLIN, 0});
    for (const std::unique_ptr<Console>& c : consoles_) {
      short events = 0;
      // A console whose keys wait for room is not read: the rest of its
      // keys wait in its socket, as a terminal's wait in the terminal.
      if (c->keys.empty() && !c->closing) events |= POLLIN;
      if (c->Pending()) {
        events |= POLLOUT;
        Sooner(timeout, MillisecondsUntil(now, c->stuck_since + options_.stuck_limit));
      }
      if (c->stage == Console::Stage::kHello) Sooner(timeout, MillisecondsUntil(now, c->hello_by));
      fds.push_back({c->fd, events, 0});
    }
    if (screen_changed_) Sooner(timeout, MillisecondsUntil(now, last_copy_ + kCopyInterval));
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
    if (stopping_) break;
    if (fds[2].revents != 0) {
      // Drained before the copy is made, so a change signalled during the copy leaves the
      // descriptor readable for the next poll.
      DrainWake(screen_fd_);
      screen_changed_ = true;
    }
    if (fds[3].revents != 0) {
      DrainWake(room_fd_);
      PushPendingKeys();
    }
    // The consoles polled are the first ones of the list: Accept adds more.
    const size_t polled = fds.size() - 4;
    // Serve may drop consoles but leaves them on the list, so consoles_[i] still belongs to fds[4
    // + i].
    for (size_t i = 0; i < polled; ++i) {
      if (fds[4 + i].revents != 0) Serve(*consoles_[i], fds[4 + i].revents);
    }
    if (fds[1].revents != 0) Accept();

    const auto served = SteadyClock::now();
    // A change within the interval leaves the flag set, and the timeout above wakes the loop when
    // the interval is over. With nobody attached the flag is just cleared, because Hello copies
    // the screen afresh for the next console.
    if (screen_changed_ && served - last_copy_ >= kCopyInterval) {
      screen_changed_ = false;
      if (attached_ > 0) {
        screen_.CopyShown(shown_);
        last_copy_ = served;
        for (const std::unique_ptr<Console>& c : consoles_)
          SendScreen(*c);
      }
    }
    for (const std::unique_ptr<Console>& c : consoles_) {
      if (c->gone) continue;
      // A refused console is still in this stage, so `hello_by` also bounds how long its refusal
      // may wait to be taken.
      if (c->stage == Console::Stage::kHello && served >= c->hello_by) Drop(*c);
      // A console that has taken nothing for so long holds nothing up: it is
      // let go, as if it had detached.
      if (c->Pending() && served - c->stuck_since >= options_.stuck_limit) Drop(*c);
    }
    std::erase_if(consoles_, [](const std::unique_ptr<Console>& c) { return c->gone; });
  }
}

void ConsoleServer::Accept() {
  for (;;) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    if (consoles_.size() >= options_.max_consoles + kMaxGreeting) {
      ::close(fd);
      continue;
    }
    const int send_buffer = static_cast<int>(options_.send_buffer);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
    auto console = std::make_unique<Console>();
    console->fd = fd;
    console->peer = CredentialsOf(fd);
    console->hello_by = SteadyClock::now() + options_.hello_limit;
    consoles_.push_back(std::move(console));
  }
}

// Bytes that came with a hangup are read before the connection is dropped. A console not polled
// for input because its keys wait is dropped on a hangup once nothing is pending, and its waiting
// keys go with it.
void ConsoleServer::Serve(Console& c, short events) {
  if (c.gone) return;
  if ((events & POLLIN) != 0) {
    char buffer[kReadChunk];
    const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
      Drop(c);
      return;
    }
    if (n > 0) c.in.append(buffer, static_cast<size_t>(n));
    ConsoleMessage type{};
    std::string payload;
    for (;;) {
      const ConsoleRead read = TakeConsoleMessage(c.in, type, payload);
      if (read == ConsoleRead::kIncomplete) break;
      if (read == ConsoleRead::kMalformed) {
        Drop(c);
        return;
      }
      if (c.stage == Console::Stage::kHello && type == ConsoleMessage::kHello) {
        Hello(c, payload);
      } else if (c.stage == Console::Stage::kAttached && type == ConsoleMessage::kKeys) {
        Keys(c, payload);
      } else {
        Drop(c);
        return;
      }
      if (c.closing) break;
    }
  } else if ((events & (POLLHUP | POLLERR)) != 0 && !c.Pending()) {
    Drop(c);
    return;
  }
  if (c.Pending() && (events & (POLLOUT | POLLERR | POLLHUP)) != 0) Flush(c);
  // SendScreen passes over a console that is still pending, so what changed in the meantime goes
  // out here, once the last update has gone.
  if (!c.gone && !c.Pending()) SendScreen(c);
}

// The number of consoles is tested last and only for a wish to attach. A full board still gives
// its status line, and a user who may not attach is told that, not that the board is full.
void ConsoleServer::Hello(Console& c, const std::string& payload) {
  ConsoleWish wish{};
  std::string refusal;
  const ConsoleAccess access = ConsoleAccessFor(options_.group);
  if (!ReadHello(payload, wish)) {
    refusal =
        "this orbinex-console is of another version than the board; use the one installed "
        "with it";
  } else if (!c.peer) {
    refusal = "the board cannot tell who is attaching";
  } else if (!MayAttach(access, *c.peer)) {
    refusal = RefusalFor(access, *c.peer, options_.board_directory);
  } else if (wish == ConsoleWish::kConsole && attached_ >= options_.max_consoles) {
    refusal = std::to_string(options_.max_consoles) +
              " consoles are attached already, as many as the board takes";
  }
  c.closing = true;
  if (!refusal.empty()) {
    AppendConsoleMessage(c.out, ConsoleMessage::kRefused, refusal);
  } else if (wish == ConsoleWish::kStatusLine) {
    // Called on the server's thread, so `status_line` must be able to run beside the board's own
    // work.
    AppendConsoleMessage(c.out, ConsoleMessage::kStatus,
                         options_.status_line ? options_.status_line() : std::string());
  } else {
    c.closing = false;
    c.stage = Console::Stage::kAttached;
    ++attached_;
    AppendConsoleMessage(c.out, ConsoleMessage::kWelcome, {});
    // The screen as it is now, at once, for this console and any other.
    screen_.CopyShown(shown_);
    last_copy_ = SteadyClock::now();
    screen_changed_ = false;
    // The flag was cleared just above, so without this the others could miss the change until the
    // next one. One that is still pending catches up through Serve.
    for (const std::unique_ptr<Console>& other : consoles_)
      if (other.get() != &c) SendScreen(*other);
    // Queued behind the welcome in the same buffer, so it arrives second. Bells rung before the
    // attach are not told.
    AppendConsoleMessage(c.out, ConsoleMessage::kScreen, ScreenUpdate(nullptr, shown_, 0));
    c.view = shown_;
    c.shown_any = true;
    c.bells_told = shown_.bells;
  }
  Flush(c);
}

// Once one key waits, later ones queue behind it even if room appears, or they would overtake it.
// With room for two keys out of three, the third waits, and Run does not read this console again
// until PushPendingKeys has emptied its queue.
void ConsoleServer::Keys(Console& c, const std::string& payload) {
  if (payload.size() % 2 != 0) {
    Drop(c);
    return;
  }
  bool pushed = false;
  for (size_t i = 0; i < payload.size(); i += 2) {
    const auto character = static_cast<uint8_t>(payload[i]);
    const auto scan_code = static_cast<uint8_t>(payload[i + 1]);
    if (c.keys.empty() && keyboard_.PushWhenRoom(character, scan_code)) {
      pushed = true;
    } else {
      c.keys.emplace_back(character, scan_code);
    }
  }
  if (pushed && wake_board_) wake_board_();
}

void ConsoleServer::PushPendingKeys() {
  bool pushed = false;
  for (const std::unique_ptr<Console>& c : consoles_) {
    while (!c->keys.empty() &&
           keyboard_.PushWhenRoom(c->keys.front().first, c->keys.front().second)) {
      c->keys.pop_front();
      pushed = true;
    }
  }
  if (pushed && wake_board_) wake_board_();
}

// What changed since the console was last sent the screen, once what it was
// sent before has gone.
void ConsoleServer::SendScreen(Console& c) {
  if (c.gone || c.stage != Console::Stage::kAttached || c.Pending() || !c.shown_any) return;
  const std::string payload = ScreenUpdate(&c.view, shown_, shown_.bells - c.bells_told);
  if (payload.empty()) return;
  c.out.clear();
  c.out_sent = 0;
  AppendConsoleMessage(c.out, ConsoleMessage::kScreen, payload);
  // The stream keeps its order, so the next difference can build on this screen before it has
  // arrived. Changes between two sends merge into one update, and a slow console simply skips the
  // states between.
  c.view = shown_;
  c.bells_told = shown_.bells;
  Flush(c);
}

void ConsoleServer::Flush(Console& c) {
  bool progress = false;
  while (c.Pending()) {
    const ssize_t n = ::send(c.fd, c.out.data() + c.out_sent, c.out.size() - c.out_sent,
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
    if (n <= 0) {
      Drop(c);
      return;
    }
    c.out_sent += static_cast<size_t>(n);
    progress = true;
  }
  if (!c.Pending()) {
    c.out.clear();
    c.out_sent = 0;
    c.stuck_since = SteadyClock::time_point::max();
    // A refusal or status line has gone: the connection ends.
    if (c.closing) Drop(c);
    return;
  }
  // Only a send that moved bytes restarts the clock, so tries that move nothing still count
  // towards `stuck_limit`.
  if (progress || c.stuck_since == SteadyClock::time_point::max())
    c.stuck_since = SteadyClock::now();
}

// May be called twice for one console. Without the check the second call would count `attached_`
// down again and close a descriptor number that may by then belong to another connection.
void ConsoleServer::Drop(Console& c) {
  if (c.gone) return;
  ::close(c.fd);
  if (c.stage == Console::Stage::kAttached) --attached_;
  c.gone = true;
}

}  // namespace platform
