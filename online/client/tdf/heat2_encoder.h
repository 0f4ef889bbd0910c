#pragma once
#include <cstdint>

#include "online/client/tdf/raw_buffer.h"
#include "online/client/tdf/tdf_visitor.h"

// Writes a message object in the binary tagged form the online-services servers speak: each
// member a header (tag and wire type) and its value, nested objects closed by a 0 byte. A member
// that finds no room, or a variable whose object's class is not registered, is counted as an
// error and left out; the walk goes on with the next member.
namespace Fenra
{
class Heat2Encoder : public TdfVisitor
{
public:
    static constexpr uint32_t kType = 3;

    const char* getName() const { return "heat2"; }
    uint32_t getType() const { return kType; }

    // Resets the error count, the header flag and the string byte count.
    void setBuffer(RawBuffer* buffer);
    uint32_t getEncodedSize() const { return m_buffer != nullptr ? m_buffer->datasize() : 0; }
    uint32_t getErrorCount() const { return m_errorCount; }
    // Text lengths plus terminators of the strings written.
    uint32_t getStringBytes() const { return m_stringBytes; }

    // The whole object; true when no error was counted since setBuffer.
    bool visit(Tdf& value, const Tdf& reference) override;
    // A union at the root travels as a union member with tag 0.
    bool visit(TdfUnion& value, const TdfUnion& reference) override;

    void visit(Tdf& root, Tdf& parent, uint32_t tag, TimeValue& value, const TimeValue& reference,
               const TimeValue& defaultValue) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, FenraObjectId& value,
               const FenraObjectId& reference) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, FenraObjectType& value,
               const FenraObjectType& reference) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, VariableTdf& value,
               const VariableTdf& reference) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfUnion& value, const TdfUnion& reference) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, Tdf& value, const Tdf& reference) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, int32_t& value, int32_t reference,
               const TdfEnumMap& enumMap, int32_t defaultValue) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfBlob& value, const TdfBlob& reference) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfString& value, const TdfString& reference,
               const char* defaultValue, uint32_t maxLength) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfBitfield& value,
               const TdfBitfield& reference) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, float& value, float reference,
               float defaultValue) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, uint64_t& value, uint64_t reference,
               uint64_t defaultValue) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, int64_t& value, int64_t reference,
               int64_t defaultValue) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, uint32_t& value, uint32_t reference,
               uint32_t defaultValue) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, int32_t& value, int32_t reference,
               int32_t defaultValue) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, uint16_t& value, uint16_t reference,
               uint16_t defaultValue) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, int16_t& value, int16_t reference,
               int16_t defaultValue) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, uint8_t& value, uint8_t reference,
               uint8_t defaultValue) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, int8_t& value, int8_t reference,
               int8_t defaultValue) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, bool& value, bool reference, bool defaultValue) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfMapBase& value, const TdfMapBase& reference) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfListBase& value,
               const TdfListBase& reference) override;

private:
    // Room for the largest form of a member; null (and an error counted) when there is none.
    uint8_t* reserve(uint64_t bytes);
    // The header when headers are written; the position after it.
    uint8_t* header(uint8_t* at, uint32_t tag, uint8_t wireType) const;
    void writeInteger(uint32_t tag, int64_t value);
    // The 0 that closes a struct or a variable, with room of its own.
    void writeTerminator();

    RawBuffer* m_buffer = nullptr;
    uint32_t m_errorCount = 0;
    uint32_t m_stringBytes = 0;
    bool m_writeHeaders = true;
};
} // namespace Fenra
