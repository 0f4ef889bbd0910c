#pragma once
// Bit-packed stream over a caller's buffer of 64-bit little-endian words. Bit position p lies in
// word p / 64 at bit p % 64, least significant first; a value continues into the next word when
// it crosses a word boundary. The serialisers of the game messages sit on top of ReadBits and
// WriteBits.
#include <cstdint>

namespace KoMathVPU
{
struct Vector4;
struct Matrix44;
} // namespace KoMathVPU

// Maps the 64-bit identities the session shares to local values (player indices) and back. One
// map is installed for the whole program; without one, local values travel unchanged.
class NetworkIdentityMap
{
public:
    // False when no local value carries that identity.
    virtual bool ToLocal(uint64_t identity, uint32_t& local) const = 0;
    virtual uint64_t ToNetwork(uint32_t local) const = 0;

protected:
    ~NetworkIdentityMap() = default;
};

// The program's one map slot; null uninstalls.
void InstallNetworkIdentityMap(const NetworkIdentityMap* map);
const NetworkIdentityMap* InstalledNetworkIdentityMap();

// Installs a map for a scope and puts the one before it back afterwards.
class ScopedNetworkIdentityMap
{
public:
    explicit ScopedNetworkIdentityMap(const NetworkIdentityMap* map) : m_previous(InstalledNetworkIdentityMap())
    {
        InstallNetworkIdentityMap(map);
    }
    ~ScopedNetworkIdentityMap() { InstallNetworkIdentityMap(m_previous); }
    ScopedNetworkIdentityMap(const ScopedNetworkIdentityMap&) = delete;
    ScopedNetworkIdentityMap& operator=(const ScopedNetworkIdentityMap&) = delete;

private:
    const NetworkIdentityMap* m_previous;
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
    // The same for narrower values; the signed forms take sign-extended operands.
    void SerialiseRangedUInt16(uint16_t& value, uint16_t minimum, uint16_t maximum);
    void SerialiseRangedUInt8(uint8_t& value, uint8_t minimum, uint8_t maximum);
    void SerialiseRangedInt16(int16_t& value, int16_t minimum, int16_t maximum);
    void SerialiseRangedInt8(int8_t& value, int8_t minimum, int8_t maximum);
    void SerialiseInt32(int32_t& value);             // 32 bits
    void SerialiseUInt64(uint64_t& value);           // 8 raw bytes, low byte first
    void SerialiseBytes(void* bytes, int32_t count); // 8 bits each, in memory order
    void SerialiseBytes8(void* bytes) { SerialiseBytes(bytes, 8); }   // a 64-bit value
    void SerialiseBytes16(void* bytes) { SerialiseBytes(bytes, 16); } // a whole vector
    // A ranged float (see KoMathVPU::QuantisedFloatWrite): clamped on both sides.
    void SerialiseRangedFloat(float& value, float minimum, float maximum, float precision);
    // One ranged float from the first lanes of the range; reading fills all four lanes.
    void SerialiseSplatFloat(KoMathVPU::Vector4& value, const KoMathVPU::Vector4& minimum,
                             const KoMathVPU::Vector4& maximum, const KoMathVPU::Vector4& precision);
    // x then y, each against its own lane of the range; reading sets z to 0 and w to 1.
    void SerialiseRangedVector2(KoMathVPU::Vector4& value, const KoMathVPU::Vector4& minimum,
                                const KoMathVPU::Vector4& maximum, const KoMathVPU::Vector4& precision);
    // x, y and z; lane w is not sent and a reading leaves it.
    void SerialiseRangedVector(KoMathVPU::Vector4& value, const KoMathVPU::Vector4& minimum,
                               const KoMathVPU::Vector4& maximum, const KoMathVPU::Vector4& precision);
    // The rotation as a unit quaternion, then the translation row as a ranged vector.
    void SerialiseTransform(KoMathVPU::Matrix44& value, const KoMathVPU::Vector4& minimum,
                            const KoMathVPU::Vector4& maximum, const KoMathVPU::Vector4& precision);
    // A ranged vector of three lanes, then lane w as a fourth ranged float.
    void SerialiseTransformAndScalar(KoMathVPU::Vector4& value, const KoMathVPU::Vector4& minimum,
                                     const KoMathVPU::Vector4& maximum, const KoMathVPU::Vector4& precision);
    // A local value as its network identity through the installed map (8 raw bytes); an
    // identity the map does not know is a read error.
    void SerialiseEntityReference(uint32_t& local);

private:
    uint64_t LoadWord(int32_t index) const;
    void StoreWord(int32_t index, uint64_t value);
};
