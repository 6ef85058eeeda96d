/*
 * Turns a job into the runs of the real tool and, once they end, decides what the join takes;
 * neither function starts anything. planConversion's cut carries into joinAfter, which compares
 * the frames the first half made against it.
 */
#include "encoder/plan.h"

#include "encoder/stop.h"

namespace tovenc {

Plan planConversion(const Job &job, const PictureSource &picture, bool hasSound, bool partsWork) {
    Plan plan;
    // One whole run for audio, when parts cannot be made, or for a codec with its own threads.
    if (job.mode != Mode::Video || !partsWork || videoCodecOf(job).ownThreads) {
        plan.runs = {ToolRun{kPictureSlot, Part::Whole, {}, nullptr}};
        return plan;
    }
    plan.joined = true;
    plan.withSound = hasSound;
    plan.cut = pictureCut(job, picture);
    plan.runs.push_back(ToolRun{kPictureSlot, Part::Picture,
                                plan.cut > 0 ? FrameRange{0, plan.cut} : FrameRange{}, "video"});
    if (hasSound)
        plan.runs.push_back(ToolRun{kSoundSlot, Part::Sound, {}, "audio"});
    if (plan.cut > 0)
        plan.runs.push_back(ToolRun{kSecondPictureSlot, Part::Picture, {plan.cut, 0}, "video2"});
    return plan;
}

Join joinAfter(const Plan &plan, const Ending &ending) {
    Join join;
    if (!plan.joined)
        return join;
    // With a cut of 5000, a first half that made 4998 frames does not count as whole, so the
    // second half is left out.
    const bool firstHalfWhole =
        ending.pictureWhole && ending.pictureSucceeded && ending.pictureFrames == plan.cut;
    join.secondHalf =
        plan.cut > 0 && ending.secondFrames > 0 && ending.secondWhole && firstHalfWhole;
    // A second half that made frames but cannot follow, with no stop or failure to explain it, is
    // a gap.
    if (plan.cut > 0 && ending.secondFrames > 0 && !join.secondHalf && !ending.stopped &&
        !ending.failed) {
        join.gap = true;
        return join;
    }
    // After a stop the join runs only when the picture finished; otherwise it runs unless
    // something failed.
    join.run = ending.stopped ? ending.pictureWhole : !ending.failed;
    join.sound = join.run && plan.withSound && (!ending.stopped || ending.soundWhole);
    if (!join.run)
        join.secondHalf = false;
    return join;
}

} // namespace tovenc
