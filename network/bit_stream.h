#pragma once
// Bit-packed stream over a caller's buffer of 64-bit little-endian words. Bit position p lies in
// word p / 64 at bit p % 64, least significant first; a value continues into the next word when
// it crosses a word boundary. The serialisers of the game messages sit on top of ReadBits and
// WriteBits.
#include <cstdint>

// Maps local values (player slots, entities) to the 64-bit identities the session shares, and
// back. The network session owns the map; a stream without one sends local values unchanged.
class NetworkIdentityMap
{
public:
    virtual ~NetworkIdentityMap() = default;
    virtual uint64_t ToNetwork(uint32_t local) const = 0;
    // False when no local value carries that identity.
    virtual bool ToLocal(uint64_t identity, uint32_t& local) const = 0;
};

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
    const NetworkIdentityMap* identityMap = nullptr;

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
    // Bit length of maximum - minimum: the width of a ranged integer.
    static int32_t BitCountForIntegerRange(int64_t minimum, int64_t maximum);

    // Each of these writes the value in write mode and replaces it with what was read otherwise.
    // A failed read leaves the value as it was and sets the error flag.
    void SerialiseBool(uint8_t& value); // 1 bit; any non-zero byte is sent as 1
    void SerialiseBool(bool& value);
    // value - minimum in the bit length of maximum - minimum. A value outside the range loses
    // its high bits, so a reading can lie above maximum: receivers check what they accept.
    void SerialiseRangedUInt(uint32_t& value, uint32_t minimum, uint32_t maximum);
    void SerialiseRangedInt(int32_t& value, int32_t minimum, int32_t maximum);
    void SerialiseInt32(int32_t& value);             // 32 bits
    void SerialiseUInt64(uint64_t& value);           // 8 raw bytes, low byte first
    void SerialiseBytes(void* bytes, int32_t count); // 8 bits each, in memory order
    // A ranged float (see KoMathVPU::QuantisedFloatWrite): clamped on both sides.
    void SerialiseFloat(float& value, float minimum, float maximum, float precision);
    // A local value as its network identity (8 raw bytes); an identity the map does not know
    // is a read error.
    void SerialiseEntityReference(uint32_t& local);

private:
    uint64_t LoadWord(int32_t index) const;
    void StoreWord(int32_t index, uint64_t value);
};
