// Composing and storing a new message: the header questions, the text entry
// with its word wrap, the line editor and the storing of text and record.
#pragma once

struct Board;

// The upload flag only adds the long-message warning to the entry screen.
void EnterMessage(Board& board, bool upload);
