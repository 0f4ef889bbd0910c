#pragma once
// The whole test world folder as dov_world_data writes it: the data set (with a fault, when one is
// asked for), the shader programs, and every other part's data beside it.
#include <string>

#include "tools/world_data/world_data.h"

namespace WorldData
{
// False, with the reason in `error`, when a shader program does not assemble (checked before
// anything is written) or a file cannot be written.
bool WriteWorldFolder(const std::string& folder, Fault fault, const std::string& faultyBundle, std::string* error);
} // namespace WorldData
