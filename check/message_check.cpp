// MESSAGES.BBS and the message texts, read through the board's own record
// codec and text-file names: records the board cannot load or use, numbers
// out of order, texts missing or left over, replies to messages that are gone.
#include <cerrno>
#include <string>

#include "check/board_check.h"
#include "core/record_codec.h"
#include "core/text.h"
#include "messages/message_base.h"
#include "messages/message_record.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"

namespace {

// The blank belongs to the tag, so a subject of MSG17 is no reply.
constexpr std::string_view kReplyTagStart = "MSG ";

// A message number written as the board writes it: decimal, no leading
// zero, 1 to 65535; else 0.
uint32_t MessageNumberOf(std::string_view digits) {
  // Five digits are enough for 65535, so longer text is turned away before it is converted; 65536
  // passes here and fails the range test below.
  if (digits.size() > 5 || digits.starts_with('0')) return 0;
  const std::optional<uint32_t> n = DigitsValue(digits);
  return n && *n <= 0xFFFF ? *n : 0;
}

// The number of a message's text file, from its name in capitals
// ("O" + number + ".MSG"), else 0.
uint32_t TextNumberOf(std::string_view name) {
  // Six characters are the shortest name possible: the O, one digit and .MSG.
  if (name.size() < 6 || !name.starts_with('O') || !name.ends_with(".MSG")) return 0;
  // The five characters taken off are the O and .MSG: O17.MSG has seven, which leaves the two of
  // 17.
  return MessageNumberOf(name.substr(1, name.size() - 5));
}

// The number a reply's subject names ("MSG 17"), or 0 for no reply tag.
uint32_t RepliedNumberOf(std::string_view subject) {
  if (!subject.starts_with(kReplyTagStart)) return 0;
  return MessageNumberOf(subject.substr(kReplyTagStart.size()));
}

}  // namespace

// Judges the index bytes and text numbers it is given without reading the disk. It collects the
// numbers of all records first, then checks each loaded record, then looks for texts that no
// record claims.
void MessageCheck::Run(std::string_view index_bytes, const std::set<uint32_t>& texts,
                       CheckReport& report) const {
  const size_t records = index_bytes.size() / kMessageRecordSize;
  const size_t tail = index_bytes.size() % kMessageRecordSize;
  if (tail != 0) {
    report.Add(InFile(file, "",
                      "the file is " + std::to_string(index_bytes.size()) +
                          " bytes, not a whole number of 27-byte records: the last " +
                          std::to_string(tail) +
                          " bytes are no record; the board leaves them after its records"));
  }
  // The span points into index_bytes and checks nothing, so p has to be below records.
  const auto record_at = [&](size_t p) {
    const auto* at = reinterpret_cast<const uint8_t*>(index_bytes.data()) + p * kMessageRecordSize;
    return std::span<const uint8_t, kMessageRecordSize>(at, kMessageRecordSize);
  };
  // Collected ahead of the checks so that a reply may name a later record. Records past the 200th
  // count too, which keeps their texts from being reported as left over.
  std::set<uint32_t> numbers;
  for (size_t p = 0; p < records; ++p)
    numbers.insert(codec::GetU16(record_at(p), message_field::kNumber));

  const size_t loaded = std::min<size_t>(records, kMessageSlots);
  if (records > loaded) {
    report.Add(AtRecord(file, kMessageSlots + 1, "", "",
                        "the board loads the first 200 records only; the " +
                            std::to_string(records - loaded) + " from here on are never read"));
  }
  uint32_t previous = 0;
  for (size_t p = 0; p < loaded; ++p) {
    const std::span<const uint8_t, kMessageRecordSize> bytes = record_at(p);
    const MessageRecord m = DecodeMessageRecord(bytes);
    const uint32_t position = static_cast<uint32_t>(p + 1);
    const auto add = [&](std::string_view field, std::string text) {
      report.Add(AtRecord(file, position, "message " + std::to_string(m.Number), std::string(field),
                          std::move(text)));
    };
    // A 0 gets this finding alone, not a second one about the order.
    if (m.Number == 0) {
      add("number", "0 is no message number (they run from 1 to 65535)");
    } else if (p > 0 && m.Number <= previous) {
      add("number", "message " + std::to_string(m.Number) + " follows message " +
                        std::to_string(previous) + ": the numbers must rise from record to record");
    }
    // Set even after a wrong number, so each record is compared with its neighbour: in 5, 9, 7, 8
    // the 7 is reported and the 8 is not.
    previous = m.Number;
    // Taken from the record's raw bytes, because the finding has to quote the length byte itself.
    const uint8_t subject_length = codec::GetU8(bytes, message_field::kSubject);
    if (subject_length > kSubjectCapacity) {
      add("subject", "the length byte says " + std::to_string(subject_length) +
                         ", but the field holds at most 14 characters");
    }
    if (m.Number != 0 && !texts.contains(m.Number)) {
      add("text", "the text file " + messdrv + MessageFileName(m.Number) + " is missing");
    }
    const uint32_t replied = RepliedNumberOf(m.Subject);
    if (replied != 0 && !numbers.contains(replied)) {
      add("subject", "a reply to message " + std::to_string(replied) +
                         ", which is not in the file (" + Quoted(m.Subject) + ")");
    }
    if (m.Section < 1 || m.Section > sections) {
      add("section", std::to_string(m.Section) + " is outside 1 to " + std::to_string(sections) +
                         " (TOTMESS), so no caller can read it");
    }
    // With no count of users there is nothing to compare with. This skips the rest of the loop
    // body, so a check that needs no user count belongs above it.
    if (!user_records) continue;
    const uint32_t users = *user_records;
    const std::string not_there =
        " is not in USERIDS.BBS, which holds " + std::to_string(users) + " records";
    // The board reads both as 16-bit user numbers: past 32,767 the field's
    // sign bit is a digit of the number.
    const uint16_t sender = static_cast<uint16_t>(m.Sender);
    const uint16_t addressee = static_cast<uint16_t>(m.Addressee);
    // A sender of 0 is reported, while an addressee of 0 passes the next test.
    if (sender < 1 || sender > users) add("sender", "user " + std::to_string(sender) + not_there);
    if (addressee > users) add("addressee", "user " + std::to_string(addressee) + not_there);
  }
  // The set runs in rising order, so left-over texts are reported by number. The finding names the
  // text file itself, as no record exists to point to.
  for (const uint32_t n : texts) {
    if (numbers.contains(n)) continue;
    report.Add(
        InFile(messdrv + MessageFileName(static_cast<uint16_t>(n)), "",
               "no message " + std::to_string(n) + " in " + file + ": the text is left over"));
  }
}

// Gathers what Run needs: the configured prefix and section count, the number of user records, the
// texts in the directory and the index bytes.
void CheckMessages(const CheckedBoard& board, CheckReport& report) {
  MessageCheck check;
  check.messdrv = board.config.MESSDRV;
  check.file = check.messdrv + std::string(kMessageIndexName);
  check.sections = board.config.TOTMESS;
  check.user_records = board.user_records;

  // The text files are the names in the directory of MESSDRV's prefix that
  // the board would give a message's text.
  const std::string first_text = board.Host(check.messdrv + MessageFileName(1));
  // The name of message 1 serves to find the directory; that file need not exist.
  const std::string texts_dir = first_text.substr(0, first_text.find_last_of('/'));
  const size_t last = check.messdrv.find_last_of("\\/:");
  // What follows the last separator of the prefix is the start of each text's name: with MESS\AB,
  // message 17 is in ABO17.MSG.
  const std::string name_start =
      last == std::string::npos ? check.messdrv : check.messdrv.substr(last + 1);
  const std::string start = platform::DosCapitals(name_start);
  std::set<uint32_t> texts;
  for (const std::string& name : platform::DirectoryEntries(texts_dir)) {
    if (!platform::DosCapitals(name).starts_with(start)) continue;
    // The start is cut off before the number is read, so ABO17.MSG is read as O17.MSG. Names of
    // another form give 0 and are passed over.
    if (const uint32_t n = TextNumberOf(platform::DosCapitals(name).substr(start.size())))
      texts.insert(n);
  }

  const std::string path = board.Host(check.file);
  std::string index;
  // A missing index is no finding of its own: it counts as one without records, so every text
  // found is reported as left over.
  if (platform::PathExists(path)) {
    const std::optional<std::string> content = platform::ReadWholeFile(path);
    if (!content) {
      report.Unreadable(InFile(check.file, "", CannotRead(path, errno)));
      // Going on with an empty index would report every text as left over, though the records may
      // well be there.
      return;
    }
    index = *content;
  }
  check.Run(index, texts, report);
}
