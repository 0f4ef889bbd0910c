/*
 * Checks the message classes of the game manager as a whole: their names, their member tables,
 * their values when new, and what encoding, decoding, cloning and copying do to them. A table
 * names the classes with their expected members, and one template routine runs over each row: it
 * fills an instance with MessageFiller, sends it through Heat2 and uses DefaultsLeft to find
 * members that fell back to their defaults. The later tests lean on a payload that holds a single
 * game id, which shows what a decode does with absent members. The fixture hands a counting
 * allocator to the memory groups and expects no live allocation once a test body has ended.
 */
#include "online/client/core/rpc_job.h"
#include "online/client/tdf/tdf_member_list_test_support.h"
#include "online/client/tdf/tdf_registration.h"
#include "online/client/tdf/tdf_test_support.h"
#include "online/gamemanager/messages/game_control_messages.h"
#include "online/gamemanager/messages/game_browser_messages.h"
#include "online/gamemanager/messages/game_creation_messages.h"
#include "online/gamemanager/messages/game_notification_messages.h"
#include "online/gamemanager/messages/matchmaking_config_messages.h"
#include "online/gamemanager/messages/matchmaking_criteria_messages.h"
#include "online/gamemanager/messages/matchmaking_session_messages.h"
#include "online/gamemanager/messages/matchmaking_status_messages.h"
#include "online/gamemanager/messages/replicated_game_records.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace Fenra;
using namespace Fenra::GameManager;
using Fenra::Testing::CountingAllocator;
using Fenra::Testing::DecodeHeat2;
using Fenra::Testing::EncodeHeat2;
using Fenra::Testing::MemberList;
using Fenra::Testing::ScopedMemoryGroups;

// Gives every member of a message a value other than its default: numbers move off their
// defaults by a step that differs per member, enumerations take values without a name, texts
// and map keys are numbered in ascending order, lists and maps get two entries, unions their
// first shape, and nested messages are filled the same way.
class MessageFiller final : public TdfVisitor
{
public:
    using TdfVisitor::visit;

    // Starts a fill from outside, as filler.visit(message, message). The message becomes the root
    // of its own visit, and its members then arrive at the overloads below, which work from
    // defaults and the counter and leave the reference alone.
    bool visit(Tdf& value, const Tdf& reference) override
    {
        value.visit(*this, value, reference);
        return true;
    }
    bool visit(TdfUnion& value, const TdfUnion& reference) override
    {
        value.visit(*this, value, reference);
        return true;
    }
    // A member of this kind fails the test at once instead of passing through unfilled. A message
    // that gains one needs a real value here first.
    void visit(Tdf&, Tdf&, uint32_t, TimeValue&, const TimeValue&, const TimeValue&) override { ADD_FAILURE(); }
    void visit(Tdf&, Tdf&, uint32_t, FenraObjectId& value, const FenraObjectId&) override
    {
        // The base lies above 32 bits, so an id cut to its lower half on the way would come back
        // different. Both type halves take their own counter values, because DefaultsLeft expects
        // all three parts to have moved.
        value.id = int64_t(0x0123456789A0ll + next());
        value.type.componentId = uint16_t(4 + next());
        value.type.typeId = uint16_t(next());
    }
    void visit(Tdf&, Tdf&, uint32_t, FenraObjectType& value, const FenraObjectType&) override
    {
        value.componentId = uint16_t(next());
        value.typeId = uint16_t(next());
    }
    void visit(Tdf&, Tdf&, uint32_t, VariableTdf&, const VariableTdf&) override { ADD_FAILURE(); }
    void visit(Tdf& root, Tdf&, uint32_t, TdfUnion& value, const TdfUnion&) override
    {
        // A new union has no active member and reports index 127, so there is nothing to fill
        // until a shape is chosen. The index is checked before the visit goes into that shape.
        value.switchActiveMember(0);
        ASSERT_EQ(value.getActiveMemberIndex(), 0u);
        value.visit(*this, root, value);
    }
    // The nested message serves as its own reference, which keeps both arguments of one class. The
    // root stays that of the outermost message.
    void visit(Tdf& root, Tdf&, uint32_t, Tdf& value, const Tdf&) override { value.visit(*this, root, value); }
    void visit(Tdf&, Tdf&, uint32_t, int32_t& value, int32_t, const TdfEnumMap&, int32_t defaultValue) override
    {
        // Adding 0x10000 puts the number beyond 16 bits as well as away from the default. With
        // default 0 and the counter at 7 the member becomes 0x10007.
        value = defaultValue + 0x10000 + next();
    }
    void visit(Tdf&, Tdf&, uint32_t, TdfBlob& value, const TdfBlob&) override
    {
        // The zero byte sits in the middle so that code treating the blob as text would stop after
        // one byte. The first and last bytes follow the counter, so neighbouring blobs differ.
        const uint8_t bytes[] = {uint8_t(next()), 0x00, 0xFF, 0x5A, uint8_t(next())};
        ASSERT_TRUE(value.setData(bytes, sizeof(bytes)));
    }
    void visit(Tdf&, Tdf&, uint32_t, TdfString& value, const TdfString&, const char*, uint32_t maxLength) override
    {
        char text[32];
        // Padding to four digits keeps byte order and number order the same, t0009 before t0010,
        // for counters up to 9999. The text is ten characters long at that width.
        std::snprintf(text, sizeof(text), "t%04u-text", next());
        // The limit is taken to include the terminating zero. With a limit of 8, t0007-text is cut
        // to t0007-t, seven characters and the zero; a limit of 0 means no cut.
        if (maxLength != 0 && std::strlen(text) >= maxLength)
            text[maxLength - 1] = 0;
        ASSERT_TRUE(value.set(text));
    }
    void visit(Tdf&, Tdf&, uint32_t, TdfBitfield& value, const TdfBitfield&) override
    {
        // The highest and the lowest bit are set whatever the counter holds, so the result cannot
        // be 0 and a field narrowed at either end shows. Counter 3 gives 0x80000301.
        value.setBits(0x80000001u | (next() << 8));
    }
    void visit(Tdf&, Tdf&, uint32_t, float& value, float, float defaultValue) override
    {
        // A half is exact in binary, so the sum can be compared for equality after a round trip
        // when the default is a small number.
        value = defaultValue + 1.5f;
    }
    void visit(Tdf&, Tdf&, uint32_t, uint64_t& value, uint64_t, uint64_t d) override
    {
        // The added 2^32 forces the value into the upper half, where a member sent as 32 bits
        // would drop it.
        value = d + 0x100000000ull + next();
    }
    void visit(Tdf&, Tdf&, uint32_t, int64_t& value, int64_t, int64_t d) override
    {
        // Going downwards tests the sign together with the upper half: default 0 and counter 5
        // give -4294967301.
        value = d - 0x100000000ll - next();
    }
    // Unsigned addition may wrap, and does for members whose default is 4294967295: a step of 5
    // leaves 4, which still differs from the default.
    void visit(Tdf&, Tdf&, uint32_t, uint32_t& value, uint32_t, uint32_t d) override { value = d + step(); }
    // The step is added and not subtracted because some defaults are INT32_MIN, from which a
    // subtraction would overflow.
    void visit(Tdf&, Tdf&, uint32_t, int32_t& value, int32_t, int32_t d) override { value = d + int32_t(step()); }
    void visit(Tdf&, Tdf&, uint32_t, uint16_t& value, uint16_t, uint16_t d) override
    {
        // The sum is formed as a wider number and then narrowed, so the default 65535 with a step
        // of 6 becomes 5.
        value = uint16_t(d + step());
    }
    void visit(Tdf&, Tdf&, uint32_t, int16_t& value, int16_t, int16_t d) override { value = int16_t(d + step()); }
    void visit(Tdf&, Tdf&, uint32_t, uint8_t& value, uint8_t, uint8_t d) override { value = uint8_t(d + step()); }
    // From a default of 0 the largest step gives 100, which an int8_t holds without changing sign.
    void visit(Tdf&, Tdf&, uint32_t, int8_t& value, int8_t, int8_t d) override { value = int8_t(d + step()); }
    void visit(Tdf&, Tdf&, uint32_t, bool& value, bool, bool defaultValue) override { value = !defaultValue; }
    void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfMapBase& value, const TdfMapBase&) override
    {
        // Two entries must exist before the members are visited, since the visit fills what is
        // there. With an empty map the keys and values would not be reached at all.
        ASSERT_TRUE(value.initMap(2));
        value.visitMembers(*this, root, parent, tag, value);
    }
    void visit(Tdf& root, Tdf& parent, uint32_t tag, TdfListBase& value, const TdfListBase&) override
    {
        // Sized first for the same reason as a map: the visit below hands the two new elements to
        // the overloads of their type.
        ASSERT_TRUE(value.initVector(2));
        value.visitMembers(*this, root, parent, tag, value);
    }

private:
    // Increments before it returns, so the first number is 1 and an offset made from it moves the
    // member. Several calls in one overload give several different numbers.
    uint32_t next() { return ++m_counter; }
    // 1 to 100: never a whole turn of an 8-bit member.
    uint32_t step() { return next() % 100 + 1; }

    // Kept across visits: a filler used for a second message goes on numbering where the first one
    // ended.
    uint32_t m_counter = 0;
};

// Lists the members (down to the leaves of nested messages) whose value equals the same
// member of the reference.
class DefaultsLeft final : public TdfVisitor
{
public:
    using TdfVisitor::visit;

    // Compares a message with another of the same class, usually a new one. Findings are appended
    // to the list, so a second comparison needs a fresh visitor if its result is to stand alone.
    bool visit(Tdf& value, const Tdf& reference) override
    {
        value.visit(*this, value, reference);
        return true;
    }
    bool visit(TdfUnion& value, const TdfUnion& reference) override
    {
        value.visit(*this, value, reference);
        return true;
    }
    // Counted as equal without looking, in step with the filler, which has no value for this kind.
    void visit(Tdf&, Tdf&, uint32_t tag, TimeValue&, const TimeValue&, const TimeValue&) override { note(tag, true); }
    void visit(Tdf&, Tdf&, uint32_t tag, FenraObjectId& v, const FenraObjectId& r) override
    {
        // One matching part is enough to report the whole id. A decode that restored the id but
        // dropped a type half is caught this way.
        note(tag, v.id == r.id || v.type.componentId == r.type.componentId || v.type.typeId == r.type.typeId);
    }
    void visit(Tdf&, Tdf&, uint32_t tag, FenraObjectType& v, const FenraObjectType& r) override
    {
        note(tag, v.componentId == r.componentId || v.typeId == r.typeId);
    }
    void visit(Tdf&, Tdf&, uint32_t tag, VariableTdf&, const VariableTdf&) override { note(tag, true); }
    void visit(Tdf&, Tdf&, uint32_t tag, TdfUnion& v, const TdfUnion& r) override
    {
        // Only the choice of shape is compared, for example 0 in a filled message against 127 in a
        // new one. Values inside the shape are left to the byte comparison in CheckClass.
        note(tag, v.getActiveMemberIndex() == r.getActiveMemberIndex());
    }
    // Goes down into the nested message, so a finding carries the tag of the inner leaf and not
    // that of the struct around it.
    void visit(Tdf& root, Tdf&, uint32_t, Tdf& v, const Tdf& r) override { v.visit(*this, root, r); }
    void visit(Tdf&, Tdf&, uint32_t tag, int32_t& v, int32_t r, const TdfEnumMap&, int32_t) override
    {
        note(tag, v == r);
    }
    void visit(Tdf&, Tdf&, uint32_t tag, TdfBlob& v, const TdfBlob& r) override
    {
        // The size decides first, so memcmp reads no more than both blobs hold, and two empty
        // blobs are equal without their pointers being used.
        note(tag, v.getSize() == r.getSize() &&
                      (v.getSize() == 0 || std::memcmp(v.getData(), r.getData(), v.getSize()) == 0));
    }
    void visit(Tdf&, Tdf&, uint32_t tag, TdfString& v, const TdfString& r, const char*, uint32_t) override
    {
        note(tag, std::strcmp(v.c_str(), r.c_str()) == 0);
    }
    void visit(Tdf&, Tdf&, uint32_t tag, TdfBitfield& v, const TdfBitfield& r) override
    {
        note(tag, v.getBits() == r.getBits());
    }
    void visit(Tdf&, Tdf&, uint32_t tag, float& v, float r, float) override { note(tag, v == r); }
    void visit(Tdf&, Tdf&, uint32_t tag, uint64_t& v, uint64_t r, uint64_t) override { note(tag, v == r); }
    void visit(Tdf&, Tdf&, uint32_t tag, int64_t& v, int64_t r, int64_t) override { note(tag, v == r); }
    void visit(Tdf&, Tdf&, uint32_t tag, uint32_t& v, uint32_t r, uint32_t) override { note(tag, v == r); }
    void visit(Tdf&, Tdf&, uint32_t tag, int32_t& v, int32_t r, int32_t) override { note(tag, v == r); }
    void visit(Tdf&, Tdf&, uint32_t tag, uint16_t& v, uint16_t r, uint16_t) override { note(tag, v == r); }
    void visit(Tdf&, Tdf&, uint32_t tag, int16_t& v, int16_t r, int16_t) override { note(tag, v == r); }
    void visit(Tdf&, Tdf&, uint32_t tag, uint8_t& v, uint8_t r, uint8_t) override { note(tag, v == r); }
    void visit(Tdf&, Tdf&, uint32_t tag, int8_t& v, int8_t r, int8_t) override { note(tag, v == r); }
    void visit(Tdf&, Tdf&, uint32_t tag, bool& v, bool r, bool) override { note(tag, v == r); }
    void visit(Tdf&, Tdf&, uint32_t tag, TdfMapBase& v, const TdfMapBase& r) override
    {
        // Sizes are enough here: a filled map has two entries and a new one has none, so there are
        // no partners to compare entry by entry. Changed entries show up when the encoded bytes
        // are compared.
        note(tag, v.mapSize() == r.mapSize());
    }
    void visit(Tdf&, Tdf&, uint32_t tag, TdfListBase& v, const TdfListBase& r) override
    {
        // Like maps, lists are judged by their length, and their elements are not visited.
        note(tag, v.vectorSize() == r.vectorSize());
    }

    // Tags in visit order, repeats included, since nested messages of different kinds can use the
    // same tag. Tests compare the whole vector or its length.
    std::vector<std::string> same;

private:
    // Called for each compared member, but records just the equal ones. The tag is written in the
    // form the class table uses, so that a failure text can be searched for there.
    void note(uint32_t tag, bool equal)
    {
        if (!equal)
            return;
        char hex[16];
        std::snprintf(hex, sizeof(hex), "0x%08X", tag);
        same.emplace_back(hex);
    }
};

// Base of the tests below. The counting allocator lets them both refuse allocations and prove that
// messages, clones and union members are released.
class GameManagerMessages : public ::testing::Test
{
protected:
    CountingAllocator allocator;
    // Declared after the allocator whose address it takes. Members are destroyed in reverse order,
    // so the allocator outlives it.
    ScopedMemoryGroups groups{&allocator};

    // Runs after the locals of the test body are gone, so a message still counted here was leaked.
    // A clone that a test forgets to delete fails that test.
    void TearDown() override { EXPECT_EQ(allocator.liveCount(), 0u); }
};

// Names, member table, and a round trip of a filled instance through Heat2, clone and copy.
template <class T> void CheckClass(const std::string& name, const char* members)
{
    // The constructor argument is the memory group. This instance stays untouched and is the
    // yardstick for both DefaultsLeft comparisons below.
    T fresh(1);
    EXPECT_EQ(fresh.getClassName(), name);
    EXPECT_EQ(fresh.getFullClassName(), "Fenra::GameManager::" + name);
    // The list puts tag, kind and default of the members into one text in visit order. A moved
    // member, a changed string limit or another default therefore shows as a difference in a
    // single comparison.
    MemberList list;
    list.visit(fresh, fresh);
    EXPECT_EQ(list.text, members) << name;

    T filled(1);
    MessageFiller filler;
    filler.visit(filled, filled);
    // Proves the filler first. If a member kept its default here, the round trip could drop it and
    // the later checks would still pass.
    DefaultsLeft unfilled;
    unfilled.visit(filled, fresh);
    EXPECT_EQ(unfilled.same, std::vector<std::string>()) << name << ": members the filler left at their defaults";

    const std::vector<uint8_t> bytes = EncodeHeat2(filled);
    T decoded(1);
    // An assertion that fails leaves only this function, and the caller goes on with the next
    // class.
    ASSERT_EQ(DecodeHeat2(bytes, decoded), 0u) << name;
    // The decoded message is held against the new one, not the filled one: a member equal to its
    // default after decoding did not arrive.
    DefaultsLeft lost;
    lost.visit(decoded, fresh);
    EXPECT_EQ(lost.same, std::vector<std::string>()) << name << ": members the round trip lost";
    // Encoding once more finds what DefaultsLeft does not look into, such as wrong values inside
    // unions, lists and maps, or a value that arrived changed but not at its default.
    EXPECT_EQ(EncodeHeat2(decoded), bytes) << name;

    // A group other than that of the source shows that the clone takes the requested group and
    // does not inherit 1. The caller owns the clone, hence the delete below.
    Tdf* clone = filled.clone(0x81);
    ASSERT_NE(clone, nullptr) << name;
    EXPECT_EQ(clone->getMemoryGroup(), 0x81);
    EXPECT_EQ(EncodeHeat2(*clone), bytes) << name;
    delete clone;

    T copy(2);
    // The target already exists in group 2 and has to stay there: a copy carries the members over
    // but not the memory group of the source.
    ASSERT_TRUE(filled.copyInto(copy)) << name;
    EXPECT_EQ(copy.getMemoryGroup(), 2);
    EXPECT_EQ(EncodeHeat2(copy), bytes) << name;
}

// One class to check. The function pointer hides the class behind a common type, so that one array
// and one loop can cover them all.
struct ClassRow
{
    const char* name;
    const char* members;
    // Gets the name and the member text of its own row back as arguments, because a plain function
    // pointer cannot carry them.
    void (*check)(const std::string& name, const char* members);
};

// The class is spelled once, and the text made from it is what getClassName must return. The same
// spelling picks the CheckClass instance, so a row cannot pair one class with the name of another.
#define GM_CLASS_ROW(Class, members) ClassRow{#Class, members, &CheckClass<Class>}

// Each class's members in visit order, as the service's tables give them: tag, kind, default.
const ClassRow kClasses[] = {
    GM_CLASS_ROW(ReplicatedGameData, "0x864B6E00 list|0x874D3200 map|0x8E1C0000 list|0x8F2A7400 map|0x9E990000 uint32 0|0x9EE86D00 string 33|0x9F0DA800 uint64 0|0x9F397400 bitfield|0x9F3A6400 uint64 0|0x9F3D2100 enum 0|0x9F4E7000 string 33|0xA2E97400 list|0xA3397300 uint32 4294967295|0xA67BAF00 bool false|0xB61D3200 map|0xB6387000 uint16 0|0xBB1BF300 struct|0xBB4BF000 enum 0|0xC27A6400 string 37|0xC27CF200 blob|0xC28CF400 struct|0xC3387300 string 65|0xC6387000 uint16 0|0xCE596400 uint32 0|0xD2387000 list|0xD28CF400 struct|0xD75A6400 string 37|0xDAFA7000 enum 0|0xDB3D3200 string 65|0xE2EBA300 blob|0xE3397300 blob"),
    GM_CLASS_ROW(ReplicatedGamePlayer, "0x8ACBE200 blob|0x978A6400 uint64 0|0x9E990000 uint32 0|0xB2F8C000 uint32 0|0xBA1B6500 string 257|0xC21D3400 map|0xC2990000 int64 0|0xC2E97400 union|0xCE990000 uint8 0|0xCECBF400 enum 0|0xCF487400 enum 0|0xD2586D00 uint16 65535|0xD2993800 uint16 65535|0xD29B6500 int64 0|0xD67A6400 objectid|0xD6990000 uint32 4294967295"),
    GM_CLASS_ROW(HostInfo, "0xA30A6400 int64 0|0xA33B3400 uint8 0"),
    GM_CLASS_ROW(TeamCapacity, "0xD2387000 uint16 0|0xD2990000 uint16 0|0xD2993800 uint16 0"),
    GM_CLASS_ROW(CreateGameRequest, "0x864B6E00 list|0x874D3200 map|0x8B4C2C00 objectid|0x8F2A7400 map|0x9E3D3200 string 65|0x9EE86D00 string 33|0x9F397400 bitfield|0x9F4E7000 string 33|0x9F5CAC00 string 256|0xA2E97400 list|0xA67BAF00 bool false|0xB61D3200 map|0xBB4BF000 enum 0|0xC21D3400 map|0xC2387000 list|0xC27A6400 string 37|0xC27CE300 blob|0xC2D87800 uint16 0|0xC6387000 uint16 0|0xCA7A6400 uint32 0|0xCE587400 list|0xCE992C00 list|0xCECBF400 enum 0|0xD2387000 list|0xD2586D00 uint16 65535|0xD2993800 uint16 65535|0xDAFA7000 enum 0|0xDB3D3200 string 65"),
    GM_CLASS_ROW(CreateGameResponse, "0x9E990000 uint32 0"),
    GM_CLASS_ROW(JoinGameRequest, "0x874D3200 map|0x8B4C2C00 objectid|0x9E990000 uint32 0|0x9F697200 string 65|0xAAD97400 enum 0|0xC2E97400 union|0xCECBF400 enum 0|0xD2586D00 uint16 65535|0xD2993800 uint16 65535|0xD7397200 struct"),
    GM_CLASS_ROW(JoinGameResponse, "0x9E990000 uint32 0"),
    GM_CLASS_ROW(JoinGameByUserListRequest, "0x874D3200 map|0x9E990000 uint32 0|0x9F697200 string 65|0xAAD97400 enum 0|0xC2CCF400 list|0xC2E97400 union|0xCECBF400 enum 0|0xD2586D00 uint16 65535|0xD2993800 uint16 65535"),
    GM_CLASS_ROW(JoinGameByGroupMasterRequest, "0xAAC96100 bool true|0xAB297100 struct|0xCE992C00 list"),
    GM_CLASS_ROW(LeaveGameByGroupMasterRequest, "0x8EED3800 uint16 0|0x9E990000 uint32 0|0xCE992C00 list"),
    GM_CLASS_ROW(DestroyGameRequest, "0x9E990000 uint32 0|0xCA587300 enum 0"),
    GM_CLASS_ROW(DestroyGameResponse, "0x9E990000 uint32 0"),
    GM_CLASS_ROW(RemovePlayerRequest, "0x8B4C2C00 objectid|0x8EED3800 uint16 0|0x9E990000 uint32 0|0xC2990000 int64 0|0xCA587300 enum 0"),
    GM_CLASS_ROW(BanPlayerRequest, "0x8EED3800 uint16 0|0x9E990000 uint32 0|0xC2990000 int64 0"),
    GM_CLASS_ROW(UpdateAdminListRequest, "0x9E990000 uint32 0|0xC2990000 int64 0"),
    GM_CLASS_ROW(AdvanceGameStateRequest, "0x9E990000 uint32 0|0x9F3D2100 enum 0"),
    GM_CLASS_ROW(SetGameSettingsRequest, "0x9E990000 uint32 0|0x9F397400 bitfield"),
    GM_CLASS_ROW(SetPlayerCapacityRequest, "0x9E990000 uint32 0|0xC2387000 list|0xD2387000 list"),
    GM_CLASS_ROW(SetGameAttributesRequest, "0x874D3200 map|0x9E990000 uint32 0"),
    GM_CLASS_ROW(SetPlayerAttributesRequest, "0x874D3200 map|0x9E990000 uint32 0|0xC2990000 int64 0"),
    GM_CLASS_ROW(SetPlayerCustomDataRequest, "0x8E487400 blob|0x9E990000 uint32 0|0xC2990000 int64 0"),
    GM_CLASS_ROW(SetPlayerTeamRequest, "0x9E990000 uint32 0|0xC2990000 int64 0|0xD2586D00 uint16 0|0xD2993800 uint16 0"),
    GM_CLASS_ROW(ChangeTeamIdRequest, "0x9E990000 uint32 0|0xBB4A6400 uint16 0|0xBF4A6400 uint16 0|0xD2993800 uint16 0"),
    GM_CLASS_ROW(MigrateHostRequest, "0x9E990000 uint32 0|0xA2FCF400 int64 0"),
    GM_CLASS_ROW(UpdateGameHostMigrationStatusRequest, "0x9E990000 uint32 0|0xB74E7000 enum 0"),
    GM_CLASS_ROW(UpdateGameSessionRequest, "0x9E990000 uint32 0|0xE2EBA300 blob|0xE3397300 blob"),
    GM_CLASS_ROW(UpdateMeshConnectionRequest, "0x9E990000 uint32 0|0xD21CA700 list"),
    GM_CLASS_ROW(PlayerConnectionStatus, "0x9AC9F300 bitfield|0xC2990000 int64 0|0xCF487400 enum 0"),
    GM_CLASS_ROW(SetNetworkQosRequest, "0xBB1BF300 struct"),
    GM_CLASS_ROW(RemovePlayerMasterRequest, "0x8EED3800 uint16 0|0x9E990000 uint32 0|0xBA990000 int64 0|0xC2990000 int64 0|0xCA587300 enum 0"),
    GM_CLASS_ROW(RemovePlayerMasterResponse, "0x9E990000 uint32 0|0x9F0B3900 struct"),
    GM_CLASS_ROW(BanPlayerMasterRequest, "0x8EED3800 uint16 0|0x9E990000 uint32 0|0xBA990000 int64 0|0xC2990000 int64 0"),
    GM_CLASS_ROW(RegisterDynamicDedicatedServerCreatorRequest, "0xB2D87000 map"),
    GM_CLASS_ROW(MachineLoadCapacity, "0x8E1C0000 uint32 0|0xC3387300 string 65"),
    GM_CLASS_ROW(ReplayGameRequest, "0x9E990000 uint32 0"),
    GM_CLASS_ROW(ReturnDedicatedServerToPoolRequest, "0x9E990000 uint32 0"),
    GM_CLASS_ROW(RegisterDynamicDedicatedServerCreatorResponse, "0xB6CCF400 list"),
    GM_CLASS_ROW(UnregisterDynamicDedicatedServerCreatorRequest, "0xB6CCF400 list"),
    GM_CLASS_ROW(UnregisterDynamicDedicatedServerCreatorResponse, "0xB6CCF400 list"),
    GM_CLASS_ROW(RankedGameRulePrefs, "0xD28B2400 string 33|0xDA1B3500 enum 0"),
    GM_CLASS_ROW(GameSizeRulePrefs, "0xA73CE700 uint8 0|0xC2387000 uint16 1|0xC23BB400 uint16 1|0xC2DA6E00 uint16 1|0xD28B2400 string 33"),
    GM_CLASS_ROW(RosterSizeRulePrefs, "0xC2387000 uint16 65535|0xC2DA6E00 uint16 0"),
    GM_CLASS_ROW(TeamSizeRulePrefs, "0xCE4A6600 uint16 0|0xD28B2400 string 33|0xD2990000 uint16 0|0xD2D87000 list"),
    GM_CLASS_ROW(TeamSizeRequirements, "0xC2387000 uint16 0|0xC23BB400 uint16 0|0xC2DA6E00 uint16 0|0xD2990000 uint16 0"),
    GM_CLASS_ROW(SkillRulePrefs, "0xCEB93300 int32 0|0xCEBCAE00 string 33|0xCF6BF200 enum 0|0xD28B2400 string 33"),
    GM_CLASS_ROW(DNFRulePrefs, "0x92E98000 int32 101"),
    GM_CLASS_ROW(HostBalancingRulePrefs, "0xD28B2400 string 33"),
    GM_CLASS_ROW(HostViabilityRulePrefs, "0xD28B2400 string 33"),
    GM_CLASS_ROW(PingSiteRulePrefs, "0xD28B2400 string 33"),
    GM_CLASS_ROW(GeoLocationRuleCriteria, "0xD28B2400 string 33"),
    GM_CLASS_ROW(GenericRulePrefs, "0xBA1B6500 string 33|0xD28B2400 string 33|0xDA1B3500 list"),
    GM_CLASS_ROW(UEDRuleCriteria, "0x8F686C00 int32 -2147483648|0xBA1B6500 string 33|0xBF686C00 int32 -2147483648|0xD28B2400 string 33"),
    GM_CLASS_ROW(PlaylistCriteria, "0xC2C87900 int32 0|0xD28B2400 string 33"),
    GM_CLASS_ROW(CarCriteria, "0x8E1CB400 int32 0|0xD28B2400 string 33"),
    GM_CLASS_ROW(MatchmakingCustomCriteriaData, "0x8E1CB400 struct|0xC2C87900 struct"),
    GM_CLASS_ROW(GameSizeRuleStatus, "0xC2D87800 uint32 0|0xC2DA6E00 uint32 0"),
    GM_CLASS_ROW(TeamSizeRuleStatus, "0xD2586D00 list"),
    GM_CLASS_ROW(TeamSizeStatus, "0xD2586D00 uint16 0|0xD2D87800 uint16 0|0xD2DA6E00 uint16 0"),
    GM_CLASS_ROW(SkillRuleStatus, "0xBA1B6500 string 33|0xCEBB6E00 int32 0|0xCEBB7800 int32 0"),
    GM_CLASS_ROW(RankRuleStatus, "0xCB686C00 uint8 0"),
    GM_CLASS_ROW(DNFRuleStatus, "0xB64BA600 int32 0|0xE24BA600 int32 0"),
    GM_CLASS_ROW(HostBalanceRuleStatus, "0x8B686C00 enum 0"),
    GM_CLASS_ROW(HostViabilityRuleStatus, "0xDB686C00 enum 0"),
    GM_CLASS_ROW(PingSiteRuleStatus, "0xDA1B3500 list"),
    GM_CLASS_ROW(GenericRuleStatus, "0xBA1B6500 string 33|0xDA1B3500 list"),
    GM_CLASS_ROW(GeoLocationRuleStatus, "0x929CF400 uint32 0"),
    GM_CLASS_ROW(UEDRuleStatus, "0x86D87800 int32 0|0x86DA6E00 int32 0|0xB7596400 int32 0|0xBA1B6500 string 33"),
    GM_CLASS_ROW(FindGameStatus, "0x9EED6D00 uint32 0"),
    GM_CLASS_ROW(CreateGameStatus, "0x976CF400 bitfield|0xB6DCEE00 uint32 0|0xBAFB7000 uint32 0"),
    GM_CLASS_ROW(MatchmakingCustomAsyncStatus, ""),
    GM_CLASS_ROW(PlaylistRuleStatus, ""),
    GM_CLASS_ROW(MatchmakingAsyncStatus, "0x8E7CC000 struct|0x8F5CF400 struct|0x92E9B300 struct|0x9A7CC000 struct|0x9E5BF300 struct|0x9F292100 map|0x9F3CA400 struct|0xA22CA400 struct|0xA36CA400 struct|0xC33CB300 struct|0xCB292100 struct|0xCEBCB300 map|0xD33CB300 struct|0xD6593300 map"),
    GM_CLASS_ROW(NotifyMatchmakingAsyncStatus, "0x873A6C00 list|0xB73A6400 uint32 0|0xD73A6400 uint32 4294967295"),
    GM_CLASS_ROW(StartMatchmakingRequest, "0x874D3200 map|0x8B4C2C00 objectid|0x8F2A7400 struct|0x935C8000 uint32 0|0x963CA900 map|0x9EE86D00 string 33|0x9F397400 bitfield|0x9F697200 string 65|0xA67BAF00 bool false|0xB6F92500 bitfield|0xBB4BF000 enum 0|0xC21D3400 map|0xC2CCF400 list|0xC2D87800 uint16 0|0xC2E97400 union|0xC6387000 uint16 0|0xCE992C00 list|0xDAFA7000 enum 0"),
    GM_CLASS_ROW(StartMatchmakingResponse, "0xB73A6400 uint32 0"),
    GM_CLASS_ROW(MatchmakingCriteriaError, "0xB739C000 string 161"),
    GM_CLASS_ROW(CancelMatchmakingRequest, "0xB73A6400 uint32 0"),
    GM_CLASS_ROW(NotifyMatchmakingFailed, "0xB61E2600 uint32 0|0xB73A6400 uint32 0|0xCB3B3400 enum 0|0xD73A6400 uint32 4294967295"),
    GM_CLASS_ROW(MatchmakingSetupContext, "0x9A9D0000 uint32 0|0xB61E2600 uint32 0|0xB73A6400 uint32 0|0xCB3B3400 enum 0|0xD73A6400 uint32 4294967295"),
    GM_CLASS_ROW(IndirectMatchmakingSetupContext, "0x9A9D0000 uint32 0|0x9F2A6400 objectid|0xB61E2600 uint32 0|0xB73A6400 uint32 0|0xCB3B3400 enum 0|0xD73A6400 uint32 4294967295"),
    GM_CLASS_ROW(MatchmakingDedicatedServerOverrideRequest, "0x9E990000 uint32 0|0xC2990000 int64 0"),
    GM_CLASS_ROW(NumOfMatchmakingResponse, "0xBAFB6D00 uint32 0"),
    GM_CLASS_ROW(PredefinedRuleConfig, "0xCAEB6500 string 33|0xD28B3300 list|0xDE7A3400 uint32 0"),
    GM_CLASS_ROW(PredefinedPingSiteRuleConfig, "0xC24CA300 struct|0xC2FCF600 list"),
    GM_CLASS_ROW(GenericRuleConfig, "0x86EB6500 string 33|0x874E7000 enum 0|0xC2FCF600 list|0xCAEB6500 string 33|0xD28B3300 list|0xDE7A3400 uint32 0"),
    GM_CLASS_ROW(GetMatchmakingConfigResponse, "0x9ECCF400 list|0xC30CF200 struct|0xCACCF400 list"),
    GM_CLASS_ROW(DatalessSetupContext, "0x923D3800 enum 0"),
    GM_CLASS_ROW(ResetDedicatedServerSetupContext, "0x972C8000 uint32 0"),
    GM_CLASS_ROW(IndirectJoinGameSetupContext, "0x9F2A6400 objectid"),
    GM_CLASS_ROW(NotifyGameSetup, "0x9E1B6500 struct|0xC32BF300 list|0xCA587300 union"),
    GM_CLASS_ROW(NotifyGameReset, "0x921D2100 struct"),
    GM_CLASS_ROW(NotifyPlayerJoining, "0x9E990000 uint32 0|0xC2487400 struct"),
    GM_CLASS_ROW(NotifyPlayerJoinCompleted, "0x9E990000 uint32 0|0xC2990000 int64 0"),
    GM_CLASS_ROW(NotifyPlayerRemoved, "0x8EED3800 uint16 0|0x9E990000 uint32 0|0xC2990000 int64 0|0xCA587300 enum 0"),
    GM_CLASS_ROW(NotifyGameRemoved, "0x9E990000 uint32 0|0xCA587300 enum 0"),
    GM_CLASS_ROW(NotifyGameCreated, "0x9E990000 uint32 0"),
    GM_CLASS_ROW(NotifyHostMigrationFinished, "0x9E990000 uint32 0"),
    GM_CLASS_ROW(NotifySelectedAsHost, "0x9E990000 uint32 0"),
    GM_CLASS_ROW(NotifyGameStateChange, "0x9E990000 uint32 0|0x9F3D2100 enum 0"),
    GM_CLASS_ROW(NotifyGameSettingsChange, "0x874D3200 bitfield|0x9E990000 uint32 0"),
    GM_CLASS_ROW(NotifyGameCapacityChange, "0x8E1C0000 list|0x9E990000 uint32 0|0xD2586D00 list"),
    GM_CLASS_ROW(NotifyGameAttribChange, "0x874D3200 map|0x9E990000 uint32 0"),
    GM_CLASS_ROW(NotifyPlayerAttribChange, "0x874D3200 map|0x9E990000 uint32 0|0xC2990000 int64 0"),
    GM_CLASS_ROW(NotifyPlayerCustomDataChange, "0x8E487400 blob|0x9E990000 uint32 0|0xC2990000 int64 0"),
    GM_CLASS_ROW(NotifyGamePlayerStateChange, "0x9E990000 uint32 0|0xC2990000 int64 0|0xCF487400 enum 0"),
    GM_CLASS_ROW(NotifyGamePlayerTeamChange, "0x9E990000 uint32 0|0xC2990000 int64 0|0xD2586D00 uint16 0|0xD2993800 uint16 0"),
    GM_CLASS_ROW(NotifyGameTeamIdChange, "0x9E990000 uint32 0|0xBB4A6400 uint16 0|0xBF4A6400 uint16 0|0xD2993800 uint16 0"),
    GM_CLASS_ROW(NotifyAdminListChange, "0x86CCF400 int64 0|0x9E990000 uint32 0|0xBF097200 enum 0|0xD6990000 int64 0"),
    GM_CLASS_ROW(NotifyHostMigrationStart, "0x9E990000 uint32 0|0xA2FCF400 int64 0|0xC2DA6700 enum 0|0xCECBF400 uint8 0"),
    GM_CLASS_ROW(NotifyPlatformHostInitialized, "0x9E990000 uint32 0|0xC28CF400 uint8 0"),
    GM_CLASS_ROW(NotifyGameReportingIdChange, "0x9E990000 uint32 0|0x9F2A6400 uint64 0"),
    GM_CLASS_ROW(GameSessionUpdatedNotification, "0x9E990000 uint32 0|0xE2EBA300 blob|0xE3397300 blob"),
    GM_CLASS_ROW(NotifyCreateDynamicDedicatedServerGame, "0x9F297100 struct|0xB6990000 string 37"),
    GM_CLASS_ROW(GameBrowserGameData, "0x864B6E00 list|0x874D3200 map|0x8E1C0000 list|0x8F2A7400 map|0x9E990000 uint32 0|0x9EE86D00 string 33|0x9F397400 bitfield|0x9F3D2100 enum 0|0xA2E97400 list|0xA2FCF400 int64 0|0xC23BB400 list|0xC33A6400 string 37|0xC6387000 uint16 0|0xC63BB400 uint16 0|0xCAFCF400 list|0xCE990000 uint64 0|0xD29BA600 list|0xDAFA7000 enum 0|0xDB3D3200 string 65"),
    GM_CLASS_ROW(GameBrowserPlayerData, "0x978A6400 uint64 0|0xB2F8C000 uint32 0|0xBA1B6500 string 257|0xC21D3400 map|0xC2990000 int64 0|0xD2990000 uint16 0|0xD2993800 uint16 0"),
    GM_CLASS_ROW(GameBrowserTeamInfo, "0xD2387000 uint16 0|0xD2990000 uint16 0|0xD33EA500 uint16 0"),
    GM_CLASS_ROW(GameBrowserMatchData, "0x9A9D0000 uint32 0|0x9E1B4000 struct"),
    GM_CLASS_ROW(GameBrowserDataList, "0x9E487400 list"),
    GM_CLASS_ROW(GetGameListRequest, "0x92E86D00 string 17 default|0x9ECA6400 struct|0x9F697200 string 65|0xA67BAF00 bool false|0xB2387000 uint32 4294967295|0xBAFAAD00 bool true"),
    GM_CLASS_ROW(GetGameListResponse, "0x9ECA6400 uint32 0|0xB61E2600 uint32 0"),
    GM_CLASS_ROW(DestroyGameListRequest, "0x9ECA6400 uint32 0"),
    GM_CLASS_ROW(GetUserSetGameListSubscriptionRequest, "0xD73A6400 objectid"),
    GM_CLASS_ROW(NotifyGameListUpdate, "0x92FBA500 uint8 0|0x9ECA6400 uint32 0|0xCA5B7600 list|0xD7093400 list"),
    GM_CLASS_ROW(GetGameDataFromIdRequest, "0x92E86D00 string 17 default|0x9ECCF400 list"),
    GM_CLASS_ROW(GetFullGameDataRequest, "0x9E992C00 list|0xC2992C00 list"),
    GM_CLASS_ROW(GetFullGameDataResponse, "0xB2786D00 list"),
    GM_CLASS_ROW(ListGamesResponse, "0xB2786D00 list"),
    GM_CLASS_ROW(ListGameData, "0x9E1B6500 struct|0xC32BF300 list"),
    GM_CLASS_ROW(GameManagerCensusData, "0x867B8000 uint32 0|0x9E18E400 list|0xAB0B8000 uint32 0|0xB33B8000 uint32 0|0xB6DCEE00 uint32 0"),
    GM_CLASS_ROW(GameAttributeCensusData, "0x874D2E00 string 33|0x874D3600 string 257|0xBAF9A700 uint32 0|0xBAF9B000 uint32 0"),
    GM_CLASS_ROW(NumOfPlayerSessionsResponse, "0xBAFB6D00 uint32 0"),
    GM_CLASS_ROW(MatchmakingCriteriaData, "0x8F5CF400 struct|0x92E98000 struct|0x9E5BC000 struct|0xBA1D0000 struct|0xC33C8000 struct|0xCA1BAB00 struct|0xCACCF400 list|0xCB3EB200 struct|0xCE9EA500 struct|0xCEBB3A00 list|0xD2586D00 struct|0xD6590000 map|0xDA986200 struct"),
};

TEST_F(GameManagerMessages, EveryClassHasTheServiceMembersAndSurvivesARoundTrip)
{
    for (const ClassRow& row : kClasses)
    {
        // Adds the class name to every failure inside CheckClass, including those whose own
        // message does not mention it.
        SCOPED_TRACE(row.name);
        row.check(row.name, row.members);
    }
}

// A message read from a payload that holds only a game id, 77, or made new.
std::vector<uint8_t> GameIdOnly()
{
    // This response has one member, tag 0x9E990000, which many messages also use for their game
    // id. The payload can therefore be read into any of them: those with the tag get 77, and for
    // the others it holds nothing they know.
    CreateGameResponse response(1);
    response.setGameId(77u);
    return EncodeHeat2(response);
}
template <class T, class Read> uint64_t ReadFrom(bool decoded, Read read)
{
    T object(1);
    if (decoded)
    {
        // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(DecodeHeat2(GameIdOnly(), object), 0u);
    }
    // The getter runs while the object is alive and its result is reduced to a number, so nothing
    // refers to the object after the return.
    return read(object);
}
// The plus sign turns the lambda, which captures nothing, into a plain function pointer that a
// table can hold. The getter may be a chain such as
// getPlayerNetworkAddress().getActiveMemberIndex, because the macro adds the last pair of
// parentheses itself.
#define GM_MEMBER(Class, getter) +[](bool decoded) { return ReadFrom<Class>(decoded, [](Class& m) { return uint64_t(m.getter()); }); }

TEST_F(GameManagerMessages, MembersANewOrDecodedMessageStartsWith)
{
    const struct
    {
        const char* what;
        // Reads the member from a new message for false, and from one that has decoded the game-id
        // payload for true.
        uint64_t (*read)(bool decoded);
        // The value given by construction. It can differ from the default in the member table: a
        // new JoinGameRequest has join method 1, although the table gives that enumeration a
        // default of 0.
        uint64_t whenNew;
        // The value after a decode in which only the game id was present. A direct member falls to
        // its table default, so the join method goes from 1 to 0; a member of an absent nested
        // record keeps what it had, so the join method inside a group join stays 1. Negative
        // numbers are sign-extended in both columns, which is why INT32_MIN passes through int64_t
        // first.
        uint64_t whenDecoded;
    } cases[] = {
        {"record value 2", GM_MEMBER(ReplicatedGameData, getValue2), 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"record game id", GM_MEMBER(ReplicatedGameData, getGameId), 0, 77},
        {"record state", GM_MEMBER(ReplicatedGameData, getGameState), 0, 0},
        {"player team id", GM_MEMBER(ReplicatedGamePlayer, getTeamId), 0xFFFF, 0xFFFF},
        {"player team index", GM_MEMBER(ReplicatedGamePlayer, getTeamIndex), 0xFFFF, 0xFFFF},
        {"player value 2", GM_MEMBER(ReplicatedGamePlayer, getValue2), 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"player address", GM_MEMBER(ReplicatedGamePlayer, getPlayerNetworkAddress().getActiveMemberIndex), 127, 127},
        {"create team id", GM_MEMBER(CreateGameRequest, getTeamId), 0xFFFF, 0xFFFF},
        {"create team index", GM_MEMBER(CreateGameRequest, getTeamIndex), 0xFFFF, 0xFFFF},
        {"create settings", GM_MEMBER(CreateGameRequest, getGameSettings().getBits), 0, 0},
        {"join method", GM_MEMBER(JoinGameRequest, getJoinMethod), 1, 0},
        {"join game id", GM_MEMBER(JoinGameRequest, getGameId), 0, 77},
        {"join team id", GM_MEMBER(JoinGameRequest, getTeamId), 0xFFFF, 0xFFFF},
        {"join team index", GM_MEMBER(JoinGameRequest, getTeamIndex), 0xFFFF, 0xFFFF},
        {"user-list join method", GM_MEMBER(JoinGameByUserListRequest, getJoinMethod), 1, 0},
        {"user-list team id", GM_MEMBER(JoinGameByUserListRequest, getTeamId), 0xFFFF, 0xFFFF},
        {"user-list team index", GM_MEMBER(JoinGameByUserListRequest, getTeamIndex), 0xFFFF, 0xFFFF},
        {"group join flag", GM_MEMBER(JoinGameByGroupMasterRequest, getFlag), 1, 1},
        {"group join's own join method", GM_MEMBER(JoinGameByGroupMasterRequest, getJoinRequest().getJoinMethod), 1, 1},
        {"remove reason", GM_MEMBER(RemovePlayerRequest, getReason), 0, 0},
        {"remove game id", GM_MEMBER(RemovePlayerRequest, getGameId), 0, 77},
        {"team change new id", GM_MEMBER(ChangeTeamIdRequest, getNewTeamId), 0, 0},
        {"team change old id", GM_MEMBER(ChangeTeamIdRequest, getOldTeamId), 0, 0},
        {"team change index", GM_MEMBER(ChangeTeamIdRequest, getTeamIndex), 0, 0},
        {"set team id", GM_MEMBER(SetPlayerTeamRequest, getTeamId), 0, 0},
        {"mesh status list", GM_MEMBER(UpdateMeshConnectionRequest, getMeshConnectionStatusList().vectorSize), 0, 0},
        {"ranked value", GM_MEMBER(RankedGameRulePrefs, getDesiredRankedGameValue), 1, 0},
        {"game size max", GM_MEMBER(GameSizeRulePrefs, getMaxPlayerCount), 1, 1},
        {"game size desired", GM_MEMBER(GameSizeRulePrefs, getDesiredPlayerCount), 1, 1},
        {"game size min", GM_MEMBER(GameSizeRulePrefs, getMinPlayerCount), 1, 1},
        {"roster max", GM_MEMBER(RosterSizeRulePrefs, getMaxPlayerCount), 0xFFFF, 0xFFFF},
        {"roster min", GM_MEMBER(RosterSizeRulePrefs, getMinPlayerCount), 0, 0},
        {"finish rate", GM_MEMBER(DNFRulePrefs, getDNFValue), 101, 101},
        {"UED lower limit", GM_MEMBER(UEDRuleCriteria, getLowerLimit), uint64_t(int64_t(INT32_MIN)), uint64_t(int64_t(INT32_MIN))},
        {"UED upper limit", GM_MEMBER(UEDRuleCriteria, getUpperLimit), uint64_t(int64_t(INT32_MIN)), uint64_t(int64_t(INT32_MIN))},
        {"skill override", GM_MEMBER(SkillRulePrefs, getSkillValueOverride), 0, 0},
        {"criteria ranked value (absent record kept)", GM_MEMBER(MatchmakingCriteriaData, getRankedGameRulePrefs().getDesiredRankedGameValue), 1, 1},
        {"status user session", GM_MEMBER(NotifyMatchmakingAsyncStatus, getUserSessionId), 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"status session", GM_MEMBER(NotifyMatchmakingAsyncStatus, getSessionId), 0, 0},
        {"status list", GM_MEMBER(NotifyMatchmakingAsyncStatus, getMatchmakingAsyncStatusList().vectorSize), 0, 0},
        {"create status flags", GM_MEMBER(CreateGameStatus, getCreateGameFlags().getBits), 0, 0},
        {"failure user session", GM_MEMBER(NotifyMatchmakingFailed, getUserSessionId), 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"setup user session", GM_MEMBER(MatchmakingSetupContext, getUserSessionId), 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"indirect setup user session", GM_MEMBER(IndirectMatchmakingSetupContext, getUserSessionId), 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"start without a group: every part of the id",
         +[](bool decoded) {
             // Written out because the macro reads one getter, and three parts matter here.
             return ReadFrom<StartMatchmakingRequest>(decoded, [](StartMatchmakingRequest& m) {
                 const FenraObjectId& group = m.getUserGroupId();
                 // The parts are joined by OR, so the result is 0 only if all of them are 0, and
                 // one comparison is enough.
                 return uint64_t(group.id) | group.type.componentId | group.type.typeId;
             });
         },
         0, 0},
        {"start duration", GM_MEMBER(StartMatchmakingRequest, getSessionDuration), 0, 0},
        {"start mode", GM_MEMBER(StartMatchmakingRequest, getSessionMode().getBits), 0, 0},
        {"start address", GM_MEMBER(StartMatchmakingRequest, getPlayerNetworkAddress().getActiveMemberIndex), 127, 127},
        {"start criteria ranked value", GM_MEMBER(StartMatchmakingRequest, getCriteriaData().getRankedGameRulePrefs().getDesiredRankedGameValue), 1, 1},
        {"generic rule attribute type", GM_MEMBER(GenericRuleConfig, getAttributeType), 0, 0},
        {"config generic rules", GM_MEMBER(GetMatchmakingConfigResponse, getGenericRules().vectorSize), 0, 0},
        {"config predefined rules", GM_MEMBER(GetMatchmakingConfigResponse, getPredefinedRules().vectorSize), 0, 0},
        {"config ping sites", GM_MEMBER(GetMatchmakingConfigResponse, getPingSiteRuleConfig().getPossibleValues().vectorSize), 0, 0},
        {"config ping thresholds", GM_MEMBER(GetMatchmakingConfigResponse, getPingSiteRuleConfig().getRuleConfig().getFitThresholdNames().vectorSize), 0, 0},
        {"config ping number", GM_MEMBER(GetMatchmakingConfigResponse, getPingSiteRuleConfig().getRuleConfig().getConfigValue), 0, 0},
        {"config ping name length", GM_MEMBER(GetMatchmakingConfigResponse, getPingSiteRuleConfig().getRuleConfig().getName().length), 0, 0},
        {"migration type", GM_MEMBER(NotifyHostMigrationStart, getMigrationType), 0, 0},
        {"setup reason", GM_MEMBER(NotifyGameSetup, getSetupReason().getActiveMemberIndex), 127, 127},
        {"setup game value 2", GM_MEMBER(NotifyGameSetup, getGameData().getValue2), 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"joining player team", GM_MEMBER(NotifyPlayerJoining, getJoiningPlayer().getTeamId), 0xFFFF, 0xFFFF},
        {"player team change id", GM_MEMBER(NotifyGamePlayerTeamChange, getTeamId), 0, 0},
        {"list capacity", GM_MEMBER(GetGameListRequest, getListCapacity), 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"list flag", GM_MEMBER(GetGameListRequest, getListFlag), 1, 1},
        {"list option flag", GM_MEMBER(GetGameListRequest, getOptionFlag), 0, 0},
        {"list configuration length", GM_MEMBER(GetGameListRequest, getListConfigName().length), 7, 7},
        {"game-data configuration length", GM_MEMBER(GetGameDataFromIdRequest, getListConfigName().length), 7, 7},
        {"list update flag", GM_MEMBER(NotifyGameListUpdate, getUpdateFlag), 0, 0},
        {"browser match game value", GM_MEMBER(GameBrowserMatchData, getGameData().getQueueCount), 0, 0},
        {"criteria finish rate", GM_MEMBER(MatchmakingCriteriaData, getDNFRulePrefs().getDNFValue), 101, 101},
    };
    for (const auto& c : cases)
    {
        // Both columns are read from separate objects, so the decode cannot disturb what is
        // expected of a new message.
        EXPECT_EQ(c.read(false), c.whenNew) << c.what << " of a new message";
        EXPECT_EQ(c.read(true), c.whenDecoded) << c.what << " of a decoded message";
    }
}

TEST_F(GameManagerMessages, ADecodeEmptiesListsAndMapsAndGivesNumbersTheirDefaults)
{
    // Read into a message that was filled before: what the payload lacks takes the defaults the
    // service gives, lists and maps are emptied.
    ReplicatedGamePlayer player(1);
    // The fill comes first so that the values found afterwards must have been written by the
    // decode. On a new message the same values would already be there from construction.
    MessageFiller filler;
    filler.visit(player, player);
    ASSERT_EQ(DecodeHeat2(GameIdOnly(), player), 0u);
    EXPECT_EQ(player.getGameId(), 77u);
    // 65535 is the default this member has in the player record. Other messages give the same tag
    // a default of 0, so the expected value depends on the class.
    EXPECT_EQ(player.getTeamId(), 0xFFFF);
    EXPECT_EQ(player.getTeamIndex(), 0xFFFF);
    EXPECT_EQ(player.getValue2(), 0xFFFFFFFFu);
    EXPECT_EQ(player.getPlayerId(), 0);
    EXPECT_EQ(player.getSlotId(), 0);
    EXPECT_EQ(int32_t(player.getPlayerState()), 0);
    // The filler had put two entries in, and absence on the wire removes them.
    EXPECT_EQ(player.getPlayerAttribs().mapSize(), 0u);

    JoinGameRequest join(1);
    // Set by hand so that the member holds a chosen method before the read. The decode brings it
    // to 0, the table default, and not to the 1 a new request starts with.
    join.setJoinMethod(JOIN_BY_PLAYER);
    // One entry is enough to tell an emptied map from one that was not touched.
    join.getPlayerAttribs().initMap(1);
    ASSERT_EQ(DecodeHeat2(GameIdOnly(), join), 0u);
    EXPECT_EQ(int32_t(join.getJoinMethod()), 0);
    EXPECT_EQ(join.getPlayerAttribs().mapSize(), 0u);

    ReplicatedGameData game(1);
    game.setValue2(5u);
    // These sizes only need to be above 0, since an empty list would look the same before and
    // after the decode.
    game.getAdminPlayerList().initVector(3);
    game.getTeamCapacities().initVector(2);
    ASSERT_EQ(DecodeHeat2(GameIdOnly(), game), 0u);
    EXPECT_EQ(game.getValue2(), 0xFFFFFFFFu);
    EXPECT_EQ(game.getAdminPlayerList().vectorSize(), 0u);
    EXPECT_EQ(game.getTeamCapacities().vectorSize(), 0u);
}

TEST_F(GameManagerMessages, TheTwoRecordsAreRegisteredUnderTheirIds)
{
    RegisterGameManagerStartupClasses();
    // Compared with itself and not with a fixed number, so classes registered elsewhere do not
    // upset the test. The second call must add nothing, which makes registration repeatable.
    const uint32_t count = getRegisteredTdfCount();
    RegisterGameManagerStartupClasses();
    EXPECT_EQ(getRegisteredTdfCount(), count);

    const struct
    {
        uint32_t id;
        // Kept as a pointer so that the lookup by id can be checked for returning exactly this
        // function, not just one that makes a similar object.
        TdfCreateFunction create;
        const char* fullName;
    } cases[] = {
        {0x3C1FCCF0u, &ReplicatedGameData::createTdf, "Fenra::GameManager::ReplicatedGameData"},
        {0xC86D3EA7u, &ReplicatedGamePlayer::createTdf, "Fenra::GameManager::ReplicatedGamePlayer"},
        {0x95EBFC4Du, &NumOfMatchmakingResponse::createTdf, "Fenra::GameManager::NumOfMatchmakingResponse"},
        {0x21239231u, &GameManagerCensusData::createTdf, "Fenra::GameManager::GameManagerCensusData"},
        {0xC943ECC3u, &NumOfPlayerSessionsResponse::createTdf, "Fenra::GameManager::NumOfPlayerSessionsResponse"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(findCreateFunction(c.id), c.create) << c.fullName;
        EXPECT_STREQ(findRegisteredClassName(c.id), c.fullName);
        // Goes through the registered function and not a constructor. The group passed in has to
        // reach the object, which is then deleted by its caller.
        Tdf* object = c.create(0x83);
        ASSERT_NE(object, nullptr) << c.fullName;
        EXPECT_EQ(object->getMemoryGroup(), 0x83);
        EXPECT_EQ(object->getTdfId(), c.id);
        EXPECT_TRUE(object->isRegisteredTdf());
        EXPECT_STREQ(object->getFullClassName(), c.fullName);
        delete object;
        // With allocations refused the function has to give back null. The flag is lowered again
        // before the next row, whose first creation must succeed.
        allocator.refuse = true;
        EXPECT_EQ(c.create(0x83), nullptr) << c.fullName;
        allocator.refuse = false;
    }
    // A player record made from its id is a record like any other.
    auto* player = static_cast<ReplicatedGamePlayer*>(findCreateFunction(0xC86D3EA7u)(1));
    ASSERT_NE(player, nullptr);
    // Shows that the constructor ran: memory that was merely cleared would read 0 here, not 65535.
    EXPECT_EQ(player->getTeamIndex(), 0xFFFF);
    delete player;

    HostInfo host(1);
    TeamCapacity team(1);
    CreateGameRequest create(1);
    GameAttributeCensusData attributeCensus(1);
    MatchmakingCriteriaData criteria(1);
    NotifyGameSetup setup(1);
    // The casts give the list a single element type. Messages without a registration answer with
    // id 0, so 0 cannot be used to identify a class.
    for (const Tdf* unregistered : {static_cast<const Tdf*>(&host), static_cast<const Tdf*>(&team),
                                    static_cast<const Tdf*>(&create), static_cast<const Tdf*>(&attributeCensus),
                                    static_cast<const Tdf*>(&criteria), static_cast<const Tdf*>(&setup)})
    {
        EXPECT_EQ(unregistered->getTdfId(), 0u) << unregistered->getClassName();
        EXPECT_FALSE(unregistered->isRegisteredTdf()) << unregistered->getClassName();
    }
}

TEST_F(GameManagerMessages, ACloneThatCannotBeAllocatedIsNull)
{
    ReplicatedGameData game(1);
    // Gives the clone a text to copy, which the second half of the test depends on.
    game.setGameName("Harbour run");
    allocator.refuse = true;
    EXPECT_EQ(game.clone(0x81), nullptr);
    allocator.refuse = false;
    // Made, but its texts cannot be: nothing half-copied is handed out.
    allocator.refuseAfter = int32_t(allocator.allocations + 1);
    // One more allocation is granted, which goes to the clone itself, and the copy of the name is
    // then refused. The clone must be released again inside the call, because the test receives
    // null and could not delete it; the live count in TearDown would show it.
    EXPECT_EQ(game.clone(0x81), nullptr);
    allocator.refuseAfter = -1;
}

TEST_F(GameManagerMessages, GameSettingsNameFourBitsAndKeepTheOthers)
{
    const struct
    {
        const char* name;
        uint32_t bit;
        // Member function pointers let the loop run the same steps for all the flags and compare
        // each one with the rest.
        void (GameSettings::*set)(bool);
        bool (GameSettings::*test)() const;
    } flags[] = {
        {"host migration", 0x10u, &GameSettings::setHostMigration, &GameSettings::testHostMigration},
        {"mesh 0x20", 0x20u, &GameSettings::setMeshSetting20, &GameSettings::testMeshSetting20},
        {"mesh 0x100", 0x100u, &GameSettings::setMeshSetting100, &GameSettings::testMeshSetting100},
        {"persisted game id", 0x400u, &GameSettings::setPersistedGameId, &GameSettings::testPersistedGameId},
    };
    for (const auto& flag : flags)
    {
        CreateGameRequest request(1);
        // Taken before the settings are assigned as a whole. The checks go through this reference,
        // so the assignment has to write into the same object and not replace it.
        GameSettings& settings = request.getGameSettings();
        // The pattern has bits 31, 10, 2, 1 and 0 set, among them one of the named flags, 0x400.
        // The bit under test is cleared first: for host migration the start value stays
        // 0x80000407, for the persisted game id it becomes 0x80000007.
        request.setGameSettings(0x80000407u & ~flag.bit);
        EXPECT_FALSE((settings.*flag.test)()) << flag.name;
        (settings.*flag.set)(true);
        EXPECT_TRUE((settings.*flag.test)()) << flag.name;
        // Compares the whole word, so neighbouring bits and those without a name are covered. Host
        // migration gives 0x80000417.
        EXPECT_EQ(settings.getBits(), (0x80000407u & ~flag.bit) | flag.bit) << flag.name;
        for (const auto& other : flags)
            if (other.bit != flag.bit)
            {
                // The other flags must read as in the pattern: true for 0x400 and false for 0x10,
                // 0x20 and 0x100. A setter or test that used the wrong mask fails here.
                EXPECT_EQ((settings.*other.test)(), (0x80000407u & other.bit) != 0) << flag.name << " " << other.name;
            }
        (settings.*flag.set)(false);
        // Clearing has to lead back to the start value exactly, with the unnamed bits still set.
        EXPECT_EQ(settings.getBits(), 0x80000407u & ~flag.bit) << flag.name;
    }
    EXPECT_EQ(GameSettings::kHostMigration, 0x10u);
    EXPECT_EQ(GameSettings::kMeshSetting20, 0x20u);
    EXPECT_EQ(GameSettings::kMeshSetting100, 0x100u);
    EXPECT_EQ(GameSettings::kPersistedGameId, 0x400u);
}

TEST_F(GameManagerMessages, AnAddressAlternativeIsThereOnlyWhileActive)
{
    ReplicatedGamePlayer player(1);
    NetworkAddress& address = player.getPlayerNetworkAddress();
    // A new address has no active shape, so both getters return null. Callers have to check the
    // pointer or the active index before they use it.
    EXPECT_EQ(address.getIpPairAddress(), nullptr);
    EXPECT_EQ(address.getIpAddress(), nullptr);
    address.switchActiveMember(kIpAddressMember);
    ASSERT_NE(address.getIpAddress(), nullptr);
    address.getIpAddress()->setIp(0x0A000002u);
    // Asked for again after the write: the getter hands out the stored record, so the value set
    // through the first pointer is still there.
    ASSERT_NE(address.getIpAddress(), nullptr);
    EXPECT_EQ(address.getIpPairAddress(), nullptr);
    EXPECT_EQ(address.getIpAddress()->getIp(), 0x0A000002u);
    address.switchActiveMember(kIpPairAddressMember);
    // Switching ends the earlier shape. Pointers obtained before the switch must not be used after
    // it.
    EXPECT_EQ(address.getIpAddress(), nullptr);
    ASSERT_NE(address.getIpPairAddress(), nullptr);
    // The new shape starts from its own defaults, and nothing of the address set above shows
    // through.
    EXPECT_EQ(address.getIpPairAddress()->getExternalAddress().getIp(), 0u);
}

TEST_F(GameManagerMessages, AnObjectIdIsSetFromItsIdAndItsTypeHalves)
{
    RemovePlayerRequest remove(1);
    // The id has 7 in its upper half and 9 in its lower one, so a setter that narrowed it to 32
    // bits would return 9.
    remove.setUserGroupId(int64_t(0x0000000700000009ll), uint16_t(4), uint16_t(3));
    EXPECT_EQ(remove.getUserGroupId().id, 0x0000000700000009ll);
    EXPECT_EQ(remove.getUserGroupId().type.componentId, 4);
    EXPECT_EQ(remove.getUserGroupId().type.typeId, 3);
    FenraObjectId whole;
    // Negative, to show that the sign is kept. The type halves change too, from 4 and 3 to 9 and
    // 2, so a part left over from the first call would be noticed.
    whole.id = -5;
    whole.type.componentId = 9;
    whole.type.typeId = 2;
    remove.setUserGroupId(whole);
    EXPECT_EQ(remove.getUserGroupId().id, -5);
    EXPECT_EQ(remove.getUserGroupId().type.componentId, 9);
    EXPECT_EQ(remove.getUserGroupId().type.typeId, 2);
}

TEST_F(GameManagerMessages, EnumerationMembersCarryValuesWithoutNames)
{
    JoinGameRequest join(1);
    // Close to the upper end of a 32-bit number, while the slot type below is negative. Both must
    // pass through the wire as plain numbers, without being matched against the named values.
    join.setJoinMethod(JoinMethod(0x7FFFFFF0));
    join.setSlotType(SlotType(-3));
    const std::vector<uint8_t> bytes = EncodeHeat2(join);
    JoinGameRequest decoded(1);
    ASSERT_EQ(DecodeHeat2(bytes, decoded), 0u);
    EXPECT_EQ(int32_t(decoded.getJoinMethod()), 0x7FFFFFF0);
    EXPECT_EQ(int32_t(decoded.getSlotType()), -3);
    // The text form has one fallback for numbers without a name, and the decoded number itself is
    // not altered by it.
    EXPECT_STREQ(JoinMethodToString(decoded.getJoinMethod()), "UNKNOWN");
}

// Collects what the trace hook receives. It lives outside the fixture and is not reset between
// tests, so it has to be cleared before each message that is logged.
std::string g_traffic;
// Appends, because the text of one message may arrive in several calls. The second argument is the
// pointer given to setRpcTraceHook, which is null in this test.
void KeepTraffic(const char* text, void*)
{
    g_traffic += text;
}

TEST_F(GameManagerMessages, TheTrafficLogHidesThePersistedGameSecret)
{
    // Bytes a log would show as hex, and a persisted id that it shows as it is.
    const uint8_t secret[] = {0xC0, 0xFF, 0xEE, 0x51, 0x7E};
    CreateGameRequest create(1);
    create.setGameName("Harbour run");
    create.setPersistedGameId("0f6c2f4e-6a51-4bd9-9a8e-3d3c9e1d2b7a");
    // The length is passed along because these are raw bytes, not text that ends in a zero.
    create.setPersistedGameIdSecret(secret, uint32_t(sizeof(secret)));
    ReplicatedGameData game(1);
    game.setPersistedGameId("0f6c2f4e-6a51-4bd9-9a8e-3d3c9e1d2b7a");
    game.setPersistedGameIdSecret(secret, uint32_t(sizeof(secret)));
    // The same bytes where they are no secret, to see how the log writes them.
    SetPlayerCustomDataRequest custom(1);
    // A blob that is logged openly supplies the written form of the bytes. The test then need not
    // repeat the log's own layout.
    custom.setCustomData(secret, uint32_t(sizeof(secret)));

    setRpcTraceHook(&KeepTraffic, nullptr);
    g_traffic.clear();
    logRpcTraffic(nullptr, kRpcTrafficRequest, "send", &create, 5, 4, 1, 0);
    // Copied out before the buffer is cleared for the next message, so that the three texts can be
    // examined separately.
    const std::string request = g_traffic;
    g_traffic.clear();
    logRpcTraffic(nullptr, kRpcTrafficNotification, "recv", &game, 6, 4, 20, 0);
    const std::string record = g_traffic;
    g_traffic.clear();
    logRpcTraffic(nullptr, kRpcTrafficRequest, "send", &custom, 7, 4, 18, 0);
    const std::string open = g_traffic;
    // Taken out before the checks, since a failed assertion returns from the test and would leave
    // the hook in place for later ones.
    setRpcTraceHook(nullptr, nullptr);
#ifdef NDEBUG
    // A released game logs no traffic at all.
    EXPECT_EQ(request + record, "");
#else
    EXPECT_NE(request.find("Harbour run"), std::string::npos) << request;
    // The id beside the secret stays readable. This proves that the log hides one member and not
    // the whole group.
    EXPECT_NE(request.find("0f6c2f4e-6a51-4bd9-9a8e-3d3c9e1d2b7a"), std::string::npos) << request;
    EXPECT_NE(request.find("<hidden>"), std::string::npos) << request;
    // The bytes' line as the log writes an open blob, found in neither trace of the secret.
    const size_t from = open.find("CDAT = {\n");
    // Without this heading the position would be npos, and the lines below would cut their sample
    // from an unrelated place.
    ASSERT_NE(from, std::string::npos) << open;
    // The heading is nine characters long with its line break, so the search begins on the next
    // line and skips its indentation.
    const size_t start = open.find_first_not_of(' ', from + 9);
    const std::string bytesLine = open.substr(start, open.find('\n', start) - start);
    // Five bytes as two hex digits each make at least ten characters. A shorter sample could not
    // hold them all, and searching for it would say nothing about the secret.
    ASSERT_GE(bytesLine.size(), 10u) << open;
    EXPECT_EQ(request.find(bytesLine), std::string::npos) << bytesLine << " in " << request;
    EXPECT_EQ(record.find(bytesLine), std::string::npos) << bytesLine << " in " << record;
    EXPECT_NE(record.find("<hidden>"), std::string::npos) << record;
#endif
}
// A new criteria tree sends every rule's record with the values it was made with: read over a
// filled tree, it brings each of them back (an absent ranked value would decode to 0).
TEST_F(GameManagerMessages, ANewCriteriaTreeSendsEveryRuleWithItsFirstValues)
{
    // Encoded without being changed, so its bytes hold the values that construction gave to the
    // rules.
    MatchmakingCriteriaData fresh(1);
    const std::vector<uint8_t> bytes = EncodeHeat2(fresh);
    MatchmakingCriteriaData criteria(1);
    MessageFiller filler;
    // Moves the target away from those values first. What matches afterwards was brought by the
    // payload.
    filler.visit(criteria, criteria);
    ASSERT_EQ(DecodeHeat2(bytes, criteria), 0u);
    DefaultsLeft same;
    same.visit(criteria, fresh);
    // A message compared with itself is equal everywhere, so this gives the complete list of leaf
    // tags in visit order.
    DefaultsLeft all;
    all.visit(fresh, fresh);
    // The thirteen members come down to 22 leaves in nested records, plus two lists and a map that
    // count once each. The number has to change when a rule gains or loses a member.
    EXPECT_EQ(all.same.size(), 25u);
    // A leaf that kept its filled value would be missing from the first list, and the difference
    // names its tag.
    EXPECT_EQ(same.same, all.same) << "every leaf of the thirteen records is back to its first value";
    EXPECT_EQ(criteria.getRankedGameRulePrefs().getDesiredRankedGameValue(), UNRANKED);
    EXPECT_EQ(criteria.getGameSizeRulePrefs().getMinPlayerCount(), 1);
    EXPECT_EQ(criteria.getGameSizeRulePrefs().getDesiredPlayerCount(), 1);
    EXPECT_EQ(criteria.getGameSizeRulePrefs().getMaxPlayerCount(), 1);
    EXPECT_EQ(criteria.getRosterSizeRulePrefs().getMinPlayerCount(), 0);
    EXPECT_EQ(criteria.getRosterSizeRulePrefs().getMaxPlayerCount(), 0xFFFF);
    EXPECT_EQ(criteria.getDNFRulePrefs().getDNFValue(), 101);
    EXPECT_STREQ(criteria.getHostViabilityRulePrefs().getFitThresholdName().c_str(), "");
    EXPECT_EQ(criteria.getGenericRulePrefsList().vectorSize(), 0u);
    EXPECT_EQ(criteria.getUEDRuleCriteriaMap().mapSize(), 0u);
    // Equal bytes also cover the insides of unions, lists and maps, which the tag lists judge by
    // index or size only.
    EXPECT_EQ(EncodeHeat2(criteria), bytes);
}

TEST_F(GameManagerMessages, CriteriaKeepRulesOfOneNameInTheirOrderThroughARoundTrip)
{
    MatchmakingCriteriaData criteria(1);
    // The two rules share a name and differ in their value. They must stay two entries in this
    // order, so the name cannot act as a key.
    const char* const values[][2] = {{"track", "harbour"}, {"track", "ridge"}};
    for (const auto& value : values)
    {
        // Adds an element at the end and returns it for filling. Null would mean that none was
        // made, hence the check before it is used.
        GenericRulePrefs* rule = criteria.getGenericRulePrefsList().pullBack();
        ASSERT_NE(rule, nullptr);
        ASSERT_TRUE(rule->setRuleName(value[0]));
        ASSERT_TRUE(rule->getDesiredValues().initVector(1));
        ASSERT_TRUE(rule->getDesiredValues()[0].set(value[1]));
    }
    UEDRuleCriteria* limits = criteria.getUEDRuleCriteriaMap().insert("rating");
    ASSERT_NE(limits, nullptr);
    // Only the upper limit is set. The lower one is left alone so that the end of the test can
    // find it at INT32_MIN.
    limits->setUpperLimit(1800);
    criteria.getRankedGameRulePrefs().setDesiredRankedGameValue(ABSTAIN);

    MatchmakingCriteriaData decoded(1);
    ASSERT_EQ(DecodeHeat2(EncodeHeat2(criteria), decoded), 0u);
    ASSERT_EQ(decoded.getGenericRulePrefsList().vectorSize(), 2u);
    for (uint32_t i = 0; i < 2; ++i)
    {
        // The position is compared with the row of the source table, harbour at 0 and ridge at 1,
        // so a reordered list fails even with both rules present.
        const GenericRulePrefs& rule = *decoded.getGenericRulePrefsList().at(i);
        EXPECT_STREQ(rule.getRuleName().c_str(), "track") << i;
        ASSERT_EQ(rule.getDesiredValues().vectorSize(), 1u) << i;
        EXPECT_STREQ(rule.getDesiredValues()[0].c_str(), values[i][1]) << i;
    }
    const UEDRuleCriteria* decodedLimits = decoded.getUEDRuleCriteriaMap().find("rating");
    ASSERT_NE(decodedLimits, nullptr);
    EXPECT_EQ(decodedLimits->getUpperLimit(), 1800);
    // The limit that was not set reads as INT32_MIN after the round trip and not as 0, which could
    // be taken for a real limit.
    EXPECT_EQ(decodedLimits->getLowerLimit(), INT32_MIN);
    EXPECT_EQ(decoded.getRankedGameRulePrefs().getDesiredRankedGameValue(), ABSTAIN);
}
TEST_F(GameManagerMessages, AStatusReadWithoutItsMapsEmptiesThemAndKeepsAbsentRecords)
{
    MatchmakingAsyncStatus status(1);
    MessageFiller filler;
    filler.visit(status, status);
    // Read before the decode, as the expected values of the nested records afterwards.
    const uint32_t players = status.getCreateGameStatus().getPlayerCount();
    const uint32_t games = status.getFindGameStatus().getGameCount();
    // Makes sure there is something to empty: the filler puts two entries into a map.
    ASSERT_EQ(status.getSkillRuleStatusMap().mapSize(), 2u);
    // The tag of the game id is not among the members of this status, so to this message the
    // payload says nothing about any of them.
    ASSERT_EQ(DecodeHeat2(GameIdOnly(), status), 0u);
    EXPECT_EQ(status.getGenericRuleStatusMap().mapSize(), 0u);
    EXPECT_EQ(status.getSkillRuleStatusMap().mapSize(), 0u);
    EXPECT_EQ(status.getUEDRuleStatusMap().mapSize(), 0u);
    // An absent nested record is left as it was, unlike an absent map. Whoever reads into a used
    // status therefore sees its earlier counts.
    EXPECT_EQ(status.getCreateGameStatus().getPlayerCount(), players);
    EXPECT_EQ(status.getFindGameStatus().getGameCount(), games);
    // Guards the comparison above: with a count of 0, a kept record and a reset one would look
    // alike.
    EXPECT_NE(players, 0u);

    // A fresh status read from the same payload: every record's members are 0.
    MatchmakingAsyncStatus fresh(1);
    ASSERT_EQ(DecodeHeat2(GameIdOnly(), fresh), 0u);
    // In a new status there are no earlier values to keep, so an absent record reads as zeros
    // here.
    EXPECT_EQ(fresh.getCreateGameStatus().getCreateGameFlags().getBits(), 0u);
    EXPECT_EQ(fresh.getDNFRuleStatus().getMaxDNFAccepted(), 0);
    EXPECT_EQ(fresh.getRankRuleStatus().getMatchedRankFlags(), 0);
}

TEST_F(GameManagerMessages, RecordsWithoutMembersAreEmptyOnTheWireAndReadFromAnyStructure)
{
    ReplicatedGameData game(1);
    MessageFiller filler;
    filler.visit(game, game);
    // A filled record supplies many kinds of member at once, among them lists, maps, blobs and a
    // bitfield, and the classes read below know none of its tags.
    const std::vector<uint8_t> anyStructure = EncodeHeat2(game);
    MatchmakingCustomAsyncStatus custom(1);
    PlaylistRuleStatus playlist(1);
    // With no members there is nothing to write, not even an end mark, so the payload has a length
    // of 0.
    EXPECT_EQ(EncodeHeat2(custom), std::vector<uint8_t>());
    EXPECT_EQ(EncodeHeat2(playlist), std::vector<uint8_t>());
    // Unknown members are skipped and the result is 0, which means success. An error here would
    // make such a record unreadable as soon as the sender put something into it.
    EXPECT_EQ(DecodeHeat2(anyStructure, custom), 0u);
    EXPECT_EQ(DecodeHeat2(anyStructure, playlist), 0u);

    // Inside a status: whatever the service puts into the custom record is passed over.
    NotifyMatchmakingAsyncStatus notification(1);
    // The same filler goes on counting, so these values differ from those given to the game record
    // above.
    filler.visit(notification, notification);
    NotifyMatchmakingAsyncStatus decoded(1);
    ASSERT_EQ(DecodeHeat2(EncodeHeat2(notification), decoded), 0u);
    ASSERT_EQ(decoded.getMatchmakingAsyncStatusList().vectorSize(), 2u);
    // The session id follows the list in visit order. It comes back right only if the reader has
    // consumed the list's two statuses exactly to their end.
    EXPECT_EQ(decoded.getSessionId(), notification.getSessionId());
}
TEST_F(GameManagerMessages, AGenericRuleReadWithoutItsTypeIsAPlayerRule)
{
    GenericRuleConfig rule(1);
    MessageFiller filler;
    filler.visit(rule, rule);
    // The filler adds 0x10000 to an enumeration, so the type is certain to be something other than
    // 0 before the read.
    ASSERT_NE(int32_t(rule.getAttributeType()), 0);
    ASSERT_EQ(DecodeHeat2(GameIdOnly(), rule), 0u);
    // An absent type becomes 0, and 0 is the named value PLAYER_ATTRIBUTE. The reader of a
    // configuration cannot tell an omitted type from one sent as 0.
    EXPECT_EQ(rule.getAttributeType(), PLAYER_ATTRIBUTE);
    EXPECT_EQ(rule.getConfigValue(), 0u);
    EXPECT_EQ(rule.getPossibleValues().vectorSize(), 0u);
    EXPECT_EQ(rule.getFitThresholdNames().vectorSize(), 0u);
}
TEST_F(GameManagerMessages, TheSetupReasonHoldsOneContextAtATime)
{
    const struct
    {
        // The index asked for, which the union may turn down.
        uint32_t index;
        // The index expected afterwards. Asking for 7, which has no context, ends at 127, the same
        // as asking for no context at all.
        uint32_t active;
        const char* className;
    } cases[] = {
        {0, 0, "DatalessSetupContext"},
        {1, 1, "ResetDedicatedServerSetupContext"},
        {2, 2, "IndirectJoinGameSetupContext"},
        {3, 3, "MatchmakingSetupContext"},
        {4, 4, "IndirectMatchmakingSetupContext"},
        {127, 127, nullptr},
        {7, 127, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.index);
        NotifyGameSetup setup(1);
        GameSetupReason& reason = setup.getSetupReason();
        EXPECT_STREQ(reason.getFullClassName(), "");
        // From a filled matchmaking context, so that a switch away must let it go.
        reason.switchActiveMember(kMatchmakingSetupContextMember);
        ASSERT_NE(reason.getMatchmakingSetupContext(), nullptr);
        // The mark 41 tells the existing context from a newly made one further down.
        reason.getMatchmakingSetupContext()->setSessionId(41u);
        reason.switchActiveMember(c.index);
        EXPECT_EQ(reason.getActiveMemberIndex(), c.active);
        // Placed in the order of their indices, so that the position in the array can be compared
        // with the active index. Inactive contexts give null.
        const Tdf* members[] = {reason.getDatalessSetupContext(), reason.getResetDedicatedServerSetupContext(),
                                reason.getIndirectJoinGameSetupContext(), reason.getMatchmakingSetupContext(),
                                reason.getIndirectMatchmakingSetupContext()};
        for (uint32_t i = 0; i < 5; ++i)
        {
            // Exactly the active position may hold a pointer. For 127 no position matches, so all
            // five must be null.
            EXPECT_EQ(members[i] != nullptr, i == c.active) << i;
        }
        if (c.className != nullptr)
        {
            EXPECT_STREQ(members[c.active]->getClassName(), c.className);
        }
        if (c.active == kMatchmakingSetupContextMember)
        {
            // Asking for the shape that is already active must not rebuild it. Had the switch made
            // a new context, the session id would be 0.
            EXPECT_EQ(reason.getMatchmakingSetupContext()->getSessionId(), 41u);
        }

        // On the wire and back: the same context, with its members.
        MessageFiller filler;
        if (c.active != 127)
        {
            // The cast undoes only the const of the array's pointer type; the context belongs to a
            // setup that is not const. It comes after the check for 41, since the fill overwrites
            // the session id.
            filler.visit(*const_cast<Tdf*>(members[c.active]), *members[c.active]);
        }
        const std::vector<uint8_t> bytes = EncodeHeat2(setup);
        NotifyGameSetup decoded(1);
        ASSERT_EQ(DecodeHeat2(bytes, decoded), 0u);
        // Holds for the unset case too: 127 has to survive the wire and not turn into shape 0.
        EXPECT_EQ(decoded.getSetupReason().getActiveMemberIndex(), c.active);
        EXPECT_EQ(EncodeHeat2(decoded), bytes);
    }
}

TEST_F(GameManagerMessages, AnUnsetSetupReasonDecodesUnsetAndAContextOfEachKindComesBack)
{
    NotifyGameSetup setup(1);
    ASSERT_TRUE(setup.getGameData().setGameName("Harbour run"));
    NotifyGameSetup decoded(1);
    // Gives the target a context before the read, so the payload with an unset reason has to take
    // it away again.
    decoded.getSetupReason().switchActiveMember(kDatalessSetupContextMember);
    ASSERT_EQ(DecodeHeat2(EncodeHeat2(setup), decoded), 0u);
    EXPECT_EQ(decoded.getSetupReason().getActiveMemberIndex(), 127u);
    EXPECT_EQ(decoded.getSetupReason().getDatalessSetupContext(), nullptr);
    // The name comes from the same payload, which shows that the decode did its work and the
    // missing reason is not just the effect of an empty read.
    EXPECT_STREQ(decoded.getGameData().getGameName().c_str(), "Harbour run");

    // A reset with an error and an indirect matchmaking placement keep their values.
    setup.getSetupReason().switchActiveMember(kResetDedicatedServerSetupContextMember);
    setup.getSetupReason().getResetDedicatedServerSetupContext()->setValue(0x40010u);
    // Reads into the message used before, so this time the union has to go from unset to an active
    // context.
    ASSERT_EQ(DecodeHeat2(EncodeHeat2(setup), decoded), 0u);
    ASSERT_NE(decoded.getSetupReason().getResetDedicatedServerSetupContext(), nullptr);
    EXPECT_EQ(decoded.getSetupReason().getResetDedicatedServerSetupContext()->getValue(), 0x40010u);
    setup.getSetupReason().switchActiveMember(kIndirectMatchmakingSetupContextMember);
    // Refers into the union, so it holds only while this context stays active in the setup.
    IndirectMatchmakingSetupContext& indirect = *setup.getSetupReason().getIndirectMatchmakingSetupContext();
    indirect.setFitScore(60u);
    indirect.setMaxPossibleFitScore(80u);
    indirect.setMatchmakingResult(SUCCESS_JOINED_EXISTING_GAME);
    indirect.getObjectId().id = 0x1234;
    // Here the target goes straight from one context to another: the reset context of the previous
    // read has to give way to the indirect one.
    ASSERT_EQ(DecodeHeat2(EncodeHeat2(setup), decoded), 0u);
    const IndirectMatchmakingSetupContext* back = decoded.getSetupReason().getIndirectMatchmakingSetupContext();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getFitScore(), 60u);
    EXPECT_EQ(back->getMaxPossibleFitScore(), 80u);
    EXPECT_EQ(back->getMatchmakingResult(), SUCCESS_JOINED_EXISTING_GAME);
    EXPECT_EQ(back->getObjectId().id, 0x1234);
    // Not set above, so the member keeps its default of 0xFFFFFFFF through the round trip; 0 would
    // be a different value.
    EXPECT_EQ(back->getUserSessionId(), 0xFFFFFFFFu);
}

TEST_F(GameManagerMessages, ARecordHeldInsideAMessageIsItsOwnInEveryCopy)
{
    NotifyGameSetup setup(1);
    ASSERT_TRUE(setup.getGameData().setGameName("Harbour run"));
    NotifyPlayerJoining joining(1);
    joining.getJoiningPlayer().setPlayerId(int64_t(9));
    // Owned by the pointer from here on, so it is released even if an assertion leaves the test
    // early, and before TearDown counts.
    std::unique_ptr<NotifyGameSetup> clone(setup.clone(1));
    ASSERT_NE(clone, nullptr);
    NotifyPlayerJoining copy(1);
    ASSERT_TRUE(joining.copyInto(copy));
    // Different addresses alone would not exclude shared contents, so the copies are changed below
    // and the originals read again.
    EXPECT_NE(&clone->getGameData(), &setup.getGameData());
    EXPECT_NE(&copy.getJoiningPlayer(), &joining.getJoiningPlayer());
    ASSERT_TRUE(clone->getGameData().setGameName("Ridge run"));
    copy.getJoiningPlayer().setPlayerId(int64_t(10));
    // The originals are checked after the copies were changed. If the name or the player record
    // were shared, Ridge run or 10 would appear here.
    EXPECT_STREQ(setup.getGameData().getGameName().c_str(), "Harbour run");
    EXPECT_EQ(joining.getJoiningPlayer().getPlayerId(), 9);
    EXPECT_STREQ(clone->getGameData().getGameName().c_str(), "Ridge run");
    EXPECT_EQ(copy.getJoiningPlayer().getPlayerId(), 10);
}
TEST_F(GameManagerMessages, AGameListRequestReadWithoutItsLimitsKeepsThem)
{
    GetGameListRequest request(1);
    request.setListCapacity(12u);
    request.setListFlag(false);
    ASSERT_TRUE(request.setListConfigName("ranked"));
    // Encoded now, while the request holds 12, false and ranked, which all differ from the
    // defaults, and read further down.
    std::vector<uint8_t> bytes = EncodeHeat2(request);
    GetGameListRequest fresh(1);
    EXPECT_STREQ(fresh.getListConfigName().c_str(), "default");
    // The payload has none of these members, so the request must still show the defaults it was
    // made with, including the text.
    ASSERT_EQ(DecodeHeat2(GameIdOnly(), fresh), 0u);
    EXPECT_EQ(fresh.getListCapacity(), 0xFFFFFFFFu);
    EXPECT_TRUE(fresh.getListFlag());
    EXPECT_STREQ(fresh.getListConfigName().c_str(), "default");
    // A limit read over another comes back to the unlimited default when absent.
    GetGameListRequest decoded(1);
    ASSERT_EQ(DecodeHeat2(bytes, decoded), 0u);
    EXPECT_EQ(decoded.getListCapacity(), 12u);
    EXPECT_FALSE(decoded.getListFlag());
    // The second read goes over the values of the first. The capacity does not stay at 12, since
    // an absent number takes its default of 0xFFFFFFFF.
    ASSERT_EQ(DecodeHeat2(GameIdOnly(), decoded), 0u);
    EXPECT_EQ(decoded.getListCapacity(), 0xFFFFFFFFu);
    GetGameDataFromIdRequest games(1);
    EXPECT_STREQ(games.getListConfigName().c_str(), "default");
}

TEST_F(GameManagerMessages, CensusTextsJoinTheMembersAndReadThemBack)
{
    // These lengths are the member limits without the terminating zero: the table gives the two
    // texts 33 and 257.
    const std::string text32(32, 'a');
    const std::string text256(256, 'b');
    const struct
    {
        const char* text1;
        const char* text2;
        uint32_t count1;
        uint32_t count2;
        const char* expected;
    } cases[] = {
        {"track", "harbour", 0u, 4294967295u, "track,harbour,0,4294967295"},
        {"", "", 7u, 12u, ",,7,12"},
    };
    for (const auto& c : cases)
    {
        GameAttributeCensusData data(1);
        ASSERT_TRUE(data.setText1(c.text1));
        ASSERT_TRUE(data.setText2(c.text2));
        data.setCount1(c.count1);
        data.setCount2(c.count2);
        char text[600];
        // The return value is the number of characters without the terminating zero.
        EXPECT_EQ(GameAttributeCensusDataToText(data, text, sizeof(text)), std::strlen(c.expected));
        EXPECT_STREQ(text, c.expected);
        GameAttributeCensusData back(1);
        ASSERT_TRUE(GameAttributeCensusDataFromText(text, back)) << c.expected;
        // Comparing the encoded bytes covers both texts and both counts in one step, the largest
        // 32-bit count included.
        EXPECT_EQ(EncodeHeat2(back), EncodeHeat2(data)) << c.expected;
    }

    // At the limits: texts of 32 and 256 characters pass whole, longer ones are cut there; the
    // whole text never passes 511 characters, nor the destination.
    GameAttributeCensusData longest(1);
    // The setter accepts 35 characters, three more than the limit, and the text written below
    // contains them all. The cut to 32 happens when such a text is read back.
    ASSERT_TRUE(longest.setText1((text32 + "xyz").c_str()));
    ASSERT_TRUE(longest.setText2((text256 + std::string(300, 'c')).c_str()));
    longest.setCount1(1u);
    longest.setCount2(2u);
    char text[600];
    // The limit applies although the buffer has 600 bytes. The first text and its comma take 36
    // characters and the 256 b's bring it to 292, so 219 of the 300 c's still fit and the counts
    // are not reached.
    EXPECT_EQ(GameAttributeCensusDataToText(longest, text, sizeof(text)), 511u);
    EXPECT_EQ(std::string(text), (text32 + "xyz," + text256 + std::string(300, 'c')).substr(0, 511));
    char small[8];
    // In a destination of eight bytes, seven characters fit and the last byte holds the
    // terminating zero.
    EXPECT_EQ(GameAttributeCensusDataToText(longest, small, sizeof(small)), 7u);
    EXPECT_STREQ(small, "aaaaaaa");
    // The texts have 35 and 258 characters. Reading has to drop the surplus up to the next comma
    // and still find the counts 5 and 6 in their places.
    const std::string over = text32 + "xyz," + text256 + "cc,5,6";
    GameAttributeCensusData cut(1);
    ASSERT_TRUE(GameAttributeCensusDataFromText(over.c_str(), cut));
    EXPECT_EQ(std::string(cut.getText1().c_str()), text32);
    EXPECT_EQ(std::string(cut.getText2().c_str()), text256);
    EXPECT_EQ(cut.getCount1(), 5u);
    EXPECT_EQ(cut.getCount2(), 6u);

    // Texts that are no census entry are refused and change nothing.
    for (const char* bad : {"a,b,1", "a,b,1,2,3", "a,b,x,2", "a,b,1,", "a,b,4294967296,1", "a,b,-1,2", "", "a"})
    {
        // Covers too few and too many fields, a letter, an empty count, a minus sign, and
        // 4294967296, which is one more than 32 bits hold.
        EXPECT_FALSE(GameAttributeCensusDataFromText(bad, cut)) << bad;
        // The entry read before must stay whole. In a,b,1 both texts are readable before the
        // missing count is noticed, so nothing may be stored until everything has been checked.
        EXPECT_EQ(cut.getCount1(), 5u) << bad;
        EXPECT_EQ(std::string(cut.getText1().c_str()), text32) << bad;
    }
    EXPECT_FALSE(GameAttributeCensusDataFromText(nullptr, cut));

    char joined[400];
    EXPECT_EQ(JoinCensusTexts("players", "ridge", joined, sizeof(joined)), 13u);
    EXPECT_STREQ(joined, "players,ridge");
    // The full text would be 513 characters and the buffer could take 399, yet the result stops at
    // 290: the first 256, the comma and 33 more.
    EXPECT_EQ(JoinCensusTexts(text256.c_str(), text256.c_str(), joined, sizeof(joined)), 290u);
    EXPECT_EQ(std::string(joined), (text256 + "," + text256).substr(0, 290));
    // A null text counts as an empty one, and the comma is still written, so the second part keeps
    // its place.
    EXPECT_EQ(JoinCensusTexts(nullptr, "x", joined, sizeof(joined)), 2u);
    EXPECT_STREQ(joined, ",x");
}
} // namespace

