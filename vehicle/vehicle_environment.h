#pragma once
// The world's environment flag, as the race cars' drive factor reads it. The world module lives
// in a library the vehicle code cannot link, so the application installs the query.
namespace Vehicle
{
using EnvironmentFlagQuery = bool (*)();
// Null removes the query.
void SetEnvironmentFlagQuery(EnvironmentFlagQuery query);
// The installed query's answer; false while none is installed.
bool IsEnvironmentFlagActive();
} // namespace Vehicle
