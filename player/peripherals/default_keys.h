#pragma once
#include <cstdint>

// The keyboard element ("KEY_A") the default keyboard configuration binds to the action first,
// or null when it binds none.
const char* DefaultKeyboardElement(uint32_t action);
