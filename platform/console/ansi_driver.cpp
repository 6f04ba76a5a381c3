#include "platform/console/ansi_driver.h"

#include <algorithm>

#include "platform/ascii.h"

namespace platform {

namespace {

using ascii::kEscape;

constexpr int kMaxParam = 9999;

}  // namespace

std::vector<int> ParseAnsiParams(std::string_view text) {
  std::vector<int> values{0};
  for (char c : text) {
    if (c == ';') {
      values.push_back(0);
    } else if (c >= '0' && c <= '9') {
      values.back() = std::min(kMaxParam, values.back() * 10 + (c - '0'));
    }
  }
  return values;
}

// A byte outside any sequence: an ESC starts one, anything else is text.
AnsiDriverReader::Event AnsiDriverReader::PlainByte(uint8_t c) {
  if (c == kEscape) {
    state_ = State::kEscape;
    return Event::kNone;
  }
  state_ = State::kText;
  return Event::kText;
}

AnsiDriverReader::Event AnsiDriverReader::Take(uint8_t c) {
  switch (state_) {
    case State::kText:
      return PlainByte(c);
    case State::kEscape:
      if (c == '[') {
        state_ = State::kSequence;
        params_.clear();
        ignore_sequence_ = false;
      } else if (c == kEscape) {
        // still after an ESC
      } else if (c < 0x20) {
        return PlainByte(c);
      } else {
        state_ = State::kText;  // a two-byte escape: dropped
      }
      return Event::kNone;
    case State::kQuoted:
      // A quote left open must not swallow the rest of the call's output: a
      // control character or an overlong string breaks the sequence off.
      if (c < 0x20) return PlainByte(c);
      if (c == '"') {
        state_ = State::kSequence;
      } else if (++quoted_length_ > kMaxQuotedBytes) {
        state_ = State::kText;
      }
      return Event::kNone;
    case State::kSequence:
      if (c == '"') {
        ignore_sequence_ = true;
        quoted_length_ = 0;
        state_ = State::kQuoted;
      } else if (c >= 0x40 && c <= 0x7E) {
        state_ = State::kText;
        final_byte_ = static_cast<char>(c);
        if (!ignore_sequence_ && kAnsiDriverFinals.find(final_byte_) != std::string_view::npos)
          return Event::kSequence;
      } else if (c >= 0x20 && c <= 0x3F) {
        if ((c >= '0' && c <= '9') || c == ';') {
          if (params_.size() < kMaxParamBytes) params_.push_back(static_cast<char>(c));
        } else {
          ignore_sequence_ = true;
        }
      } else {
        // A control character or a high byte breaks the sequence off; it is
        // then written as text.
        return PlainByte(c);
      }
      return Event::kNone;
  }
  return Event::kNone;
}

}  // namespace platform
