#pragma once
#include <cstdint>

// The small value types of message objects besides numbers, strings and blobs: bitfields and
// the object type and object id that name an entity of a server component.
namespace Fenra
{
// One 32-bit word of flags, handled as a whole (as that uint32). Each flag word of a message has
// its own small class derived from this one.
class TdfBitfield
{
public:
    TdfBitfield() = default;
    virtual ~TdfBitfield() = default;
    TdfBitfield(const TdfBitfield&) = delete;
    TdfBitfield& operator=(const TdfBitfield&) = delete;

    uint32_t getBits() const { return m_bits; }
    void setBits(uint32_t bits) { m_bits = bits; }
    bool getBit(uint32_t bit) const { return bit < 32 && (m_bits >> bit & 1u) != 0; }

private:
    uint32_t m_bits = 0;
};

// A kind of entity of a server component.
struct FenraObjectType
{
    uint16_t componentId = 0;
    uint16_t typeId = 0;

    // "component<separator>type"; returns the length written (the text is empty when it does
    // not fit).
    uint32_t toString(char* buffer, uint32_t size, char separator = '/') const;
};

// One entity: its id and object type.
struct FenraObjectId
{
    int64_t id = 0;
    FenraObjectType type;

    // The object type's text, the separator and the entity id (unsigned), "4/1/77".
    uint32_t toString(char* buffer, uint32_t size, char separator = '/') const;
};
} // namespace Fenra
