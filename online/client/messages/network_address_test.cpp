#include "online/client/messages/network_address.h"

#include "online/client/tdf/heat2_decoder.h"
#include "online/client/tdf/heat2_encoder.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace Fenra::Testing
{
// ADDR: a message that carries an address, as the session messages do.
#define FENRA_TEST_ADDRESS_HOLDER_MEMBERS(M) M(0x864CB300u, NetworkAddress, Address)
class AddressHolder : public Tdf
{
    FENRA_TDF_CLASS(AddressHolder, "Fenra::Testing::AddressHolder", FENRA_TEST_ADDRESS_HOLDER_MEMBERS)
};

namespace
{
std::vector<uint8_t> EncodeAddress(AddressHolder& holder)
{
    RawBuffer buffer(0u);
    Heat2Encoder encoder;
    encoder.setBuffer(&buffer);
    EXPECT_TRUE(encoder.visit(holder, holder));
    return std::vector<uint8_t>(buffer.data(), buffer.tail());
}

ptrdiff_t Find(const std::vector<uint8_t>& bytes, std::vector<uint8_t> wanted)
{
    const auto at = std::search(bytes.begin(), bytes.end(), wanted.begin(), wanted.end());
    return at == bytes.end() ? -1 : at - bytes.begin();
}
} // namespace

TEST(NetworkAddressUnion, AnIpPairTravelsExternalFirstUnderTheValueTagAndComesBack)
{
    CountingAllocator allocator;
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
        ASSERT_GT(external, value);
        EXPECT_GT(internal, external) << "the external address is visited first";

        std::vector<uint8_t> copy = bytes;
        RawBuffer in(copy.data(), uint32_t(copy.size()));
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
        EXPECT_EQ(address.getIpPairAddress(), nullptr);
        address.switchActiveMember(kXboxClientAddressMember);
        const uint8_t ip[4] = {10, 0, 0, 7};
        address.getXboxClientAddress()->getAddressData().setData(ip, 4);
        address.getXboxClientAddress()->setClientId(0x1122334455667788ull);
        const std::vector<uint8_t> client = EncodeAddress(holder);
        EXPECT_LT(Find(client, {0xE2, 0x49, 0x32}), Find(client, {0xE3, 0x5A, 0x64}));
        address.switchActiveMember(7);
        EXPECT_EQ(address.getActiveMemberIndex(), TdfUnion::kUnset);
    }
    EXPECT_EQ(allocator.liveCount(), 0u);
}
} // namespace Fenra::Testing
