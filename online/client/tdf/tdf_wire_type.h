#pragma once
#include <cstdint>

// The wire type of each member kind: what the binary codec writes in a member header and what a
// collection reports for its elements.
namespace Fenra
{
enum TdfWireType : uint8_t
{
    kTdfWireInteger = 0, // bool, the integers, enum, bitfield, time value
    kTdfWireString = 1,
    kTdfWireBlob = 2,
    kTdfWireStruct = 3, // also the object inside a variable
    kTdfWireList = 4,
    kTdfWireMap = 5,
    kTdfWireUnion = 6,
    kTdfWireVariable = 7,
    kTdfWireObjectType = 8,
    kTdfWireObjectId = 9,
    kTdfWireFloat = 10,
};
} // namespace Fenra
