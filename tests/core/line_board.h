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
  void Type(std::string_view bytes) { typed_.insert(typed_.end(), bytes.begin(), bytes.end()); }
  size_t TypedLeft() const { return typed_.size(); }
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
    modem.Send(std::string(1, typed_.front()));
    typed_.pop_front();
    machine.Settle();
  }

  std::deque<char> typed_;
  size_t drop_after_ = 0;
};
