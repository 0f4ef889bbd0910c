/*
 * Builds message classes from member tables, with number defaults that all differ from zero, so a
 * default can be told from a cleared field. Point is the shared piece: it is a member of Choice
 * and EveryKind and the element of a vector in EveryKind. Choice sits inside EveryKind as well, so
 * one walk can pass through nested structs, a union and collections. Point also carries the id by
 * which a VariableTdf can be asked to create it.
 */
#pragma once
#include <cstdint>

#include "online/client/tdf/tdf_class.h"
#include "online/client/tdf/tdf_collections.h"

// Message classes written for the runtime's tests: one member of every kind, a nested struct,
// a union and a registered class.
namespace Fenra::Testing
{
// The values have gaps, so a value is not a position in the map: kBlue is 9 but the third entry.
enum Shade : int32_t
{
    kRed = 0,
    kGreen = 5,
    kBlue = 9,
};
// The argument selects the overload by its type and its value is ignored. Being in the enum's
// namespace, the function is found by argument-dependent lookup.
inline const TdfEnumMap& tdfEnumMapOf(Shade)
{
    static constexpr TdfEnumMap::Entry kEntries[] = {{"RED", kRed}, {"GREEN", kGreen}, {"BLUE", kBlue}};
    // The count is written by hand and must follow kEntries.
    static constexpr TdfEnumMap kMap(kEntries, 3);
    return kMap;
}

class Flags : public TdfBitfield
{
};

#define FENRA_TEST_POINT_MEMBERS(M) M(0x10u, int32_t, X, -3) M(0x20u, TdfString, Label, "pt", 12)
class Point : public Tdf
{
    FENRA_TDF_CLASS(Point, "Fenra::Testing::Point", FENRA_TEST_POINT_MEMBERS)
    FENRA_TDF_REGISTERED(Point, 0x1234ABCDu)
};

// With no entries the constructor only passes the group to Tdf, visit hands over nothing, and the
// tag check sees an empty list.
#define FENRA_TEST_NOTHING_MEMBERS(M)
class Nothing : public Tdf
{
    FENRA_TDF_CLASS(Nothing, "Fenra::Testing::Nothing", FENRA_TEST_NOTHING_MEMBERS)
};

#define FENRA_TEST_NUMBERS_MEMBERS(M) M(0x40u, uint32_t, A, 1u) M(0x41u, int64_t, B, int64_t(-2))
class Numbers : public Tdf
{
    FENRA_TDF_CLASS(Numbers, "Fenra::Testing::Numbers", FENRA_TEST_NUMBERS_MEMBERS)
};

// On a new Choice, setText moves m_active from 127 to 1, after which getNumber gives null;
// switchActiveMember(3) then destroys the text and leaves the union unset. Where takes no
// arguments, as Point has its own defaults.
#define FENRA_TEST_CHOICE_MEMBERS(M)                                                                             \
    M(0, 0x30u, uint32_t, Number, 7u) M(1, 0x31u, TdfString, Text, "", 20) M(2, 0x32u, Point, Where)
class Choice : public TdfUnion
{
    FENRA_TDF_UNION(Choice, "Fenra::Testing::Choice", FENRA_TEST_CHOICE_MEMBERS)
};

// Several defaults fit their own type but not a narrower or differently signed one: 200 read as
// int8_t would be -56, and 60000 read as int16_t would be -5536. Tags must keep ascending when an
// entry is added; 0x10 is free between Origin and Points.
#define FENRA_TEST_EVERY_KIND_MEMBERS(M)                                                                         \
    M(0x01u, bool, Enabled, true)                                                                                \
    M(0x02u, int8_t, Small, int8_t(-4))                                                                          \
    M(0x03u, uint8_t, Byte, uint8_t(200))                                                                        \
    M(0x04u, int16_t, Short, int16_t(-300))                                                                      \
    M(0x05u, uint16_t, UShort, uint16_t(60000))                                                                  \
    M(0x06u, int32_t, Int, -70000)                                                                               \
    M(0x07u, uint32_t, UInt, 4000000000u)                                                                        \
    M(0x08u, int64_t, Long, int64_t(-5000000000))                                                                \
    M(0x09u, uint64_t, ULong, uint64_t(18000000000000000000ull))                                                 \
    M(0x0Au, float, Ratio, 0.75f)                                                                                \
    M(0x0Bu, Shade, Shade, kGreen)                                                                               \
    M(0x0Cu, Flags, Flags)                                                                                       \
    M(0x0Du, TdfString, Name, "none", 33)                                                                        \
    M(0x0Eu, TdfBlob, Data)                                                                                      \
    M(0x0Fu, Point, Origin)                                                                                      \
    M(0x11u, TdfStructVectorOf<Point>, Points)                                                                   \
    M(0x12u, TdfCollection<uint32_t>, Counts)                                                                    \
    M(0x13u, TdfCollection<TdfString>, Words)                                                                    \
    M(0x14u, TdfStringMap, Attributes)                                                                           \
    M(0x15u, Choice, Pick)                                                                                       \
    M(0x16u, VariableTdf, Extra)                                                                                 \
    M(0x17u, FenraObjectType, Kind)                                                                              \
    M(0x18u, FenraObjectId, Owner)                                                                               \
    M(0x19u, TimeValue, When, TimeValue(int64_t(123456789)))
class EveryKind : public Tdf
{
    FENRA_TDF_CLASS(EveryKind, "Fenra::Testing::EveryKind", FENRA_TEST_EVERY_KIND_MEMBERS)
};
} // namespace Fenra::Testing
