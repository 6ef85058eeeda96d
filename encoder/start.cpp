/*
 * Starts a plan's runs of the real tool as children, and ends runs that are no longer wanted.
 * makeParts must run first, because startRuns hands each run with a part kind the descriptor of
 * its part file. startRuns spawns the runs in plan order, each in its slot, and stops at the first
 * one that fails. endChildren later pairs `children[i]` with `plan.runs[i]`, so both must keep the
 * same order.
 */
#include "encoder/start.h"

#include "encoder/stop.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace tovenc {

bool makeParts(const Plan &plan, PartFiles &parts) {
    for (const ToolRun &run : plan.runs) {
        if (run.kind != nullptr && !parts.make(run.slot, run.kind))
            return false;
    }
    return true;
}

int startRuns(const std::string &tool, const Job &job, const Source &source, const Plan &plan,
              const PartFiles &parts, std::vector<Child> &children) {
    for (const ToolRun &run : plan.runs) {
        const bool part = run.kind != nullptr;
        const Child child = spawnTool(
            tool,
            toolArguments(job, source, 3, run.part, part ? descriptorPath(0) : "", run.frames),
            run.slot, part ? std::vector<int>{parts.fd(run.slot)} : std::vector<int>{});
        if (child.pid < 0)
            return child.error;
        children.push_back(child);
    }
    return 0;
}

void endChild(Child &child, int slot) {
    forgetTool(slot);
    ::kill(child.pid, SIGKILL);
    // The reap is retried only when a signal interrupted it; any other failure ends the wait.
    while (::waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    for (int *fd : {&child.output, &child.progress}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void endChildren(std::vector<Child> &children, const Plan &plan) {
    for (std::size_t i = 0; i < children.size(); ++i)
        endChild(children[i], plan.runs[i].slot);
    forgetTools();
}

} // namespace tovenc
