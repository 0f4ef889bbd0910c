// Message payloads as a server sends them, decoded into message classes of every member kind in
// both string modes. Whatever the bytes, the decode stays inside them and frees what it made;
// what it produced encodes without error, and encoding it, decoding that and encoding again
// gives the same bytes; the payload walker accepts every encoding and the text printer prints
// every decoded object. Beside the runtime's own classes, the answers of the redirector, Util
// and Authentication and the user-session notifications and lookups go through the same checks.
#include "fuzz/fuzz_harness.h"
#include "fuzz/online_fuzz_support.h"
#include "online/client/components/authentication_component.h"
#include "online/client/components/redirector_component.h"
#include "online/client/components/user_sessions_component.h"
#include "online/client/components/util_component.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/messages/network_info.h"
#include "online/client/messages/user_session_messages.h"
#include "online/client/tdf/heat2_classes_test_support.h"
#include "online/client/tdf/heat2_decoder.h"
#include "online/client/tdf/heat2_encoder.h"
#include "online/client/tdf/tdf_line_printer.h"
#include "online/client/tdf/tdf_print_encoder.h"
#include "online/client/tdf/tdf_registration.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{
using namespace Fenra;

// Puts one payload through every check for one class. Later checks run whatever decode returned,
// so an object left half filled by a failed decode must still encode, decode again and print. The
// payload is declared before the object and so outlives it, which an in-place decode may depend
// on.
template <class T> void Check(const uint8_t* data, size_t size, bool inPlace)
{
    // The payload in memory of exactly its size, so a read past it is reported.
    std::unique_ptr<uint8_t[]> payload(new uint8_t[size > 0 ? size : 1]);
    // An empty payload still gets a block of one byte, so the pointer is real, but nothing is
    // copied and the buffer's length stays 0.
    if (size > 0)
        std::memcpy(payload.get(), data, size);
    RawBuffer buffer(payload.get(), uint32_t(size));
    // Wrapping the memory gives only its room; put marks the bytes as written, so the decoder
    // finds them as data.
    buffer.put(uint32_t(size));
    T object(1);
    Heat2Decoder decoder(inPlace);
    const uint32_t result = decoder.decode(buffer, object);
    DOV_FUZZ_CHECK(result == 0 || result == ERR_SYSTEM);
    DOV_FUZZ_CHECK(buffer.data() >= payload.get() && buffer.data() <= payload.get() + size);

    // The raw bytes may be malformed, so the walker's answer is ignored here. Only its text is
    // checked: it must end inside the array, and strlen matching getLength means no zero byte
    // stands within it.
    char lines[2048];
    TdfLinePrinter walked(lines, sizeof(lines));
    heat2PrintPayload(payload.get(), uint32_t(size), walked);
    DOV_FUZZ_CHECK(walked.getLength() < sizeof(lines) && std::strlen(lines) == walked.getLength());

    // This encoding, not the input, is what later steps compare with. The input may be malformed
    // or may spell the same values in another way, so it need not equal its own re-encoding.
    const std::vector<uint8_t> first = dovfuzz::Heat2Bytes(object);
    T again(1);
    {
        // The copy is freed at the end of this block while again is still encoded below, so
        // nothing in again may point into it. The decoder therefore gets false here, whatever
        // inPlace says.
        std::vector<uint8_t> copy = first;
        RawBuffer in(copy.data(), uint32_t(copy.size()));
        in.put(uint32_t(copy.size()));
        Heat2Decoder second(false);
        DOV_FUZZ_CHECK(second.decode(in, again) == 0);
    }
    DOV_FUZZ_CHECK(dovfuzz::Heat2Bytes(again) == first);

    TdfLinePrinter printer(lines, sizeof(lines));
    // Unlike the raw payload, an encoding must be walked to its end. The one accepted reason for a
    // refusal is that the text outgrew the 2048 characters of lines.
    DOV_FUZZ_CHECK(heat2PrintPayload(first.data(), uint32_t(first.size()), printer) || printer.isTruncated());

    RawBuffer text(0u);
    TdfPrintEncoder print(1);
    print.setBuffer(&text);
    DOV_FUZZ_CHECK(print.visit(object, object));
    // The same print goes into a fixed 1024 bytes. A text of 600 bytes must come out whole with
    // equal sizes; one of 3000 must leave at most 1024 bytes, equal to the start of the full text.
    uint8_t fixed[1024];
    RawBuffer small(fixed, sizeof(fixed));
    TdfPrintEncoder cut(1);
    cut.setBuffer(&small);
    const bool whole = cut.visit(object, object);
    // Cut short, the fixed buffer holds the start of the whole text; whole, all of it.
    DOV_FUZZ_CHECK(small.datasize() <= text.datasize());
    DOV_FUZZ_CHECK(!whole || small.datasize() == text.datasize());
    DOV_FUZZ_CHECK(std::memcmp(fixed, text.data(), small.datasize()) == 0);
}

// The first byte chooses the class and the string mode and the rest is the payload, so an empty
// input has nothing to choose with and returns early.
void Run(const uint8_t* data, size_t size)
{
    dovfuzz::MallocAllocator& allocator = dovfuzz::OnlineAllocator();
    // Inner is registered with its create function and id before the live count is taken, so
    // whatever the first registration allocates is not mistaken for a leak.
    static TdfRegistration inner("Fenra::Testing::Inner", &Testing::Inner::createTdf, Testing::Inner::TDF_ID);
    if (size == 0)
        return;
    const int32_t live = allocator.Live();
    const uint8_t pick = data[0];
    const bool inPlace = (pick & 1) != 0;
    // Bit 0 is the string mode, bits 1 to 5 the class, and the top two bits are ignored. For
    // example 5 gives 5 >> 1 = 2, Wide, decoded in place, while 38 gives 19, NetworkInfo, with
    // inPlace false.
    switch (pick >> 1 & 31)
    {
    case 0:
        Check<Testing::Small>(data + 1, size - 1, inPlace);
        break;
    case 1:
        Check<Testing::Lists>(data + 1, size - 1, inPlace);
        break;
    case 2:
    case 3:
        Check<Testing::Wide>(data + 1, size - 1, inPlace);
        break;
    case 4:
        Check<Redirector::ServerInstanceInfo>(data + 1, size - 1, inPlace);
        break;
    case 5:
        Check<Redirector::ServerInfoData>(data + 1, size - 1, inPlace);
        break;
    case 6:
        Check<Util::PreAuthResponse>(data + 1, size - 1, inPlace);
        break;
    case 7:
        Check<Util::PostAuthResponse>(data + 1, size - 1, inPlace);
        break;
    case 8:
        Check<Authentication::LoginResponse>(data + 1, size - 1, inPlace);
        break;
    case 9:
        Check<Authentication::FullLoginResponse>(data + 1, size - 1, inPlace);
        break;
    case 10:
        Check<Authentication::ConsoleCreateAccountRequest>(data + 1, size - 1, inPlace);
        break;
    case 11:
        Check<Authentication::FieldValidateErrorList>(data + 1, size - 1, inPlace);
        break;
    case 12:
        Check<Authentication::AccountInfo>(data + 1, size - 1, inPlace);
        break;
    case 13:
        Check<NotifyUserAdded>(data + 1, size - 1, inPlace);
        break;
    case 14:
        Check<UserSessionExtendedDataUpdate>(data + 1, size - 1, inPlace);
        break;
    case 15:
        Check<UserDataResponse>(data + 1, size - 1, inPlace);
        break;
    case 16:
        Check<LookupUsersResponse>(data + 1, size - 1, inPlace);
        break;
    case 17:
        Check<GeoLocationData>(data + 1, size - 1, inPlace);
        break;
    case 18:
        Check<EntityLookupResponse>(data + 1, size - 1, inPlace);
        break;
    case 19:
        Check<NetworkInfo>(data + 1, size - 1, inPlace);
        break;
    case 20:
        Check<Util::FilterUserTextResponse>(data + 1, size - 1, inPlace);
        break;
    // The values 21 to 31 all land here, so every first byte leads to some class.
    default:
        Check<Redirector::ServerInstanceError>(data + 1, size - 1, inPlace);
        break;
    }
    // Every object and buffer of Check is gone by now, so a different count means the decode or a
    // print left an allocation behind or freed one too many.
    DOV_FUZZ_CHECK(allocator.Live() == live);
}

// Builds well-formed payloads by encoding filled objects. It sets up the allocator and registers
// Inner itself, so it does not depend on Run having been called first.
std::vector<std::string> Seeds()
{
    dovfuzz::OnlineAllocator();
    static TdfRegistration inner("Fenra::Testing::Inner", &Testing::Inner::createTdf, Testing::Inner::TDF_ID);
    std::vector<std::string> seeds;
    // The pick byte is twice the case number in Run, plus 1 for in-place decoding. A case
    // renumbered there needs its pick changed here, or the seed's bytes go to another class.
    auto add = [&](uint8_t pick, Tdf& object)
    {
        const std::vector<uint8_t> bytes = dovfuzz::Heat2Bytes(object);
        seeds.push_back(std::string(1, char(pick)) + std::string(bytes.begin(), bytes.end()));
    };
    Testing::Small small(1);
    Testing::Inner held(1);
    small.setRatio(-2.0f);
    small.getInner().setValue(300);
    small.setName("hi");
    small.getPick().setNumber(5u);
    small.getExtra().set(&held, false, 1);
    // The same bytes are seeded in both string modes, as they are for Wide below. The later seeds
    // all have even picks, so their in-place mode is reached only when bit 0 is changed.
    add(0, small);
    add(1, small);
    Testing::Lists lists(1);
    lists.getNumbers().initVector(2);
    lists.getNames().insert(2u)->set("x");
    lists.getNest().initVector(2);
    lists.getWords().initVector(1);
    add(2, lists);
    Testing::Wide wide(1);
    const uint8_t blob[] = {1, 2, 3};
    wide.setData(blob, 3);
    wide.getPick().setWord("w");
    wide.getNest().initVector(1);
    wide.getNames().insert(5u);
    wide.getExtra().set(&held, false, 1);
    add(4, wide);
    add(5, wide);
    Redirector::ServerInstanceInfo info(1);
    // The union's active member is chosen before it is filled, because the address is written
    // through the pointer its getter returns. The other address unions below follow the same
    // order.
    info.getAddress().switchActiveMember(0);
    info.getAddress().getIpAddress()->setHostname("race.dov.test");
    info.getAddress().getIpAddress()->setPort(uint16_t(42128));
    info.setSecure(true);
    info.getMessages().pullBack()->set("hello");
    info.getNameRemaps().initVector(1);
    add(8, info);
    Util::PreAuthResponse preAuth(1);
    preAuth.setServerVersion("local 1");
    preAuth.getNumbers().pullBack();
    preAuth.getQosSettings().getBandwidthPingSiteInfo().setSiteName("site");
    preAuth.getQosSettings().getPingSiteInfoByAliasMap().insert("ams")->setPort(uint16_t(17502));
    preAuth.getConfig().getConfig().insert("pingPeriod")->set("30s");
    add(12, preAuth);
    NetworkInfo network(1);
    network.getAddress().switchActiveMember(kIpPairAddressMember);
    network.getAddress().getIpPairAddress()->getInternalAddress().setIp(0x0A00002Au);
    *network.getPingSiteLatencyByAliasMap().insert("ams") = 48;
    network.getQosData().setNatType(NAT_TYPE_STRICT);
    add(38, network);
    Authentication::LoginResponse login(1);
    login.setSessionKey("key");
    login.getPersonaDetailsList().initVector(2);
    add(16, login);
    Authentication::FullLoginResponse full(1);
    full.getSessionInfo().getPersonaDetails().setDisplayName("Ash");
    add(18, full);
    Authentication::FieldValidateErrorList errors(1);
    errors.getList().initVector(2);
    add(22, errors);
    NotifyUserAdded added(1);
    added.getUserInfo().setName("Wren");
    // A reference into added, so everything set through it is part of the payload encoded at the
    // end. It fills a map, two lists and an address together, to nest several member kinds in one
    // message.
    UserSessionExtendedData& data = added.getExtendedData();
    data.getAddress().switchActiveMember(kIpPairAddressMember);
    data.getAddress().getIpPairAddress()->getExternalAddress().setIp(0x5DB8D822u);
    *data.getDataMap().insert(3u) = 9;
    *data.getValueList().pullBack() = -4;
    data.getObjectIdList().pullBack()->id = 12;
    data.getQosData().setNatType(NAT_TYPE_STRICT);
    add(26, added);
    UserSessionExtendedDataUpdate update(1);
    update.setFenraId(int64_t(77));
    // This seed takes the host name member of the address, the one before it the IP pair and the
    // one after it the Xbox server, so that different branches of the same union are decoded.
    update.getExtendedData().getAddress().switchActiveMember(kHostNameAddressMember);
    update.getExtendedData().getAddress().getHostNameAddress()->setHostName("relay");
    add(28, update);
    UserDataResponse users(1);
    users.getUserDataList().pullBack()->getExtendedData().getAddress().switchActiveMember(kXboxServerAddressMember);
    add(30, users);
    LookupUsersResponse found(1);
    found.getUserIdentificationList().pullBack()->setName("Ash");
    add(32, found);
    GeoLocationData geo(1);
    geo.setGeoText("north");
    add(34, geo);
    Util::FilterUserTextResponse filtered(1);
    filtered.getFilteredTextList().pullBack()->setFilteredText("a **** lap");
    add(40, filtered);
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(heat2_payload, Run, Seeds)
