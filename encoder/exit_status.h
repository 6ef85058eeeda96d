#pragma once

// Exit statuses of a conversion beyond the first ones (0 converted, 1 failed, 2 argument list
// refused, 127 real tool missing, 128 + signal stopped on request).
namespace tovenc {

// The output already exists and is not an empty file reserved for this conversion (or
// another conversion holds it): it is left untouched and the real tool is not run.
inline constexpr int kExitOutputTaken = 3;

// The disk filled up: the unfinished output was removed.
inline constexpr int kExitDiskFull = 4;

} // namespace tovenc
