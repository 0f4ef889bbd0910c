/*
 * Answers every cooperative-level test from one file-local value, so an injected code outlasts the
 * caller that set it.
 */
#include "graphics/graphics_device.h"

namespace
{
int32_t g_injected = kDeviceOk;
}

int32_t TestDeviceCooperativeLevel()
{
    return g_injected;
}

void InjectDeviceCooperativeLevel(int32_t result)
{
    g_injected = result;
}
