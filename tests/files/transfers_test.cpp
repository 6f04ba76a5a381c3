// Uploads and downloads played as calls, DSZ.COM played by the harness's
// recording runner: the credit lines, the protocol menu, the names and their
// checks, the estimates and the time check, the exact run the board asks for
// (command, argument words, directory, streams, the line's binary state), and
// what is counted, listed and logged after an exit code of 0, and never after
// any other end.
#include "files/transfers.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "files/file_browse.h"
#include "files/file_menu.h"
#include "files/file_search.h"
#include "files/listing.h"
#include "platform/process/child_command.h"
#include "platform/process/child_process.h"
#include "tests/files/file_call_fixture.h"

namespace {

using namespace shown;

const std::string kProtocolPrompt = " Select Option or Press (ENTER) To Exit: ";
const std::string kPause = "Press Enter To Continue ";
const std::string kContinue = "Continue (Y/N)? ";
const std::string kProtocols = Line("PROTOCOLS") + kBlank;
const platform::DosStamp kFeb1 = platform::PackDosStamp(1993, 2, 1, 12, 0, 0);

std::string Ratio(int dfactor, const std::string& downloads, const std::string& uploads,
                  const std::string& credit) {
  return Line("You are allowed to download " + std::to_string(dfactor) +
              " files for each upload.") +
         Line("Record:  Downloads = " + downloads + ", Uploads = " + uploads +
              ", Download Credit =  " + credit + " files");
}
const std::string kNoCredit =
    Line("You may earn download credit by uploading more files.  Thanks.") + kBlank;
const std::string kBatchDownload =
    kClear + kBlank + kBlank +
    Line("You are allowed to transfer three files at a time.  If you are requesting") +
    Line("less than three files just press 'ENTER' at the prompt to end listing.") + kBlank;
const std::string kBatchUpload =
    kBlank + kClear + kBlank + kBlank +
    Line("You are allowed to transfer three files at a time.  If you are sending") +
    Line("less than three files just press 'ENTER' at the prompt to end listing.") + kBlank;
const std::string kDescription = kBlank + kBlank +
                                 Line("               1   5   10   15   20   25   30   35   40") +
                                 Line("40 space limit |...|....|....|....|....|....|....|....|");

// The names as typed at "1st ", "2nd ", "3rd ".
std::string Names(const std::vector<std::string>& typed) {
  const char* ordinals[] = {"1st ", "2nd ", "3rd "};
  std::string out;
  for (size_t i = 0; i < typed.size(); ++i)
    out += ordinals[i] + Answered("File Name: ", typed[i]);
  return out;
}

// The free-space notice with its figure as "#".
std::string WithoutFigure(const std::string& output) {
  return std::regex_replace(output, std::regex("Notice: +[0-9]+ K-Bytes"), "Notice: # K-Bytes");
}
const std::string kNotice =
    kBlank + kBlank + Line("Notice: # K-Bytes of space still available. ") + kBlank;

// Sections 1 GENERAL/, 2 UTILS/, 3 UPLOADS/ (uploads, level 3), 4 PRIVATE/
// (level 9); README.TXT (26,000 bytes: 2 minutes by ZMODEM at 2400) and
// TOOL.ZIP (13,000: 1 minute) may be downloaded; GONE.ZIP is listed but not
// on disk; SECRET.ZIP is in the private section.
struct TransferCall : FileCall {
  TransferCall() {
    h.dir().Write("PROTOCOL.ASC", "PROTOCOLS\r\n");
    Entry("README.TXT", 1);
    Entry("TOOL.ZIP", 2, 7);
    Entry("GONE.ZIP", 2);
    Entry("SECRET.ZIP", 4);
    File("GENERAL/README.TXT", std::string(26'000, 'r'));
    File("UTILS/TOOL.ZIP", std::string(13'000, 't'));
    File("PRIVATE/SECRET.ZIP", "s");
    h.dir().Write("UPLOADS/.keep", "");
  }
  // StartTransfer for the caller of that level with these counts, at 2400.
  void Transfer(TransferDirection direction, uint8_t level, int16_t uploads = 0,
                int16_t downloads = 0, int16_t minutes_today = 0) {
    RunWithList(level, [=](Board& b) {
      b.call.UploadCount = uploads;
      b.call.DownloadCount = downloads;
      b.call.MinutesToday = minutes_today;
      b.call.ConnectSpeed = 2400;
      StartTransfer(b, direction);
    });
  }
  // DSZ.COM's run: the files it received appear in its directory (dated 1
  // February 1993) before it ends with this result.
  void Dsz(std::vector<std::pair<std::string, std::string>> received,
           platform::ChildResult result = {}) {
    h.programs().SetPlay([received, result](const platform::ChildRequest& request) {
      for (const auto& [name, content] : received) {
        const std::string path = request.directory + "/" + name;
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(content.data(), 1, content.size(), f);
        fclose(f);
        platform::SetFileStamp(path, platform::PackDosStamp(1993, 2, 1, 12, 0, 0));
      }
      return result;
    });
  }
  std::vector<platform::ChildRequest> Runs() { return h.programs().Runs(); }
  // The entries of the saved FILES.BBS: name, section, count.
  std::vector<std::tuple<std::string, int, int>> Saved() {
    const std::string bytes = h.dir().Read("FILES.BBS");
    std::vector<std::tuple<std::string, int, int>> out;
    for (size_t at = 0; at + kFileEntrySize <= bytes.size(); at += kFileEntrySize) {
      FileEntryBytes record{};
      std::copy_n(bytes.begin() + static_cast<long>(at), kFileEntrySize, record.begin());
      const FileEntry e = DecodeFileEntry(record);
      out.emplace_back(e.Name, e.Section, e.AccessCount);
    }
    return out;
  }
  const CallState& call() { return h.board().call; }
};

const std::vector<std::tuple<std::string, int, int>> kUnchanged = {
    {"README.TXT", 1, 0}, {"TOOL.ZIP", 2, 7}, {"GONE.ZIP", 2, 0}, {"SECRET.ZIP", 4, 0}};

// ---------------------------------------------------------------- credit

// The ratio lines for callers below level 9; with no credit left the notice,
// where Enter and Y end the transfer and any other key goes on. Numbers show
// at most three characters.
TEST(StartTransfer, TheDownloadCreditLines) {
  struct Case {
    const char* name;
    int dfactor;
    int16_t uploads;
    int16_t downloads;
    uint8_t level;
    std::string notice_key;  // answered at the notice ("" for none)
    std::string shown;       // after the clear screen
  };
  const std::vector<Case> cases = {
      {"none uploaded counts as one", 3, 0, 0, 5, "", Ratio(3, "0", "0", "3")},
      {"two uploaded, six taken", 3, 2, 6, 5, "\r",
       Ratio(3, "6", "2", "0") + kNoCredit + Asked(kPause)},
      {"Y leaves too", 3, 2, 6, 5, "y", Ratio(3, "6", "2", "0") + kNoCredit + Asked(kPause)},
      {"another key goes on", 3, 2, 6, 5, "x", Ratio(3, "6", "2", "0") + kNoCredit + Asked(kPause)},
      {"DFACTOR 0", 0, 4, 0, 5, "n", Ratio(0, "0", "4", "0") + kNoCredit + Asked(kPause)},
      {"below nothing", 5, 1, 9, 8, "x", Ratio(5, "9", "1", "-4") + kNoCredit + Asked(kPause)},
      {"three characters", 1000, 1234, 5678, 5, "", Ratio(100, "567", "123", "122")},
      {"the sysop", 3, 0, 30, 9, "", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TransferCall c;
    c.Configure({"DFACTOR " + std::to_string(k.dfactor)});
    c.Transfer(TransferDirection::kDownload, k.level, k.uploads, k.downloads);
    const bool ends = k.notice_key == "\r" || k.notice_key == "y";
    if (!k.notice_key.empty()) c.Play({{kPause, k.notice_key}});
    if (!ends) c.Play({{kProtocolPrompt, "\r"}});
    ASSERT_EQ(c.h.WaitForExit(), 0);
    EXPECT_EQ(c.h.AllOutput(),
              kClear + k.shown + (ends ? "" : kProtocols + Asked(kProtocolPrompt)));
    EXPECT_TRUE(c.Runs().empty());
  }
}

// The menu asks until a protocol key, Enter or E; the name of the last
// transfer is gone as soon as a new one starts.
TEST(StartTransfer, TheProtocolMenu) {
  TransferCall c;
  c.RunWithList(9, [](Board& b) {
    b.files.CurrentProtocolName = "LOCAL";
    StartTransfer(b, TransferDirection::kDownload);
    EXPECT_EQ(b.files.CurrentProtocolName, "");
    EXPECT_EQ(b.files.Protocol, TransferProtocol::kNone);
    StartTransfer(b, TransferDirection::kDownload);
    EXPECT_EQ(b.files.CurrentProtocolName, "XMODEM 1K");
    EXPECT_EQ(b.files.Protocol, TransferProtocol::kXmodem1K);
  });
  c.Play({{kProtocolPrompt, "a"},
          {kProtocolPrompt, "e"},
          {kProtocolPrompt, "k"},
          {"File Name: ", "\r"},
          {kPause, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(), kClear + kProtocols + Asked(kProtocolPrompt) + Asked(kProtocolPrompt) +
                                 kClear + kProtocols + Asked(kProtocolPrompt) + kClear + kBlank +
                                 kBlank + Answered("File Name: ", "") + kBlank + kBlank +
                                 Asked(kPause));
}

// ---------------------------------------------------------------- downloads

TEST(DownloadFiles, AZmodemDownloadOfOneFile) {
  TransferCall c;
  c.Transfer(TransferDirection::kDownload, 5);
  c.Play({{kProtocolPrompt, "z"},
          {"File Name: ", "readme.txt\r"},
          {"File Name: ", "\r"},
          {kContinue, "y"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(
      c.h.AllOutput(),
      kClear + Ratio(5, "0", "0", "5") + kProtocols + Asked(kProtocolPrompt) + kBatchDownload +
          Names({"readme.txt", ""}) + kBlank + Line("README.TXT Takes About 2 Minute(s)") + kBlank +
          Line("Time Remaining: 150 Minutes") + Line("Total Transfer Time About 2 Minute(s)") +
          kBlank + Asked(kContinue) + kClear + Line("The ZMODEM download of README.TXT -  -  is") +
          Line("now ready. Type CTRL-X (10 times) to cancel the download.") + kBlank);
  // Three seconds to start the receiver.
  EXPECT_GE(c.h.clock().MonotonicMs(), 3000u);
  const std::vector<platform::ChildRequest> runs = c.Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].command, c.h.dir().File("DSZ.COM"));
  EXPECT_EQ(
      runs[0].arguments,
      (std::vector<std::string>{"port", "1", "sz", c.h.dir().File("GENERAL/README.TXT"), "", ""}));
  EXPECT_EQ(runs[0].directory, c.h.dir().path());
  EXPECT_EQ(runs[0].streams, platform::ChildStreams::kPipes);
  EXPECT_EQ(runs[0].line_com, 1);
  EXPECT_EQ(runs[0].environment, std::vector<std::string>{"ORBINEX_BINARY_LINE=yes"});
  EXPECT_EQ(runs[0].stop.size(), 2u);
  EXPECT_EQ(c.Log(), "_3-5-93  :  ANN CALLER DOWNLOADED README.TXT   - ZMODEM\r\n");
  EXPECT_EQ(
      c.Saved(),
      (std::vector<std::tuple<std::string, int, int>>{
          {"README.TXT", 1, 1}, {"TOOL.ZIP", 2, 7}, {"GONE.ZIP", 2, 0}, {"SECRET.ZIP", 4, 0}}));
  EXPECT_EQ(c.call().DownloadCount, 1);
  EXPECT_EQ(c.h.board().serial.current_speed, 2400);
}

// A batch of three names: unlisted, missing, secured ones are dropped (their
// places stay empty); the rest are sent and counted, even past the credit.
TEST(DownloadFiles, ABatchDropsWhatIsNotAvailable) {
  TransferCall c;
  c.Configure({"DFACTOR 1"});
  c.Transfer(TransferDirection::kDownload, 5, 0, 0);
  c.Play({{kProtocolPrompt, "y"},
          {"File Name: ", "secret.zip\r"},
          {"File Name: ", "tool.zip\r"},
          {"File Name: ", "readme.txt\r"},
          {kContinue, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const std::string out = c.h.AllOutput();
  EXPECT_NE(out.find(Names({"secret.zip", "tool.zip", "readme.txt"}) + kBlank +
                     Line("SECRET.ZIP Not Available") + Line("TOOL.ZIP Takes About 1 Minute(s)") +
                     Line("README.TXT Takes About 2 Minute(s)") + kBlank +
                     Line("Time Remaining: 150 Minutes") +
                     Line("Total Transfer Time About 3 Minute(s)") + kBlank + Asked(kContinue) +
                     kClear + Line("The YMODEM download of  - TOOL.ZIP - README.TXT is")),
            std::string::npos)
      << Visible(out);
  ASSERT_EQ(c.Runs().size(), 1u);
  EXPECT_EQ(c.Runs()[0].arguments,
            (std::vector<std::string>{"port", "1", "sb", "-k", "", c.h.dir().File("UTILS/TOOL.ZIP"),
                                      c.h.dir().File("GENERAL/README.TXT")}));
  EXPECT_EQ(c.Log(), "_3-5-93  :  ANN CALLER DOWNLOADED  TOOL.ZIP README.TXT - YMODEM\r\n");
  EXPECT_EQ(
      c.Saved(),
      (std::vector<std::tuple<std::string, int, int>>{
          {"README.TXT", 1, 1}, {"TOOL.ZIP", 2, 8}, {"GONE.ZIP", 2, 0}, {"SECRET.ZIP", 4, 0}}));
  EXPECT_EQ(c.call().DownloadCount, 2);
}

TEST(DownloadFiles, NothingAvailableRunsNothing) {
  TransferCall c;
  c.Transfer(TransferDirection::kDownload, 5);
  c.Play({{kProtocolPrompt, "z"},
          {"File Name: ", "gone.zip\r"},
          {"File Name: ", "none.zip\r"},
          {"File Name: ", "\r"},
          {kPause, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_NE(c.h.AllOutput().find(kBlank + Line("GONE.ZIP Not Available") +
                                 Line("NONE.ZIP Not Available") + kBlank + Asked(kPause)),
            std::string::npos);
  EXPECT_TRUE(c.Runs().empty());
  EXPECT_EQ(c.Saved(), kUnchanged);
}

// XMODEM asks for one name, without "1st "; with 128-byte blocks a unit is
// 1.2 minutes, and 1200 bit/s doubles it: 2 × 1.2 × 2 = 4.8, shown as 5.
TEST(DownloadFiles, AnXmodemDownloadAsksForOneName) {
  TransferCall c;
  c.RunWithList(5, [](Board& b) {
    b.call.ConnectSpeed = 1200;
    StartTransfer(b, TransferDirection::kDownload);
  });
  c.Play({{kProtocolPrompt, "c"}, {"File Name: ", "readme.txt\r"}, {kContinue, "y"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_NE(c.h.AllOutput().find(Asked(kProtocolPrompt) + kClear + kBlank + kBlank +
                                 Answered("File Name: ", "readme.txt") + kBlank +
                                 Line("README.TXT Takes About 5 Minute(s)")),
            std::string::npos);
  ASSERT_EQ(c.Runs().size(), 1u);
  EXPECT_EQ(c.Runs()[0].arguments,
            (std::vector<std::string>{"port", "1", "sx", c.h.dir().File("GENERAL/README.TXT")}));
  EXPECT_EQ(c.Log(), "_3-5-93  :  ANN CALLER DOWNLOADED README.TXT   - XMODEM CRC\r\n");
}

// The total against the time left: a total equal to it is refused (Z still
// goes on, without the question); one minute more left is enough. The sysop
// has no time check.
TEST(DownloadFiles, TheTimeCheck) {
  const std::string sorry = kBlank + Line("Sorry, not enough time left!") + kBlank + Asked(kPause);
  struct Case {
    const char* name;
    uint8_t level;
    int16_t minutes_today;
    std::vector<std::pair<std::string, std::string>> keys;
    std::string shown;  // after the estimate line
    bool runs;
  };
  const std::vector<Case> cases = {
      {"equal is refused",
       5,
       148,
       {{kPause, "\r"}},
       kBlank + Line("Time Remaining:   2 Minutes") +
           Line("Total Transfer Time About 2 Minute(s)") + sorry,
       false},
      {"Z insists",
       5,
       148,
       {{kPause, "z"}},
       kBlank + Line("Time Remaining:   2 Minutes") +
           Line("Total Transfer Time About 2 Minute(s)") + sorry + kClear,
       true},
      {"one minute to spare",
       5,
       147,
       {{kContinue, "y"}},
       kBlank + Line("Time Remaining:   3 Minutes") +
           Line("Total Transfer Time About 2 Minute(s)") + kBlank + Asked(kContinue) + kClear,
       true},
      {"the sysop", 9, 300, {{kContinue, "y"}}, kBlank + Asked(kContinue) + kClear, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TransferCall c;
    c.Transfer(TransferDirection::kDownload, k.level, 0, 0, k.minutes_today);
    c.Play({{kProtocolPrompt, "z"}, {"File Name: ", "readme.txt\r"}, {"File Name: ", "\r"}});
    c.Play(k.keys);
    ASSERT_EQ(c.h.WaitForExit(), 0);
    const std::string out = c.h.AllOutput();
    const std::string estimate = Line("README.TXT Takes About 2 Minute(s)");
    ASSERT_NE(out.find(estimate), std::string::npos);
    EXPECT_EQ(out.substr(out.find(estimate) + estimate.size(), k.shown.size()), k.shown);
    EXPECT_EQ(c.Runs().size(), k.runs ? 1u : 0u);
  }
}

// An exit code other than 0, a carrier lost during the run, a program that
// cannot be started: nothing counted, nothing logged.
TEST(DownloadFiles, OnlyExitCodeZeroCounts) {
  struct Case {
    const char* name;
    platform::ChildResult result;
    std::string after;  // shown after the run
  };
  const std::vector<Case> cases = {
      {"exit code 1", {0, 1, false}, ""},
      {"ended by the board", {0, 0, true}, ""},
      {"hung up", {0, 129, true}, ""},
      {"no DSZ.COM", {platform::kDosFileNotFound, 0, false}, Line("DSZ.COM Not Available")},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TransferCall c;
    c.Dsz({}, k.result);
    c.Transfer(TransferDirection::kDownload, 5);
    c.Play({{kProtocolPrompt, "z"},
            {"File Name: ", "readme.txt\r"},
            {"File Name: ", "\r"},
            {kContinue, "y"}});
    ASSERT_EQ(c.h.WaitForExit(), 0);
    const std::string ready = "now ready. Type CTRL-X (10 times) to cancel the download.\r\n";
    const std::string out = c.h.AllOutput();
    EXPECT_EQ(out.substr(out.find(ready) + ready.size()), kBlank + k.after);
    EXPECT_EQ(c.Runs().size(), 1u);
    EXPECT_EQ(c.Log(), "");
    EXPECT_EQ(c.Saved(), kUnchanged);
    EXPECT_EQ(c.call().DownloadCount, 0);
  }
}

// A telnet caller who has not agreed to binary: DSZ.COM is told so.
TEST(DownloadFiles, TheProgramIsToldWhenTheLineIsNotBinary) {
  TransferCall c;
  c.h.modem().SetEightBitClean(false);
  c.Transfer(TransferDirection::kDownload, 9);
  c.Play({{kProtocolPrompt, "z"},
          {"File Name: ", "tool.zip\r"},
          {"File Name: ", "\r"},
          {kContinue, "y"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  ASSERT_EQ(c.Runs().size(), 1u);
  EXPECT_EQ(c.Runs()[0].environment, std::vector<std::string>{"ORBINEX_BINARY_LINE=no"});
}

// What the caller's receiver sends while the board pauses is DSZ.COM's
// first input, byte for byte: the blank line after the pause drops none of
// it.
TEST(DownloadFiles, WhatTheCallerSendsInThePauseGoesToTheProgram) {
  const std::string kZrinit(
      "**\x18"
      "B0100000023be50\r\x8a\x11",
      21);
  TransferCall c;
  c.Transfer(TransferDirection::kDownload, 9);
  c.Dsz({}, {0, 1, false});
  c.Play({{kProtocolPrompt, "z"},
          {"File Name: ", "tool.zip\r"},
          {"File Name: ", "\r"},
          {kContinue, "y"}});
  ASSERT_TRUE(c.h.Expect("to cancel the download.\r\n"));
  c.h.RunFor(1000);
  c.h.Send(kZrinit);
  ASSERT_EQ(c.h.WaitForExit(), 0);
  ASSERT_EQ(c.Runs().size(), 1u);
  EXPECT_EQ(c.Runs()[0].first_input, kZrinit);
}

// At the console: the program gets the sysop's terminal, and the estimate
// counts at 2400 bit/s from then on.
TEST(DownloadFiles, ALocalDownloadRunsAtTheConsole) {
  TransferCall c;
  c.RunWithList(9, [](Board& b) {
    b.call.LocalCall = true;
    b.call.ConnectSpeed = 300;
    StartTransfer(b, TransferDirection::kDownload);
    EXPECT_EQ(b.call.ConnectSpeed, 2400);
  });
  for (const char* keys : {"z", "readme.txt\r", "\r", "y"}) {
    c.h.Settle();
    c.h.TypeAtConsole(keys);
  }
  ASSERT_EQ(c.h.WaitForExit(), 0);
  ASSERT_EQ(c.Runs().size(), 1u);
  EXPECT_EQ(c.Runs()[0].streams, platform::ChildStreams::kConsole);
  EXPECT_TRUE(c.Runs()[0].environment.empty());
}

// ---------------------------------------------------------------- uploads

// Two names, the first listed already: only the second goes to the
// receiver, in the uploads directory; the file it received is entered with
// the caller's description, listed and logged, and counted; a file the
// sender named otherwise stays unlisted.
TEST(UploadFiles, AZmodemUpload) {
  TransferCall c;
  c.Dsz({{"NEW.ZIP", std::string(1152, 'n')}, {"OTHER.ZIP", "o"}});
  c.Transfer(TransferDirection::kUpload, 5);
  c.Play({{kProtocolPrompt, "z"},
          {"File Name: ", "readme.txt\r"},
          {"File Name: ", "new.zip\r"},
          {"File Name: ", "\r"},
          {kContinue, "y"},
          {"Description -> ", "A new zip\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(WithoutFigure(c.h.AllOutput()),
            kClear + kNotice + kProtocols + Asked(kProtocolPrompt) + kBatchUpload +
                Names({"readme.txt", "new.zip", ""}) + kBlank + Line("README.TXT Already Exists") +
                Line("Upload Of NEW.ZIP Approved") + kBlank + Asked(kContinue) + kClear +
                Line("The ZMODEM upload of  - NEW.ZIP - ") +
                Line("now ready.  Type CTRL-X (10 times) to cancel the upload.") + kBlank + kClear +
                Line("Filename = NEW.ZIP") + kBlank + kDescription +
                Answered("Description -> ", "A new zip"));
  const std::vector<platform::ChildRequest> runs = c.Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].command, c.h.dir().File("DSZ.COM"));
  EXPECT_EQ(runs[0].arguments, (std::vector<std::string>{"port", "1", "rz", "", "NEW.ZIP", ""}));
  EXPECT_EQ(runs[0].directory, c.h.dir().File("UPLOADS"));
  EXPECT_EQ(runs[0].streams, platform::ChildStreams::kPipes);
  EXPECT_EQ(runs[0].environment, std::vector<std::string>{"ORBINEX_BINARY_LINE=yes"});
  EXPECT_EQ(c.Saved(), (std::vector<std::tuple<std::string, int, int>>{{"README.TXT", 1, 0},
                                                                       {"TOOL.ZIP", 2, 7},
                                                                       {"GONE.ZIP", 2, 0},
                                                                       {"SECRET.ZIP", 4, 0},
                                                                       {"NEW.ZIP", 3, 0}}));
  EXPECT_EQ(c.h.dir().Read("UPLOADS/DIR3.BBS"),
            ListingLine("NEW.ZIP", 1152, kFeb1, "A new zip") + "\r\n");
  EXPECT_EQ(c.Log(), "_3-5-93  :  ANN CALLER UPLOADED NEW.ZIP - ZMODEM\r\n");
  EXPECT_EQ(c.call().UploadCount, 1);
  EXPECT_TRUE(c.h.dir().Exists("UPLOADS/OTHER.ZIP"));
}

// XMODEM and YMODEM uploads: their tails and name places.
TEST(UploadFiles, XmodemAndYmodemTails) {
  struct Case {
    const char* key;
    std::vector<std::pair<std::string, std::string>> names;
    std::vector<std::string> arguments;
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"x", {{"File Name: ", "a.zip\r"}}, {"port", "1", "rx", "A.ZIP"}, "XMODEM CHK"},
      {"k", {{"File Name: ", "a.zip\r"}}, {"port", "1", "rc", "A.ZIP"}, "XMODEM 1K"},
      {"y",
       {{"File Name: ", "a.zip\r"}, {"File Name: ", "\r"}},
       {"port", "1", "rb", "-k", "A.ZIP", "", ""},
       "YMODEM"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.key);
    TransferCall c;
    c.Dsz({{"A.ZIP", "a"}});
    c.Transfer(TransferDirection::kUpload, 5);
    c.Play({{kProtocolPrompt, k.key}});
    c.Play(k.names);
    c.Play({{kContinue, "y"}, {"Description -> ", "a\r"}});
    ASSERT_EQ(c.h.WaitForExit(), 0);
    ASSERT_EQ(c.Runs().size(), 1u);
    EXPECT_EQ(c.Runs()[0].arguments, k.arguments);
    EXPECT_EQ(c.Log(), "_3-5-93  :  ANN CALLER UPLOADED A.ZIP - " + std::string(k.logged) + "\r\n");
  }
}

// A name already there: listed in any section, or a file waiting in the
// uploads directory; with no name left nothing runs.
TEST(UploadFiles, ANameAlreadyThereIsDropped) {
  TransferCall c;
  c.File("UPLOADS/waiting.zip", "w");
  c.Transfer(TransferDirection::kUpload, 5);
  c.Play({{kProtocolPrompt, "z"},
          {"File Name: ", "secret.zip\r"},
          {"File Name: ", "waiting.zip\r"},
          {"File Name: ", "\r"},
          {kPause, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_NE(c.h.AllOutput().find(kBlank + Line("SECRET.ZIP Already Exists") +
                                 Line("WAITING.ZIP Already Exists") + kBlank + Asked(kPause)),
            std::string::npos);
  EXPECT_TRUE(c.Runs().empty());
}

// The file base's own names (the listings', the rewrite's, the index's) are
// never a caller's: typed, each is refused as a name already there; sent by
// a batch sender under its own choice of name and case, each is erased after
// the run (a failed one too) and refused the same way, and the uploads
// listing holds the board's lines alone. A listing that was there before the
// run stays as it was.
TEST(UploadFiles, TheFileBasesOwnNamesAreNeverACallers) {
  {
    TransferCall c;
    c.Transfer(TransferDirection::kUpload, 5);
    c.Play({{kProtocolPrompt, "z"},
            {"File Name: ", "temp.bbs\r"},
            {"File Name: ", "dir3.bbs\r"},
            {"File Name: ", "files.bbs\r"},
            {kPause, "\r"}});
    ASSERT_EQ(c.h.WaitForExit(), 0);
    EXPECT_NE(c.h.AllOutput().find(kBlank + Line("TEMP.BBS Already Exists") +
                                   Line("DIR3.BBS Already Exists") +
                                   Line("FILES.BBS Already Exists") + kBlank + Asked(kPause)),
              std::string::npos)
        << Visible(c.h.AllOutput());
    EXPECT_TRUE(c.Runs().empty());
  }
  struct Case {
    const char* what;
    platform::ChildResult result;
    bool listing_before;
  };
  for (const Case& k : {Case{"received", {}, false}, Case{"failed run", {0, 1, false}, false},
                        Case{"listing there before", {}, true}}) {
    SCOPED_TRACE(k.what);
    TransferCall c;
    const std::string old_line = ListingLine("OLD.ZIP", 100, kFeb1, "old") + "\r\n";
    if (k.listing_before) c.File("UPLOADS/DIR3.BBS", old_line);
    c.Dsz({{"dir3.bbs", "PLANTED.ZIP  \x1b]0;owned\x07\r\n"},
           {"TEMP.BBS", "t"},
           {"Dir1.Bbs", "d"},
           {"NEW.ZIP", "n"}},
          k.result);
    c.Transfer(TransferDirection::kUpload, 5);
    c.Play({{kProtocolPrompt, "z"}, {"File Name: ", "new.zip\r"}, {"File Name: ", "\r"}});
    c.Play({{kContinue, "y"}});
    if (k.result.exit_code == 0) c.Play({{"Description -> ", "new\r"}});
    ASSERT_EQ(c.h.WaitForExit(), 0);
    const std::string refused = Line("DIR1.BBS Already Exists") + Line("TEMP.BBS Already Exists") +
                                Line("DIR3.BBS Already Exists");
    const std::string ready = "now ready.  Type CTRL-X (10 times) to cancel the upload.\r\n";
    const std::string out = c.h.AllOutput();
    EXPECT_EQ(out.substr(out.find(ready) + ready.size(), kBlank.size() + refused.size()),
              kBlank + refused)
        << Visible(out);
    EXPECT_FALSE(c.h.dir().Exists("UPLOADS/TEMP.BBS"));
    EXPECT_FALSE(c.h.dir().Exists("UPLOADS/Dir1.Bbs"));
    EXPECT_FALSE(c.h.dir().Exists("UPLOADS/dir3.bbs"));
    const std::string listed =
        k.result.exit_code == 0 ? ListingLine("NEW.ZIP", 1, kFeb1, "new") + "\r\n" : "";
    if (k.listing_before || k.result.exit_code == 0) {
      EXPECT_EQ(c.h.dir().Read("UPLOADS/DIR3.BBS"), (k.listing_before ? old_line : "") + listed);
    } else {
      EXPECT_FALSE(c.h.dir().Exists("UPLOADS/DIR3.BBS"));
    }
  }
}

// Nothing is recorded when the run fails, when the file did not arrive, or
// when it is received under the same name twice (it is entered once).
TEST(UploadFiles, OnlyAFileThatArrivedInASuccessfulRunIsRecorded) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> received;
    platform::ChildResult result;
    std::vector<std::string> typed;
    std::vector<std::tuple<std::string, int, int>> added;
  };
  const std::vector<Case> cases = {
      {"exit code 1", {{"NEW.ZIP", "n"}}, {0, 1, false}, {"new.zip", ""}, {}},
      {"carrier lost", {{"NEW.ZIP", "n"}}, {0, 129, true}, {"new.zip", ""}, {}},
      {"not received", {{"OTHER.ZIP", "o"}}, {}, {"new.zip", ""}, {}},
      {"named twice", {{"NEW.ZIP", "n"}}, {}, {"new.zip", "new.zip", ""}, {{"NEW.ZIP", 3, 0}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TransferCall c;
    c.Dsz(k.received, k.result);
    c.Transfer(TransferDirection::kUpload, 5);
    c.Play({{kProtocolPrompt, "z"}});
    for (const std::string& name : k.typed)
      c.Play({{"File Name: ", name + "\r"}});
    c.Play({{kContinue, "y"}});
    if (!k.added.empty()) c.Play({{"Description -> ", "new\r"}});
    ASSERT_EQ(c.h.WaitForExit(), 0);
    ASSERT_EQ(c.Runs().size(), 1u);
    std::vector<std::tuple<std::string, int, int>> saved = kUnchanged;
    saved.insert(saved.end(), k.added.begin(), k.added.end());
    EXPECT_EQ(c.Saved(), saved);
    EXPECT_EQ(c.call().UploadCount, static_cast<int16_t>(k.added.size()));
    EXPECT_EQ(c.h.dir().Exists("UPLOADS/DIR3.BBS"), !k.added.empty());
    EXPECT_EQ(c.Log().empty(), k.added.empty());
    const std::string ready = "now ready.  Type CTRL-X (10 times) to cancel the upload.\r\n";
    const std::string out = c.h.AllOutput();
    if (k.added.empty()) {
      EXPECT_EQ(out.substr(out.find(ready) + ready.size()), kBlank);
    }
  }
}

// A list of 200 takes no upload; one with room for one takes the first file
// received and leaves the second unlisted in the uploads directory.
TEST(UploadFiles, TheFileListHoldsTwoHundred) {
  TransferCall full;
  for (int i = 4; i < kFileListCapacity; ++i)
    full.Entry("F" + std::to_string(i) + ".ZIP", 1);
  full.Transfer(TransferDirection::kUpload, 5);
  full.Play({{kProtocolPrompt, "z"}});
  ASSERT_EQ(full.h.WaitForExit(), 0);
  EXPECT_EQ(
      WithoutFigure(full.h.AllOutput()),
      kClear + kNotice + kProtocols + Asked(kProtocolPrompt) + Line("File space currently full."));
  EXPECT_TRUE(full.Runs().empty());

  TransferCall room;
  for (int i = 4; i < kFileListCapacity - 1; ++i)
    room.Entry("F" + std::to_string(i) + ".ZIP", 1);
  room.Dsz({{"A.ZIP", "a"}, {"B.ZIP", "b"}});
  room.Transfer(TransferDirection::kUpload, 5);
  room.Play({{kProtocolPrompt, "z"},
             {"File Name: ", "a.zip\r"},
             {"File Name: ", "b.zip\r"},
             {"File Name: ", "\r"},
             {kContinue, "y"},
             {"Description -> ", "a\r"}});
  ASSERT_EQ(room.h.WaitForExit(), 0);
  const std::string out = room.h.AllOutput();
  const std::string last =
      kClear + Line("Filename = B.ZIP") + kBlank + Line("File space currently full.");
  ASSERT_GE(out.size(), last.size());
  EXPECT_EQ(out.substr(out.size() - last.size()), last);
  EXPECT_EQ(room.Saved().size(), 200u);
  EXPECT_EQ(std::get<0>(room.Saved().back()), "A.ZIP");
  EXPECT_EQ(room.call().UploadCount, 1);
  EXPECT_TRUE(room.h.dir().Exists("UPLOADS/B.ZIP"));
}

TEST(UploadFiles, AMissingUploadsDirectoryTakesNoUpload) {
  TransferCall c;
  c.Configure(
      {"SECDESC ", "SECDESC GENERAL/", "SECDESC UTILS/", "SECDESC NOWHERE/", "SECDESC PRIVATE/"});
  c.Transfer(TransferDirection::kUpload, 5);
  c.Play({{kProtocolPrompt, "z"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(WithoutFigure(c.h.AllOutput()), kClear + kNotice + kProtocols + Asked(kProtocolPrompt) +
                                                Line("File space currently unavailable."));
  EXPECT_TRUE(c.Runs().empty());
}

// The notice's figure is the kilobytes free on the uploads directory's file
// system, right-aligned in six columns (a bigger figure takes more).
TEST(ShowFreeSpace, TheKilobytesFreeWhereUploadsArrive) {
  TransferCall c;
  c.RunWithList(5, [](Board& b) { ShowFreeSpace(b); });
  ASSERT_EQ(c.h.WaitForExit(), 0);
  std::smatch figure;
  const std::string out = c.h.AllOutput();
  ASSERT_TRUE(std::regex_match(out, figure,
                               std::regex(" \r\n \r\nNotice: ( *[0-9]+) K-Bytes of space still "
                                          "available. \r\n \r\n")))
      << Visible(out);
  EXPECT_GE(figure[1].str().size(), 6u);
  const double shown = std::stod(figure[1].str());
  const double free_kb =
      static_cast<double>(platform::FreeDiskBytes(c.h.dir().File("UPLOADS")).value()) / 1024;
  EXPECT_NEAR(shown, free_kb, free_kb / 100 + 1024);
}

// ---------------------------------------------------------------- menus

// The file menu's D and U, and D at a listing's prompts and a search's.
TEST(Transfers, TheMenusAndPromptsStartThem) {
  const std::string ratio = Ratio(5, "0", "0", "5");
  {
    TransferCall c;
    c.RunAs(5, [](Board& b) { FileMenu(b); });
    c.Play({{"Select Option: ", "d"},
            {kProtocolPrompt, "\r"},
            {"Select Option: ", "u"},
            {kProtocolPrompt, "\r"},
            {"Select Option: ", "q"}});
    ASSERT_EQ(c.h.WaitForExit(), 0);
    const std::string out = WithoutFigure(c.h.AllOutput());
    EXPECT_NE(out.find(Asked("Select Option: ") + kClear + ratio + kProtocols +
                       Asked(kProtocolPrompt) + kClear),
              std::string::npos)
        << Visible(out);
    EXPECT_NE(out.find(Asked("Select Option: ") + kClear + kNotice + kProtocols),
              std::string::npos);
  }
  {
    TransferCall c;
    c.Listing("GENERAL/DIR1.BBS", {"README.TXT ..."});
    c.RunWithList(5, [](Board& b) { ListSection(b, 1); });
    c.Play({{"(D)ownload File or press ENTER to exit -> ", "d"}, {kProtocolPrompt, "\r"}});
    ASSERT_EQ(c.h.WaitForExit(), 0);
    const std::string out = c.h.AllOutput();
    EXPECT_EQ(out.substr(out.find("exit -> ")),
              Asked("exit -> ") + kClear + ratio + kProtocols + Asked(kProtocolPrompt));
  }
  {
    TransferCall c;
    c.Listing("GENERAL/DIR1.BBS", {"README.TXT ..."});
    c.RunWithList(5, [](Board& b) { KeywordSearch(b, "README"); });
    const std::string prompt = "(D)ownload File (Q)uit -or - Press Enter To Continue  -> ";
    c.Play({{prompt, "d"}, {kProtocolPrompt, "\r"}, {kPause, "\r"}});
    ASSERT_EQ(c.h.WaitForExit(), 0);
    const std::string out = c.h.AllOutput();
    EXPECT_NE(out.find(Asked(prompt) + kClear + ratio + kProtocols + Asked(kProtocolPrompt) +
                       kClear + Line("Searching File Section #2")),
              std::string::npos)
        << Visible(out);
  }
}

}  // namespace
