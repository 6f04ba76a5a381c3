// Viewing an archive: the run of VIEWARC.BAT the board asks its program
// runner for (a recording runner here), for a caller on the line and at the
// console, what the viewer prints as the caller and the console see it, the
// refusals that run nothing, and a viewer that cannot be run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/file_view.h"
#include "platform/process/child_command.h"
#include "platform/process/child_process.h"
#include "tests/files/file_call_fixture.h"

namespace {

using namespace shown;

struct ViewCall : FileCall {
  ViewCall() {
    Entry("TOOL.ZIP", 2);
    Entry("-DASH.ZIP", 2);
    Entry("GONE.ZIP", 2);
    Entry("SECRET.ZIP", 4);
    File("UTILS/TOOL.ZIP", "PK");
    File("UTILS/-DASH.ZIP", "PK");
    File("PRIVATE/SECRET.ZIP", "PK");
  }
  std::vector<platform::ChildRequest> Runs() { return h.programs().Runs(); }
};

// A caller on the line: VIEWARC.BAT REMOTE and the archive's host path, run
// in the board's directory with its output taken by the board; then the
// board's pause. Nothing is logged and the file's count is not raised.
TEST(ViewArchive, RunsTheViewerAndShowsWhatItPrints) {
  ViewCall c;
  c.h.programs().SetPlay([](const platform::ChildRequest& request) {
    request.output("Contents of TOOL.ZIP:\n\nTOOL.EXE\n");
    return platform::ChildResult{};
  });
  c.RunWithList(5, [](Board& b) { ViewArchive(b); });
  c.Play({{"File Name: ", "tool.zip\r"}, {"Press Enter To Continue ", "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const std::vector<platform::ChildRequest> runs = c.Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].command, c.h.dir().File("VIEWARC.BAT"));
  EXPECT_EQ(runs[0].arguments,
            (std::vector<std::string>{"REMOTE", c.h.dir().File("UTILS/TOOL.ZIP")}));
  EXPECT_EQ(runs[0].directory, c.h.dir().path());
  EXPECT_EQ(runs[0].streams, platform::ChildStreams::kCaptured);
  EXPECT_EQ(c.h.AllOutput(), Answered("File Name: ", "tool.zip") + kClear +
                                 Line("Contents of TOOL.ZIP:") + Line("") + Line("TOOL.EXE") +
                                 kBlank + Asked("Press Enter To Continue "));
  EXPECT_EQ(c.Log(), "");
  EXPECT_EQ(c.h.dir().Read("FILES.BBS"), c.index);
}

// An archive's member names are its maker's: what the viewer prints reaches
// the caller as a caller's message does, line by line, however it was split
// into writes; colours stay, window titles, clipboard writes and queries go.
// A line without an end is shown when the viewer ends.
TEST(ViewArchive, WhatTheViewerPrintsGoesThroughTheStoredTextFilter) {
  ViewCall c;
  c.h.programs().SetPlay([](const platform::ChildRequest& request) {
    for (std::string_view piece : {"\x1b]0;OWNED\x07TI",
                                   "TLE.TXT\r\n\x1b]52;c;QUJD\x07"
                                   "CLIP.TXT",
                                   "\n\x1b[31mRED.TXT\x1b[6n\nLAST"})
      request.output(piece);
    return platform::ChildResult{0, 3, false};
  });
  c.RunWithList(5, [](Board& b) { ViewArchive(b); });
  c.Play({{"File Name: ", "tool.zip\r"}, {"Press Enter To Continue ", "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(), Answered("File Name: ", "tool.zip") + kClear + Line("TITLE.TXT") +
                                 Line("CLIP.TXT") + Line("\x1b[31mRED.TXT") + Line("LAST") +
                                 kBlank + Asked("Press Enter To Continue "));
}

// The caller gone while the viewer prints: the run is told to end.
TEST(ViewArchive, AViewerIsEndedWhenTheCallerHasGone) {
  ViewCall c;
  bool wanted = true;
  c.h.programs().SetPlay([&c, &wanted](const platform::ChildRequest& request) {
    c.h.DropCarrier();
    wanted = request.output("");
    return platform::ChildResult{0, 129, true};
  });
  c.RunWithList(5, [](Board& b) { ViewArchive(b); });
  c.Play({{"File Name: ", "tool.zip\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_FALSE(wanted);
}

// A name that begins with "-" reaches the viewer inside a path that begins
// with "/", so no program can take it for an option.
TEST(ViewArchive, TheArchiveIsAlwaysAPathNeverAnOption) {
  ViewCall c;
  c.RunWithList(5, [](Board& b) { ViewArchive(b); });
  c.Play({{"File Name: ", "-dash.zip\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  ASSERT_EQ(c.Runs().size(), 1u);
  const std::string path = c.Runs()[0].arguments.at(1);
  EXPECT_EQ(path, c.h.dir().File("UTILS/-DASH.ZIP"));
  EXPECT_EQ(path.front(), '/');
}

TEST(ViewArchive, TheSysopAtTheConsoleViewsLocally) {
  ViewCall c;
  c.h.programs().SetPlay([](const platform::ChildRequest& request) {
    request.output("\x1b]0;OWNED\x07TITLE.TXT\n");
    return platform::ChildResult{};
  });
  c.Configure({"MAINDRV MAIN/"});
  c.h.dir().Write("MAIN/FILES.BBS", c.index);
  c.RunWithList(9, [](Board& b) {
    b.call.LocalCall = true;
    ViewArchive(b);
  });
  // A local call's keys come from the console.
  ASSERT_TRUE(c.h.ExpectScreen("File Name:"));
  c.h.TypeAtConsole("tool.zip\r");
  ASSERT_TRUE(c.h.ExpectScreen("Press Enter To Continue"));
  std::string screen;
  for (int row = 0; row < 25; ++row)
    screen += c.h.ScreenRow(row) + "\n";
  EXPECT_NE(screen.find("\nTITLE.TXT\n"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("OWNED"), std::string::npos) << screen;
  c.h.TypeAtConsole("\r");
  ASSERT_EQ(c.h.WaitForExit(), 0);
  ASSERT_EQ(c.Runs().size(), 1u);
  EXPECT_EQ(c.Runs()[0].command, c.h.dir().File("MAIN/VIEWARC.BAT"));
  EXPECT_EQ(c.Runs()[0].arguments.at(0), "LOCAL");
  // The board shows what it prints on its own screen: the sysop's terminal
  // is never handed to it.
  EXPECT_EQ(c.Runs()[0].streams, platform::ChildStreams::kCaptured);
}

// Unlisted, missing from disk, secured: refused, and nothing is run.
TEST(ViewArchive, RefusalsRunNothing) {
  struct Case {
    const char* typed;
    std::string shown;
    uint64_t pause_ms;
  };
  const std::vector<Case> cases = {
      {"none.zip", Line("NONE.ZIP Not Available"), 1500},
      {"gone.zip", Line("GONE.ZIP Not Available"), 1500},
      {"secret.zip",
       "\a\a\a" + Line("Unauthorized Action Requested - Restricted Access.") +
           Line("SECRET.ZIP Is Secured!"),
       5000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    ViewCall c;
    c.RunWithList(5, [](Board& b) { ViewArchive(b); });
    c.Play({{"File Name: ", std::string(k.typed) + "\r"}});
    ASSERT_EQ(c.h.WaitForExit(), 0);
    EXPECT_EQ(c.h.AllOutput(), Answered("File Name: ", k.typed) + k.shown);
    EXPECT_GE(c.h.clock().MonotonicMs(), k.pause_ms);
    EXPECT_TRUE(c.Runs().empty());
  }
}

TEST(ViewArchive, AViewerThatCannotBeRunIsSaidToBeNotAvailable) {
  ViewCall c;
  c.h.programs().SetPlay([](const platform::ChildRequest&) {
    return platform::ChildResult{platform::kDosFileNotFound};
  });
  c.RunWithList(5, [](Board& b) { ViewArchive(b); });
  c.Play({{"File Name: ", "tool.zip\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(),
            Answered("File Name: ", "tool.zip") + kClear + Line("VIEWARC.BAT Not Available"));
}

}  // namespace
