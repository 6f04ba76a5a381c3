// Where a board's console can be attached to: a Unix stream socket named
// orbinex-console.sock. A board run by hand keeps it in its own directory; a
// board run by systemd with a RuntimeDirectory (the installed units) keeps it
// there, since its state directory under DynamicUser is reachable by root
// alone, and puts a link to it in the board directory. Who may attach is
// decided on the connection's credentials (console_access.h), so the socket
// itself is open to every user who can reach it.
#pragma once

#include <string>
#include <vector>

namespace platform {

inline constexpr const char* kConsoleSocketName = "orbinex-console.sock";

// Where the board in `directory` listens: in runtime_directory when there is
// one (systemd's RUNTIME_DIRECTORY, nullptr or empty for none), otherwise in
// the board directory.
std::string ConsoleSocketPath(const std::string& directory, const char* runtime_directory);

// Where an attaching console looks for the board in `directory` (absolute),
// in order: the board directory, then, for a service's state directory
// (/var/lib/NAME, or /var/lib/private/NAME where DynamicUser keeps it), the
// runtime directory of the same name, /run/NAME.
std::vector<std::string> ConsoleSocketPlaces(const std::string& directory);

// A connection to the socket at `path`, however long the path; -1 with errno
// set when there is none.
int ConnectConsoleSocket(const std::string& path);

// Listens at `path` for consoles: a socket left by an earlier run is
// replaced, anything else in the way is an error; the socket is made
// connectable by every user. The listening descriptor (non-blocking,
// close-on-exec), or -1 with a reason.
int ListenConsoleSocket(const std::string& path, std::string* error);

// A symbolic link at `link` to `target`, in place of a link or socket an
// earlier run left there; false with a reason when something else is there.
bool LinkConsoleSocket(const std::string& link, const std::string& target, std::string* error);

}  // namespace platform
