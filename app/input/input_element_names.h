#pragma once
#include <cstdint>

#include "app/input/input_device.h"

// The element names the controls files use, per device type: pads ("X_AXIS (LS)", "BUTTON_A"),
// the keyboard by virtual key ("KEY_A", "KEY_NUMPAD8") and other controllers ("X_AXIS",
// "POV_1_UP", "BUTTON_1"). The mouse has no table.
struct InputElementName
{
    const char* name;
    uint32_t element;
};

struct InputElementNameTable
{
    uint32_t type;
    const InputElementName* names;
    uint32_t count;
};

// Null for a type without a table.
const InputElementNameTable* GetElementNameTable(uint32_t deviceType);
// The name of an element of that device type; null when the type has no name for it.
const char* GetElementName(uint32_t deviceType, uint32_t element);
// The element of a name, in any case: -1 when the type does not know the name, 0 when the type
// has no table.
int32_t FindElementByName(uint32_t deviceType, const char* name);
// A driving device: a controller of subtype 22 or a pad that says it is a wheel.
inline bool IsDrivingDevice(const InputDevice& device)
{
    return device.IsWheel();
}
