// File sections: numbered 1 to TOTFILE, each with a name (FLDESCR) and a
// directory prefix (SECDESC) from the configuration. Section TOTFILE - 1
// receives uploads, section TOTFILE is private; which a caller may reach
// depends on the UPLOADS and PRIVATE levels.
#pragma once

#include <string>
#include <string_view>

struct Board;

// The highest section number the tables hold.
inline constexpr int kMostFileSections = 20;

// TOTFILE, at most the tables' 20.
int FileSectionCount(Board& board);
// TOTFILE, TOTFILE - 1 or TOTFILE - 2 by the caller's level (never below 0
// nor above 20).
int HighestVisibleSection(Board& board);
// The section's directory prefix (SECDESC entry); empty for a number the
// tables do not hold.
const std::string& SectionDirectory(Board& board, int section);
// The section's display name (FLDESCR entry); empty when hidden or unknown.
const std::string& SectionName(Board& board, int section);
// The DOS path of a file in a section: its directory prefix and the name.
std::string SectionFilePath(Board& board, int section, std::string_view name);
// "DIR" + n + ".BBS".
std::string ListingName(int section);
// One of the file base's own names, in any case: FILES.BBS, TEMP.BBS (through
// which a listing is rewritten) or a section's listing DIR<n>.BBS. No caller's
// upload takes such a name, nor does a rename or an install: the board would
// write its lines into that file, or a file of its own over it.
bool IsFileBaseName(Board& board, std::string_view name);

// Section directory + name (trailing blanks ignored) can be opened for
// reading. Prints nothing.
bool FileInSection(Board& board, std::string_view name, int section);
// A name not in the FileList counts as secured; a listed file is secured in
// the private or uploads section for a caller below that section's level.
bool IsSecuredFile(Board& board, std::string_view name);
// Listed, present on disk and not secured.
bool IsDownloadable(Board& board, std::string_view name);
// Whether the caller's level reaches a section (refused: the private section
// below PRIVATE, the uploads section below UPLOADS).
bool MayEnterSection(Board& board, int section);

// Clears the screen and lists the sections the caller may see that have a name.
void ShowSectionList(Board& board);
// "Which Section? ": a number up to TOTFILE, 0 for none; "?" shows the list
// again.
int AskSection(Board& board);
