// SystemConfig: the values of ORBI.CNF, named by their seven-letter keys.
// Filled once at start-up by ReadConfiguration and only read afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/dos_path.h"

inline constexpr size_t kConfigListEntries = 21;  // entries 0 to 20

// The device behind a serial port (keys COM1DEV and COM2DEV): the built-in
// modem with the listeners its callers come through, a real modem on a
// serial device, or none.
enum class LineDeviceKind { kModem, kSerial, kNone };
enum class ListenerKind { kTelnet, kRawTcp, kSsh, kWeb };
// The character set a listener's callers are sent: chosen for each caller
// from its terminal, or the one the sysop wrote after the address.
enum class ListenerCharset { kChosen, kCp437, kUtf8 };

struct ListenerConfig {
  ListenerKind kind = ListenerKind::kTelnet;
  std::string host = "127.0.0.1";  // listening address
  uint16_t port = 2323;            // listening TCP port
  ListenerCharset charset = ListenerCharset::kChosen;
  bool operator==(const ListenerConfig&) const = default;
};

struct LineDeviceConfig {
  LineDeviceKind kind = LineDeviceKind::kModem;
  std::vector<ListenerConfig> listeners{ListenerConfig{}};  // the modem's, in the order given
  std::string device;                                       // serial device path
  bool operator==(const LineDeviceConfig&) const = default;
};

struct SystemConfig {
  std::array<std::string, kConfigListEntries> MSDESCR{};  // 25 characters each
  std::array<std::string, kConfigListEntries> FLDESCR{};
  std::array<std::string, kConfigListEntries> SECDESC{};
  uint16_t COMPORT = 0;
  bool OPEN_BD = false;
  std::string BBSNAME;  // 40
  std::string MAINDRV;  // 52
  std::string MENUDRV;  // 52
  std::string MESSDRV;  // 52
  std::string BULLDRV;  // 52
  std::string USERDRV;  // 52
  bool ANSISCR = false;
  uint16_t TOPBAUD = 0;
  uint16_t MINBAUD = 0;
  std::string MODMSTR;  // 80
  std::string MODMHNG;  // 80
  std::string MODMRES;  // 80
  std::string MODMOFF;  // 80
  std::string MODMANS;  // 80
  uint16_t MDMDELY = 0;
  uint8_t AUTOVAL = 0;
  uint16_t TFACTOR = 0;
  uint8_t MESS_OK = 0;
  uint8_t FILE_OK = 0;
  uint8_t DOOR_OK = 0;
  uint8_t UPLOADS = 0;
  uint8_t PRIVATE = 0;
  uint8_t TOTFILE = 0;
  uint8_t MESSPRV = 0;
  uint8_t TOTMESS = 0;
  uint8_t PMSAREA = 0;
  uint16_t DFACTOR = 0;

  // Derived after every line read.
  uint8_t UploadsSection = 0;  // TOTFILE - 1
  uint8_t PrivateSection = 0;  // TOTFILE
  uint16_t PortBase = 0;       // 0x3F8 for COMPORT 1, else 0x2F8
  bool AutoValidate = false;   // the last AUTOVAL read lies in 1..8

  // How many entries of each list have been read (the next entry to fill).
  uint8_t MsDescrCount = 0;
  uint8_t FlDescrCount = 0;
  uint8_t SecDescCount = 0;

  // Fixed line settings.
  char Parity = 'N';
  uint8_t DataBits = 8;
  uint8_t StopBits = 1;

  // Keys of this system beyond the original set: the printer channel and
  // the device behind each serial port, the speed the built-in modem reports.
  std::string PRINTER;
  std::array<LineDeviceConfig, 2> LineDevices{};  // COM1DEV, COM2DEV
  uint16_t CONNECT = 2400;
  // Minutes a caller has from the connect to the end of the log-on
  // (registration included) before the line is hung up; 0 for no limit.
  uint16_t LOGTIME = 15;
  // Kilobytes of disk space kept free for the board's own files (the user
  // file, messages, the logs, the file index and listings): an upload that
  // would leave less is refused, or cut off and removed.
  uint16_t RESERVE = 2048;
  // The group whose members may attach a console (orbinex-console) besides
  // the board's own user and root; empty for none.
  std::string CONSGRP;  // 32
  // A program run when a caller pages the sysop: its words, separated by
  // blanks, are the program and its arguments; empty for none.
  std::string PAGECMD;  // 80
  // DRIVE_A to DRIVE_Z: the host directory that stands for each DOS drive, so
  // that a board copied from DOS keeps its C:\... names.
  platform::DriveMap Drives{};
  // The DOS emulator that DOS doors and a DOS remote shell run in: DOSBox, or
  // another program that takes DOSBox's configuration file; NONE (or
  // nothing) runs every door and shell as a Linux program.
  std::string DOSEMUL = "dosbox";
};
