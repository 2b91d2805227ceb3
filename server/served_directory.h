#pragma once
// One server to a game directory, unless the sysop says otherwise: a
// second server that numbered its own nodes beside the first's would only
// find its callers the numbers the first leaves, and is most likely a
// mistake. The server holds a lock on nodes/server.lock while it runs (its
// nodes do not inherit it, so a server restarted while its nodes play on
// may start).
#include <filesystem>

#include "base/unique_fd.h"

// The lock held; throws std::runtime_error saying which process serves the
// directory already, or why the lock cannot be had.
UniqueFd ServeDirectory(const std::filesystem::path& dataDir);
