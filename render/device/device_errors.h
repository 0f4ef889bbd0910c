#pragma once
#include <cstdint>

// Refusals of the device layer (an operation on a record whose device object was never made):
// written to the debug output and counted, so a missing texture or buffer shows up once in the
// log instead of as a crash.
void LogDeviceFailure(const char* operation);
uint32_t DeviceFailureCount();
const char* LastDeviceFailure();
