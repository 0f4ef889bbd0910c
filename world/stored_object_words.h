#pragma once
// A world object's definition stored in a bundle record that no fix-up runs over, as the weapon
// models (the helicopter's stage models) carry it from their first byte: the words the world reads
// (the part list, the keyed records' keys and records, and each record's placements and values)
// hold offsets from the definition's first byte, which the first object made from it turns into
// addresses in place. A word that already holds an address (resolved before, or a definition
// whose loader fixed it up) or none is left as it stands.
#include <cstdint>

// True when the definition's words are addresses (or none) afterwards. Nothing is changed unless
// every offset the words hold names records lying whole and aligned inside the `size` bytes.
bool ResolveStoredObjectWords(uint8_t* data, uint64_t size);
