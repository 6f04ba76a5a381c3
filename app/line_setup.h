// The line device configured for a serial port (COM1DEV, COM2DEV), handed to
// the platform as plain values, and where it takes its callers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/system_config.h"
#include "platform/lines/line_devices.h"

struct Board;

// The SSH listeners' host key, in the board directory.
inline constexpr const char* kSshHostKey = "SSHHOST.KEY";
// The sysop's SSH public keys (authorized_keys form), in the board directory:
// each gets the board's console on the SSH listeners.
inline constexpr const char* kSysopKeys = "SYSOPKEY.LST";

// The device set up for COM1 or COM2 (com 1 or 2) from the board's
// configuration.
platform::LineDeviceSetup LineDeviceSetupFor(const Board& board, int com);
// "telnet callers on 127.0.0.1:2323, SSH callers on ...", "the modem on
// /dev/ttyS0" or "no line device": with the listening ports the device took
// (ports), where the configuration asked for any free one; a listener whose
// port is 0 there was left off and is not named.
std::string WhereCallersComeIn(const LineDeviceConfig& config, const std::vector<uint16_t>& ports);
