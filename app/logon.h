// Log-on and registration: the banner, the speed test, the name passes, the
// visitor count, the password check or the new user's questions, and the
// welcome screens. The questions the user editor also asks are in
// core/user_questions.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct Board;

// The line sent under the two banner lines at every log-on.
inline constexpr std::string_view kCreditLine = "Orbinex - a single-line bulletin board host";

void LogOn(Board& board);
void AskPassword(Board& board);
void Register(Board& board);
void AskNewPassword(Board& board);
std::string GroupThousands(std::string_view number_text);
