/*
 * Keeps one process-wide callback with its context and hands it mark names; removing the callback
 * clears the context too.
 */
#include "vehicle/driving_profile.h"

namespace
{
DrivingProfileSink g_sink = nullptr;
void* g_context = nullptr;
} // namespace

void SetDrivingProfileSink(DrivingProfileSink sink, void* context)
{
    g_sink = sink;
    g_context = sink != nullptr ? context : nullptr;
}

void DrivingProfileMark(const char* name)
{
    if (g_sink != nullptr)
        g_sink(g_context, name);
}
