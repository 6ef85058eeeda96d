#pragma once

#include <string>

// The output file of one conversion. It is claimed before the real tool runs: created, or
// taken over when it is an empty regular file (the application reserves the name by
// creating it empty). Anything else is refused, so a conversion never writes into another
// one's file or over a file that holds something. A failed conversion removes what it
// claimed, and nothing else.
namespace tovenc {

class OutputClaim {
public:
    // Claims `path`; see claimed().
    explicit OutputClaim(std::string path);
    OutputClaim(const OutputClaim &) = delete;
    OutputClaim &operator=(const OutputClaim &) = delete;
    ~OutputClaim();

    bool claimed() const { return fd_ >= 0; }
    // When not claimed: the one-line reason and the exit status to end with.
    const std::string &refusal() const { return refusal_; }
    int refusalStatus() const { return refusalStatus_; }

    // Whether the claimed file is still empty (nothing was written into it).
    bool empty() const;
    // Removes the claimed file, if its name still leads to it.
    void remove();

private:
    std::string path_;
    int fd_ = -1; // held open and locked while the conversion runs
    std::string refusal_;
    int refusalStatus_ = 0;
};

// Why the output `path` could not be created, from the error met: the one line the user
// reads and the exit status to end with.
struct CreateRefusal {
    int status;
    std::string line;
};
CreateRefusal cannotCreate(int error, const std::string &path);

// Whether the file system holding `path` has no room left for an ordinary user.
bool diskIsFull(const std::string &path);

} // namespace tovenc
