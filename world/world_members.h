#pragma once

// The world module's members that live in files of their own.
#include "world/chevron_set.h"
#include "world/model_library.h"
