#pragma once
// The machine's network adapters with their hardware addresses, in one flat list the caller
// holds. Asked with too small a buffer (or none) it answers kAdapterListOverflow and the size it
// needs, so the caller can size its buffer and ask again. Loopback is left out.
#include <cstdint>

constexpr uint32_t kAdapterListOverflow = 111;
constexpr uint32_t kAdapterTypeEthernet = 6;
constexpr uint32_t kAdapterTypeWireless = 71;
constexpr uint32_t kAdapterTypeOther = 1;

struct AdapterRecord
{
    char name[24];
    uint32_t type;          // kAdapterTypeEthernet, kAdapterTypeWireless or kAdapterTypeOther
    uint32_t addressLength; // bytes of address used
    uint8_t address[8];
};
static_assert(sizeof(AdapterRecord) == 40);

// Writes the list (its size in bytes in *size): 0, kAdapterListOverflow when *size is too small
// (*size then holds what is needed), or another nonzero value when the system cannot be asked.
uint32_t AdapterListRead(AdapterRecord* buffer, uint32_t* size);
