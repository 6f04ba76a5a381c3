// The file base's program-wide state: the FileList loaded from FILES.BBS
// while the file menu runs, and the transfer protocol, whose name the
// activity log writes into upload and download lines.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The protocols the caller chooses from (files/transfer_protocols.h).
enum class TransferProtocol : uint8_t {
  kNone,
  kXmodemChecksum,
  kXmodemCrc,
  kXmodem1K,
  kYmodem,
  kZmodem,
};

inline constexpr std::string_view kFileIndexName = "FILES.BBS";  // in MAINDRV
// A listing is rewritten through this file beside it.
inline constexpr std::string_view kListingRewriteName = "TEMP.BBS";
inline constexpr size_t kFileEntrySize = 18;
inline constexpr size_t kFileNameCapacity = 14;
inline constexpr int kFileListCapacity = 200;

// One record of FILES.BBS.
struct FileEntry {
  std::string Name;  // 14, DOS 8.3 form, upper case, no directory
  uint8_t Section = 0;
  int16_t AccessCount = 0;  // downloads and typings
  // The bytes the entry was read from (zeros for a new entry): a record is
  // written back over them, so the name bytes past its length stay as stored.
  std::array<uint8_t, kFileEntrySize> Stored{};
};

struct FileList {
  // Positions 1..count are entries[0..count-1].
  std::vector<FileEntry> entries;
  // Bytes of FILES.BBS past the records the list took (records beyond the
  // 200th, a broken tail): written back after the list as they were, so no
  // stored record is lost.
  std::string Beyond;
};

struct FileBaseState {
  FileList list;
  bool FileListHeld = false;  // the list is loaded and must be saved when left
  // Set by the sysop menu around its call of FileMenu: the file base then runs
  // the sysop's file menu once.
  bool SysopFileMenuFlag = false;
  std::string CurrentProtocolName;  // 14: the protocol of the last transfer
  // The protocol chosen for the transfer in progress (or the last one).
  TransferProtocol Protocol = TransferProtocol::kNone;
};
