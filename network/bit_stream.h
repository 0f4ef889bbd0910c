#pragma once
// Bit-packed stream over a caller's buffer of 64-bit little-endian words. Bit position p lies in
// word p / 64 at bit p % 64, least significant first; a value continues into the next word when
// it crosses a word boundary. The serialisers of the game messages sit on top of ReadBits and
// WriteBits.
#include <cstdint>

class BitStream
{
public:
    static constexpr uint32_t kModeWrite = 1;
    static constexpr uint32_t kModeUnbound = 2; // anything but 1 reads

    uint64_t* words = nullptr;
    int32_t writePosition = 0; // bits written: the end of the data
    int32_t readPosition = 0;  // bits read
    int32_t capacity = 0;      // bits (bytes * 8)
    uint32_t mode = kModeUnbound;
    int32_t savedPosition = 0; // write position after the last complete message
    uint8_t error = 0;         // sticky: set by any failed transfer

    // Empty stream over bytes of buffer, in write mode.
    void InitForWrite(void* buffer, int32_t bytes);
    // Stream over bytes of received data, read from the start.
    void InitForRead(const void* buffer, int32_t bytes);

    bool IsWriting() const { return mode == kModeWrite; }

    // Appends the low count bits of value (count 0..64). Fails, writing nothing and setting the
    // error flag, when the data would pass the capacity.
    bool WriteBits(uint64_t value, int32_t count);

    // Takes the next count bits (0..64). Fails, reading nothing and setting the error flag, when
    // fewer bits than that remain before the write position.
    bool ReadBits(uint64_t& value, int32_t count);

    // Bits a quantised float of this range and precision takes: the least b >= 1 with
    // 2^b >= floor((maximum - minimum) / (2 * precision) + 0.5) + 1, and 0 when that count is 0.
    static int32_t BitCountForRange(float minimum, float maximum, float precision);

    // Two-way transfers of the game messages: in write mode the value goes out, otherwise the
    // next bits are read into it. Ranged integers take value - minimum in as many bits as the
    // bit length of maximum - minimum (a value outside wraps within them); ranged floats are the
    // quantised form; an entity reference goes as 8 raw bytes of the value's 64-bit network id.
    void SerialiseRangedFloat(float& value, float minimum, float maximum, float precision);
    void SerialiseRangedInt(int32_t& value, int32_t minimum, int32_t maximum);
    void SerialiseRangedUInt8(uint8_t& value, uint8_t minimum, uint8_t maximum);
    void SerialiseEntityReference(int32_t& value);

private:
    uint64_t LoadWord(int32_t index) const;
    void StoreWord(int32_t index, uint64_t value);
};

// Turns a local value (a game player index, -1 none) into the 64-bit id every machine knows it
// by, and back. One map is installed program-wide; without one the value goes as it is.
class NetworkIdMap
{
public:
    virtual int32_t IdToLocal(uint64_t id) const = 0;
    virtual uint64_t LocalToId(int32_t local) const = 0;

protected:
    ~NetworkIdMap() = default;
};
void InstallNetworkIdMap(const NetworkIdMap* map);
const NetworkIdMap* GetNetworkIdMap();
