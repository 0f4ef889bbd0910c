#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "online/client/tdf/tdf.h"
#include "online/client/tdf/tdf_collections_base.h"
#include "online/client/tdf/tdf_visitor.h"

// A message class's own members as one text, for tests that hold it against the service's
// member table: "0xTAG kind default" per member in visit order, joined by "|".
namespace Fenra::Testing
{
// "tag kind default" of each member of the object itself, in visit order.
class MemberList final : public TdfVisitor
{
public:
    using TdfVisitor::visit;
    void visit(Tdf&, Tdf&, uint32_t tag, TimeValue&, const TimeValue&, const TimeValue&) override
    {
        add(tag, "time");
    }
    void visit(Tdf&, Tdf&, uint32_t tag, FenraObjectId&, const FenraObjectId&) override
    {
        add(tag, "objectid");
    }
    void visit(Tdf&, Tdf&, uint32_t tag, FenraObjectType&, const FenraObjectType&) override
    {
        add(tag, "objecttype");
    }
    void visit(Tdf&, Tdf&, uint32_t tag, VariableTdf&, const VariableTdf&) override { add(tag, "variable"); }
    void visit(Tdf&, Tdf&, uint32_t tag, TdfUnion&, const TdfUnion&) override { add(tag, "union"); }
    void visit(Tdf&, Tdf&, uint32_t tag, Tdf&, const Tdf&) override { add(tag, "struct"); }
    void visit(Tdf&, Tdf&, uint32_t tag, int32_t&, int32_t, const TdfEnumMap&, int32_t d) override
    {
        add(tag, "enum " + std::to_string(d));
    }
    void visit(Tdf&, Tdf&, uint32_t tag, TdfBlob&, const TdfBlob&) override { add(tag, "blob"); }
    void visit(Tdf&, Tdf&, uint32_t tag, TdfString&, const TdfString&, const char* d, uint32_t max) override
    {
        add(tag, "string " + std::to_string(max) + (d[0] != 0 ? std::string(" ") + d : std::string()));
    }
    void visit(Tdf&, Tdf&, uint32_t tag, TdfBitfield&, const TdfBitfield&) override { add(tag, "bitfield"); }
    void visit(Tdf&, Tdf&, uint32_t tag, float&, float, float d) override
    {
        add(tag, "float " + std::to_string(d));
    }
    void visit(Tdf&, Tdf&, uint32_t tag, uint64_t&, uint64_t, uint64_t d) override
    {
        add(tag, "uint64 " + std::to_string(d));
    }
    void visit(Tdf&, Tdf&, uint32_t tag, int64_t&, int64_t, int64_t d) override
    {
        add(tag, "int64 " + std::to_string(d));
    }
    void visit(Tdf&, Tdf&, uint32_t tag, uint32_t&, uint32_t, uint32_t d) override
    {
        add(tag, "uint32 " + std::to_string(d));
    }
    void visit(Tdf&, Tdf&, uint32_t tag, int32_t&, int32_t, int32_t d) override
    {
        add(tag, "int32 " + std::to_string(d));
    }
    void visit(Tdf&, Tdf&, uint32_t tag, uint16_t&, uint16_t, uint16_t d) override
    {
        add(tag, "uint16 " + std::to_string(d));
    }
    void visit(Tdf&, Tdf&, uint32_t tag, int16_t&, int16_t, int16_t d) override
    {
        add(tag, "int16 " + std::to_string(d));
    }
    void visit(Tdf&, Tdf&, uint32_t tag, uint8_t&, uint8_t, uint8_t d) override
    {
        add(tag, "uint8 " + std::to_string(d));
    }
    void visit(Tdf&, Tdf&, uint32_t tag, int8_t&, int8_t, int8_t d) override
    {
        add(tag, "int8 " + std::to_string(d));
    }
    void visit(Tdf&, Tdf&, uint32_t tag, bool&, bool, bool d) override
    {
        add(tag, d ? "bool true" : "bool false");
    }
    void visit(Tdf&, Tdf&, uint32_t tag, TdfMapBase&, const TdfMapBase&) override { add(tag, "map"); }
    void visit(Tdf&, Tdf&, uint32_t tag, TdfListBase&, const TdfListBase&) override { add(tag, "list"); }
    bool visit(TdfUnion& value, const TdfUnion& reference) override
    {
        value.visit(*this, value, reference);
        return true;
    }
    bool visit(Tdf& value, const Tdf& reference) override
    {
        value.visit(*this, value, reference);
        return true;
    }

    std::string text;

private:
    void add(uint32_t tag, const std::string& what)
    {
        char hex[16];
        std::snprintf(hex, sizeof(hex), "0x%08X", tag);
        text += (text.empty() ? "" : "|") + std::string(hex) + " " + what;
    }
};
} // namespace Fenra::Testing
