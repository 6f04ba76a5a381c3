/*
 * Builds the findings the checks report and turns a finished report into text or JSON. InFile
 * fills in what every finding has; AtLine and AtRecord call it and then add the place and its
 * number. Both outputs keep the order in which findings were added. The text output prints a
 * finding's strings as they are, so bytes from a board's file have to pass through Shown or Quoted
 * before they are put into one.
 */
#include "check/findings.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/console/cp437.h"

Finding InFile(std::string file, std::string field, std::string text) {
  Finding f;
  f.file = std::move(file);
  f.field = std::move(field);
  f.text = std::move(text);
  return f;
}

Finding AtLine(std::string file, uint32_t line, std::string field, std::string text) {
  Finding f = InFile(std::move(file), std::move(field), std::move(text));
  f.place = Finding::Place::kLine;
  f.number = line;
  return f;
}

Finding AtRecord(std::string file, uint32_t record, std::string about, std::string field,
                 std::string text) {
  Finding f = InFile(std::move(file), std::move(field), std::move(text));
  f.place = Finding::Place::kRecord;
  f.number = record;
  f.about = std::move(about);
  return f;
}

void CheckReport::Unreadable(Finding finding) {
  unreadable = true;
  Add(std::move(finding));
}

int CheckReport::ExitCode() const {
  // Tested first, because an unreadable board has a finding too and would otherwise end as 1.
  if (unreadable) return 2;
  return findings.empty() ? 0 : 1;
}

std::string Shown(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    // A plain char may be signed; without the cast, bytes from 0x80 up could be negative and be
    // taken for control bytes.
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F) {
      // Room for four characters and the closing zero: byte 0x1B becomes \x1B.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    } else if (byte < 0x80) {
      out += c;
    } else {
      out += platform::Cp437ToUtf8(std::string_view(&c, 1));
    }
  }
  return out;
}

std::string Quoted(std::string_view bytes) {
  return "\"" + Shown(bytes) + "\"";
}

std::string FindingLine(const Finding& f) {
  std::string line = f.file;
  // A finding about the whole file has no number, so its 0 is left out.
  if (f.place != Finding::Place::kFile) {
    line += f.place == Finding::Place::kLine ? ", line " : ", record ";
    line += std::to_string(f.number);
    if (!f.about.empty()) line += " (" + f.about + ")";
  }
  if (!f.field.empty()) line += ", " + f.field;
  return line + ": " + f.text;
}

std::string ReportText(const CheckReport& report, std::string_view board) {
  std::string out;
  for (const Finding& f : report.findings)
    out += FindingLine(f) + "\n";
  const size_t n = report.findings.size();
  if (n == 0) {
    out += std::string(board) + ": no findings\n";
  } else {
    out += std::string(board) + ": " + std::to_string(n) + (n == 1 ? " finding" : " findings");
    if (report.unreadable) out += "; the board could not be read in full";
    out += "\n";
  }
  return out;
}

std::string ReportJson(const CheckReport& report, std::string_view board) {
  nlohmann::ordered_json out;
  out["board"] = board;
  out["readable"] = !report.unreadable;
  out["findings"] = nlohmann::ordered_json::array();
  for (const Finding& f : report.findings) {
    nlohmann::ordered_json finding;
    finding["file"] = f.file;
    // At most one of line and record is written, so a script can tell the place by which of them
    // is there.
    if (f.place == Finding::Place::kLine) finding["line"] = f.number;
    if (f.place == Finding::Place::kRecord) finding["record"] = f.number;
    if (!f.about.empty()) finding["about"] = f.about;
    if (!f.field.empty()) finding["field"] = f.field;
    finding["text"] = f.text;
    out["findings"].push_back(std::move(finding));
  }
  // A byte that is no UTF-8 (a host path in another encoding) shows as the
  // replacement character rather than making the report invalid JSON.
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}
