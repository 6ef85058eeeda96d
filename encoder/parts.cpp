/*
 * Makes the hidden, unlinked part files of a split conversion and runs the join that turns them
 * into the output. Each part is created exclusively beside the output, unlinked at once, and kept
 * only when /proc/self/fd can reopen it for writing and reading; PartFiles holds these descriptors
 * by slot and closes them when it goes. joinParts hands the join tool its descriptors in a fixed
 * order, which descriptorPath numbers from 4, passes the tool's text on through a Relay and then
 * waits for the tool to exit.
 */
#include "encoder/parts.h"

#include "encoder/job.h"
#include "encoder/relay.h"
#include "encoder/tool.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tovenc {

namespace {

// Whether a tool can reach the unlinked file through its descriptor's name, and write and
// read it there.
bool reachable(int fd) {
    // Reopening through /proc makes a second open of the file, as a tool opening that path would.
    const int again = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDWR | O_CLOEXEC);
    if (again < 0)
        return false;
    char byte = 0;
    // The byte written through the reopened descriptor must be read back through the original one;
    // ftruncate then empties the file, so the part starts at zero length.
    const bool ok = ::pwrite(again, "x", 1, 0) == 1 && ::pread(fd, &byte, 1, 0) == 1 &&
                    byte == 'x' && ::ftruncate(fd, 0) == 0;
    ::close(again);
    return ok;
}

// ".NAME.KIND.tmp.mp4" in the output's folder, made exclusively (a number is added when
// that name is taken) and unlinked at once; -1 when none could be made.
int hiddenFile(const std::string &output, const char *kind) {
    const std::size_t slash = output.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : output.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
    // For output "d/a.mp4" and kind "video", the names tried are "d/.a.mp4.video.tmp.mp4", then
    // ".a.mp4.video.1.tmp.mp4", and so on up to ".99".
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Built by appending: GCC 12 at -O3 reports a false -Wrestrict for a literal put
        // before a temporary string.
        std::string path = folder;
        path += '.';
        path += name;
        path += '.';
        path += kind;
        if (attempt > 0) {
            path += '.';
            path += std::to_string(attempt);
        }
        path += ".tmp.mp4";
        const int fd =
            ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::unlink(path.c_str());
            // Only the first file made is tested: an unreachable one ends the search with -1
            // instead of trying another name.
            if (reachable(fd))
                return fd;
            ::close(fd);
            return -1;
        }
        // Any error other than a taken name ends the search at once.
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

} // namespace

std::string descriptorPath(std::size_t index) {
    // Index 0 is descriptor 4, so index 2 gives "/proc/self/fd/6".
    return "/proc/self/fd/" + std::to_string(4 + index);
}

PartFiles::~PartFiles() {
    for (const int fd : fds_) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool PartFiles::make(int slot, const char *kind) {
    int &fd = fds_.at(static_cast<std::size_t>(slot));
    // A slot that already holds a descriptor keeps it, so a second make for that slot creates
    // nothing.
    if (fd < 0)
        fd = hiddenFile(output_, kind);
    return fd >= 0;
}

int pictureList(std::size_t parts) {
    // The list lives only in memory; for two parts it names descriptors 5 and 6, the halves that
    // follow it when the list itself is handed as 4.
    const int fd = ::memfd_create("tovaline-parts", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < parts; ++i)
        paths.push_back(descriptorPath(1 + i));
    const std::string list = concatList(paths);
    // A short write counts as a failure like an error does.
    if (::write(fd, list.data(), list.size()) != static_cast<ssize_t>(list.size())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int joinParts(const std::string &tool, const PartFiles &parts, bool secondHalf, bool sound,
              const std::string &output, bool &killed, std::optional<Failure> &failure) {
    std::vector<int> files;
    int list = -1;
    if (secondHalf) {
        list = pictureList(2);
        if (list < 0) {
            writeLine("Error: cannot join the parts: " + sanitize(std::strerror(errno)));
            return -1;
        }
        // This order fixes the numbers: list 4, first half 5, second half 6 and sound 7; without a
        // second half the picture is 4 and the sound 5.
        files = {list, parts.fd(kPictureSlot), parts.fd(kSecondPictureSlot)};
    } else {
        files = {parts.fd(kPictureSlot)};
    }
    if (sound)
        files.push_back(parts.fd(kSoundSlot));
    // The sound is always the last descriptor handed, so its path comes from files.size() - 1.
    const Child child =
        spawnTool(tool,
                  joinArguments(descriptorPath(0), sound ? descriptorPath(files.size() - 1) : "",
                                stopSignal() != 0, output, secondHalf),
                  -1, files);
    if (list >= 0)
        ::close(list);
    if (child.pid < 0) {
        writeLine("Error: cannot start " + sanitize(tool) + ": " +
                  sanitize(std::strerror(child.error)));
        return -1;
    }
    {
        // The block ends the Relay, closing its pipe ends, before the wait; one child in
        // kPictureSlot, with no video progress and fps 0.
        Relay relay({child}, {kPictureSlot}, false, 0, output);
        relay.run();
        // killed is only ever set here, never cleared, and a failure already recorded is kept.
        killed = killed || relay.killed();
        if (!failure)
            failure = relay.failure();
    }
    int status = 0;
    // The wait is retried after EINTR; the raw wait status is returned.
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace tovenc
