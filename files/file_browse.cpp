/*
 * Lets a caller pick a file section and read its listing page by page, with a download offered at
 * the prompts. Control runs from the section choice through the access check to a loop that takes
 * one line at a time from the listing reader and stops for a key after each full page. The page
 * prompt reports back only whether the listing is over, so a download started there ends it just
 * as Q does. The access check is made in OpenSection and not repeated in ListSection, which shows
 * the section it is given.
 */
#include "files/file_browse.h"

#include <initializer_list>
#include <string>

#include "core/board.h"
#include "core/clock_time.h"
#include "core/modem.h"
#include "core/stored_text.h"
#include "core/terminal_input.h"
#include "core/terminal_output.h"
#include "files/file_sections.h"
#include "files/listing.h"
#include "files/transfers.h"
#include "line/activity_log.h"
#include "platform/ascii.h"

namespace {

using ascii::kEnter;

constexpr int kLinesPerPage = 16;
constexpr uint32_t kRefusalPauseMs = 3000;

// The text is only a view, so it must outlive the call that sends it; the prompts here pass string
// literals.
struct Piece {
  char colour;
  std::string_view text;
};

// A prompt in coloured pieces, each sent with its colour.
void SendPieces(Board& board, std::initializer_list<Piece> pieces) {
  for (const Piece& piece : pieces)
    SendText(board, std::string(ColourSequenceOf(piece.colour)) + std::string(piece.text));
}

void SendHeaderBox(Board& board, int section) {
  // Byte 0xCD is the double horizontal line of the DOS character set, so the rule shows as a line
  // only on a terminal that uses that set.
  const std::string rule(78, '\xCD');
  CallerColour(board, 'B');
  SendLine(board, rule);
  CallerColour(board, 'R');
  SendText(board, "                <><>  ");
  CallerColour(board, 'W');
  SendText(board, SectionName(board, section) + " FILES SECTION");
  CallerColour(board, 'R');
  SendLine(board, "  <><>");
  CallerColour(board, 'B');
  SendLine(board, rule);
  SendBlankLines(board, 1);
}

// A colour caller gets the columns in their colours as one output line. A
// listing's lines are anyone's text (a caller typed the descriptions), so
// they go out as a caller's message does; each column on its own, so no
// sequence reaches across the board's colours.
void SendListingLine(Board& board, const std::string& line) {
  // Screen types 0 and 1 get the stored line whole and without colour sequences.
  if (board.call.ScreenType <= 1) {
    SendLine(board, SafeStoredLine(line));
    return;
  }
  auto column = [&line](char colour, const ListingColumn& at) {
    return std::string(ColourSequenceOf(colour)) + SafeStoredLine(ColumnOf(line, at));
  };
  SendText(board, column('C', kNameColumn) + "  ");
  SendText(board, column('W', kSizeColumn) + "   ");
  SendText(board, column('G', kDateColumn) + "  ");
  SendLine(board, column('Y', kDescriptionColumn));
}

char AskPageKey(Board& board) {
  if (board.call.ScreenType <= 1)
    return AskKey(board, "(D)ownload File (Q)uit - or - Press Enter To Continue  -> ");
  SendPieces(board, {{'C', "("},
                     {'Y', "D"},
                     {'C', ")ownload File - ("},
                     {'Y', "Q"},
                     {'C', ")uit - or press "},
                     {'Y', "ENTER "},
                     {'C', "to continue -> "}});
  // The pieces have already shown the prompt, so the key is asked for with an empty one.
  return AskKey(board, "");
}

char AskEndKey(Board& board) {
  if (board.call.ScreenType <= 1)
    return AskKey(board, "(D)ownload File or press ENTER to exit -> ");
  SendPieces(board, {{'C', "("},
                     {'Y', "D"},
                     {'C', ")ownload File or press "},
                     {'Y', "ENTER "},
                     {'C', "to exit -> "}});
  return AskKey(board, "");
}

// D with the carrier present: a download, after which the listing ends.
bool Downloaded(Board& board, char key) {
  // D without a carrier starts nothing and returns false, which leaves it to the prompt's own
  // carrier test to end the asking.
  if (key != 'D' || !CarrierPresent(board)) return false;
  StartTransfer(board, TransferDirection::kDownload);
  return true;
}

// The page prompt; true when the listing ends (Q, or a download). Without a
// carrier the answer is Enter and the listing runs on.
bool PagePromptQuits(Board& board) {
  SendBlankLines(board, 1);
  for (;;) {
    const char key = AskPageKey(board);
    if (key == kEnter) {
      ClearScreen(board, board.console.StatusWindow);
      return false;
    }
    if (key == 'Q' || Downloaded(board, key)) return true;
    // With the carrier present, any other key asks again. Once it is gone, the listing goes on
    // without another question.
    if (!CarrierPresent(board)) return false;
  }
}

void EndPrompt(Board& board) {
  SendBlankLines(board, 1);
  for (;;) {
    const char key = AskEndKey(board);
    // The order matters: Downloaded runs the transfer as part of the test, so it is reached only
    // when the key is neither Enter nor Q.
    if (key == kEnter || key == 'Q' || Downloaded(board, key) || !CarrierPresent(board)) return;
  }
}

}  // namespace

void BrowseSections(Board& board) {
  for (;;) {
    ShowSectionList(board);
    SendBlankLines(board, 1);
    CallerColour(board, 'W');
    // Worked out again on each round, and used both as the limit given to AskNumber and in the
    // range test after it.
    const int highest = HighestVisibleSection(board);
    const int section = AskNumber(
        board, " Select Option or Press (ENTER) To Exit: ", static_cast<int16_t>(highest), 0);
    if (section < 1 || section > highest) return;
    OpenSection(board, section);
  }
}

void OpenSection(Board& board, int section) {
  if (!MayEnterSection(board, section)) {
    CallerColour(board, 'Y');
    SendLine(board, "Restricted Area - Access Denied!");
    SendText(board, "\a\a\a");
    WriteLog(board, 6, "");
    Pause(board, kRefusalPauseMs);
    return;
  }
  ListSection(board, section);
}

void ListSection(Board& board, int section) {
  ClearScreen(board, board.console.StatusWindow);
  ListingReader listing;
  // A listing that cannot be opened ends here, with no header box and no log line.
  if (!listing.Open(board, section)) {
    AskKey(board, "Sorry, no files are available.  Press Enter To Continue ");
    return;
  }
  SendHeaderBox(board, section);
  int since_pause = 0;
  bool quit = false;
  while (!quit) {
    const std::optional<std::string> line = listing.Next();
    if (!line) break;
    SendListingLine(board, *line);
    if (++since_pause < kLinesPerPage) continue;
    since_pause = 0;
    quit = PagePromptQuits(board);
  }
  // A listing of exactly 32 lines has just had its page prompt, so since_pause is 0 and no second
  // prompt follows. An empty listing gets none either.
  if (!quit && since_pause > 0 && CarrierPresent(board)) EndPrompt(board);
  listing.Close();
  // Reached after Q or a download as well, so a listing broken off early is also logged as viewed.
  WriteLog(board, 5, "FILE SECT " + std::to_string(section));
}
