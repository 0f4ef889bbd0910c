#pragma once
#include <cstdint>

#include "online/client/tdf/raw_buffer.h"
#include "online/client/tdf/tdf_visitor.h"

// Writes a message object as indented text for the request and reply log:
//
//     Name = {
//       member = 5 (0x00000005)
//       list = [
//         [0] = "text"
//       ]
//     }
//
// Members are named from the class's member table, else by their tag's characters. Every piece
// of text first gets its room from the buffer; when a piece finds none the printout stops there,
// keeping what was written, and the root visit fails.
namespace Fenra
{
struct TdfMemberInfo;

class TdfPrintEncoder : public TdfVisitor
{
public:
    static constexpr uint32_t kType = 2;
    // Receives each completed piece of text; the buffer is emptied after every hand-over.
    using LineSink = void (*)(const char* text, uint32_t length, void* context);

    explicit TdfPrintEncoder(int32_t depth = 0) : m_depth(depth) {}

    const char* getName() const { return "print"; }
    uint32_t getType() const { return kType; }
    // Clears the failed flag and the member table; the error count stays.
    void setBuffer(RawBuffer* buffer);
    void setLineSink(LineSink sink, void* context)
    {
        m_sink = sink;
        m_sinkContext = context;
    }
    uint32_t getErrorCount() const { return m_errorCount; }
    bool hasFailed() const { return m_failed; }

    bool visit(Tdf& value, const Tdf& reference) override;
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
    enum FrameKind : uint8_t
    {
        kStructFrame = 0,
        kListFrame = 1,
        kMapFrame = 2,
        kUnionFrame = 3,
    };
    struct Frame
    {
        FrameKind kind = kStructFrame;
        // In a map: the key has been written, its value comes next.
        bool toggle = false;
        uint32_t index = 0;
    };

    // Copies length bytes after reserving room bytes; false (and the failed flag) without room.
    bool write(const char* text, uint32_t length, uint32_t room);
    bool write(const char* text);
    bool indent();
    bool memberName(uint32_t tag);
    void prefix(uint32_t tag);
    void suffix();
    // One scalar: prefix, the formatted value (empty when longer than room), suffix.
    void scalar(uint32_t tag, uint32_t room, const char* format, ...) __attribute__((format(printf, 4, 5)));
    void hexLine(const uint8_t* bytes, uint32_t count);
    void handOver();

    RawBuffer* m_buffer = nullptr;
    uint32_t m_errorCount = 0;
    int32_t m_depth;
    int32_t m_extraIndent = 0;
    bool m_failed = false;
    const char* m_className = nullptr;
    const TdfMemberInfo* m_memberInfo = nullptr;
    Frame m_frame;
    LineSink m_sink = nullptr;
    void* m_sinkContext = nullptr;
};
} // namespace Fenra
