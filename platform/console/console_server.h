// Attached consoles: the board's console for sysops who are not at the
// terminal the board runs in (a service has none). orbinex-console connects
// to the console socket (console_socket.h), is let in or refused on its
// credentials (console_access.h), and is then shown the board's screen as it
// changes and sends the sysop's keys (console_protocol.h). Several may be
// attached at once; each sees the same screen and each may type.
//
// The server is a thread of its own, asleep in poll() until a console
// connects, sends keys or can take more, or the screen changes: the screen's
// change watch signals an eventfd at the first change after each copy, so an
// idle board with nobody attached costs nothing, and one with consoles
// attached pays one eventfd write per burst of output. The board's thread
// never waits for a console: the screen is copied under its own lock (the
// time of a 4 KB copy) at most every 20 ms, each console is sent the cells
// that changed since what it was last sent, and only when its socket has
// room, so a slow console gets fewer, larger updates. A console whose socket
// has taken nothing for the stuck limit is dropped.
//
// Keys go into the board's keyboard buffer as the console terminal's would,
// and the board's wait is woken; keys beyond the buffer's room wait in the
// console's socket until the board has taken some.
//
// The status line (orbinex-console --status) comes from the board through a
// function the server calls on its own thread, so it must be thread-safe.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/console/text_screen.h"
#include "platform/pc/keyboard.h"

namespace platform {

struct ConsoleServerOptions {
  // Where to listen, and where to put a link to it (none when empty).
  std::string socket_path;
  std::string link_path;
  // The board directory as messages name it.
  std::string board_directory;
  // CONSGRP: the group whose members may attach besides the board's own
  // user and root; empty for none.
  std::string group;
  // The one line of orbinex-console --status.
  std::function<std::string()> status_line;
  std::chrono::milliseconds stuck_limit{10'000};
  // What a console has not taken yet stays below about this in the kernel
  // (sixteen whole screens), so one that stops reading is found stuck soon.
  size_t send_buffer = 64 * 1024;
  // A connection that has not said hello by then is closed.
  std::chrono::milliseconds hello_limit{5'000};
  size_t max_consoles = 8;
};

class ConsoleServer {
 public:
  // wake_board ends the board's wait (Machine::Wake) once keys are in.
  ConsoleServer(TextScreen& screen, Keyboard& keyboard, std::function<void()> wake_board);
  ~ConsoleServer();
  ConsoleServer(const ConsoleServer&) = delete;
  ConsoleServer& operator=(const ConsoleServer&) = delete;

  // Listens and starts the thread; false with a reason.
  bool Start(ConsoleServerOptions options, std::string* error);
  // Tells each attached console the board has ended, closes everything and
  // takes the socket and its link away.
  void Stop();

  // Consoles attached now (tests wait on it).
  size_t Attached() const { return attached_.load(); }

 private:
  struct Console;
  void Run();
  void Accept();
  void Serve(Console& console, short events);
  void Hello(Console& console, const std::string& payload);
  void Keys(Console& console, const std::string& payload);
  void PushPendingKeys();
  void SendScreen(Console& console);
  void Flush(Console& console);
  void Drop(Console& console);

  TextScreen& screen_;
  Keyboard& keyboard_;
  std::function<void()> wake_board_;
  ConsoleServerOptions options_;
  int listen_fd_ = -1;
  bool linked_ = false;
  int stop_fd_ = -1;
  int screen_fd_ = -1;  // the screen's change watch
  int room_fd_ = -1;    // the keyboard's room watch
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<size_t> attached_{0};
  // The server thread's own: the consoles, the last copy of the screen.
  std::vector<std::unique_ptr<Console>> consoles_;
  TextScreen::Shown shown_;
  bool screen_changed_ = false;
  std::chrono::steady_clock::time_point last_copy_{};
};

}  // namespace platform
