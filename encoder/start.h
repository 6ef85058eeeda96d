#pragma once

#include "encoder/job.h"
#include "encoder/parts.h"
#include "encoder/plan.h"
#include "encoder/tool.h"

#include <string>
#include <vector>

// Starting a plan's runs of the real tool, and ending runs whose work is not wanted.
namespace tovenc {

// Makes the part files a joined plan needs; false when one cannot be made.
bool makeParts(const Plan &plan, PartFiles &parts);

// Starts the plan's runs in turn, each in its slot and handed its part (as its descriptor
// 4), into `children`; the errno of the first that could not start, else 0.
int startRuns(const std::string &tool, const Job &job, const Source &source, const Plan &plan,
              const PartFiles &parts, std::vector<Child> &children);

// Ends a tool whose work is not wanted: out of its slot, killed, reaped, its pipes closed.
void endChild(Child &child, int slot);
// Ends the runs `children` of `plan` that were started, and forgets every slot.
void endChildren(std::vector<Child> &children, const Plan &plan);

} // namespace tovenc
