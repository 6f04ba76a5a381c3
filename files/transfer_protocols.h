// The transfer protocols the caller chooses from, the argument string the
// transfer program DSZ.COM is run with, and the time a download is estimated
// to take. Pure: nothing here touches the board.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_state.h"

enum class TransferDirection : uint8_t { kDownload, kUpload };

// A row of the protocol menu.
struct ProtocolChoice {
  char key;
  TransferProtocol protocol;
  std::string_view name;  // CurrentProtocolName, at most 14 characters
  int files;              // names per transfer: 1, or 3 for the batch protocols
};

// The protocol of a menu key (upper case); nullopt for any other key.
std::optional<ProtocolChoice> ProtocolOfKey(char key);
// The row of a chosen protocol (kNone has none).
std::optional<ProtocolChoice> ProtocolRow(TransferProtocol protocol);

// A transfer's three name places, or three path places for a download; an
// empty place is an empty text.
using TransferFiles = std::array<std::string, 3>;

// DSZ.COM's arguments as words: "port", the port digit, the tail's words and
// the file places (one for XMODEM, three for YMODEM and ZMODEM, an empty
// place as an empty word). Joined with single blanks they are the argument
// string "port 1 sz C:\FILES\NAME.ZIP  ". No place is cut: a path cut short
// would name another file, or none.
std::vector<std::string> DszArguments(TransferDirection direction, TransferProtocol protocol,
                                      int port, const TransferFiles& files);

// The minutes a file of this size takes: 13,000-byte units (whole), 1.2
// minutes each with XMODEM's 128-byte blocks and 1 with the others, at 2400
// bit/s; four times that at 300, twice at 1200, a quarter at 9600, and
// 2400 ÷ speed times that at any other speed (2400 for none); to the nearest
// minute, halves up, at least 1.
int64_t EstimateMinutes(uint64_t size_bytes, TransferProtocol protocol, uint32_t connect_speed);
