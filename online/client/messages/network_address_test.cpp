/*
 * Drives the network address union through encode, decode, clone and visit with GoogleTest. Two
 * small wrapper messages carry the union; EncodeAddress turns either one into bytes, Find locates
 * tags in those bytes, and a fresh message is decoded from a copy and compared field by field. The
 * tests also switch members directly, to an index the union lacks as well as to real ones, and
 * check which accessors then return null. A counting allocator is installed through
 * ScopedMemoryGroups at the start of each test, so that member memory left behind shows up as a
 * nonzero live count.
 */
#include "online/client/messages/network_address.h"

#include "online/client/tdf/heat2_decoder.h"
#include "online/client/tdf/heat2_encoder.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace Fenra::Testing
{
// ADDR: a message that carries an address, as the session messages do.
#define FENRA_TEST_ADDRESS_HOLDER_MEMBERS(M) M(0x864CB300u, NetworkAddress, Address)
// The member list gives the class its getAddress accessor and puts the union under its own tag, so
// the bytes begin a level above the address shapes.
class AddressHolder : public Tdf
{
    FENRA_TDF_CLASS(AddressHolder, "Fenra::Testing::AddressHolder", FENRA_TEST_ADDRESS_HOLDER_MEMBERS)
};

// ADDR, then a number after it: what follows a union must survive a member the client does not know.
#define FENRA_TEST_ADDRESS_AND_MARK_MEMBERS(M)                                                               \
    M(0x864CB300u, NetworkAddress, Address) M(0xB69CAB00u, uint32_t, Mark, 0u)
// Mark is declared after Address, so it is encoded after the union. A decoder that loses its place
// inside the union therefore cannot deliver the right Mark.
class AddressAndMark : public Tdf
{
    FENRA_TDF_CLASS(AddressAndMark, "Fenra::Testing::AddressAndMark", FENRA_TEST_ADDRESS_AND_MARK_MEMBERS)
};

namespace
{
// Takes the Tdf base, so one helper serves both wrapper classes and a clone. The result is copied
// out from data up to tail because the buffer is local and ends with the call.
std::vector<uint8_t> EncodeAddress(Tdf& holder)
{
    RawBuffer buffer(0u);
    Heat2Encoder encoder;
    encoder.setBuffer(&buffer);
    EXPECT_TRUE(encoder.visit(holder, holder));
    return std::vector<uint8_t>(buffer.data(), buffer.tail());
}

// Gives the offset of the first match, or -1 when there is none, so a caller has to rule out -1
// before using it as an index. Tags are searched by their upper three bytes: 0xDA1B3500 is looked
// for as DA 1B 35.
ptrdiff_t Find(const std::vector<uint8_t>& bytes, std::vector<uint8_t> wanted)
{
    const auto at = std::search(bytes.begin(), bytes.end(), wanted.begin(), wanted.end());
    return at == bytes.end() ? -1 : at - bytes.begin();
}
} // namespace

TEST(NetworkAddressUnion, AnIpPairTravelsExternalFirstUnderTheValueTagAndComesBack)
{
    CountingAllocator allocator;
    // Declared after the allocator it points to, so it is destroyed first. The messages live in
    // the inner block below, which ends before the live count is read.
    ScopedMemoryGroups groups(&allocator);
    {
        AddressHolder holder(kDefaultMemoryGroup);
        NetworkAddress& address = holder.getAddress();
        EXPECT_EQ(address.getActiveMemberIndex(), TdfUnion::kUnset);
        address.switchActiveMember(kIpPairAddressMember);
        IpPairAddress* pair = address.getIpPairAddress();
        ASSERT_NE(pair, nullptr);
        pair->getExternalAddress().setIp(0x5DB8D822u);
        pair->getExternalAddress().setPort(3658);
        pair->getInternalAddress().setIp(0xC0A80105u);
        pair->getInternalAddress().setPort(1899);
        const std::vector<uint8_t> bytes = EncodeAddress(holder);
        const ptrdiff_t value = Find(bytes, {0xDA, 0x1B, 0x35});
        const ptrdiff_t external = Find(bytes, {0x97, 0x8A, 0x70});
        const ptrdiff_t internal = Find(bytes, {0xA6, 0xEA, 0x70});
        ASSERT_GE(value, 0);
        // Since value is already known to be at least 0, a missing external tag (-1) fails here
        // too, and the next check covers a missing internal tag in the same way.
        ASSERT_GT(external, value);
        EXPECT_GT(internal, external) << "the external address is visited first";

        std::vector<uint8_t> copy = bytes;
        RawBuffer in(copy.data(), uint32_t(copy.size()));
        // The constructor receives the storage and its size; put then counts those bytes as
        // written, which gives the decoder data to read.
        in.put(uint32_t(copy.size()));
        AddressHolder decodedHolder(kDefaultMemoryGroup);
        Heat2Decoder decoder(false);
        ASSERT_EQ(decoder.decode(in, decodedHolder), 0u);
        NetworkAddress& decoded = decodedHolder.getAddress();
        ASSERT_EQ(decoded.getActiveMemberIndex(), uint32_t(kIpPairAddressMember));
        EXPECT_EQ(decoded.getIpPairAddress()->getExternalAddress().getIp(), 0x5DB8D822u);
        EXPECT_EQ(decoded.getIpPairAddress()->getExternalAddress().getPort(), 3658);
        EXPECT_EQ(decoded.getIpPairAddress()->getInternalAddress().getIp(), 0xC0A80105u);
        EXPECT_EQ(decoded.getIpPairAddress()->getInternalAddress().getPort(), 1899);

        // The other two shapes, and an index the union does not have.
        address.switchActiveMember(kIpAddressMember);
        address.getIpAddress()->setIp(0x7F000001u);
        // The accessor of an inactive shape returns null, so callers can use the pointer itself to
        // test which shape is held.
        EXPECT_EQ(address.getIpPairAddress(), nullptr);
        address.switchActiveMember(kXboxClientAddressMember);
        const uint8_t ip[4] = {10, 0, 0, 7};
        address.getXboxClientAddress()->getAddressData().setData(ip, 4);
        address.getXboxClientAddress()->setClientId(0x1122334455667788ull);
        const std::vector<uint8_t> client = EncodeAddress(holder);
        EXPECT_LT(Find(client, {0xE2, 0x49, 0x32}), Find(client, {0xE3, 0x5A, 0x64}));
        // Valid indexes run from 0 to 4. Asking for 7 drops the active member and leaves the union
        // unset; it does not keep the old one.
        address.switchActiveMember(7);
        EXPECT_EQ(address.getActiveMemberIndex(), TdfUnion::kUnset);
    }
    EXPECT_EQ(allocator.liveCount(), 0u);
}

namespace
{
// Decodes into the caller's object and returns the source's bytes, so that a test can inspect the
// wire form and compare a later encoding with it. The decoder reads from a separate copy, which
// leaves the returned bytes untouched.
std::vector<uint8_t> AddressRoundtrip(AddressAndMark& source, AddressAndMark& into)
{
    std::vector<uint8_t> bytes = EncodeAddress(source);
    std::vector<uint8_t> copy = bytes;
    RawBuffer in(copy.data(), uint32_t(copy.size()));
    in.put(uint32_t(copy.size()));
    Heat2Decoder decoder(false);
    EXPECT_EQ(decoder.decode(in, into), 0u);
    return bytes;
}

// The walk of a union: what its visit hands a recording visitor.
std::vector<std::string> WalkAddress(NetworkAddress& address)
{
    MemberRecorder recorder;
    // Visits the union directly, without a wrapper, so the first recorded entry is the active
    // member and not the union itself.
    address.visit(recorder, address, address);
    return recorder.seen;
}
} // namespace

TEST(NetworkAddressUnion, EveryShapeComesBackWhole)
{
    CountingAllocator allocator;
    ScopedMemoryGroups groups(&allocator);
    // The lambdas capture nothing, so they convert to these plain function pointers. Each fill
    // expects its shape to be active already, and a failed ASSERT inside check leaves only that
    // lambda, not the whole test.
    struct AddressShapeRow
    {
        uint32_t index;
        void (*fill)(NetworkAddress& address);
        void (*check)(const NetworkAddress& address);
    };
    const AddressShapeRow rows[] = {
        {0,
         [](NetworkAddress& a) {
             // The zero in the middle shows that the blob is carried by length: treating it as a
             // terminated string would stop after two bytes instead of five.
             const uint8_t data[5] = {9, 8, 0, 7, 6};
             a.getXboxClientAddress()->getAddressData().setData(data, 5);
             a.getXboxClientAddress()->setClientId(0x1122334455667788ull);
         },
         [](const NetworkAddress& a) {
             ASSERT_NE(a.getXboxClientAddress(), nullptr);
             const TdfBlob& data = a.getXboxClientAddress()->getAddressData();
             ASSERT_EQ(data.getSize(), 5u);
             EXPECT_EQ(std::vector<uint8_t>(data.getData(), data.getData() + 5),
                       (std::vector<uint8_t>{9, 8, 0, 7, 6}));
             EXPECT_EQ(a.getXboxClientAddress()->getClientId(), 0x1122334455667788ull);
         }},
        {1,
         [](NetworkAddress& a) {
             // 41001 is above 32767, the largest signed 16-bit value, so a signed step on the way
             // would change it.
             a.getXboxServerAddress()->setPort(uint16_t(41001));
             a.getXboxServerAddress()->setServerName("hall-7");
             a.getXboxServerAddress()->setServerId(0xC0FFEE01u);
         },
         [](const NetworkAddress& a) {
             ASSERT_NE(a.getXboxServerAddress(), nullptr);
             EXPECT_EQ(a.getXboxServerAddress()->getPort(), 41001);
             EXPECT_STREQ(a.getXboxServerAddress()->getServerName().c_str(), "hall-7");
             EXPECT_EQ(a.getXboxServerAddress()->getServerId(), 0xC0FFEE01u);
         }},
        {2,
         [](NetworkAddress& a) {
             a.getIpPairAddress()->getExternalAddress().setIp(0x5DB8D822u);
             a.getIpPairAddress()->getExternalAddress().setPort(uint16_t(3658));
             a.getIpPairAddress()->getInternalAddress().setIp(0xC0A80105u);
             a.getIpPairAddress()->getInternalAddress().setPort(uint16_t(1899));
         },
         [](const NetworkAddress& a) {
             ASSERT_NE(a.getIpPairAddress(), nullptr);
             EXPECT_EQ(a.getIpPairAddress()->getExternalAddress().getIp(), 0x5DB8D822u);
             EXPECT_EQ(a.getIpPairAddress()->getExternalAddress().getPort(), 3658);
             EXPECT_EQ(a.getIpPairAddress()->getInternalAddress().getIp(), 0xC0A80105u);
             EXPECT_EQ(a.getIpPairAddress()->getInternalAddress().getPort(), 1899);
         }},
        {3,
         [](NetworkAddress& a) {
             a.getIpAddress()->setIp(0x0A000007u);
             // 65535 is the largest value a uint16_t port can hold.
             a.getIpAddress()->setPort(uint16_t(65535));
         },
         [](const NetworkAddress& a) {
             ASSERT_NE(a.getIpAddress(), nullptr);
             EXPECT_EQ(a.getIpAddress()->getIp(), 0x0A000007u);
             EXPECT_EQ(a.getIpAddress()->getPort(), 65535);
         }},
        {4,
         [](NetworkAddress& a) {
             a.getHostNameAddress()->setHostName("lobby.dovgame.test");
             a.getHostNameAddress()->setPort(uint16_t(10041));
         },
         [](const NetworkAddress& a) {
             ASSERT_NE(a.getHostNameAddress(), nullptr);
             EXPECT_STREQ(a.getHostNameAddress()->getHostName().c_str(), "lobby.dovgame.test");
             EXPECT_EQ(a.getHostNameAddress()->getPort(), 10041);
         }},
    };
    for (const AddressShapeRow& row : rows)
    {
        // Adds the row's index to failure messages, including those raised inside check.
        SCOPED_TRACE(row.index);
        AddressAndMark source(kDefaultMemoryGroup);
        source.setMark(0xABCD0123u);
        source.getAddress().switchActiveMember(row.index);
        ASSERT_EQ(source.getAddress().getActiveMemberIndex(), row.index);
        row.fill(source.getAddress());
        AddressAndMark decoded(kDefaultMemoryGroup);
        const std::vector<uint8_t> bytes = AddressRoundtrip(source, decoded);
        // The index is the one byte after the union's header.
        const ptrdiff_t header = Find(bytes, {0x86, 0x4C, 0xB3});
        ASSERT_GE(header, 0);
        // The header is three tag bytes and one more, so offsets 0 to 3 belong to it, offset 4 is
        // the index and offset 5 starts the member's tag, DA. For row 2 the byte at offset 4 is 2.
        EXPECT_EQ(bytes[size_t(header) + 4], uint8_t(row.index));
        EXPECT_EQ(bytes[size_t(header) + 5], 0xDA);
        ASSERT_EQ(decoded.getAddress().getActiveMemberIndex(), row.index);
        row.check(decoded.getAddress());
        EXPECT_EQ(decoded.getMark(), 0xABCD0123u);

        // A clone stands on its own: the source may change or go.
        std::unique_ptr<AddressAndMark> clone(decoded.clone(kDefaultMemoryGroup));
        ASSERT_NE(clone, nullptr);
        // Unsetting the decoded union before checking the clone makes a clone that shared its
        // member fail the check.
        decoded.getAddress().switchActiveMember(TdfUnion::kUnset);
        row.check(clone->getAddress());
        // Equal bytes also cover Mark and the order of the members, which check does not look at.
        EXPECT_EQ(EncodeAddress(*clone), bytes);
    }

    // An index the client does not know: the union stays unset, its member's bytes are stepped
    // over and what follows still arrives.
    AddressAndMark source(kDefaultMemoryGroup);
    source.setMark(0x600DF00Du);
    source.getAddress().switchActiveMember(kIpAddressMember);
    source.getAddress().getIpAddress()->setIp(0x7F000001u);
    std::vector<uint8_t> bytes = EncodeAddress(source);
    const ptrdiff_t header = Find(bytes, {0x86, 0x4C, 0xB3});
    ASSERT_GE(header, 0);
    // Only the index byte changes. The IpAddress bytes behind it stay well formed, so the decoder
    // can find their end without knowing which shape index 9 would be.
    bytes[size_t(header) + 4] = 9;
    RawBuffer in(bytes.data(), uint32_t(bytes.size()));
    in.put(uint32_t(bytes.size()));
    AddressAndMark decoded(kDefaultMemoryGroup);
    // Starts with a host name active, so the unset result below must come from the decode and not
    // from the object's initial state.
    decoded.getAddress().switchActiveMember(kHostNameAddressMember);
    Heat2Decoder decoder(false);
    EXPECT_EQ(decoder.decode(in, decoded), 0u);
    EXPECT_EQ(decoded.getAddress().getActiveMemberIndex(), TdfUnion::kUnset);
    EXPECT_EQ(decoded.getMark(), 0x600DF00Du);
    // Both messages are still alive here, and source still holds an IpAddress. The zero count
    // therefore also requires that an active member without large contents takes nothing from the
    // allocator.
    EXPECT_EQ(allocator.liveCount(), 0u);
}

TEST(NetworkAddressUnion, OnlyTheActiveMemberIsVisitedAndSwitchingFreesTheOldOne)
{
    CountingAllocator allocator;
    ScopedMemoryGroups groups(&allocator);
    NetworkAddress address(kDefaultMemoryGroup);
    EXPECT_EQ(address.getActiveMemberIndex(), 127u);
    // An unset union hands nothing to the visitor, not even an empty entry.
    EXPECT_TRUE(WalkAddress(address).empty());

    address.switchActiveMember(kIpPairAddressMember);
    const std::vector<std::string> pair = WalkAddress(address);
    ASSERT_FALSE(pair.empty());
    EXPECT_EQ(pair[0], "struct DA1B3500 0");
    // rfind with position 0 matches only at the start of the line. All five shapes share this tag,
    // so visiting more than the active one would raise the count above 1.
    EXPECT_EQ(std::count_if(pair.begin(), pair.end(),
                            [](const std::string& line) { return line.rfind("struct DA1B3500", 0) == 0; }),
              1);
    EXPECT_EQ(pair[1], "struct 978A7000 0");
    EXPECT_EQ(pair[2], "uint32 A7000000 0");
    EXPECT_EQ(pair[3], "struct A6EA7000 0");

    // A long host name takes memory of its own; switching to an index the union lacks frees it.
    address.switchActiveMember(kHostNameAddressMember);
    ASSERT_TRUE(address.getHostNameAddress()->setHostName(std::string(200, 'h').c_str()));
    EXPECT_GT(allocator.liveCount(), 0u);
    // Cloned while the host name is active, so the clone must keep its own 200 characters after
    // the original is switched away.
    std::unique_ptr<NetworkAddress> clone(address.clone(kDefaultMemoryGroup));
    address.switchActiveMember(7);
    EXPECT_EQ(address.getActiveMemberIndex(), 127u);
    EXPECT_EQ(address.getHostNameAddress(), nullptr);
    EXPECT_TRUE(WalkAddress(address).empty());
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone->getHostNameAddress(), nullptr);
    EXPECT_EQ(clone->getHostNameAddress()->getHostName().length(), 200u);
    // The clone's name counts as live memory, so it has to go before the zero check. The original
    // is still alive but unset by then.
    clone.reset();
    EXPECT_EQ(allocator.liveCount(), 0u);
    EXPECT_EQ(address.getTdfId(), 0u);
    EXPECT_FALSE(address.isRegisteredTdf());

    // A member is made in the union's own group.
    NetworkAddress temporary(kTemporaryMemoryGroup);
    temporary.switchActiveMember(kXboxServerAddressMember);
    ASSERT_NE(temporary.getXboxServerAddress(), nullptr);
    EXPECT_EQ(temporary.getXboxServerAddress()->getMemoryGroup(), kTemporaryMemoryGroup);
    // The group reaches two levels down, from the union to its member and on to that member's
    // string. A string left in the default group would outlive the intent of a temporary object.
    EXPECT_EQ(temporary.getXboxServerAddress()->getServerName().getMemoryGroup(), kTemporaryMemoryGroup);
}
} // namespace Fenra::Testing
