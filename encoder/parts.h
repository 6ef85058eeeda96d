#pragma once

#include "encoder/messages.h"
#include "encoder/stop.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>

// The part files of a split conversion and how the tools reach them.
namespace tovenc {

// Where a tool finds the file it is handed as its descriptor 4 + `index` (a tool that makes
// a part gets it as 4, the join gets its files as 4, 5, ...).
std::string descriptorPath(std::size_t index);

// The part files of one conversion, one per tool slot, beside the output (the same disk,
// which the output's claim showed writable). Each is created under a hidden name,
// ".NAME.KIND.tmp.mp4", and its name removed at once: the tools reach it through the
// descriptor held here, so no part file outlives the encoder, however it ends (even killed
// outright). They close with this object.
class PartFiles {
public:
    explicit PartFiles(std::string output) : output_(std::move(output)) {}
    PartFiles(const PartFiles &) = delete;
    PartFiles &operator=(const PartFiles &) = delete;
    ~PartFiles();

    // Makes the part of the tool in `slot`, named by `kind`. False when none could be made,
    // or when the folder's file system cannot reach it through its descriptor's name once
    // its own name is gone (a FUSE folder mounted with hard_remove forgets it at once): the
    // conversion then does without parts.
    bool make(int slot, const char *kind);
    // The part's descriptor; -1 when it has none.
    int fd(int slot) const { return fds_.at(static_cast<std::size_t>(slot)); }

private:
    std::string output_;
    std::array<int, kSlots> fds_ = {-1, -1, -1};
};

// The list of picture parts a join reads (the tool's concat format), naming descriptors
// 5, 6, ... in a file of its own that lives in memory only; -1 when none could be made.
int pictureList(std::size_t parts);

// Joins the parts into `output` with one more run of `tool` (the picture's second half after
// its first with `secondHalf`, the sound with `sound`) and returns its wait status, or -1
// when it could not start. After a stop request the file ends where the shorter part ends,
// and the join is not asked to stop but killed if it has not finished kStopGrace after the
// request (then `killed` is set). A reason its messages named goes to `failure`, unless
// that holds one already.
int joinParts(const std::string &tool, const PartFiles &parts, bool secondHalf, bool sound,
              const std::string &output, bool &killed, std::optional<Failure> &failure);

} // namespace tovenc
