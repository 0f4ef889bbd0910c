// What the service answers on a new account's way in, decoded as the login does: where the legal
// documents are (their paths and host become the address the client fetches), the age check and
// the account creation. Whatever the bytes, the decode stays inside them, the kept texts are
// terminated within their fields, and an address is built only from a web host and texts without
// spaces or control characters, whole, within its buffer.
#include "fuzz/fuzz_harness.h"
#include "fuzz/online_fuzz_support.h"
#include "online/client/components/authentication_component.h"
#include "online/client/login/legal_document_fetch.h"
#include "online/client/login/login_data.h"
#include "online/client/tdf/heat2_decoder.h"
#include "online/client/tdf/raw_buffer.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <strings.h>

namespace
{
using namespace Fenra;

// Decodes one reply as its own message type and returns true only for a result of 0, the sign for
// callers that the object's fields may be kept.
template <class T> bool DecodeReply(const std::string& bytes, T& object)
{
    std::unique_ptr<uint8_t[]> payload(new uint8_t[bytes.size() + 1]);
    std::memcpy(payload.get(), bytes.data(), bytes.size());
    RawBuffer buffer(payload.get(), uint32_t(bytes.size()));
    // The bytes came in by memcpy rather than through the buffer, so their count is reported to it
    // here, before the decoder looks for them.
    buffer.put(uint32_t(bytes.size()));
    Heat2Decoder decoder(false);
    const uint32_t result = decoder.decode(buffer, object);
    DOV_FUZZ_CHECK(result == 0 || result == ERR_SYSTEM);
    // The position may equal the end, one past the last byte, once the whole reply is consumed;
    // beyond that, or before the start, the run fails.
    DOV_FUZZ_CHECK(buffer.data() >= payload.get() && buffer.data() <= payload.get() + bytes.size());
    return result == 0;
}

void CheckField(const char* field, size_t size)
{
    // strnlen returns size itself when it finds no terminator, so the strict comparison demands
    // one: in a field of 4, "abc" gives 3 and passes, while four letters unterminated give 4 and
    // fail.
    DOV_FUZZ_CHECK(strnlen(field, size) < size);
}

void CheckAddress(const char* host, const char* path, size_t size)
{
    // One byte more than the builder is told of, all filled with 'x': the last one shows a write
    // past the end, and with a size of 0 it is the only one.
    std::vector<char> url(size + 1, 'x');
    const bool built = buildLegalDocumentUrl(url.data(), size, host, path);
    if (!built)
    {
        // A refusal must leave an empty string, not a partial address; with size 0 there is no
        // byte to hold even the terminator.
        DOV_FUZZ_CHECK(size == 0 || url[0] == '\0');
        return;
    }
    const std::string whole = std::string(host) + path;
    // Equality rules out a cut address, and the strict size leaves room for the terminator: a host
    // of 8 characters and a path of 2 need at least 11 bytes.
    DOV_FUZZ_CHECK(whole == url.data() && whole.size() < size);
    DOV_FUZZ_CHECK(strncasecmp(host, "http://", 7) == 0 || strncasecmp(host, "https://", 8) == 0);
    // Read as unsigned, bytes from 0x80 up count as 128 to 255 and pass; as signed char they could
    // be negative and fail the first comparison.
    for (unsigned char c : whole)
        DOV_FUZZ_CHECK(c > 0x20 && c != 0x7F);
    DOV_FUZZ_CHECK(url[size] == 'x');
}

void Run(const uint8_t* data, size_t size)
{
    dovfuzz::OnlineAllocator();
    dovfuzz::Input input(data, size);
    // The size and the three texts are drawn in the order Seeds writes them; changing one side
    // alone would make the seeds decode as something else.
    const size_t urlSize = input.Below(kLegalDocumentUrlSize + 2);
    const std::string tosBytes = input.Text(1024);
    const std::string ageBytes = input.Text(255);
    const std::string createBytes = input.Text(1024);

    LoginData login(kDefaultMemoryGroup);
    Authentication::GetTosInfoResponse where(kTemporaryMemoryGroup);
    if (DecodeReply(tosBytes, where))
    {
        // The reply's numbering is not the argument order: text 3 is the first path, text 1 the
        // second and text 2 the host.
        login.setDocumentLocations(where.getTosText3().c_str(), where.getTosText1().c_str(),
                                   where.getTosText2().c_str());
        CheckField(login.documentPath, sizeof login.documentPath);
        CheckField(login.secondDocumentPath, sizeof login.secondDocumentPath);
        CheckField(login.documentHost, sizeof login.documentHost);
        // The first path gets the full-size buffer, the second the size drawn from the input, so
        // short buffers are tried as well.
        CheckAddress(login.documentHost, login.documentPath, kLegalDocumentUrlSize);
        CheckAddress(login.documentHost, login.secondDocumentPath, urlSize);
        Authentication::CreateAccountParameters& kept = login.accountCreationRequest.getAccountParameters();
        // Only the low byte is kept: the seed's 0x1FF becomes 0xFF.
        kept.setOption1(uint8_t(where.getNumber1() & 0xFF));
        kept.setOption2(uint8_t(where.getNumber2() & 0xFF));
    }
    // The texts as they came, before any field bounded them.
    CheckAddress(where.getTosText2().c_str(), where.getTosText3().c_str(), urlSize);

    Authentication::CheckAgeReqResponse age(kTemporaryMemoryGroup);
    if (DecodeReply(ageBytes, age))
    {
        login.secondOptInAllowed = age.getValue2();
        login.ageFlag = age.getValue1();
        login.ageResult = age.getFlag() ? 1 : 0;
    }
    Authentication::CreateAccountResponse created(kTemporaryMemoryGroup);
    Authentication::FieldValidateErrorList refused(kTemporaryMemoryGroup);
    // The same bytes are decoded both as a created account and as a list of refused fields, so
    // each input tries both shapes.
    if (DecodeReply(createBytes, created))
        (void)created.getAccountId();
    if (DecodeReply(createBytes, refused))
        for (uint32_t i = 0; i < refused.getList().vectorSize(); ++i)
            (void)refused.getList().at(i)->getField();
}

std::vector<std::string> Seeds()
{
    dovfuzz::OnlineAllocator();
    std::vector<std::string> seeds;
    Authentication::GetTosInfoResponse where(kDefaultMemoryGroup);
    where.setTosText3("/legal/terms.txt");
    where.setTosText1("/legal/privacy.txt");
    where.setTosText2("http://127.0.0.1:42130");
    where.setNumber1(0x1FF);
    Authentication::CheckAgeReqResponse age(kDefaultMemoryGroup);
    age.setFlag(true);
    age.setValue1(1);
    age.setValue2(1);
    Authentication::CreateAccountResponse created(kDefaultMemoryGroup);
    created.setAccountId(4711);
    created.setPersonaName("Wren");
    const auto text = [](const std::vector<uint8_t>& bytes)
    { return std::string(bytes.begin(), bytes.end()); };
    // The seed's host has 22 characters and its paths 16 and 18, so a size of 20 cannot hold
    // either address, and 0 reaches the case without any room.
    for (uint32_t urlSize : {uint32_t(kLegalDocumentUrlSize), 20u, 0u})
    {
        std::string seed;
        dovfuzz::PutU32(seed, urlSize);
        dovfuzz::PutText(seed, text(dovfuzz::Heat2Bytes(where)));
        dovfuzz::PutText(seed, text(dovfuzz::Heat2Bytes(age)));
        dovfuzz::PutText(seed, text(dovfuzz::Heat2Bytes(created)));
        seeds.push_back(seed);
    }
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(account_setup_replies, Run, Seeds)
