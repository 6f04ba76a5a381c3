// The section browser and the listing of one section, paged by 16 lines.
#pragma once

struct Board;

// The section list and " Select Option or Press (ENTER) To Exit: ", one
// section after another until Enter or a number the caller may not see.
void BrowseSections(Board& board);
// The listing, or the refusal of a section above the caller's level.
void OpenSection(Board& board, int section);
// The header box, then the listing's lines, with the page prompt after every
// 16th line and the end prompt after the last; logged as viewed.
void ListSection(Board& board, int section);
