#pragma once
#include <cstdint>

// The device's cooperative-level test, as the frame's device check asks it. The software device
// is always usable; tests inject the failure codes a real device reports.
constexpr int32_t kDeviceOk = 0;
constexpr int32_t kDeviceLost = int32_t(0x88760868u);
constexpr int32_t kDeviceNotReset = int32_t(0x88760869u);

int32_t TestDeviceCooperativeLevel();
// Every later test answers `result` until another is injected (kDeviceOk puts it back).
void InjectDeviceCooperativeLevel(int32_t result);
