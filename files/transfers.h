// File transfers: the caller's uploads into the uploads section and
// downloads of listed files, through the outside transfer program DSZ.COM.
// The board speaks no protocol itself: it checks, asks, runs DSZ.COM with
// the caller's line and judges the result by its exit code alone; only after
// exit code 0 does it count and list anything.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/transfer_protocols.h"

struct Board;

// The download credit (for callers below level 9), the free-space notice
// (uploads), the PROTOCOL screen and the protocol key, then the upload or
// download dialogue; Enter or E chooses none.
void StartTransfer(Board& board, TransferDirection direction);
// "Notice: " and the kilobytes uploads may still take where they are
// received.
void ShowFreeSpace(Board& board);
// RESERVE in bytes: the disk space kept free for the board's own files.
uint64_t ReserveBytes(Board& board);
// The bytes uploads may still take on the disk holding the directory: its
// free space less the reserve; 0 when there is no more (or no directory).
uint64_t UploadRoom(Board& board, const std::string& directory);

// Up to three names (one for XMODEM) not yet listed anywhere nor on disk in
// the uploads directory, DSZ.COM run there, and each of them that arrived
// there in the run recorded.
void UploadFiles(Board& board);
// A received file in the uploads directory: its entry, its listing line
// with the caller's description, the upload logged, the caller's upload
// counted. With the FileList full it stays unlisted for the sysop.
void RecordUpload(Board& board, std::string_view name);

// Up to three names (one for XMODEM) of files the caller may download, each
// with its estimate, the time check, DSZ.COM run, and after success the
// download logged and counted for each file and for the caller.
void DownloadFiles(Board& board);
// The minutes the file at a DOS path takes with the chosen protocol at the
// call's speed (a local call counts as 2400 bit/s from now on); at least 1.
int64_t EstimateTransferMinutes(Board& board, std::string_view path);
