#pragma once
// The controls and presets files: INI files holding any number of named configurations.
//   [General]  Version=0
//   [Configs]  NumConfigs=n, 0..n-1 = names
//   [Controllers_<name>]  NumControllers=k, 0..k-1 = "id,instance,product,type"
//   [Config_<name>]  <action name> = "device id,element name,min,max" or empty
#include <cstdint>

#include "app/input/controller_configuration.h"
#include "core/text/guid.h"

namespace ConfigurationFile
{
// Names are read into 64 units, so a name keeps at most 63.
constexpr uint32_t kNameUnits = 64;
// Lines are read into 256 units.
constexpr uint32_t kLineUnits = 256;
// More configurations than this are not looked at.
constexpr uint32_t kMaxConfigs = 64;
constexpr uint32_t kMaxControllers = 4;
// Room for a GUID's text and its terminator.
constexpr uint32_t kGuidTextSize = 37;

// "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X".
void GuidToText(const DeviceGuid& guid, char out[kGuidTextSize]);
// The same form, upper or lower case hex; false (and out untouched) for anything else.
bool TextToGuid(const char* text, DeviceGuid& out);

// A device line "id,instance,product,type". False when a field is missing or malformed, the id
// does not fit a binding's device byte or the type is not 0-3.
bool ParseDeviceLine(const char* line, ControllerDeviceEntry& out);
struct BindingLine
{
    int32_t deviceId;
    char element[kLineUnits];
    float minimum;
    float maximum;
};
// A binding line "device id,element name,min,max" (its first four fields); false with fewer.
bool ParseBindingLine(const char* line, BindingLine& out);

// Cuts a name to what a reload gives back.
void CutName(const char16_t* name, char16_t out[kNameUnits]);
// True when the name can be part of a section name: no line break, ']' or nothing at all.
bool IsStorableName(const char16_t* name);

// The configuration of the file that best matches the product; true only when one was found in
// a version-0 file.
bool LoadBest(const char* path, const DeviceGuid& product, ControllerConfiguration& out);
// Writes the configuration under its name, reusing that name's index. False when the name
// cannot be stored (nothing is written) or a write failed.
bool Save(const char* path, const ControllerConfiguration& configuration);
} // namespace ConfigurationFile
