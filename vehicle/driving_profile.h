#pragma once
// Named points of the driving update for a profiler. They change nothing in the simulation: with
// no sink installed a mark is one load and a test. The driving update runs on the simulation
// thread only, and so does the sink.

using DrivingProfileSink = void (*)(void* context, const char* name);

inline constexpr const char kMarkBeforeDrivingUpdate[] = "Before driving update";
inline constexpr const char kMarkAfterUpdateEngine[] = "After update engine";
inline constexpr const char kMarkAfterUpdateSteering[] = "After update steering";
inline constexpr const char kMarkAfterUpdateDrift[] = "After update drift";
inline constexpr const char kMarkAfterUpdateWheels[] = "After update Wheels";
inline constexpr const char kMarkEndOfDrivingUpdate[] = "End of driving update";

// Null removes the sink.
void SetDrivingProfileSink(DrivingProfileSink sink, void* context);
void DrivingProfileMark(const char* name);
