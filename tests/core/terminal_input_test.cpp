// Terminal input in a local call: the keys typed at the console, the lines,
// answers and numbers the board reads from them, and the silence hang-up.
#include "core/terminal_input.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/board.h"
#include "core/modem.h"
#include "core/serial_driver.h"
#include "core/terminal_output.h"
#include "core/text.h"
#include "platform/pc/keyboard.h"
#include "tests/core/bare_board.h"
#include "tests/core/line_board.h"
#include "tests/doubles/sim_modem.h"

namespace {

// GetKey gives this value for Enter and also when the call is over, so tests that mean the second
// case check the clock or the carrier as well.
constexpr uint8_t kCr = 13;

// The braces come right after 'z' in ASCII and 0xE4 lies above it, so both would show a letter
// range that is too wide.
TEST(UpperCase, ChangesOnlyTheLettersAToZ) {
  EXPECT_EQ(UpperCase("yes, Sir! {x} 123 \xE4"), "YES, SIR! {X} 123 \xE4");
  EXPECT_EQ(UpperCase(""), "");
}

// The cut is silent: of 70 characters the last five are lost.
TEST(UpperCase, GivesAtMostSixtyFiveCharacters) {
  EXPECT_EQ(UpperCase(std::string(70, 'q')), std::string(65, 'Q'));
}

// Dropped keys are taken out of the queue within the same call: five are thrown away, then 'a' is
// returned and nothing is left.
TEST(GetKey, SkipsKeysOutsideTheAcceptedSet) {
  BareBoard b;
  // 0 is never a key of its own; Ctrl-C and "{|}~" are dropped.
  b.keys.Type(std::string("\x03{|}~", 5));
  b.keys.Type("a");
  EXPECT_EQ(GetKey(b.board, false), 'a');
  EXPECT_EQ(b.keys.Left(), 0u);
}

// The bit is cleared before the key is judged. 0xC1 becomes 0x41, which is 'A'; 0x83 becomes 3 and
// is dropped; 0xFF becomes 0x7F, which comes back as backspace 8. Ctrl-A and Ctrl-B are accepted
// keys, unlike Ctrl-C.
TEST(GetKey, ClearsBitSevenOfEveryKey) {
  BareBoard b;
  b.keys.Type("\xC1");
  EXPECT_EQ(GetKey(b.board, false), 'A');
  // 0x83 is Ctrl-C once bit 7 is cleared, 0xFF is Delete.
  b.keys.Type("\x83\xFF");
  EXPECT_EQ(GetKey(b.board, false), 8);
  b.keys.Type("\x01\x02");
  EXPECT_EQ(GetKey(b.board, false), 1);
  EXPECT_EQ(GetKey(b.board, false), 2);
}

// The character is looked up in the call when the key is read, so a change of BackspaceChar holds
// from the next Delete on.
TEST(GetKey, ReadsDeleteAsTheCallersBackspaceCharacter) {
  BareBoard b;
  b.keys.Type("\x7F");
  EXPECT_EQ(GetKey(b.board, true), 8);
  b.board.call.BackspaceChar = 127;
  b.keys.Type("\x7F");
  EXPECT_EQ(GetKey(b.board, true), 127);
}

// The function key has its effect inside GetKey, which then keeps waiting. The caller of GetKey
// sees nothing but the 'x'.
TEST(GetKey, AFunctionKeyGoesToTheSysopConsoleAndTheWaitGoesOn) {
  BareBoard b;
  b.board.console.SysopAvailable = false;
  b.keys.FunctionKey(platform::scan::kF1);
  b.keys.Type("x");
  EXPECT_EQ(GetKey(b.board, false), 'x');
  EXPECT_TRUE(b.board.console.SysopAvailable);
}

TEST(GetKey, APlainKeyTypedAfterAnotherIsNotTakenForAFunctionKey) {
  BareBoard b;
  // "B" has the code of F8 (break-in chat) and "D" that of F10 (exit).
  b.keyboard.Push('A', 0x1E);
  // Both keys lie in the buffer before the first read. If the second were taken as the scan code
  // belonging to the first, 'D' would act as the exit key and set Ending.
  b.keyboard.Push('D', 0x20);
  EXPECT_EQ(GetKey(b.board, false), 'A');
  EXPECT_EQ(GetKey(b.board, false), 'D');
  EXPECT_FALSE(b.board.Ending);
}

// A call that is not local depends on the line, and this board has no carrier on it. The clock
// still at 0 shows that no waiting window was begun.
TEST(GetKey, ReturnsCarriageReturnAtOnceWithoutCarrier) {
  BareBoard b;
  b.board.call.LocalCall = false;
  EXPECT_EQ(GetKey(b.board, false), kCr);
  EXPECT_EQ(b.clock.MonotonicMs(), 0u);
}

// The call stays local here, so the Ending flag alone must stop the wait.
TEST(GetKey, ReturnsCarriageReturnAtOnceWhenTheBoardIsEnding) {
  BareBoard b;
  b.board.Ending = true;
  EXPECT_EQ(GetKey(b.board, false), kCr);
  EXPECT_EQ(b.clock.MonotonicMs(), 0u);
}

TEST(GetKey, SixMinutesOfSilenceHangUp) {
  BareBoard b;
  EXPECT_EQ(GetKey(b.board, false), kCr);
  // A local call has no line to drop; the hang-up shows as LocalCall turned off, and after that
  // the carrier counts as lost.
  EXPECT_FALSE(b.board.call.LocalCall);
  // 181 windows of 1000 steps of 2 ms.
  EXPECT_EQ(b.clock.MonotonicMs(), 362'000u);
}

TEST(GetKey, AKeyInTheLastWindowOfSilenceIsStillRead) {
  BareBoard b;
  // The last of the 181 windows runs from 360,000 to 362,000 ms, and this key comes one 2 ms step
  // before its end.
  b.keys.Type("k", 361'998);
  EXPECT_EQ(GetKey(b.board, false), 'k');
  EXPECT_TRUE(b.board.call.LocalCall);
}

// Silence is counted in empty windows. The window cut short by the "{" is not counted but does not
// set the count back either, so 149 + 32 = 181 empty windows still hang up, one window later than
// with no key at all.
TEST(GetKey, DroppedKeysDoNotRestartTheSilenceCount) {
  BareBoard b;
  b.keys.Type("{", 300'000);
  EXPECT_EQ(GetKey(b.board, false), kCr);
  EXPECT_FALSE(b.board.call.LocalCall);
  // 149 empty windows, the one that ended with the "{", then 32 more empty.
  EXPECT_EQ(b.clock.MonotonicMs(), 364'000u);
}

// A key that is already waiting ends the window before its first step, so the clock does not move.
TEST(KeyWaiting, SeesAConsoleKey) {
  BareBoard b;
  EXPECT_FALSE(KeyWaiting(b.board));
  b.keyboard.Push('z', 0x2C);
  EXPECT_TRUE(KeyWaiting(b.board));
  EXPECT_TRUE(WaitKeyWindow(b.board));
  EXPECT_EQ(b.clock.MonotonicMs(), 0u);
}

TEST(WaitKeyWindow, WaitsAboutTwoSecondsForAKey) {
  BareBoard b;
  EXPECT_FALSE(WaitKeyWindow(b.board));
  EXPECT_EQ(b.clock.MonotonicMs(), 2000u);
  // The second argument is a time on the clock, not a delay. With the clock at 2000 the key
  // arrives 500 ms into the second window.
  b.keys.Type("q", 2500);
  EXPECT_TRUE(WaitKeyWindow(b.board));
  EXPECT_EQ(b.clock.MonotonicMs(), 2500u);
}

// Ctrl-A adds nothing, the two backspaces cut "Hello" to "Hel", and "lo!" completes it. The Enter
// is not part of the result.
TEST(ReadLine, TakesPrintableCharactersUntilEnter) {
  BareBoard b;
  b.keys.Type("He\x01llo\x08\x08lo!\r");
  EXPECT_EQ(ReadLine(b.board, true), "Hello!");
}

// With no character to remove, the backspaces neither end the line nor leave a trace in it.
TEST(ReadLine, BackspaceOnAnEmptyLineDoesNothing) {
  BareBoard b;
  b.keys.Type("\x08\x08ok\r");
  EXPECT_EQ(ReadLine(b.board, false), "ok");
}

// The line ends by itself on reaching its full width, without an Enter. The eight keys not yet
// read stay queued for the next read.
TEST(ReadLine, EightyCharactersWithoutABlankEndAtSeventyTwo) {
  BareBoard b;
  const std::string typed = std::string(40, 'a') + std::string(40, 'b');
  b.keys.Type(typed);
  EXPECT_EQ(ReadLine(b.board, true), typed.substr(0, 72));
  EXPECT_EQ(b.keys.Left(), 8u);
}

// The blank is the 69th character, the first place where a blank ends the line. It is kept in the
// result, and as no word was cut, none is carried over.
TEST(ReadLine, ABlankAfterTheSixtyEighthCharacterEndsTheLine) {
  BareBoard b;
  const std::string words = std::string(68, 'w') + " next";
  b.keys.Type(words);
  EXPECT_EQ(ReadLine(b.board, true), std::string(68, 'w') + " ");
  EXPECT_EQ(b.keys.Left(), 4u);
  EXPECT_TRUE(b.board.editor.CarriedWord.empty());
}

// The blank is the 68th character, one short of the limit, so reading goes on to the Enter.
TEST(ReadLine, ABlankUpToTheSixtyEighthCharacterDoesNotEndTheLine) {
  BareBoard b;
  b.keys.Type(std::string(67, 'w') + " x\r");
  EXPECT_EQ(ReadLine(b.board, true), std::string(67, 'w') + " x");
}

// The line fills at 72 characters: 65 x, a blank and "wrappe". The cut word moves to CarriedWord
// and leaves the line, while its last letter "d" is still unread.
TEST(ReadLine, WithWordWrapTheCutWordBeginsTheNextLine) {
  BareBoard b;
  b.board.call.WordWrap = true;
  const std::string first = std::string(65, 'x') + " wrapped";  // 73 characters
  b.keys.Type(first + " on\r");
  EXPECT_EQ(ReadLine(b.board, true), std::string(65, 'x') + " ");
  EXPECT_EQ(b.board.editor.CarriedWord, "wrappe");
  // ReadLine does not set this flag itself; its caller has to, or the carried word would not begin
  // the next line. The next call puts "wrappe" in front of the keys "d on", then clears the flag
  // and the word.
  b.board.editor.WrapPending = true;
  EXPECT_EQ(ReadLine(b.board, true), "wrapped on");
  EXPECT_FALSE(b.board.editor.WrapPending);
  EXPECT_TRUE(b.board.editor.CarriedWord.empty());
}

// The same keys as with word wrap, but here the line is cut in mid-word at 72 characters and
// "wrappe" stays in it.
TEST(ReadLine, WithoutWordWrapTheLineKeepsItsLastWord) {
  BareBoard b;
  b.keys.Type(std::string(65, 'x') + " wrapped");
  EXPECT_EQ(ReadLine(b.board, true), std::string(65, 'x') + " wrappe");
}

TEST(ReadLine, AWordLongerThanThirtyCharactersIsNotWrapped) {
  BareBoard b;
  b.board.call.WordWrap = true;
  // 30 + 1 + 41 makes exactly 72 characters. The last word has 41, more than can be carried, so
  // the line comes back whole although word wrap is on.
  const std::string line = std::string(30, 'x') + " " + std::string(41, 'y');
  b.keys.Type(line);
  EXPECT_EQ(ReadLine(b.board, true), line);
  EXPECT_TRUE(b.board.editor.CarriedWord.empty());
}

// The width counts characters in the line, not keys. After "ab" and the backspace the line has 62
// characters, so ten more letters fill it and the "m" stays unread. The carried word is taken from
// the edited line, without the "b".
TEST(ReadLine, ABackspaceInTheCutWordIsCarriedToo) {
  BareBoard b;
  b.board.call.WordWrap = true;
  b.keys.Type(std::string(60, 'x') +
              " ab\b"
              "cdefghijklm");
  EXPECT_EQ(ReadLine(b.board, true), std::string(60, 'x') + " ");
  EXPECT_EQ(b.board.editor.CarriedWord, "acdefghijkl");
  EXPECT_EQ(b.keys.Left(), 1u);
}

// Both limits apply to the result, not to the typing: the whole line is read up to Enter. What
// followed the semicolon is not kept as an answer for the next prompt.
TEST(PromptLine, GivesTheTextBeforeTheFirstSemicolonCutToTheMaximum) {
  BareBoard b;
  b.keys.Type("JOHN SMITH;PASSWORD;MORE\r");
  EXPECT_EQ(PromptLine(b.board, "Name? ", 26, true), "JOHN SMITH");
  b.keys.Type("ABCDEFGHIJ\r");
  EXPECT_EQ(PromptLine(b.board, "Name? ", 4, true), "ABCD");
}

// An empty line gives "\r" instead of an empty text, so the caller of a one-character prompt still
// has a character to look at.
TEST(PromptLine, WithMaximumOneGivesTheFirstCharacterOrCarriageReturn) {
  BareBoard b;
  b.keys.Type("yes\r");
  EXPECT_EQ(PromptLine(b.board, "? ", 1, true), "y");
  b.keys.Type("\r");
  EXPECT_EQ(PromptLine(b.board, "? ", 1, true), "\r");
}

// The answer is made upper case, so callers compare with capitals only.
TEST(AskKey, WithHotKeysTakesOneKeyWithoutEnter) {
  BareBoard b;
  b.keys.Type("m");
  EXPECT_EQ(AskKey(b.board, "Command? "), 'M');
}

// A line is read to its Enter and cut to one character; an empty line counts as the Enter key
// itself.
TEST(AskKey, WithHotKeysOffTakesALineAndItsFirstLetter) {
  BareBoard b;
  b.board.call.HotKeys = false;
  b.keys.Type("yes\r");
  EXPECT_EQ(AskKey(b.board, "Sure? "), 'Y');
  b.keys.Type("\r");
  EXPECT_EQ(AskKey(b.board, "Sure? "), kCr);
}

TEST(AskNumber, ReturnsTheNumberOrTheValueGivenForItsOtherAnswers) {
  struct Case {
    const char* typed;
    int16_t result;
  };
  // The maximum is 25 and 99 is the value for "*"; "?" gives -1 and an empty answer 0. Answers
  // that are too large, negative or not a number are asked again, so those cases carry a second
  // answer. "12;5" is cut at the semicolon before it is read as a number.
  const Case cases[] = {
      {"17\r", 17},   {"0\r", 0},     {"25\r", 25},   {"  7\r", 7},       {"+3\r", 3},
      {"\r", 0},      {"?\r", -1},    {"*\r", 99},    {"30\r5\r", 5},     {"abc\r6\r", 6},
      {"-4\r8\r", 8}, {"1 2\r\r", 0}, {"12;5\r", 12}, {"123456\r2\r", 2},
  };
  for (const Case& c : cases) {
    BareBoard b;
    b.keys.Type(c.typed);
    EXPECT_EQ(AskNumber(b.board, "Which? ", 25, 99), c.result) << c.typed;
    // An empty queue shows that the second answer was really asked for, and that an accepted
    // answer left nothing behind.
    EXPECT_EQ(b.keys.Left(), 0u) << c.typed;
  }
}

// Blanks may stand before the number but not after it, and one sign at most. Ten digits are
// refused whatever their value, so a number that passes fits in 32 bits.
TEST(WholeNumber, ReadsBlanksASignAndDigitsToTheEnd) {
  struct Case {
    const char* text;
    std::optional<long> number;
  };
  const Case cases[] = {
      {"17", 17},
      {"  7", 7},
      {"+3", 3},
      {"-4", -4},
      {"0", 0},
      {"999999999", 999999999},
      {"1234567890", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-", std::nullopt},
      {"+-3", std::nullopt},
      {"12 ", std::nullopt},
      {"1 2", std::nullopt},
      {"$1F", std::nullopt},
      {"abc", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WholeNumber(c.text), c.number) << '"' << c.text << '"';
  }
}

// A bad answer is normally asked again. Without the carrier test that would go on without end
// here, since reads after the hang-up return at once.
TEST(AskNumber, ReturnsZeroWhenTheCarrierIsLostDuringAnAnswer) {
  BareBoard b;
  b.keys.Type("ab");
  // Silence after "ab" hangs up the local call; the answer is not a number.
  EXPECT_EQ(AskNumber(b.board, "Which? ", 25, 99), 0);
  EXPECT_FALSE(CarrierPresent(b.board));
}

}  // namespace

// ---- call scripts: the caller's bytes in, exactly what the caller gets ----

namespace {

// The rub-out is the caller's own backspace character, a blank over the old letter, and the
// character again. GetKey sends it even with no line being edited.
TEST(GetKeyCall, DeleteGivesTheCallerADestructiveBackspace) {
  struct Case {
    uint8_t backspace;
    const char* echo;
  };
  const Case cases[] = {{8, "\b \b"}, {127, "\x7F \x7F"}};
  for (const Case& c : cases) {
    LineBoard b;
    b.board.call.BackspaceChar = c.backspace;
    b.Type("\x7F");
    EXPECT_EQ(GetKey(b.board, true), c.backspace);
    EXPECT_EQ(b.Received(), c.echo);
  }
}

// The echo is the key after bit 7 is cleared, and the dropped Ctrl-C sends nothing.
TEST(GetKeyCall, IgnoresCtrlCAndReadsBitSevenAway) {
  LineBoard b;
  b.Type("\x03\xC1");
  EXPECT_EQ(GetKey(b.board, true), 'A');
  EXPECT_EQ(b.Received(), "A");
  EXPECT_EQ(b.TypedLeft(), 0u);
}

// A virtual modem's caller types CP437 characters of eight bits (an é that a
// UTF-8 terminal sent is 0x82 by the time it reaches the board): they are
// keys and text as they are (0xFF, which is no character to type, is no
// key). On a real modem's line the eighth bit may be parity and is cleared.
TEST(ReadLineCall, ALineOfEightBitCharactersKeepsTheEighthBit) {
  struct Case {
    bool eight_bit;
    const char* typed;
    const char* line;
    const char* echo;
  };
  const Case cases[] = {
      {true, "Jos\x82 N\xA4" "ez\r", "Jos\x82 N\xA4" "ez", "Jos\x82 N\xA4" "ez\r\n"},
      {false, "Jos\x82 N\xA4" "ez\r", "Jos N$ez", "Jos\a N$ez\r\n"},
      {true, "a\xFF" "b\r", "ab", "ab\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    LineBoard b;
    b.board.call.EightBitKeys = c.eight_bit;
    b.Type(c.typed);
    EXPECT_EQ(ReadLine(b.board, true), c.line);
    EXPECT_EQ(b.Received(), c.echo);
  }
}

TEST(GetKeyCall, TheSysopsKeyReplacesACallersByteReadInTheSamePass) {
  LineBoard b;
  // The byte has to be in the receive ring before the console key is pushed, or the two would not
  // meet in one pass of GetKey.
  b.modem.Send("c");
  b.machine.Settle();
  ASSERT_TRUE(ComByteReady(b.board));
  b.keyboard.Push('s', 0x1F);
  EXPECT_EQ(GetKey(b.board, true), 's');
  EXPECT_FALSE(ComByteReady(b.board)) << "the caller's byte was read and dropped";
  EXPECT_EQ(b.Received(), "s");
}

// A key from the console is echoed down the line too, so the caller sees what the sysop types.
TEST(GetKeyCall, TheSysopsKeyCountsAsTheCallers) {
  LineBoard b;
  b.keys.Type("s");
  EXPECT_EQ(GetKey(b.board, true), 's');
  EXPECT_EQ(b.Received(), "s");
}

TEST(GetKeyCall, InAChatTheCallersKeysAreWhiteAndTheSysopsRed) {
  LineBoard b;
  b.board.call.ScreenType = 2;
  b.board.call.ChatColours = true;
  b.Type("c");
  EXPECT_EQ(GetKey(b.board, true), 'c');
  EXPECT_EQ(b.Received(), "\x1B[0;1;37;40mc");
  b.keys.Type("s");
  EXPECT_EQ(GetKey(b.board, true), 's');
  // Received() gives the bytes since it was last called. For a console key the white sequence goes
  // out first and the red one then overrides it, so both come before the "s".
  EXPECT_EQ(b.Received(), "\x1B[0;1;37;40m\x1B[0;1;31;40ms");
}

TEST(GetKeyCall, SixMinutesOfSilenceHangUpTheCaller) {
  LineBoard b;
  EXPECT_EQ(GetKey(b.board, false), kCr);
  EXPECT_FALSE(CarrierPresent(b.board));
  // The hang-up drops DTR (and raises it again for the next call).
  bool dtr_dropped = false;
  // The history of the control lines is searched because the state at the end, with DTR raised
  // again, would not show the drop.
  for (const platform::SimModem::ControlChange& change : b.modem.ControlChanges()) {
    if (!change.dtr) dtr_dropped = true;
  }
  EXPECT_TRUE(dtr_dropped);
  EXPECT_EQ(b.clock.MonotonicMs(), 362'000u);
}

// The Enter that stands for the lost call is not echoed.
TEST(GetKeyCall, ReturnsCarriageReturnAtOnceWhenTheCallerHangsUp) {
  LineBoard b;
  b.modem.SetCarrier(false);
  b.machine.Settle();
  EXPECT_EQ(GetKey(b.board, true), kCr);
  EXPECT_EQ(b.clock.MonotonicMs(), 0u);
  EXPECT_EQ(b.Received(), "");
}

// However the client ends a line (CR, CR LF, CR NUL, a lone LF) it is one
// Enter: the LF or NUL after a CR is no key, however late it comes.
TEST(ReadLineCall, EnterIsOneKeyFromEveryClient) {
  LineBoard b;
  b.Type(std::string("first\r\nsec\nond\r\0third\r", 22));
  EXPECT_EQ(ReadLine(b.board, true), "first");
  EXPECT_EQ(ReadLine(b.board, true), "sec");
  EXPECT_EQ(ReadLine(b.board, true), "ond");
  EXPECT_EQ(ReadLine(b.board, true), "third");
  EXPECT_EQ(b.TypedLeft(), 0u);
  EXPECT_EQ(b.Received(), "first\r\nsec\r\nond\r\nthird\r\n");
}

TEST(GetKeyCall, TheRestOfAnEnterIsNoKeyAtAnyPrompt) {
  LineBoard b;
  b.Type(std::string("y\r\nn\r\0\r\nz\n", 10));
  b.board.call.HotKeys = false;
  EXPECT_EQ(AskKey(b.board, "? "), 'Y');
  EXPECT_EQ(PromptLine(b.board, "? ", 10, true), "n");
  b.board.call.HotKeys = true;
  EXPECT_EQ(AskKey(b.board, "? "), '\r');
  EXPECT_EQ(GetKey(b.board, false), 'z');
  EXPECT_EQ(GetKey(b.board, false), '\r');
  EXPECT_EQ(b.TypedLeft(), 0u);
}

// The LF or NUL of an Enter that came in one packet with it waits in the
// ring while the board answers: the answer goes out at once, and the next
// key typed is the next answer's.
TEST(ReadLineCall, TheRestOfAnEnterWaitingBehindItHoldsNoOutputBack) {
  for (const std::string& end : {std::string("\r\n"), std::string("\r\0", 2)}) {
    LineBoard b;
    b.modem.Send("sam" + end);
    b.machine.Settle();
    EXPECT_EQ(ReadLine(b.board, true), "sam");
    SendLine(b.board, "Your Name Is SAM");
    EXPECT_EQ(b.Received(), "sam\r\nYour Name Is SAM\r\n");
    EXPECT_EQ(b.clock.MonotonicMs(), 0u) << "the output waited for a key";
    b.Type("y");
    EXPECT_EQ(GetKey(b.board, false), 'y');
  }
}

// A key typed during output is dropped without waiting for one: bytes that
// are no key are dropped with it, and nothing after the key is touched.
TEST(TakeWaitingKey, TakesTheFirstKeyThereIsAndWaitsForNone) {
  LineBoard b;
  b.modem.Send(std::string("\r\n\x03\0xy", 6));
  b.machine.Settle();
  EXPECT_EQ(TakeWaitingKey(b.board), '\r');
  EXPECT_EQ(TakeWaitingKey(b.board), 'x');
  EXPECT_EQ(TakeWaitingKey(b.board), 'y');
  EXPECT_EQ(TakeWaitingKey(b.board), 0);
  b.modem.Send(std::string("\n\0", 2));
  b.machine.Settle();
  EXPECT_EQ(TakeWaitingKey(b.board), '\r') << "a lone LF is Enter";
  EXPECT_EQ(TakeWaitingKey(b.board), 0);
  EXPECT_FALSE(ComByteReady(b.board));
  EXPECT_EQ(b.clock.MonotonicMs(), 0u);
}

// A caller whose backspace is Ctrl-J keeps it.
TEST(GetKeyCall, ALineFeedThatIsTheCallersBackspaceStaysAKey) {
  LineBoard b;
  b.board.call.BackspaceChar = 10;
  b.Type("\n");
  EXPECT_EQ(GetKey(b.board, false), 10);
}

// Only Enter ends a whole line: neither the width nor a blank does, keys
// past the maximum ring the bell, and a backspace makes room again.
TEST(ReadLineCall, AWholeLineEndsOnlyAtEnter) {
  LineBoard b;
  b.Type("ab cd\bef\x01\r");
  EXPECT_EQ(ReadWholeLine(b.board, true, 5), "ab ce");
  // The backspace brings five characters down to four, so "e" fits. The first bell is for "f",
  // past the fifth character, the second for Ctrl-A.
  EXPECT_EQ(b.Received(), "ab cd\b \be\a\a\r\n");
}

// Ctrl-A rings the bell and adds nothing; each backspace sends its own three-byte rub-out.
TEST(ReadLineCall, EchoesTheLineAndEndsIt) {
  LineBoard b;
  b.Type("Hi\x01 there\x08\x08re\r");
  EXPECT_EQ(ReadLine(b.board, true), "Hi there");
  EXPECT_EQ(b.Received(), "Hi\a there\b \b\b \bre\r\n");
}

// The result still holds the real characters, and a backspace rubs out one star.
TEST(ReadLineCall, WithEchoOffShowsAStarPerCharacter) {
  LineBoard b;
  b.Type("ab\bc\r");
  EXPECT_EQ(ReadLine(b.board, false), "ac");
  EXPECT_EQ(b.Received(), "**\b \b*\r\n");
}

// The byte 0 is really sent in place of the line feed, so the expected text needs its length
// given.
TEST(ReadLineCall, WithLineFeedsOffTheLineEndsWithCrAndZero) {
  LineBoard b;
  b.board.call.LineFeedChar = 0;
  b.Type("ok\r");
  EXPECT_EQ(ReadLine(b.board, true), "ok");
  EXPECT_EQ(b.Received(), std::string("ok\r\0", 4));
}

TEST(ReadLineCall, EightyCharactersEndTheLineAtSeventyTwo) {
  LineBoard b;
  b.Type(std::string(80, 'k'));
  EXPECT_EQ(ReadLine(b.board, true), std::string(72, 'k'));
  EXPECT_EQ(b.Received(), std::string(72, 'k') + "\r\n");
}

// Six rub-outs remove "wrappe" from the caller's line before the line end. The next call echoes
// the carried word again, ahead of the new keys.
TEST(ReadLineCall, WordWrapRubsTheCutWordOutAndStartsTheNextLineWithIt) {
  LineBoard b;
  b.board.call.WordWrap = true;
  b.Type(std::string(65, 'x') + " wrapped on\r");
  EXPECT_EQ(ReadLine(b.board, true), std::string(65, 'x') + " ");
  std::string rub_outs;
  for (int i = 0; i < 6; ++i)
    rub_outs += "\b \b";
  EXPECT_EQ(b.Received(), std::string(65, 'x') + " wrappe" + rub_outs + "\r\n");
  b.board.editor.WrapPending = true;
  EXPECT_EQ(ReadLine(b.board, true), "wrapped on");
  EXPECT_EQ(b.Received(), "wrapped on\r\n");
}

// Over telnet a fast typist's keys arrive together: the line ends the board
// writes while the caller goes on typing must not swallow the keys that wait.
TEST(ReadLineCall, KeysTypedOnPastALineEndAreAllKept) {
  struct Case {
    const char* name;
    std::string typed;
    std::string first;
    std::string second;
  };
  const Case cases[] = {
      {"a blank past the 68th character", std::string(69, 'x') + " next line\r",
       std::string(69, 'x') + " ", "next line"},
      {"a word cut at the 72nd character", std::string(65, 'x') + " wrapped on\r",
       std::string(65, 'x') + " ", "wrapped on"},
  };
  for (const Case& c : cases) {
    LineBoard b;
    b.board.call.WordWrap = true;
    // All bytes are sent at once, so they already wait in the receive ring while the first line
    // end is written.
    b.modem.Send(c.typed);
    b.machine.Settle();
    EXPECT_EQ(ReadLine(b.board, true), c.first) << c.name;
    // The flag is set only when a word was cut. In the first case the blank is the 70th character
    // and ends the line with nothing carried.
    b.board.editor.WrapPending = !b.board.editor.CarriedWord.empty();
    EXPECT_EQ(ReadLine(b.board, true), c.second) << c.name;
    EXPECT_FALSE(ComByteReady(b.board)) << c.name;
  }
}

// GetKey answers a lost carrier with Enter, which ends the line as a typed one would.
TEST(ReadLineCall, TheCarrierLostEndsTheLineWithWhatWasTyped) {
  LineBoard b;
  b.Type("abc");
  b.DropCarrierAfter(3);
  EXPECT_EQ(ReadLine(b.board, true), "abc");
  // Without carrier the line end is written nowhere.
  EXPECT_EQ(b.Received(), "abc");
}

// The bell follows the prompt text. The echo shows all that was typed, although the result stops
// at the semicolon.
TEST(PromptLineCall, SendsThePromptAndABellWhenAsked) {
  LineBoard b;
  b.board.call.PromptBell = true;
  b.Type("Joe;secret\r");
  EXPECT_EQ(PromptLine(b.board, "Name? ", 26, true), "Joe");
  EXPECT_EQ(b.Received(), "Name? \aJoe;secret\r\n");
}

// The key stays unseen, but a line end is still sent after it, so later output starts on a new
// line.
TEST(AskKeyCall, WithHotKeysTheKeyIsNotEchoed) {
  LineBoard b;
  b.Type("m");
  EXPECT_EQ(AskKey(b.board, "Command? "), 'M');
  EXPECT_EQ(b.Received(), "Command? \r\n");
}

// The echo keeps the letters as typed; only the returned key is made upper case.
TEST(AskKeyCall, WithHotKeysOffTheAnswerIsALine) {
  LineBoard b;
  b.board.call.HotKeys = false;
  b.Type("yes\r");
  EXPECT_EQ(AskKey(b.board, "Sure? "), 'Y');
  EXPECT_EQ(b.Received(), "Sure? yes\r\n");
}

// Only the number past the maximum gets a message; text that is no number just brings the prompt
// back.
TEST(AskNumberCall, ANumberTooLargeIsToldAndAskedAgain) {
  LineBoard b;
  b.Type("30\rabc\r7\r");
  EXPECT_EQ(AskNumber(b.board, "Which? ", 25, 99), 7);
  EXPECT_EQ(b.Received(),
            "Which? 30\r\n Number Too Large:   25 Maximum.\r\n"
            "Which? abc\r\n"
            "Which? 7\r\n");
}

}  // namespace

// ---- keys a terminal sends as sequences ----

namespace {

struct KeySequence {
  const char* client;
  const char* key;
  std::string bytes;
};

// Keys that are no text and erase nothing, as xterm (normal and application
// modes, with modifiers), PuTTY, the Linux console, the web page and a BBS
// client such as SyncTERM send them.
const KeySequence kOtherKeys[] = {
    {"xterm", "Up", "\x1b[A"},
    {"xterm", "Down", "\x1b[B"},
    {"xterm", "Right", "\x1b[C"},
    {"xterm", "Home", "\x1b[H"},
    {"xterm", "End", "\x1b[F"},
    {"xterm", "Insert", "\x1b[2~"},
    {"xterm", "PgUp", "\x1b[5~"},
    {"xterm", "PgDn", "\x1b[6~"},
    {"xterm", "F1", "\x1bOP"},
    {"xterm", "F5", "\x1b[15~"},
    {"xterm", "F12", "\x1b[24~"},
    {"xterm", "Ctrl-Up", "\x1b[1;5A"},
    {"xterm", "Shift-F3", "\x1b[1;2R"},
    {"xterm", "Up in the application mode", "\x1bOA"},
    {"PuTTY", "Home", "\x1b[1~"},
    {"PuTTY", "End", "\x1b[4~"},
    {"PuTTY", "F1", "\x1b[11~"},
    {"PuTTY", "F4", "\x1b[14~"},
    {"the Linux console", "F1", "\x1b[[A"},
    {"the web page and SyncTERM", "End", "\x1b[K"},
    {"the web page and SyncTERM", "Insert", "\x1b[@"},
    {"the web page and SyncTERM", "PgUp", "\x1b[V"},
    {"the web page and SyncTERM", "PgDn", "\x1b[U"},
};

// Keys that erase while a line is edited: Left, and Delete (the cursor is
// always at the line's end).
const KeySequence kErasingKeys[] = {
    {"xterm", "Left", "\x1b[D"},
    {"xterm", "Left in the application mode", "\x1bOD"},
    {"xterm", "Ctrl-Left", "\x1b[1;5D"},
    {"xterm and PuTTY", "Delete", "\x1b[3~"},
    {"the web page and SyncTERM", "Delete", "\x7f"},
};

// A cursor or function key typed into an answer is never text: it comes
// whole in one piece or split as a slow line splits it, and only Left and
// Delete do anything (erase the last character).
TEST(ReadLineCall, CursorAndFunctionKeysAreNeverText) {
  for (const bool split : {false, true}) {
    for (const KeySequence& k : kOtherKeys) {
      LineBoard b;
      b.Type("ab");
      if (split) {
        b.TypeTogether(k.bytes.substr(0, 1));
        b.TypeTogether(k.bytes.substr(1));
      } else {
        b.TypeTogether(k.bytes);
      }
      b.Type("c\r");
      EXPECT_EQ(ReadLine(b.board, true), "abc") << k.client << " " << k.key;
      EXPECT_EQ(b.Received(), "abc\r\n") << k.client << " " << k.key;
    }
    for (const KeySequence& k : kErasingKeys) {
      LineBoard b;
      b.Type("abc");
      b.TypeTogether(k.bytes.substr(0, split ? 1 : k.bytes.size()));
      if (split) b.TypeTogether(k.bytes.substr(1));
      b.Type("\r");
      EXPECT_EQ(ReadLine(b.board, true), "ab") << k.client << " " << k.key;
      EXPECT_EQ(b.Received(), "abc\b \b\r\n") << k.client << " " << k.key;
    }
  }
}

// Esc alone is still the Esc key (a key ReadLine does not take: the bell);
// a sequence broken off by another key is dropped as far as it came, and
// that key is a key.
TEST(ReadLineCall, EscAloneIsEscAndABrokenSequenceIsDropped) {
  LineBoard b;
  b.Type(
      "a\x1b"
      "b\r");
  EXPECT_EQ(ReadLine(b.board, true), "ab");
  EXPECT_EQ(b.Received(), "a\ab\r\n");
  b.TypeTogether("x\x1b[1");
  b.Type("\r");
  EXPECT_EQ(ReadLine(b.board, true), "x");
  EXPECT_EQ(b.Received(), "x\r\n");
  // An Esc with nothing after it is read once the sequence's gap is over.
  b.Type("\x1b");
  EXPECT_EQ(GetKey(b.board, false), 27);
}

// At a hot-key menu a cursor key is no choice: the wait goes on to the next
// key; Left is no Backspace there.
TEST(GetKeyCall, ACursorKeyAtAHotKeyPromptIsSkipped) {
  LineBoard b;
  b.board.call.HotKeys = true;
  b.TypeTogether("\x1b[A");
  b.TypeTogether("\x1b[D");
  b.Type("m");
  EXPECT_EQ(AskKey(b.board, "? "), 'M');
  EXPECT_EQ(b.Received(), "? \r\n");
}

}  // namespace
