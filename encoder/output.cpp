/*
 * Claims a conversion's output path before the tool runs, either by creating it exclusively or by
 * taking over an existing empty regular file, then locks it and checks again that the open
 * descriptor and the name still agree. A refused claim keeps no descriptor and records a one-line
 * reason and an exit status instead; cannotCreate turns the errno of a failed creation into that
 * pair. empty and remove work through the held descriptor, and remove unlinks only while the name
 * still leads to the claimed file. diskIsFull looks at the free blocks of the output's folder.
 */
#include "encoder/output.h"

#include "encoder/messages.h"
#include "encoder/protocol.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tovenc {

namespace {

// Two stat results name the same file when device and inode both match; mode and size play no
// part.
bool sameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

CreateRefusal cannotCreate(int error, const std::string &path) {
    if (error == ENOSPC || error == EDQUOT)
        return {protocol::ExitDiskFull, failureLine(Failure::DiskFull)};
    // A missing, read-only or forbidden folder all give the same FolderNotWritable line with
    // ExitFailed.
    if (error == EACCES || error == EPERM || error == EROFS || error == ENOENT || error == ENOTDIR)
        return {protocol::ExitFailed, failureLine(Failure::FolderNotWritable)};
    // A folder that takes files but not this name: a ":" or "?" on FAT or NTFS, a name in
    // an encoding the file system refuses, one too long for it.
    if (error == EINVAL || error == EILSEQ || error == ENAMETOOLONG) {
        // Only the last component is shown: "out/a:b.mp4" gives "a:b.mp4", and a path without '/'
        // is shown whole.
        const std::size_t slash = path.rfind('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        return {protocol::ExitFailed, "Error: the name '" + sanitize(name) +
                                          "' cannot be used in the output folder: its file "
                                          "system does not allow it"};
    }
    // Any other errno reports the whole path and the strerror text, both sanitized, with
    // ExitFailed.
    return {protocol::ExitFailed, "Error: cannot write the output '" + sanitize(path) +
                                      "': " + sanitize(std::strerror(error))};
}

OutputClaim::OutputClaim(std::string path) : path_(std::move(path)) {
    const std::string shown = "the output '" + sanitize(path_) + "'";
    // Closing any descriptor already open makes claimed() false and leaves nothing for the
    // destructor to close twice.
    const auto refuse = [this](int status, std::string line) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        refusalStatus_ = status;
        refusal_ = std::move(line);
    };
    const auto cannotWrite = [&](int err) {
        CreateRefusal why = cannotCreate(err, path_);
        refuse(why.status, std::move(why.line));
    };

    // No link is followed: a link named like the output would send the tool's writing
    // elsewhere.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // Only EEXIST goes on to inspect what holds the name; every other error refuses through
    // cannotCreate.
    if (fd_ < 0) {
        if (errno != EEXIST) {
            cannotWrite(errno);
            return;
        }
        struct stat named {};
        // lstat, not stat, so a link named like the output is judged as a link and refused as not
        // regular.
        if (::lstat(path_.c_str(), &named) != 0) {
            cannotWrite(errno);
            return;
        }
        if (!S_ISREG(named.st_mode)) {
            refuse(protocol::ExitOutputTaken,
                   "Error: " + shown + " already exists and is not a regular file");
            return;
        }
        // Only a zero-length file is taken over: a 1-byte file is refused with ExitOutputTaken and
        // left untouched.
        if (named.st_size != 0) {
            refuse(protocol::ExitOutputTaken,
                   "Error: " + shown + " already exists and is not empty; it is left as it is");
            return;
        }
        // No O_CREAT or O_TRUNC, so this open cuts nothing; O_NONBLOCK keeps it from blocking
        // should the name have become a special file since the lstat.
        fd_ = ::open(path_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) {
            cannotWrite(errno);
            return;
        }
    }
    // Another conversion holding the same empty file keeps it; the lock goes with this
    // process.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        // LOCK_NB turns a lock held elsewhere into a refusal instead of a wait.
        refuse(protocol::ExitOutputTaken,
               "Error: " + shown + " is being written by another conversion");
        return;
    }
    // Checked again on the open file: the name may have changed hands meanwhile.
    struct stat opened {};
    struct stat named {};
    // After the lock, the descriptor and the name must still be one regular, empty file; one
    // filled or replaced between the open and the lock is refused.
    if (::fstat(fd_, &opened) != 0 || ::lstat(path_.c_str(), &named) != 0 ||
        !sameFile(opened, named) || !S_ISREG(opened.st_mode) || opened.st_size != 0)
        refuse(protocol::ExitOutputTaken,
               "Error: " + shown + " changed while it was being claimed");
}

// Closing releases the flock; the file itself stays.
OutputClaim::~OutputClaim() {
    if (fd_ >= 0)
        ::close(fd_);
}

// False when nothing is claimed or fstat fails; measured through the descriptor, so a rename of
// the name does not change it.
bool OutputClaim::empty() const {
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_size == 0;
}

// When the name now leads to another file, nothing is unlinked; the descriptor stays open either
// way.
void OutputClaim::remove() {
    struct stat opened {};
    struct stat named {};
    if (fd_ >= 0 && ::fstat(fd_, &opened) == 0 && ::lstat(path_.c_str(), &named) == 0 &&
        sameFile(opened, named))
        ::unlink(path_.c_str());
}

// "a/b.mp4" gives "a/", a bare name gives "."; a failed statvfs reads as not full.
bool diskIsFull(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct statvfs fs {};
    return ::statvfs(dir.c_str(), &fs) == 0 && fs.f_bavail == 0;
}

} // namespace tovenc
