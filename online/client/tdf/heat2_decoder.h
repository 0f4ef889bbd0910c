#pragma once
#include <cstdint>

#include "online/client/tdf/raw_buffer.h"
#include "online/client/tdf/tdf_visitor.h"

// Reads a message object from the binary tagged form. The object's visit asks for its members in
// ascending tag order; the decoder seeks each one's header, skips members it does not know and
// leaves those it does not find to their missing-member rule. Errors are counted, never thrown.
// The bytes come from a server, so every length, count and nesting level is checked against
// what is left and against fixed limits before it is used.
namespace Fenra
{
// The framework's result for a failed decode.
constexpr uint32_t ERR_SYSTEM = 0x40010000u;

class Heat2Decoder : public TdfVisitor
{
public:
    static constexpr uint32_t kType = 3;
    // A list or map count above this is refused before anything is sized to it.
    static constexpr int64_t kMaxElements = int64_t(1) << 20;
    // Structs (and the values skipped inside them) nested deeper than this are an error.
    static constexpr uint32_t kMaxDepth = 64;

    // inPlace: decoded strings and blobs point into the buffer instead of being copied.
    explicit Heat2Decoder(bool inPlace = true) : m_inPlace(inPlace) {}

    const char* getName() const { return "heat2"; }
    uint32_t getType() const { return kType; }
    bool decodesInPlace() const { return m_inPlace; }
    // String bytes (terminators included) and blob bytes the decoded object refers to.
    uint32_t getBytesReferenced() const { return m_stringBytes + m_blobBytes; }
    uint32_t getErrorCount() const { return m_errorCount; }

    // Resets the error count, both byte counts and the header flag.
    void setBuffer(RawBuffer* buffer);
    // Releases the object's member block and decodes the buffer's content into it: 0, or
    // ERR_SYSTEM when any error was counted.
    uint32_t decode(RawBuffer& buffer, Tdf& object);

    bool visit(Tdf& value, const Tdf& reference) override;
    // A union at the root is looked for as a member with tag 0, which is never found.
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
    uint32_t remaining() const { return m_buffer != nullptr ? m_buffer->datasize() : 0; }
    // With headers on: whether the member's header is next (after skipping earlier members).
    bool found(uint32_t tag, uint8_t wireType);
    bool seek(uint32_t tag, uint8_t wireType);
    bool readVarInt(int64_t& value);
    // A list or map count: read, not negative, and within both limits.
    bool readCount(int64_t& count);
    // The member's integer; false when it is missing (the caller applies its rule).
    bool readInteger(uint32_t tag, int64_t& value);
    bool skip(uint8_t wireType);
    bool skipStruct();
    // Later members of a struct up to its 0; running out of bytes is not an error here.
    void skipRestOfStruct();
    bool enter();
    void leave() { --m_depth; }

    RawBuffer* m_buffer = nullptr;
    uint32_t m_errorCount = 0;
    uint32_t m_stringBytes = 0;
    uint32_t m_blobBytes = 0;
    uint32_t m_depth = 0;
    bool m_readHeaders = true;
    bool m_inPlace;
};
} // namespace Fenra
