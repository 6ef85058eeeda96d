#pragma once

#include "encoder/job.h"
#include "encoder/messages.h"

#include <optional>

#include <string>

// Reading media with FFmpeg's libraries. They are loaded at run time (dlopen), not linked:
// their loading takes longer than anything else the encoder does. An audio file's
// conversion starts the real tool first and loads them while the tool starts up; a video's
// tools start once the input is described, since what they make depends on it.
namespace tovenc {

// Loads libavutil, libavcodec and libavformat once; empty on success, else the reason.
std::string loadLibraries();

struct InputInfo {
    bool readable = false;
    std::string reason; // why not readable: one line, e.g. "No such file or directory"
    // ffmpeg-like description, sanitised, every line ending in '\n':
    //   Input #0, mpeg, from '/path/clip.mpg':
    //     Duration: 00:00:02.00, start: 0.500000, bitrate: 1065 kb/s
    //     Stream #0:0[0x1e0]: Video: mpeg1video, yuv420p(tv), 320x240, 25 fps, ...
    std::string text;
    bool hasVideo = false; // a video stream that is not only a cover picture
    bool hasAudio = false;
    bool damaged = false;   // not readable because its data is not media the libraries know
    bool encrypted = false; // a stream is encrypted (DRM): it would decode to noise
    // The audio stream to convert: the first flagged default, else the first.
    Source source;
    PictureSource picture;
};

// Opens and describes an input file; it is readable only with at least one audio or
// video stream of a known codec.
InputInfo describeInput(const std::string &path);

// Why the described input cannot give the job's file (no picture for a video, no sound
// for an audio file, encrypted or damaged), if it cannot.
std::optional<Failure> refusalOf(const Job &job, const InputInfo &info);

// Checks that a finished output holds what the job asked for: the container's audio
// (and for MP4 video) stream with the right codec and at least one packet of it. Empty
// when it does, else a one-line reason.
std::string verifyOutput(const Job &job, bool expectAudio);

} // namespace tovenc
