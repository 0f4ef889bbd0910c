/*
 * Tests the heat2 wire format from its smallest parts upward: tags, variable-length integers, then
 * whole messages through Heat2Encoder and Heat2Decoder. The fixture's encode and decode helpers
 * carry an object to bytes and back over a RawBuffer, and the tests compare either the bytes with
 * hand-written ones or the object with what was filled in. The later tests feed cut, reordered,
 * unknown and malformed payloads and state which of them fail, which are stepped over, and what
 * the target object keeps. The fixture also installs an allocator that can count and refuse
 * requests, and registers Inner so that a variable can create one.
 */
#include "online/client/tdf/heat2_decoder.h"
#include "online/client/tdf/heat2_encoder.h"
#include "online/client/tdf/heat2_format.h"

#include "online/client/tdf/heat2_classes_test_support.h"
#include "online/client/tdf/tdf_registration.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace Fenra;
using namespace Fenra::Testing;
using Bytes = std::vector<uint8_t>;

// A tag packs up to four characters into its top 24 bits, six bits each, as the character less 32
// after folding to upper case. BOOL gives 34, 47, 47, 44, which packs to 0x8AFBEC and a zero low
// byte. A valid name starts with a letter, so its first field is at least 33 and the tag cannot be
// 0; that leaves 0 free to mean an invalid name.
TEST(Heat2Tags, NamesBecomeTagsAndOnlyPrintableNamesStartingWithALetterAreValid)
{
    struct Case
    {
        const char* name;
        uint32_t tag;
    };
    // Unused places are zero fields, and a space is a zero field as well, which is why "A B" keeps
    // B in the third place. The rejected names hold characters just outside the accepted range:
    // 0x1F lies below the space, and the backquote and tilde lie above the underscore without
    // being letters.
    const Case cases[] = {
        {"A", 0x84000000u},
        {"a", 0x84000000u},
        {"BOOL", 0x8AFBEC00u},
        {"bool", 0x8AFBEC00u},
        {"I8", 0xA5800000u},
        {"Z_ 9", 0xEBF01900u},
        {"A B", 0x84088000u},
        {"", 0u},
        {"1AB", 0u},
        {"_AB", 0u},
        {"A~", 0u},
        {"A\x1F", 0u},
        {"A`", 0u},
        {" AB", 0u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(heat2MakeTag(c.name), c.tag) << c.name;
    EXPECT_EQ(heat2MakeTag(nullptr), 0u);
}

TEST(Heat2Tags, TheReverseNeedsFiveBytesAndCountsUpToTheFirstEmptyField)
{
    // The buffer starts with filler so that the comparisons show which bytes were written. For
    // "I8" the five compared bytes include three zeros, so the whole text field is cleared and not
    // just terminated.
    char text[6] = "#####";
    EXPECT_EQ(heat2TagToText(0x8AFBEC00u, text, 5), 4u);
    EXPECT_STREQ(text, "BOOL");
    EXPECT_EQ(heat2TagToText(0xA5800000u, text, 6), 2u);
    EXPECT_EQ(std::memcmp(text, "I8\0\0\0", 5), 0);
    // The last argument asks for lower case. It is a choice of the caller, as the tag itself keeps
    // no case.
    EXPECT_EQ(heat2TagToText(0x8AFBEC00u, text, 6, true), 4u);
    EXPECT_STREQ(text, "bool");
    // Four bytes could hold the characters of a tag but not the terminator after them, so the call
    // returns 0 and leaves the buffer as it was.
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(heat2TagToText(0x8AFBEC00u, small, 4), 0u);
    EXPECT_EQ(std::memcmp(small, "xxxx", 4), 0);
}

// The first byte carries six bits of magnitude, a sign bit (0x40) and a continue bit (0x80); each
// later byte carries seven bits and a continue bit, lowest bits first. So 64 is 0x80, 0x01: the
// low six bits are zero and the remaining 1 follows. INT64_MIN has no positive counterpart and is
// written as the otherwise useless minus zero, 0x40.
TEST(Heat2VarInt, ValuesEncodeAsTheTableGives)
{
    struct Case
    {
        int64_t value;
        Bytes bytes;
    };
    const Case cases[] = {
        {0, {0x00}},
        {1, {0x01}},
        {-1, {0x41}},
        {63, {0x3F}},
        {64, {0x80, 0x01}},
        {-64, {0xC0, 0x01}},
        {8191, {0xBF, 0x7F}},
        {8192, {0x80, 0x80, 0x01}},
        {int64_t(0xFFFFFFFFFFFFFFFFull), {0x41}},
        {INT64_MIN, {0x40}},
        {INT64_MAX, {0xBF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
        {INT64_MIN + 1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
    };
    for (const Case& c : cases)
    {
        uint8_t out[16] = {};
        const uint32_t count = heat2WriteVarInt(out, c.value);
        EXPECT_EQ(Bytes(out, out + count), c.bytes) << c.value;
        const uint8_t* at = c.bytes.data();
        // Starts at a value that is in none of the cases, so a reader that returned true without
        // storing a result would fail the comparison.
        int64_t back = 7;
        EXPECT_TRUE(heat2ReadVarInt(at, c.bytes.data() + c.bytes.size(), back));
        EXPECT_EQ(back, c.value);
        EXPECT_EQ(at, c.bytes.data() + c.bytes.size());
    }
}

// The reader accepts encodings the writer would not produce, such as needless trailing zero
// groups. It stops at the first byte without the continue bit, so in the second case the 0x05 is
// left unread after four bytes. On a cut value it returns false, stores 0 and has moved to the end
// of the input.
TEST(Heat2VarInt, TheReaderTakesLongFormsDropsHighBitsAndFailsWhenCut)
{
    struct Case
    {
        Bytes bytes;
        bool ok;
        int64_t value;
        size_t used;
    };
    // The tenth byte starts at bit 62 (6 + 8 * 7), so a 0x02 there sets bit 63 and gives the
    // lowest int64. An eleventh byte would start at bit 69, outside the result.
    const Case cases[] = {
        {{0xC0, 0x00}, true, INT64_MIN, 2},
        {{0x81, 0x80, 0x80, 0x00, 0x05}, true, 1, 4},
        // Twelve bytes: the bits past 63 are lost.
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0xFF, 0x01}, true, 0, 12},
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x02},
         true,
         int64_t(0x8000000000000000ull),
         10},
        {{0x80}, false, 0, 1},
        {{0xC5, 0x81}, false, 0, 2},
        {{}, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        const uint8_t* at = c.bytes.data();
        int64_t value = 99;
        EXPECT_EQ(heat2ReadVarInt(at, c.bytes.data() + c.bytes.size(), value), c.ok);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(size_t(at - c.bytes.data()), c.used);
    }
}

// The members are built in the order they stand: the allocator first, then the groups that point
// to it, then the registration. They are destroyed in reverse, so the allocator outlasts its
// users.
class Heat2Codec : public ::testing::Test
{
protected:
    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};
    TdfRegistration innerRegistration{"Fenra::Testing::Inner", &Inner::createTdf, Inner::TDF_ID};

    // Encodes into a fresh buffer and returns a copy of the written bytes. A test that wants the
    // counters passes its own encoder in used; the buffer is gone when this returns, so such an
    // encoder can be asked for its counts but needs a new setBuffer before it visits again.
    template <class T> Bytes encode(T& object, bool* ok = nullptr, Heat2Encoder* used = nullptr)
    {
        // A buffer made with size 0 grows as the encoder reserves room, unlike one laid over fixed
        // memory, which makes a member fail when it is full.
        RawBuffer buffer(0u);
        Heat2Encoder local;
        Heat2Encoder& encoder = used != nullptr ? *used : local;
        encoder.setBuffer(&buffer);
        const bool result = encoder.visit(object, object);
        if (ok != nullptr)
            *ok = result;
        return Bytes(buffer.data(), buffer.tail());
    }

    // Decodes a copy of the bytes that lives exactly as long as the decode.
    template <class T> uint32_t decode(const Bytes& bytes, T& object, bool inPlace = false)
    {
        // The copy is kept in the fixture because an in-place decode leaves strings and blobs
        // pointing into it. It holds until the next decode call replaces it, so an object decoded
        // in place must not be read after that unless it was relocated.
        m_wire = bytes;
        RawBuffer buffer(m_wire.data(), uint32_t(m_wire.size()));
        // A buffer laid over memory starts out empty; put moves its tail so that the bytes already
        // there count as data.
        buffer.put(uint32_t(m_wire.size()));
        Heat2Decoder decoder(inPlace);
        const uint32_t result = decoder.decode(buffer, object);
        m_referenced = decoder.getBytesReferenced();
        return result;
    }

    // The bytes of the latest decode, which a test may overwrite to prove that an object no longer
    // refers to them.
    Bytes m_wire;
    // The string bytes, with terminators, and blob bytes counted by the latest decode. This is the
    // size a relocating visitor needs.
    uint32_t m_referenced = 0;
};

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Small with a float, a nested struct, a string, a union on its number, a count and a variable
// holding an Inner, byte for byte from the format's tables.
const Bytes kSmallWire = Join({
    {0x9A, 0xCD, 0x00, 0x0A, 0xC0, 0x00, 0x00, 0x00},             // FLT float -2.0
    {0xA6, 0xEB, 0xB2, 0x03},                                     // INNR struct
    {0xD3, 0x8D, 0x00, 0x01, 0x01, 0x00},                         //   TXT ""
    {0xDA, 0x1B, 0x00, 0x00, 0xAC, 0x04},                         //   VAL 300
    {0x00},                                                       // end of INNR
    {0xBA, 0x1B, 0x65, 0x01, 0x03, 'h', 'i', 0x00},               // NAME "hi"
    {0xC2, 0x98, 0xEB, 0x06, 0x00, 0xBB, 0x5B, 0x40, 0x00, 0x05}, // PICK index 0, NUM 5
    {0xD5, 0x34, 0x80, 0x00, 0x80, 0x01},                         // U32 64
    {0xDA, 0x1C, 0x80, 0x07, 0x01, 0x91, 0x01},                   // VAR present, id 0x51
    {0xDA, 0x1C, 0x80, 0x03},                                     //   the object as VAR struct
    {0xD3, 0x8D, 0x00, 0x01, 0x02, 'a', 0x00},                    //     TXT "a"
    {0xDA, 0x1B, 0x00, 0x00, 0x01},                               //     VAL 1
    {0x00, 0x00},                                                 //   end of struct, of variable
});

// Sets up the object that kSmallWire describes. The variable takes held without owning it, so the
// caller has to keep held alive while small is encoded.
void FillSmall(Small& small, Inner& held)
{
    small.setRatio(-2.0f);
    small.getInner().setValue(300);
    small.setName("hi");
    small.getPick().setNumber(5u);
    small.setCount(64u);
    held.setText("a");
    held.setValue(1);
    small.getExtra().set(&held, false, 1);
}

// Pins the layout byte for byte, where a round trip alone would miss an error shared by encoder
// and decoder. Integers are var-ints, so 300 is 0xAC, 0x04 (44 plus 4 * 64), while the float is
// its four raw bytes, highest first. The message itself has no terminator, unlike the structs
// inside it.
TEST_F(Heat2Codec, ASmallMessageEncodesToTheGoldenBytes)
{
    Small small(1);
    Inner held(1);
    FillSmall(small, held);
    Heat2Encoder encoder;
    bool ok = false;
    EXPECT_EQ(encode(small, &ok, &encoder), kSmallWire);
    EXPECT_TRUE(ok);
    EXPECT_EQ(encoder.getErrorCount(), 0u);
    // "" 1, "hi" 3, "a" 2.
    EXPECT_EQ(encoder.getStringBytes(), 6u);
    EXPECT_STREQ(encoder.getName(), "heat2");
    EXPECT_EQ(encoder.getType(), 3u);
}

TEST_F(Heat2Codec, ListsMapsAndStructElementsEncodeWithoutElementHeadersAndEmptyOnesVanish)
{
    Lists lists(1);
    lists.getNumbers().initVector(2);
    lists.getNumbers()[0] = 1;
    lists.getNumbers()[1] = -1;
    // insert hands back the new entry's value, which is filled in place.
    lists.getNames().insert(2u)->set("x");
    lists.getNest().initVector(1);
    // A list's header is followed by its element type and count, a map's by key type, value type
    // and count. Elements then follow without tags; a struct element is just its members and the
    // closing 0, so a reader can find the next one only by walking through them.
    const Bytes expected = Join({
        {0xB2, 0x9C, 0xF4, 0x04, 0x00, 0x02, 0x01, 0x41},                         // LIST int [1, -1]
        {0xB6, 0x1C, 0x00, 0x05, 0x00, 0x01, 0x01, 0x02, 0x02, 'x', 0x00},        // MAP {2: "x"}
        {0xBA, 0x5C, 0xF4, 0x04, 0x03, 0x01},                                     // NEST struct x1
        {0xD3, 0x8D, 0x00, 0x01, 0x01, 0x00, 0xDA, 0x1B, 0x00, 0x00, 0x07, 0x00}, //   {TXT "", VAL 7}
    });
    EXPECT_EQ(encode(lists), expected);

    Lists empty(1);
    EXPECT_TRUE(encode(empty).empty());
}

// The expected parts are searched for inside the whole message, since Wide writes many other
// members around them. The id 77 shows the var-int at work: 77 is 13 plus 64, so it becomes 0x8D,
// 0x01. Times travel as plain integers.
TEST_F(Heat2Codec, BlobsObjectIdsObjectTypesTimesAndUnsetUnionsEncodeAsTheTableGives)
{
    Wide wide(1);
    const uint8_t bytes[] = {1, 2, 3};
    wide.setData(bytes, 3);
    FenraObjectId owner;
    owner.type = {4, 1};
    owner.id = 77;
    wide.setOwner(owner);
    wide.setKind(FenraObjectType{4, 2});
    wide.setWhen(TimeValue(int64_t(100)));
    // Only the top bit is set, because that is where a signed conversion would differ:
    // sign-extended, the word would be a negative number and its first byte would carry 0x40.
    wide.setBits(0x80000000u);
    const Bytes wire = encode(wide);
    auto contains = [&](const Bytes& part)
    { return std::search(wire.begin(), wire.end(), part.begin(), part.end()) != wire.end(); };
    EXPECT_TRUE(contains({0x92, 0x1D, 0x21, 0x02, 0x03, 0x01, 0x02, 0x03}));
    EXPECT_TRUE(contains({0xBE, 0x99, 0x00, 0x09, 0x04, 0x01, 0x8D, 0x01}));
    EXPECT_TRUE(contains({0xBF, 0x4E, 0x70, 0x08, 0x04, 0x02}));
    EXPECT_TRUE(contains({0xD2, 0x9B, 0x65, 0x00, 0xA4, 0x01}));
    // The bits word is zero-extended: 2^31 takes five bytes.
    EXPECT_TRUE(contains({0x9A, 0xC8, 0x67, 0x00, 0x80, 0x80, 0x80, 0x80, 0x10}));
    // An unset union is index 0x7F with no member behind it. The next three bytes are the tag of
    // When, as Words, which stands between the two, is empty and therefore not written.
    EXPECT_TRUE(contains({0xC2, 0x98, 0xEB, 0x06, 0x7F, 0xD2, 0x9B, 0x65}));
    // An empty variable: its header and presence 0, and nothing after it.
    const Bytes tailBytes(wire.end() - 5, wire.end());
    EXPECT_EQ(tailBytes, (Bytes{0xDA, 0x1C, 0x80, 0x07, 0x00}));
}

// A struct member is written even when nothing in it was set: the Inner appears with its defaults,
// "" and 7, and its closing 0. This differs from lists and maps, which are left out when empty.
TEST_F(Heat2Codec, AnEmptyStructMemberIsItsHeaderAndZeroAndARootUnionHasTagZero)
{
    Inner inner(1);
    Small small(1);
    const Bytes wire = encode(small);
    const Bytes expected = {0xA6, 0xEB, 0xB2, 0x03, 0xD3, 0x8D, 0x00, 0x01,
                            0x01, 0x00, 0xDA, 0x1B, 0x00, 0x00, 0x07, 0x00};
    EXPECT_TRUE(std::search(wire.begin(), wire.end(), expected.begin(), expected.end()) != wire.end());

    Pick pick(1);
    pick.setNumber(3u);
    RawBuffer buffer(0u);
    Heat2Encoder encoder;
    encoder.setBuffer(&buffer);
    // The cast selects the visit for unions. Visited on its own, a union has no member tag, so its
    // header carries tag 0 and type 6.
    EXPECT_TRUE(encoder.visit(static_cast<TdfUnion&>(pick), pick));
    EXPECT_EQ(Bytes(buffer.data(), buffer.tail()),
              (Bytes{0x00, 0x00, 0x00, 0x06, 0x00, 0xBB, 0x5B, 0x40, 0x00, 0x03}));
    // Read back, a union written so starts with a 0 byte and is never found.
    Pick back(1);
    // A value that differs from the encoded one shows that the read changed nothing: the leading 0
    // looks like the end of a struct, so the member counts as missing and the visit still
    // succeeds.
    back.setWord("keep");
    RawBuffer in(buffer.data(), buffer.datasize());
    in.put(buffer.datasize());
    Heat2Decoder decoder;
    decoder.setBuffer(&in);
    EXPECT_TRUE(decoder.visit(static_cast<TdfUnion&>(back), back));
    ASSERT_NE(back.getWord(), nullptr);
    EXPECT_STREQ(back.getWord()->c_str(), "keep");
}

// The variable has already written its header and presence 1 when it turns out that Loose has no
// id, so the message ends there. Such bytes are not a usable message; the caller has to heed the
// false result and the error count.
TEST_F(Heat2Codec, AnUnregisteredVariableObjectIsAnErrorAndTheRestIsStillWritten)
{
    Small small(1);
    Loose loose(1);
    small.getExtra().set(&loose, false, 1);
    Heat2Encoder encoder;
    // Starts as true so that the false below must come from the encoder.
    bool ok = true;
    const Bytes wire = encode(small, &ok, &encoder);
    EXPECT_FALSE(ok);
    EXPECT_EQ(encoder.getErrorCount(), 1u);
    const Bytes tailBytes(wire.end() - 5, wire.end());
    EXPECT_EQ(tailBytes, (Bytes{0xDA, 0x1C, 0x80, 0x07, 0x01}));
    EXPECT_EQ(wire[0], 0x9A);
}

TEST_F(Heat2Codec, AMemberWithoutRoomIsSkippedTheRestGoesOnAndSetBufferStartsAgain)
{
    // NAME needs 7 + 1 + 14 = 22 bytes of room, the count 14: 16 bytes hold only the count.
    Small small(1);
    small.setName("abcdefg");
    // The float comes first and needs 8 bytes, its header and four raw bytes, so it fits and its
    // header opens the output. NAME cannot fit at any point of a 16-byte buffer.
    uint8_t memory[16];
    RawBuffer buffer(memory, sizeof(memory));
    Heat2Encoder encoder;
    encoder.setBuffer(&buffer);
    EXPECT_FALSE(encoder.visit(small, small));
    EXPECT_GE(encoder.getErrorCount(), 2u);
    const Bytes wire(buffer.data(), buffer.tail());
    // The float (room 8) and the count (room 14) fit where they come; the struct, string and
    // union that follow them did not.
    ASSERT_GE(wire.size(), 8u);
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 4), (Bytes{0x9A, 0xCD, 0x00, 0x0A}));

    RawBuffer roomy(0u);
    // setBuffer also clears the error count, which is what lets one encoder be used again after a
    // failed message.
    encoder.setBuffer(&roomy);
    EXPECT_TRUE(encoder.visit(small, small));
    EXPECT_EQ(encoder.getErrorCount(), 0u);
    EXPECT_EQ(encoder.getEncodedSize(), roomy.datasize());
}

// The encoder asks for the longest form of a member before it writes, whatever the value would
// need. An integer of 1 takes five bytes but needs room for 14: a four-byte header and the ten
// bytes of the longest var-int. A fixed buffer can therefore refuse a member that would have
// fitted.
TEST_F(Heat2Codec, EachKindReservesItsLargestForm)
{
    // Each kind alone in a buffer one byte short of its room writes nothing; with its room
    // it writes at least its header.
    Small small(1);
    small.setName("abc");
    for (uint32_t size : {7u, 8u})
    {
        std::vector<uint8_t> memory(size);
        RawBuffer buffer(memory.data(), size);
        Heat2Encoder encoder;
        encoder.setBuffer(&buffer);
        float ratio = 1.0f;
        encoder.visit(small, small, 0x9ACD0000u, ratio, 0.0f, 0.0f);
        EXPECT_EQ(encoder.getErrorCount() == 0, size == 8u) << size;
    }
    struct Room
    {
        const char* what;
        uint32_t room;
        // A plain function pointer is enough, as the lambdas capture nothing.
        void (*write)(Heat2Encoder&, Small&);
    };
    // The object is passed as its base class where the encoder's visit is chosen by kind: Tdf,
    // TdfUnion, TdfListBase or TdfMapBase. The list and the map get one element each, since empty
    // ones are not written and would look like a failed reservation. The string's 3 is the length
    // of "abc", set above.
    const Room rooms[] = {
        {"int", 14,
         [](Heat2Encoder& e, Small& s)
         {
             uint8_t v = 1;
             e.visit(s, s, 0x84000000u, v, 0, 0);
         }},
        {"string", 3 + 1 + 14,
         [](Heat2Encoder& e, Small& s) { e.visit(s, s, 0x84000000u, s.getName(), s.getName(), "", 0); }},
        {"struct", 5,
         [](Heat2Encoder& e, Small& s)
         {
             Loose loose(1);
             e.visit(s, s, 0x84000000u, static_cast<Tdf&>(loose), loose);
         }},
        {"union", 6,
         [](Heat2Encoder& e, Small& s)
         {
             Pick pick(1);
             e.visit(s, s, 0x84000000u, static_cast<TdfUnion&>(pick), pick);
         }},
        {"variable", 10,
         [](Heat2Encoder& e, Small& s)
         {
             VariableTdf empty;
             e.visit(s, s, 0x84000000u, empty, empty);
         }},
        {"object type", 14,
         [](Heat2Encoder& e, Small& s)
         {
             FenraObjectType t;
             e.visit(s, s, 0x84000000u, t, t);
         }},
        {"object id", 20,
         [](Heat2Encoder& e, Small& s)
         {
             FenraObjectId i;
             e.visit(s, s, 0x84000000u, i, i);
         }},
        {"list", 15,
         [](Heat2Encoder& e, Small& s)
         {
             TdfCollection<int32_t> list(1);
             list.initVector(1);
             e.visit(s, s, 0x84000000u, static_cast<TdfListBase&>(list), list);
         }},
        {"map", 16,
         [](Heat2Encoder& e, Small& s)
         {
             NumberNames map(1);
             map.insert(1u);
             e.visit(s, s, 0x84000000u, static_cast<TdfMapBase&>(map), map);
         }},
    };
    for (const Room& r : rooms)
    {
        for (uint32_t size : {r.room - 1, r.room})
        {
            // The buffer is told only size, while the vector has 64 bytes more, so a write beyond
            // the limit would land in memory the test owns and still raise datasize.
            std::vector<uint8_t> memory(size + 64);
            RawBuffer buffer(memory.data(), size);
            Heat2Encoder encoder;
            encoder.setBuffer(&buffer);
            r.write(encoder, small);
            // A container's own elements may then miss room of their own; only the first
            // reservation is under test, so the error count is 0 or more but never for the
            // member's header.
            const bool wroteHeader = buffer.datasize() >= 4;
            EXPECT_EQ(wroteHeader, size == r.room) << r.what << " " << size;
        }
    }
}

TEST_F(Heat2Codec, TheGoldenBytesDecodeIntoEveryMember)
{
    Small small(1);
    // The union starts with another member active, so the test also covers the switch from Word to
    // the Number that index 0 selects.
    small.getPick().setWord("old");
    ASSERT_EQ(decode(kSmallWire, small), 0u);
    EXPECT_EQ(small.getRatio(), -2.0f);
    EXPECT_EQ(small.getInner().getValue(), 300u);
    EXPECT_STREQ(small.getInner().getText().c_str(), "");
    EXPECT_STREQ(small.getName().c_str(), "hi");
    EXPECT_EQ(small.getPick().getActiveMemberIndex(), 0u);
    ASSERT_NE(small.getPick().getNumber(), nullptr);
    EXPECT_EQ(*small.getPick().getNumber(), 5u);
    EXPECT_EQ(small.getCount(), 64u);
    Inner* held = static_cast<Inner*>(small.getExtra().get());
    ASSERT_NE(held, nullptr);
    // The decoder created this object through Inner's registration, under id 0x51, and the
    // variable owns it. An object that a caller put there stays the caller's.
    EXPECT_TRUE(small.getExtra().isOwned());
    EXPECT_EQ(held->getTdfId(), Inner::TDF_ID);
    EXPECT_STREQ(held->getText().c_str(), "a");
    EXPECT_EQ(held->getValue(), 1u);
    // The same 6 that the encoder reports as string bytes for this message.
    EXPECT_EQ(m_referenced, 6u);
}

// Gives the members values unlike their defaults, and mostly from the edges of their ranges, so
// that a lost sign, a narrowed type or a skipped member shows in ExpectWide. The blob holds a zero
// byte, and held must outlive any encoding of wide, which does not own it.
void FillWide(Wide& wide, Inner& held)
{
    static const uint8_t kData[] = {0, 255, 7, 'q'};
    wide.setFlag(false);
    wide.setByte(uint8_t(250));
    wide.setData(kData, 4);
    wide.setMood(kCalm);
    wide.setBits(0xFFFFFFFEu);
    wide.setRatio(-0.1f);
    wide.setShort(int16_t(-32768));
    wide.setInt(INT32_MIN + 3);
    wide.setLong(INT64_MIN);
    wide.setTiny(int8_t(-128));
    wide.getInner().setText("in");
    wide.getInner().setValue(0xFFFFFFFFu);
    wide.getNumbers().initVector(3);
    wide.getNumbers()[0] = 5;
    wide.getNumbers()[1] = -700;
    wide.getNumbers()[2] = INT32_MAX;
    // Inserted as 9 and then 1, while ExpectWide looks for key 1 first, so the order by key is
    // tested too.
    wide.getNames().insert(9u)->set("nine");
    wide.getNames().insert(1u)->set("one");
    wide.setName("a name");
    wide.getNest().initVector(2);
    // Only the text of the first element and the value of the second are set; the first must come
    // back with its default value 7.
    wide.getNest().at(0)->setText("n0");
    wide.getNest().at(1)->setValue(12345);
    FenraObjectId owner;
    owner.type = {65535, 3};
    owner.id = -77;
    wide.setOwner(owner);
    wide.setKind(FenraObjectType{12, 65000});
    wide.getPick().setWord("pick");
    wide.getWords().initVector(2);
    wide.getWords()[0].set("");
    wide.getWords()[1].set("w");
    wide.setWhen(TimeValue(int64_t(-123456789012)));
    wide.setUShort(uint16_t(65535));
    wide.setUInt(0x80000000u);
    // The top bit is set, so as a signed var-int this is a negative number; it must return as the
    // same unsigned value.
    wide.setULong((uint64_t(1) << 63) + 5);
    held.setValue(42);
    wide.getExtra().set(&held, false, 1);
}

// Kept in step with FillWide, member by member. It has to return void because of the ASSERT
// macros, and a failed ASSERT leaves only this function, not the test that called it.
void ExpectWide(const Wide& wide)
{
    EXPECT_FALSE(wide.getFlag());
    EXPECT_EQ(wide.getByte(), 250);
    ASSERT_EQ(wide.getData().getSize(), 4u);
    // Compared as memory because the first byte is 0, which would end a string comparison at once.
    // The hex escape stops before q, as q is no hex digit.
    EXPECT_EQ(std::memcmp(wide.getData().getData(), "\x00\xFF\x07q", 4), 0);
    EXPECT_EQ(wide.getMood(), kCalm);
    EXPECT_EQ(wide.getBits().getBits(), 0xFFFFFFFEu);
    EXPECT_EQ(wide.getRatio(), -0.1f);
    EXPECT_EQ(wide.getShort(), -32768);
    EXPECT_EQ(wide.getInt(), INT32_MIN + 3);
    EXPECT_EQ(wide.getLong(), INT64_MIN);
    EXPECT_EQ(wide.getTiny(), -128);
    EXPECT_STREQ(wide.getInner().getText().c_str(), "in");
    EXPECT_EQ(wide.getInner().getValue(), 0xFFFFFFFFu);
    ASSERT_EQ(wide.getNumbers().vectorSize(), 3u);
    EXPECT_EQ(wide.getNumbers()[0], 5);
    EXPECT_EQ(wide.getNumbers()[1], -700);
    EXPECT_EQ(wide.getNumbers()[2], INT32_MAX);
    ASSERT_EQ(wide.getNames().mapSize(), 2u);
    EXPECT_EQ(wide.getNames().entryAt(0)->key, 1u);
    EXPECT_STREQ(wide.getNames().entryAt(0)->value.c_str(), "one");
    EXPECT_EQ(wide.getNames().entryAt(1)->key, 9u);
    EXPECT_STREQ(wide.getNames().entryAt(1)->value.c_str(), "nine");
    EXPECT_STREQ(wide.getName().c_str(), "a name");
    ASSERT_EQ(wide.getNest().vectorSize(), 2u);
    EXPECT_STREQ(wide.getNest().at(0)->getText().c_str(), "n0");
    EXPECT_EQ(wide.getNest().at(0)->getValue(), 7u);
    EXPECT_EQ(wide.getNest().at(1)->getValue(), 12345u);
    EXPECT_EQ(wide.getOwner().type.componentId, 65535);
    EXPECT_EQ(wide.getOwner().type.typeId, 3);
    EXPECT_EQ(wide.getOwner().id, -77);
    EXPECT_EQ(wide.getKind().componentId, 12);
    EXPECT_EQ(wide.getKind().typeId, 65000);
    ASSERT_NE(wide.getPick().getWord(), nullptr);
    EXPECT_STREQ(wide.getPick().getWord()->c_str(), "pick");
    ASSERT_EQ(wide.getWords().vectorSize(), 2u);
    EXPECT_STREQ(wide.getWords()[0].c_str(), "");
    EXPECT_STREQ(wide.getWords()[1].c_str(), "w");
    EXPECT_EQ(wide.getWhen().getMicroSeconds(), -123456789012);
    EXPECT_EQ(wide.getUShort(), 65535);
    EXPECT_EQ(wide.getUInt(), 0x80000000u);
    EXPECT_EQ(wide.getULong(), (uint64_t(1) << 63) + 5);
    const auto* held = static_cast<const Inner*>(wide.getExtra().get());
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->getValue(), 42u);
}

// In copy mode the strings and blobs get memory of their own; in place they point into the wire
// bytes. Both modes must give equal objects and count the same bytes, as that count is what a
// later relocation has to make room for.
TEST_F(Heat2Codec, EveryKindComesBackInBothModes)
{
    Wide source(1);
    Inner held(1);
    FillWide(source, held);
    const Bytes wire = encode(source);
    for (bool inPlace : {false, true})
    {
        Wide back(1);
        ASSERT_EQ(decode(wire, back, inPlace), 0u) << inPlace;
        ExpectWide(back);
        const bool pointsIntoWire =
            back.getName().c_str() >= reinterpret_cast<const char*>(m_wire.data()) &&
            back.getName().c_str() < reinterpret_cast<const char*>(m_wire.data() + m_wire.size());
        EXPECT_EQ(pointsIntoWire, inPlace);
        EXPECT_EQ(back.getData().isOwned(), !inPlace);
        // Strings: "in" 3, "nine" 5, "one" 4, "a name" 7, "n0" 3, "" 1, "pick" 5, "" 1, "w" 2,
        // the held Inner's "" 1: 32; the blob 4.
        EXPECT_EQ(m_referenced, 36u);
        if (inPlace)
        {
            // Moves the strings and blobs out of the wire bytes into memory the object keeps.
            TdfRelocatingVisitor relocate(m_referenced);
            EXPECT_TRUE(relocate.relocate(back));
            // Overwrites the payload without moving it, so a string or blob that still pointed
            // there would read 0xEE in the check that follows.
            m_wire.assign(m_wire.size(), 0xEE);
            ExpectWide(back);
        }
    }
}

// Decoding into a used object is not a reset: what a missing member becomes depends on its kind.
// FillWide first moves every member off its default, so the checks can tell a default put back
// from an old value kept. The flag shows the difference: its default is true, yet it stays false.
TEST_F(Heat2Codec, MissingMembersFollowTheirKindsRule)
{
    Wide wide(1);
    Inner held(1);
    FillWide(wide, held);
    wide.getExtra().set(nullptr, false, 0);
    Inner keptHeld(1);
    keptHeld.setValue(99);
    wide.getExtra().set(&keptHeld, false, 1);
    ASSERT_EQ(decode(Bytes{}, wide), 0u);
    // Integers and floats: the visit's defaults. Enums too.
    EXPECT_EQ(wide.getByte(), 3);
    EXPECT_EQ(wide.getMood(), kAngry);
    EXPECT_EQ(wide.getRatio(), 1.5f);
    EXPECT_EQ(wide.getShort(), -2);
    EXPECT_EQ(wide.getInt(), -3);
    EXPECT_EQ(wide.getLong(), -4);
    EXPECT_EQ(wide.getTiny(), -5);
    EXPECT_EQ(wide.getUShort(), 6);
    EXPECT_EQ(wide.getUInt(), 7u);
    EXPECT_EQ(wide.getULong(), 8u);
    EXPECT_EQ(wide.getBits().getBits(), 0u);
    // Bool, strings, blobs, times, structs, unions and variables keep what they had.
    EXPECT_FALSE(wide.getFlag());
    EXPECT_EQ(wide.getData().getSize(), 4u);
    EXPECT_STREQ(wide.getName().c_str(), "a name");
    EXPECT_EQ(wide.getWhen().getMicroSeconds(), -123456789012);
    EXPECT_STREQ(wide.getInner().getText().c_str(), "in");
    EXPECT_EQ(wide.getInner().getValue(), 0xFFFFFFFFu);
    EXPECT_EQ(wide.getOwner().id, -77);
    EXPECT_EQ(wide.getKind().typeId, 65000);
    ASSERT_NE(wide.getPick().getWord(), nullptr);
    EXPECT_EQ(wide.getExtra().get(), &keptHeld);
    EXPECT_EQ(keptHeld.getValue(), 99u);
    // Lists and maps are emptied.
    EXPECT_EQ(wide.getNumbers().vectorSize(), 0u);
    EXPECT_EQ(wide.getNames().mapSize(), 0u);
    EXPECT_EQ(wide.getNest().vectorSize(), 0u);
    EXPECT_EQ(wide.getWords().vectorSize(), 0u);
}

TEST_F(Heat2Codec, APayloadCutAfterAnyCompleteMemberDecodesWithoutError)
{
    // The member boundaries of the golden bytes.
    const size_t boundaries[] = {0, 8, 25, 33, 43, 49, 74};
    // The sizes add up as 8 for the float, 17 for the struct, 8 for the name, 10 for the union, 6
    // for the count and 25 for the variable. A cut at such a place looks like a sender that does
    // not know the later members, which is why it is no error.
    for (size_t cut : boundaries)
    {
        Small small(1);
        small.setName("kept");
        EXPECT_EQ(decode(Bytes(kSmallWire.begin(), kSmallWire.begin() + cut), small), 0u) << cut;
        if (cut < 33)
        {
            EXPECT_STREQ(small.getName().c_str(), "kept");
        }
        // The count falls back to its default 9, whereas the missing name above keeps its old
        // text.
        if (cut < 49)
        {
            EXPECT_EQ(small.getCount(), 9u);
        }
        if (cut < 8)
        {
            EXPECT_EQ(small.getRatio(), 0.5f);
        }
    }
    // Every other cut: no crash, and any cut inside a member's value is an error or leaves the
    // members after it missing.
    for (size_t cut = 0; cut <= kSmallWire.size(); ++cut)
    {
        Small small(1);
        decode(Bytes(kSmallWire.begin(), kSmallWire.begin() + cut), small);
    }
}

TEST_F(Heat2Codec, APayloadCutInsideAHeaderIsAnError)
{
    // One to three bytes past a member boundary: the next header was cut short, and whatever
    // followed it is lost. Inside the struct member (from byte 8) the same holds.
    const size_t boundaries[] = {0, 8, 12, 25, 33, 43, 49};
    // The whole length, 74, is left out of the boundaries, as there are no bytes behind it to add.
    // What makes these cuts errors is that one to three bytes are left where a four-byte header
    // has to be.
    for (size_t boundary : boundaries)
        for (size_t extra = 1; extra <= 3; ++extra)
        {
            Small small(1);
            EXPECT_EQ(decode(Bytes(kSmallWire.begin(), kSmallWire.begin() + boundary + extra), small), ERR_SYSTEM)
                << boundary << "+" << extra;
        }
    // A single 0 after the last member ends the message like a struct's terminator.
    Small small(1);
    Bytes ended = kSmallWire;
    // Without this rule the single byte would count as a cut header, as in the loop above.
    ended.push_back(0);
    EXPECT_EQ(decode(ended, small), 0u);
    EXPECT_EQ(small.getCount(), 64u);
}

// A decoder can step over a member only if its type tells how far it reaches. Tag 0xBC0000 lies
// between NAME and PICK, so it is met while PICK is being looked for.
TEST_F(Heat2Codec, UnknownMembersAreSkippedUnlessTheyCannotBe)
{
    // Between NAME and U32 of Small, an unknown member of each wire type (tag OAAA-ish "O").
    const Bytes before = {0xBA, 0x1B, 0x65, 0x01, 0x02, 'z', 0x00};
    const Bytes after = {0xD5, 0x34, 0x80, 0x00, 0x05};
    struct Case
    {
        const char* what;
        Bytes member;
        bool ok;
    };
    // Each member that can be skipped is walked by its own structure: the struct to its matching
    // 0, the map by its key type 0 and value type 2. In the list, the first string is counted as
    // one byte, 'a', with no 0 behind it; skipping goes by the count and does not ask for the
    // terminator that a known string needs.
    const Case cases[] = {
        {"integer", {0xBC, 0, 0, 0x00, 0x81, 0x01}, true},
        {"string", {0xBC, 0, 0, 0x01, 0x02, 'q', 0x00}, true},
        {"blob", {0xBC, 0, 0, 0x02, 0x02, 0xFF, 0x00}, true},
        {"struct", {0xBC, 0, 0, 0x03, 0x84, 0, 0, 0x00, 0x01, 0x84, 0x40, 0, 0x03, 0x00, 0x00}, true},
        {"list", {0xBC, 0, 0, 0x04, 0x01, 0x02, 0x01, 'a', 0x01, 0x00}, true},
        {"map", {0xBC, 0, 0, 0x05, 0x00, 0x02, 0x01, 0x07, 0x01, 0x09}, true},
        {"union", {0xBC, 0, 0, 0x06, 0x02, 0x84, 0, 0, 0x00, 0x09}, true},
        {"unset union", {0xBC, 0, 0, 0x06, 0x7F}, true},
        {"variable", {0xBC, 0, 0, 0x07, 0x01, 0x05, 0x84, 0, 0, 0x03, 0x00, 0x00}, true},
        {"empty variable", {0xBC, 0, 0, 0x07, 0x00}, true},
        {"object type", {0xBC, 0, 0, 0x08, 0x01, 0x01}, false},
        {"object id", {0xBC, 0, 0, 0x09, 0x01, 0x01, 0x01}, false},
        {"float", {0xBC, 0, 0, 0x0A, 0, 0, 0, 0}, false},
        {"type 11", {0xBC, 0, 0, 0x0B}, false},
        {"type 12", {0xBC, 0, 0, 0x0C}, false},
    };
    for (const Case& c : cases)
    {
        Small small(1);
        const uint32_t result = decode(Join({before, c.member, after}), small);
        EXPECT_EQ(result, c.ok ? 0u : ERR_SYSTEM) << c.what;
        // Checked for the failing cases as well: members decoded before an error stay set, so an
        // object is partly filled after a failed decode.
        EXPECT_STREQ(small.getName().c_str(), "z") << c.what;
        if (c.ok)
        {
            EXPECT_EQ(small.getCount(), 5u) << c.what;
        }
    }
}

// Inner has no more members to visit after VAL, so the end of the struct has to step over ZZZ and
// find the closing 0. If it stopped at VAL, the search for NAME would start in the middle of INNR.
// The unset union at the end has nothing after its index, so skipping it must not expect a header.
TEST_F(Heat2Codec, LaterUnknownMembersOfAStructAndAnUnsetUnionAtTheEndAreSteppedOver)
{
    // INNR carries an unknown ZZZ string after its last known member; NAME follows INNR.
    const Bytes wire = {0xA6, 0xEB, 0xB2, 0x03, 0xDA, 0x1B, 0x00, 0x00, 0x04, 0xEB,
                        0xAE, 0x80, 0x01, 0x03, 'z',  'z',  0x00, 0x00, 0xBA, 0x1B,
                        0x65, 0x01, 0x02, 'n',  0x00, 0xBC, 0x00, 0x00, 0x06, 0x7F};
    Small small(1);
    EXPECT_EQ(decode(wire, small), 0u);
    EXPECT_EQ(small.getInner().getValue(), 4u);
    EXPECT_STREQ(small.getName().c_str(), "n");
}

// The decoder looks at the next tag: a smaller one than wanted is skipped, a greater one means
// that the wanted member is missing and stays unread for a later visit. So NAME counts as missing
// as soon as U32 is seen, and when its bytes do turn up they are passed over.
TEST_F(Heat2Codec, TagsMustComeInOrderAndATypeMismatchFails)
{
    // U32 before NAME: NAME is not found after it and is skipped later; U32 is read.
    {
        Small small(1);
        small.setName("kept");
        const Bytes wire = {0xD5, 0x34, 0x80, 0x00, 0x05, 0xBA, 0x1B, 0x65, 0x01, 0x02, 'z', 0x00};
        EXPECT_EQ(decode(wire, small), 0u);
        EXPECT_EQ(small.getCount(), 5u);
        EXPECT_STREQ(small.getName().c_str(), "kept");
    }
    // NAME written as an integer.
    {
        Small small(1);
        small.setName("kept");
        // The tag matches but the wire type does not, and that is an error, not a missing member;
        // the old text is kept.
        EXPECT_EQ(decode(Bytes{0xBA, 0x1B, 0x65, 0x00, 0x05}, small), ERR_SYSTEM);
        EXPECT_STREQ(small.getName().c_str(), "kept");
    }
    // A member with a greater tag than any the class visits is left unread.
    {
        Small small(1);
        // No visit reaches this tag, so its type and contents are not looked at.
        EXPECT_EQ(decode(Bytes{0xFF, 0xFF, 0xFF, 0x0A, 1, 2, 3, 4}, small), 0u);
    }
}

TEST_F(Heat2Codec, UnionsAndVariablesDecodeByTheirIndexAndId)
{
    // An index naming no member: unset, and its member skipped.
    {
        Small small(1);
        small.getPick().setNumber(3u);
        const Bytes wire = {0xC2, 0x98, 0xEB, 0x06, 0x09, 0x84, 0x00, 0x00, 0x01,
                            0x02, 'x',  0x00, 0xD5, 0x34, 0x80, 0x00, 0x05};
        EXPECT_EQ(decode(wire, small), 0u);
        // The old number does not survive an index this class does not know, so a caller sees an
        // unset union and no stale value. The count read after it shows that the skip ended at the
        // right byte.
        EXPECT_EQ(small.getPick().getActiveMemberIndex(), TdfUnion::kUnset);
        EXPECT_EQ(small.getCount(), 5u);
    }
    // Index 7F unsets a union that had a member.
    {
        Small small(1);
        small.getPick().setNumber(3u);
        EXPECT_EQ(decode(Bytes{0xC2, 0x98, 0xEB, 0x06, 0x7F}, small), 0u);
        EXPECT_EQ(small.getPick().getActiveMemberIndex(), TdfUnion::kUnset);
    }
    // Id 0x3E is 62, under which the fixture registers nothing. After the id come the object as a
    // struct with VAL 4, the struct's closing 0, and the variable's closing 0.
    const Bytes unknownId = {0xDA, 0x1C, 0x80, 0x07, 0x01, 0x3E, 0xDA, 0x1C, 0x80,
                             0x03, 0xDA, 0x1B, 0x00, 0x00, 0x04, 0x00, 0x00};
    // An unknown id into an empty variable fails.
    {
        Small small(1);
        EXPECT_EQ(decode(unknownId, small), ERR_SYSTEM);
        EXPECT_EQ(small.getExtra().get(), nullptr);
    }
    // Id 0 likewise.
    {
        Small small(1);
        Bytes zero = unknownId;
        // Byte 5 is the id, behind the four-byte header and the presence byte.
        zero[5] = 0x00;
        EXPECT_EQ(decode(zero, small), ERR_SYSTEM);
    }
    // An unknown id into a variable that holds an object decodes into that object, which stays
    // the caller's (the variable does not come to own it).
    {
        Small small(1);
        // With an object in place the id is not needed to create one, so the members are read into
        // held by their tags.
        Inner held(1);
        small.getExtra().set(&held, false, 1);
        EXPECT_EQ(decode(unknownId, small), 0u);
        EXPECT_EQ(small.getExtra().get(), &held);
        EXPECT_FALSE(small.getExtra().isOwned());
        EXPECT_EQ(held.getValue(), 4u);
    }
    // Presence 0 keeps the object.
    {
        Small small(1);
        Inner held(1);
        held.setValue(8);
        small.getExtra().set(&held, false, 1);
        EXPECT_EQ(decode(Bytes{0xDA, 0x1C, 0x80, 0x07, 0x00}, small), 0u);
        EXPECT_EQ(small.getExtra().get(), &held);
        EXPECT_EQ(held.getValue(), 8u);
    }
}

// Unlike a plain member of the wrong type, a container whose element type differs is no error: its
// elements are skipped and the member is emptied, so old elements do not pass for decoded ones.
// The words read at the end prove that both skips stopped at the right byte.
TEST_F(Heat2Codec, AListOrMapOfAnotherElementTypeIsSkippedAndEmptiedWithoutError)
{
    Lists lists(1);
    lists.getNumbers().initVector(2);
    lists.getNames().insert(1u);
    const Bytes wire = {
        0xB2, 0x9C, 0xF4, 0x04, 0x01, 0x02, 0x02, 'a',  0x00, 0x01, 0x00, // LIST of strings
        0xB6, 0x1C, 0x00, 0x05, 0x01, 0x01, 0x01, 0x01, 0x00, 0x01, 0x00, // MAP string to string
        0xCF, 0x4C, 0xB3, 0x04, 0x01, 0x01, 0x02, 'w',  0x00,             // STRS ["w"]
    };
    EXPECT_EQ(decode(wire, lists), 0u);
    EXPECT_EQ(lists.getNumbers().vectorSize(), 0u);
    EXPECT_EQ(lists.getNames().mapSize(), 0u);
    ASSERT_EQ(lists.getWords().vectorSize(), 1u);
    EXPECT_STREQ(lists.getWords()[0].c_str(), "w");
}

TEST_F(Heat2Codec, ACollectionThatCannotBeSizedIsAnErrorAndLeftEmpty)
{
    const Bytes wire = {0xB6, 0x1C, 0x00, 0x05, 0x00, 0x01, 0x02, 0x01,
                        0x02, 'a',  0x00, 0x02, 0x02, 'b',  0x00};
    Lists lists(1);
    lists.getNames().insert(5u);
    // The first entry is served, the second refused (the pointers have room from the insert).
    allocator.refuseAfter = int32_t(allocator.allocations + 1);
    EXPECT_EQ(decode(wire, lists), ERR_SYSTEM);
    // Lifts the refusal. The second decode then shows that the failure left the map fit for use,
    // and that key 5 from before is gone.
    allocator.refuseAfter = -1;
    EXPECT_EQ(lists.getNames().mapSize(), 0u);
    EXPECT_EQ(decode(wire, lists), 0u);
    EXPECT_EQ(lists.getNames().mapSize(), 2u);
}

// copyInto puts the copied strings into one member block, and decode frees that block first. This
// payload holds only U32, and missing strings keep what they had, so without the two releases they
// would still point into freed memory.
TEST_F(Heat2Codec, DecodeReleasesTheMemberBlockAndCountsStringAndBlobBytes)
{
    Small source(1);
    source.setName("copy me");
    Small copy(1);
    ASSERT_TRUE(Tdf::copyInto(copy, source));
    ASSERT_GT(copy.getMemberBlockSize(), 0u);
    // The copy's strings live in its block: they go first, as the caller must.
    copy.getName().release();
    copy.getInner().getText().release();
    EXPECT_EQ(decode(Bytes{0xD5, 0x34, 0x80, 0x00, 0x05}, copy), 0u);
    EXPECT_EQ(copy.getMemberBlockSize(), 0u);

    Heat2Decoder decoder(true);
    EXPECT_TRUE(decoder.decodesInPlace());
    EXPECT_FALSE(Heat2Decoder(false).decodesInPlace());
    EXPECT_STREQ(decoder.getName(), "heat2");
    EXPECT_EQ(decoder.getType(), 3u);
}

// The length is measured up to the first 0 and not taken from the count, so four counted bytes
// give a length of 2. Otherwise the decoded object and its copy could encode differently; both
// write the count 3, "hi" and one 0.
TEST_F(Heat2Codec, ATextWithAZeroInsideEndsAtItInBothModes)
{
    // NAME counted as four bytes, "hi", 0, 0.
    const Bytes wire = {0xBA, 0x1B, 0x65, 0x01, 0x04, 'h', 'i', 0x00, 0x00};
    const Bytes measured = {0xBA, 0x1B, 0x65, 0x01, 0x03, 'h', 'i', 0x00};
    for (bool inPlace : {false, true})
    {
        Small back(1);
        ASSERT_EQ(decode(wire, back, inPlace), 0u) << inPlace;
        EXPECT_EQ(back.getName().length(), 2u) << inPlace;
        EXPECT_STREQ(back.getName().c_str(), "hi") << inPlace;
        Small copy(1);
        ASSERT_TRUE(Tdf::copyInto(copy, back));
        const Bytes again = encode(back);
        EXPECT_EQ(again, encode(copy)) << inPlace;
        EXPECT_NE(std::search(again.begin(), again.end(), measured.begin(), measured.end()), again.end()) << inPlace;
    }
}

// Every case must end in ERR_SYSTEM, whether the bad bytes belong to a known member or to one
// being skipped. Wide is the target because it has the tags for lists, maps, blobs and the rest.
TEST_F(Heat2Codec, HostilePayloadsFailCleanly)
{
    struct Case
    {
        const char* what;
        Bytes wire;
    };
    // Four ways to nest 200 deep: struct headers that are not closed, the same headers properly
    // closed, lists holding one list each, and structs inside the known INNR. Only the closed one
    // is complete, so it is refused for its depth alone.
    Bytes deep;
    for (int i = 0; i < 200; ++i)
        deep.insert(deep.end(), {0x84, 0x00, 0x00, 0x03});
    Bytes deepList;
    for (int i = 0; i < 200; ++i)
        deepList.insert(deepList.end(), {0x04, 0x01});
    // Each pair in the loop is element type 4 and count 1; the header of the outermost list goes
    // in front of them.
    deepList.insert(deepList.begin(), {0x84, 0x00, 0x00, 0x04});
    // Well formed, but deeper than any message: refused before the stack is at risk.
    Bytes deepClosed = deep;
    deepClosed.insert(deepClosed.end(), 200, 0x00);
    Bytes deepInner = {0xA6, 0xEB, 0xB2, 0x03};
    for (int i = 0; i < 200; ++i)
        deepInner.insert(deepInner.end(), {0x84, 0x00, 0x00, 0x03});
    const Case cases[] = {
        {"list count past the bytes", {0xB2, 0x9C, 0xF4, 0x04, 0x00, 0xBF, 0xFF, 0xFF, 0xFF, 0x0F, 0x01}},
        {"list count negative", {0xB2, 0x9C, 0xF4, 0x04, 0x00, 0x45, 0x01}},
        {"list count over the maximum",
         []
         {
             // The count 0x80, 0x80, 0x80, 0x02 is 2 shifted by 20 bits, or 2097152. The resize
             // puts more than that many zero bytes behind it, so the count is not past the end of
             // the data and only the maximum can refuse it.
             Bytes b = {0xB2, 0x9C, 0xF4, 0x04, 0x00, 0x80, 0x80, 0x80, 0x02};
             b.resize(b.size() + (1u << 21) + 16, 0x00);
             return b;
         }()},
        {"map count past the bytes", {0xB6, 0x1C, 0x00, 0x05, 0x00, 0x01, 0xBF, 0xFF, 0x7F, 0x01, 0x01}},
        {"map count negative", {0xB6, 0x1C, 0x00, 0x05, 0x00, 0x01, 0x41}},
        {"map without its types", {0xB6, 0x1C, 0x00, 0x05, 0x00}},
        {"struct list count past the bytes", {0xBA, 0x5C, 0xF4, 0x04, 0x03, 0xBF, 0xFF, 0xFF, 0x7F, 0x00}},
        {"skipped list count negative", {0x84, 0x00, 0x00, 0x04, 0x00, 0x41, 0x00}},
        {"unknown structs nested without end", deep},
        {"unknown structs nested too deep", deepClosed},
        {"unknown lists nested without end", deepList},
        {"known struct holding nesting without end", deepInner},
        {"string without terminator", {0xBA, 0x1B, 0x65, 0x01, 0x02, 'a', 'b', 0xD5, 0x34, 0x80, 0x00, 0x05}},
        {"string count 0", {0xBA, 0x1B, 0x65, 0x01, 0x00}},
        {"string past the bytes", {0xBA, 0x1B, 0x65, 0x01, 0x09, 'a', 0x00}},
        {"string count negative", {0xBA, 0x1B, 0x65, 0x01, 0x42, 'a', 0x00}},
        {"blob past the bytes", {0x92, 0x1D, 0x21, 0x02, 0x05, 0x01}},
        {"blob count negative", {0x92, 0x1D, 0x21, 0x02, 0x41}},
        {"header type 12", {0x84, 0x00, 0x00, 0x0C, 0x00}},
        {"var-int cut", {0xD5, 0x34, 0x80, 0x00, 0x80}},
        {"float cut", {0x9A, 0xCD, 0x00, 0x0A, 0x01, 0x02}},
        {"union without index", {0xC2, 0x98, 0xEB, 0x06}},
        {"union unknown index without header", {0xC2, 0x98, 0xEB, 0x06, 0x05, 0x01}},
        {"variable without presence", {0xDA, 0x1C, 0x80, 0x07}},
        {"skipped string past the bytes", {0x84, 0x00, 0x00, 0x01, 0x7F}},
        {"skipped struct without end", {0x84, 0x00, 0x00, 0x03, 0x84, 0x00, 0x00, 0x00, 0x01}},
    };
    for (const Case& c : cases)
    {
        Wide wide(1);
        EXPECT_EQ(decode(c.wire, wide), ERR_SYSTEM) << c.what;
    }
    // The same decoder limits its counts before it sizes anything.
    Wide wide(1);
    // Drops the requests recorded so far, so the loop below sees those of the decode alone. The
    // first case claims 2147483647 elements with one byte behind the count; no single request may
    // reach 1024 bytes, so the claim has to be checked against the data before memory is sized by
    // it.
    allocator.forget();
    decode(cases[0].wire, wide);
    for (const auto& r : allocator.requests)
        EXPECT_LT(r.size, 1024u);
}

// The counterpart of the 200-deep cases: 40 levels have to pass, so the depth limit lies somewhere
// between the two. The count behind the nesting is read only if all 40 closing zeros were matched.
TEST_F(Heat2Codec, AnUnknownStructNestedWithinTheLimitIsSkipped)
{
    Bytes nested;
    for (int i = 0; i < 40; ++i)
        nested.insert(nested.end(), {0x84, 0x00, 0x00, 0x03});
    nested.insert(nested.end(), 40, 0x00);
    nested.insert(nested.end(), {0xD5, 0x34, 0x80, 0x00, 0x05});
    Small small(1);
    EXPECT_EQ(decode(nested, small), 0u);
    EXPECT_EQ(small.getCount(), 5u);
}
} // namespace
