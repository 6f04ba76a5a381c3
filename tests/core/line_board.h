// A board with a remote caller on COM1 through the simulated modem, for call
// scripts that run one terminal operation on the test's own thread: the
// caller's bytes go in one at a time while the board waits for them (at a
// pause of its clock), and the test reads exactly what the caller got.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "core/serial_driver.h"
#include "tests/core/bare_board.h"
#include "tests/doubles/sim_modem.h"

struct LineBoard : BareBoard {
  LineBoard() {
    board.call.LocalCall = false;
    machine.ConnectLine(1, &modem);
    ComInit(board, 2048, 2048, 0, 0, 0);
    ComOpen(board, 1, 2400, 'N', 8, 1);
    modem.SetCarrier(true);
    clock.SetSettleHook([this] {
      FeedCaller();
      return true;
    });
  }
  ~LineBoard() {
    clock.SetSettleHook(nullptr);
    ComShutdown(board);
    machine.ConnectLine(1, nullptr);
  }

  // The caller types these bytes, one whenever the board waits and the last
  // one has been read.
  void Type(std::string_view bytes) {
    for (char c : bytes)
      typed_.emplace_back(1, c);
  }
  // These bytes come together, as a terminal sends a key's sequence or a
  // paste, once the board has read what came before.
  void TypeTogether(std::string_view bytes) { typed_.emplace_back(bytes); }
  size_t TypedLeft() const {
    size_t left = 0;
    for (const std::string& piece : typed_)
      left += piece.size();
    return left;
  }
  // Everything the caller has got since the last call.
  std::string Received() {
    machine.Settle();
    return modem.TakeTransmitted();
  }
  // The caller hangs up once it has got this many bytes.
  void DropCarrierAfter(size_t bytes) { drop_after_ = bytes; }

  platform::SimModem modem;

 private:
  void FeedCaller() {
    machine.Settle();
    if (drop_after_ != 0 && modem.Transmitted().size() >= drop_after_) {
      modem.SetCarrier(false);
      drop_after_ = 0;
    }
    if (typed_.empty() || ComByteReady(board)) return;
    modem.Send(typed_.front());
    typed_.pop_front();
    machine.Settle();
  }

  std::deque<std::string> typed_;
  size_t drop_after_ = 0;
};
