#pragma once
#include <cstdint>

#include "online/client/tdf/tdf_visitor.h"

// A compact text form of a message object, one member a line, for debugging:
//
//     NAME.string="text"
//     LIST.vector=
//     {
//       LIST.int=5 (0x5)
//     }
//
// Each line is the tag's four characters, the member's type and its value; a map's key and
// value share a line (the key ends with " = "). The printer writes into a character array of
// the caller's and stops at its end, keeping the text terminated. Nesting deeper than the frame
// stack still prints, at the deepest indentation.
namespace Fenra
{
class TdfLinePrinter : public TdfDescendingVisitor
{
public:
    enum Container : uint8_t
    {
        kStruct,
        kVector,
        kMap,
        kUnion,
    };
    static constexpr uint32_t kMaxFrames = 32;

    TdfLinePrinter(char* text, uint32_t size);

    uint32_t getLength() const { return m_position; }
    // Text was cut at the end of the array.
    bool isTruncated() const { return m_truncated; }

    // One member's line, or a map key's part of one.
    void printValue(uint32_t tag, const char* typeName, const char* valueText);
    // Opens a container member; its members follow one level deeper until close.
    void open(uint32_t tag, Container kind);
    void close();

    using TdfDescendingVisitor::visit;
    bool visit(Tdf& value, const Tdf& reference) override;

    void visit(Tdf& root, Tdf& parent, uint32_t tag, TimeValue& value, const TimeValue& reference,
               const TimeValue& defaultValue) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, FenraObjectId& value,
               const FenraObjectId& reference) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, FenraObjectType& value,
               const FenraObjectType& reference) override;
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
    struct Frame
    {
        Container kind;
        // In a map: a key was printed, its value comes next.
        bool valueNext;
    };

    void append(const char* text);
    void appendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The indentation and the tag, unless a map's key already began the line.
    void beginLine(uint32_t tag);
    // LF, or " = " after a map's key.
    void endLine(const char* afterValue);
    void printInteger(uint32_t tag, int64_t value);
    Frame* top() { return m_level > 0 ? &m_frames[m_level - 1] : nullptr; }

    char* m_text;
    uint32_t m_size;
    uint32_t m_position = 0;
    bool m_truncated = false;
    Frame m_frames[kMaxFrames] = {};
    uint32_t m_level = 0;
};

// Prints an encoded payload in the line printer's form without knowing its class, from the member
// headers alone. False when the bytes are not a well-formed payload (what was read is printed);
// a union inside a list or map cannot be walked, as its member carries no header there.
bool heat2PrintPayload(const uint8_t* data, uint32_t size, TdfLinePrinter& printer);
} // namespace Fenra
