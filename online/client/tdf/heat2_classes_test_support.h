/*
 * Declares the message classes that the codec and printer tests fill, encode and decode. Each
 * class hands its member list, a macro over M, to FENRA_TDF_CLASS or FENRA_TDF_UNION; an entry
 * gives tag, type, name and, where the kind takes one, a default. The classes nest: Inner sits
 * inside Pick, Small, Lists and Wide, and being registered it can also be created for a
 * VariableTdf. In the class lists the tags rise from entry to entry, because decoding walks
 * forward and does not return to a tag it has passed. The codec test compares exact bytes, so a
 * changed tag, order or default changes its expected values.
 */
#pragma once
#include <cstdint>

#include "online/client/tdf/tdf_class.h"
#include "online/client/tdf/tdf_collections.h"

// Message classes for the codec's and the printers' tests, with tags made from names as the
// servers' classes have them (BOOL is 0x8AFBEC00), so that three header bytes carry each tag.
namespace Fenra::Testing
{
// The values leave a gap, 1 and then 5, so a test that mixed up a value with its position in the
// name table would show it.
enum Mood : int32_t
{
    kCalm = 1,
    kAngry = 5,
};
// The parameter has no name because only its type matters: it picks this overload for Mood. The
// map is returned by reference, which is sound because both statics live until the program ends.
inline const TdfEnumMap& tdfEnumMapOf(Mood)
{
    static constexpr TdfEnumMap::Entry kEntries[] = {{"CALM", kCalm}, {"ANGRY", kAngry}};
    // The 2 is the length of kEntries and has to grow with it. kMap is given the array itself, so
    // kEntries must be static too for this to be a constant expression.
    static constexpr TdfEnumMap kMap(kEntries, 2);
    return kMap;
}

using NumberNames = TdfPrimitiveMap<uint32_t, TdfString>;

// Adds nothing to its base and exists to give Wide a bitfield member of a distinct type. The tests
// set it from a whole 32-bit word and read that word back with getBits().
class WireFlags : public TdfBitfield
{
};

// TXT, VAL
#define FENRA_TEST_INNER_MEMBERS(M) M(0xD38D0000u, TdfString, Text, "", 0) M(0xDA1B0000u, uint32_t, Value, 7u)
// The nested struct of the other classes. Value defaults to 7 rather than 0, so a test can tell a
// member that was left at its default from one that was zeroed.
class Inner : public Tdf
{
    // The member macro is passed by name and expanded inside FENRA_TDF_CLASS with an M of that
    // macro's choosing, so a member is added in the list above and nowhere else.
    FENRA_TDF_CLASS(Inner, "Fenra::Testing::Inner", FENRA_TEST_INNER_MEMBERS)
    FENRA_TDF_REGISTERED(Inner, 0x51u)
};

// X, a class that is not registered.
#define FENRA_TEST_LOOSE_MEMBERS(M) M(0xE0000000u, int32_t, X, 0)
// Stands for an object that a variable can hold but the encoder cannot name, as it has no id to
// write. Its tag shows the packing of a one-letter name: X is 88, less 32 is 56, and 56 shifted up
// by 26 bits is 0xE0000000.
class Loose : public Tdf
{
    FENRA_TDF_CLASS(Loose, "Fenra::Testing::Loose", FENRA_TEST_LOOSE_MEMBERS)
};

// NUM, STR, INR
#define FENRA_TEST_PICK_MEMBERS(M)                                                                           \
    M(0, 0xBB5B4000u, uint32_t, Number, 0u)                                                                  \
    M(1, 0xCF4C8000u, TdfString, Word, "", 0) M(2, 0xA6EC8000u, Inner, Nested)
// The first number of each entry is the member's index, which goes on the wire ahead of the
// member. Since a union is decoded by that index, its entries need no rising tags: INR is last
// here with the smallest tag.
class Pick : public TdfUnion
{
    FENRA_TDF_UNION(Pick, "Fenra::Testing::Pick", FENRA_TEST_PICK_MEMBERS)
};

// FLT, INNR, NAME, PICK, U32, VAR
#define FENRA_TEST_SMALL_MEMBERS(M)                                                                          \
    M(0x9ACD0000u, float, Ratio, 0.5f)                                                                       \
    M(0xA6EBB200u, Inner, Inner)                                                                             \
    M(0xBA1B6500u, TdfString, Name, "", 0)                                                                   \
    M(0xC298EB00u, Pick, Pick)                                                                               \
    M(0xD5348000u, uint32_t, Count, 9u)                                                                      \
    M(0xDA1C8000u, VariableTdf, Extra)
// The class behind the golden bytes: one member for each of six wire types. Ratio and Count have
// the defaults 0.5 and 9, which the tests expect to come back when a payload lacks those members.
class Small : public Tdf
{
    FENRA_TDF_CLASS(Small, "Fenra::Testing::Small", FENRA_TEST_SMALL_MEMBERS)
};

// LIST, MAP, NEST, STRS
#define FENRA_TEST_LISTS_MEMBERS(M)                                                                          \
    M(0xB29CF400u, TdfCollection<int32_t>, Numbers)                                                          \
    M(0xB61C0000u, NumberNames, Names)                                                                       \
    M(0xBA5CF400u, TdfStructVectorOf<Inner>, Nest)                                                           \
    M(0xCF4CB300u, TdfCollection<TdfString>, Words)
// Holds only containers: integers, strings and structs as list elements, and a map from integer to
// string. An untouched Lists therefore encodes to no bytes at all.
class Lists : public Tdf
{
    FENRA_TDF_CLASS(Lists, "Fenra::Testing::Lists", FENRA_TEST_LISTS_MEMBERS)
};

// Every kind, each with a default of its own where it takes one.
#define FENRA_TEST_WIDE_MEMBERS(M)                                                                           \
    M(0x8AFBEC00u, bool, Flag, true)                                                                         \
    M(0x8B9D2500u, uint8_t, Byte, uint8_t(3))                                                                \
    M(0x921D2100u, TdfBlob, Data)                                                                            \
    M(0x96ED6D00u, Mood, Mood, kAngry)                                                                       \
    M(0x9AC86700u, WireFlags, Bits)                                                                          \
    M(0x9ACD0000u, float, Ratio, 1.5f)                                                                       \
    M(0xA5158000u, int16_t, Short, int16_t(-2))                                                              \
    M(0xA5348000u, int32_t, Int, -3)                                                                         \
    M(0xA5650000u, int64_t, Long, int64_t(-4))                                                               \
    M(0xA5800000u, int8_t, Tiny, int8_t(-5))                                                                 \
    M(0xA6EBB200u, Inner, Inner)                                                                             \
    M(0xB29CF400u, TdfCollection<int32_t>, Numbers)                                                          \
    M(0xB61C0000u, NumberNames, Names)                                                                       \
    M(0xBA1B6500u, TdfString, Name, "dflt", 0)                                                               \
    M(0xBA5CF400u, TdfStructVectorOf<Inner>, Nest)                                                           \
    M(0xBE990000u, FenraObjectId, Owner)                                                                     \
    M(0xBF4E7000u, FenraObjectType, Kind)                                                                    \
    M(0xC298EB00u, Pick, Pick)                                                                               \
    M(0xCF4CB300u, TdfCollection<TdfString>, Words)                                                          \
    M(0xD29B6500u, TimeValue, When, TimeValue(int64_t(11)))                                                  \
    M(0xD5158000u, uint16_t, UShort, uint16_t(6))                                                            \
    M(0xD5348000u, uint32_t, UInt, 7u)                                                                       \
    M(0xD5650000u, uint64_t, ULong, uint64_t(8))                                                             \
    M(0xDA1C8000u, VariableTdf, Extra)
// Used for full round trips and for damaged payloads, since it has a tag for every kind. The
// defaults differ from one integer member to the next, so a value that lands in the wrong member
// is noticed.
class Wide : public Tdf
{
    FENRA_TDF_CLASS(Wide, "Fenra::Testing::Wide", FENRA_TEST_WIDE_MEMBERS)
};
} // namespace Fenra::Testing
