#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// Finding and starting the real ffmpeg command-line tool.
namespace tovenc {

// The first "ffmpeg" along `searchPath` (PATH syntax; empty entries skipped) that is an
// executable regular file and not the program `self` itself (compared by file identity and
// by real path): the encoder is installed under the same name.
std::optional<std::string> findRealTool(const char *searchPath,
                                        const std::string &self = "/proc/self/exe");

struct Child {
    pid_t pid = -1;
    int output = -1;   // the child's stdout and stderr, merged (read end)
    int progress = -1; // the child's file descriptor 3 (read end)
    int error = 0;     // errno when it could not be started
};

// Starts `program` with `args` (no shell): stdin is /dev/null, stdout and stderr share one
// pipe, descriptor 3 is a second pipe. The child is killed when this process dies, even by
// SIGKILL. Signals are blocked while forking so that a stop request is never handled in
// the child's copy of this process; the tool starts with no signal blocked. With a `slot`
// (not -1) its pid is published there (see publishTool) with signals still blocked, before
// any handler can look for it. `files` become the tool's descriptors 4, 5, ... (so that it
// can open them again as /proc/self/fd/4 ...); they stay open in this process.
Child spawnTool(const std::string &program, const std::vector<std::string> &args, int slot = -1,
                const std::vector<int> &files = {});

} // namespace tovenc
