#pragma once
#include <cstdint>

// What walks message objects: a class hands each of its members to one operation of a visitor
// from its visit. Every operation takes (root, parent, tag, member) first: root is where the
// walk started, parent the object that holds the member, then the same member of the reference
// object (copies read it, most visitors ignore it) and for some kinds a default.
namespace Fenra
{
class Tdf;
class TdfUnion;
class VariableTdf;
class TdfString;
class TdfBlob;
class TdfBitfield;
class TdfEnumMap;
class TdfListBase;
class TdfMapBase;
class TimeValue;
struct FenraObjectId;
struct FenraObjectType;

class TdfVisitor
{
public:
    virtual ~TdfVisitor() = default;

    virtual void visit(Tdf& root, Tdf& parent, uint32_t tag, TimeValue& value, const TimeValue& reference,
                       const TimeValue& defaultValue) = 0;
    virtual void visit(Tdf& root, Tdf& parent, uint32_t tag, FenraObjectId& value,
                       const FenraObjectId& reference) = 0;
    virtual void visit(Tdf& root, Tdf& parent, uint32_t tag, FenraObjectType& value,
                       const FenraObjectType& reference) = 0;
    virtual void visit(Tdf& root, Tdf& parent, uint32_t tag, VariableTdf& value, const VariableTdf& reference) = 0;
    virtual void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfUnion& value, const TdfUnion& reference) = 0;
    virtual void visit(Tdf& root, Tdf& parent, uint32_t tag, Tdf& value, const Tdf& reference) = 0;
    virtual void visit(Tdf& root, Tdf& parent, uint32_t tag, int32_t& value, int32_t reference,
                       const TdfEnumMap& enumMap, int32_t defaultValue) = 0;
    virtual void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfBlob& value, const TdfBlob& reference) = 0;
    virtual void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfString& value, const TdfString& reference,
                       const char* defaultValue, uint32_t maxLength) = 0;
    virtual void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfBitfield& value, const TdfBitfield& reference) = 0;
    virtual void visit(Tdf& root, Tdf& parent, uint32_t tag, float& value, float reference, float defaultValue) = 0;
    virtual void visit(Tdf& root, Tdf& parent, uint32_t tag, uint64_t& value, uint64_t reference,
                       uint64_t defaultValue) = 0;
    virtual void visit(Tdf& root, Tdf& parent, uint32_t tag, int64_t& value, int64_t reference,
                       int64_t defaultValue) = 0;
    virtual void visit(Tdf& root, Tdf& parent, uint32_t tag, uint32_t& value, uint32_t reference,
                       uint32_t defaultValue) = 0;
    virtual void visit(Tdf& root, Tdf& parent, uint32_t tag, int32_t& value, int32_t reference,
                       int32_t defaultValue) = 0;
    virtual void visit(Tdf& root, Tdf& parent, uint32_t tag, uint16_t& value, uint16_t reference,
                       uint16_t defaultValue) = 0;
    virtual void visit(Tdf& root, Tdf& parent, uint32_t tag, int16_t& value, int16_t reference,
                       int16_t defaultValue) = 0;
    virtual void visit(Tdf& root, Tdf& parent, uint32_t tag, uint8_t& value, uint8_t reference,
                       uint8_t defaultValue) = 0;
    virtual void visit(Tdf& root, Tdf& parent, uint32_t tag, int8_t& value, int8_t reference,
                       int8_t defaultValue) = 0;
    virtual void visit(Tdf& root, Tdf& parent, uint32_t tag, bool& value, bool reference, bool defaultValue) = 0;
    virtual void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfMapBase& value, const TdfMapBase& reference) = 0;
    virtual void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfListBase& value, const TdfListBase& reference) = 0;

    // The walk over a whole object; true when it succeeded.
    virtual bool visit(TdfUnion& value, const TdfUnion& reference) = 0;
    virtual bool visit(Tdf& value, const Tdf& reference) = 0;
};

// A visitor base with the shared behaviour of the kinds that descend (struct, union, variable,
// list, map) and nothing to do for the rest. The root entries walk value against reference.
class TdfDescendingVisitor : public TdfVisitor
{
public:
    using TdfVisitor::visit;

    void visit(Tdf&, Tdf&, uint32_t, TimeValue&, const TimeValue&, const TimeValue&) override {}
    void visit(Tdf&, Tdf&, uint32_t, FenraObjectId&, const FenraObjectId&) override {}
    void visit(Tdf&, Tdf&, uint32_t, FenraObjectType&, const FenraObjectType&) override {}
    void visit(Tdf& root, Tdf& parent, uint32_t tag, VariableTdf& value, const VariableTdf& reference) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfUnion& value, const TdfUnion& reference) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, Tdf& value, const Tdf& reference) override;
    void visit(Tdf&, Tdf&, uint32_t, int32_t&, int32_t, const TdfEnumMap&, int32_t) override {}
    void visit(Tdf&, Tdf&, uint32_t, TdfBlob&, const TdfBlob&) override {}
    void visit(Tdf&, Tdf&, uint32_t, TdfString&, const TdfString&, const char*, uint32_t) override {}
    void visit(Tdf&, Tdf&, uint32_t, TdfBitfield&, const TdfBitfield&) override {}
    void visit(Tdf&, Tdf&, uint32_t, float&, float, float) override {}
    void visit(Tdf&, Tdf&, uint32_t, uint64_t&, uint64_t, uint64_t) override {}
    void visit(Tdf&, Tdf&, uint32_t, int64_t&, int64_t, int64_t) override {}
    void visit(Tdf&, Tdf&, uint32_t, uint32_t&, uint32_t, uint32_t) override {}
    void visit(Tdf&, Tdf&, uint32_t, int32_t&, int32_t, int32_t) override {}
    void visit(Tdf&, Tdf&, uint32_t, uint16_t&, uint16_t, uint16_t) override {}
    void visit(Tdf&, Tdf&, uint32_t, int16_t&, int16_t, int16_t) override {}
    void visit(Tdf&, Tdf&, uint32_t, uint8_t&, uint8_t, uint8_t) override {}
    void visit(Tdf&, Tdf&, uint32_t, int8_t&, int8_t, int8_t) override {}
    void visit(Tdf&, Tdf&, uint32_t, bool&, bool, bool) override {}
    void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfMapBase& value, const TdfMapBase& reference) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfListBase& value, const TdfListBase& reference) override;

    bool visit(TdfUnion& value, const TdfUnion& reference) override;
    bool visit(Tdf& value, const Tdf& reference) override;
};

// Measures what a copy of an object needs in its member block: string bytes (each with its
// terminator) and blob bytes, over the object measured.
class TdfSizingVisitor : public TdfDescendingVisitor
{
public:
    using TdfDescendingVisitor::visit;

    void visit(Tdf& root, Tdf& parent, uint32_t tag, VariableTdf& value, const VariableTdf& reference) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfUnion& value, const TdfUnion& reference) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, Tdf& value, const Tdf& reference) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfBlob& value, const TdfBlob& reference) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfString& value, const TdfString& reference,
               const char* defaultValue, uint32_t maxLength) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfMapBase& value, const TdfMapBase& reference) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfListBase& value, const TdfListBase& reference) override;

    uint32_t getStringBytes() const { return m_stringBytes; }
    uint32_t getBlobBytes() const { return m_blobBytes; }
    // Both counts, or UINT32_MAX when they do not fit 32 bits.
    uint32_t getTotalBytes() const;

    // Measures an object of the caller's (read only, whatever the signature says).
    static uint32_t measure(const Tdf& object);

private:
    uint64_t m_stringBytes = 0;
    uint64_t m_blobBytes = 0;
};

// Copies every member of the reference into the value; strings go to the write position in
// the destination's member block. Without a position (no block) strings are left empty.
class TdfCopyVisitor : public TdfDescendingVisitor
{
public:
    using TdfDescendingVisitor::visit;

    explicit TdfCopyVisitor(char* position = nullptr) : m_position(position) {}

    void visit(Tdf& root, Tdf& parent, uint32_t tag, TimeValue& value, const TimeValue& reference,
               const TimeValue& defaultValue) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, FenraObjectId& value, const FenraObjectId& reference) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, FenraObjectType& value,
               const FenraObjectType& reference) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, VariableTdf& value, const VariableTdf& reference) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfUnion& value, const TdfUnion& reference) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, int32_t& value, int32_t reference, const TdfEnumMap& enumMap,
               int32_t defaultValue) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfBlob& value, const TdfBlob& reference) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfString& value, const TdfString& reference,
               const char* defaultValue, uint32_t maxLength) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfBitfield& value, const TdfBitfield& reference) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, float& value, float reference, float defaultValue) override;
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
    void visit(Tdf& root, Tdf& parent, uint32_t tag, int8_t& value, int8_t reference, int8_t defaultValue) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, bool& value, bool reference, bool defaultValue) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfMapBase& value, const TdfMapBase& reference) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfListBase& value, const TdfListBase& reference) override;

private:
    char* m_position;
};

// Moves every string and blob of an object (decoded in place, so still in the receive buffer)
// into the object's own member block, so the buffer can go.
class TdfRelocatingVisitor : public TdfDescendingVisitor
{
public:
    using TdfDescendingVisitor::visit;

    // size: the bytes the decoder found referenced; the block is never smaller than what the
    // object's strings and blobs need.
    explicit TdfRelocatingVisitor(uint32_t size) : m_size(size) {}

    // False when the block cannot be allocated: strings and blobs that referred to foreign
    // storage are then empty, those the object owns stay.
    bool relocate(Tdf& object);

    void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfBlob& value, const TdfBlob& reference) override;
    void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfString& value, const TdfString& reference,
               const char* defaultValue, uint32_t maxLength) override;

private:
    uint8_t* m_position = nullptr;
    uint32_t m_size;
};
} // namespace Fenra
