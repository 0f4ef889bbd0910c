#include "online/client/tdf/heat2_decoder.h"
#include "online/client/tdf/heat2_encoder.h"

#include "online/client/core/online_test_server.h"
#include "online/client/tdf/heat2_classes_test_support.h"
#include "online/client/tdf/tdf_registration.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

// The game's codec and the local server's, each with its own table of the same values: the game
// encodes every case, the server's codec decodes the bytes and compares them with its own value,
// then sends back its encoding of that value, which must be the game's bytes exactly and must
// decode in the game to what it encoded.
namespace
{
using namespace Fenra;
using namespace Fenra::Testing;
using Bytes = std::vector<uint8_t>;

std::string PeerScript()
{
    return OnlineServerDirectory() + "/tests/codec_peer.py";
}

std::string Hex(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t b : bytes)
        text += digits[b >> 4], text += digits[b & 15];
    return text;
}

Bytes FromHex(const std::string& text)
{
    Bytes bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(uint8_t(std::stoul(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

size_t FirstDifference(const Bytes& a, const Bytes& b)
{
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return i;
}

struct Case
{
    const char* name;
    void (*fill)(Wide& wide, Inner& held);
};

void Defaults(Wide&, Inner&) {}

void Largest(Wide& wide, Inner&)
{
    wide.setFlag(false);
    wide.setByte(255);
    Bytes data;
    for (int round = 0; round < 4; ++round)
        for (int b = 0; b < 256; ++b)
            data.push_back(uint8_t(b));
    wide.setData(data.data(), uint32_t(data.size()));
    wide.setMood(Mood(INT32_MAX));
    wide.setBits(0xFFFFFFFFu);
    wide.setRatio(FLT_MAX);
    wide.setShort(INT16_MAX);
    wide.setInt(INT32_MAX);
    wide.setLong(INT64_MAX);
    wide.setTiny(INT8_MAX);
    wide.getInner().setText(std::string(300, 'x').c_str());
    wide.getInner().setValue(UINT32_MAX);
    wide.setName(std::string(70000, 'n').c_str());
    FenraObjectId owner;
    owner.type = {65535, 65535};
    owner.id = INT64_MAX;
    wide.setOwner(owner);
    wide.setKind(FenraObjectType{65535, 65535});
    wide.setWhen(TimeValue(INT64_MAX));
    wide.setUShort(UINT16_MAX);
    wide.setUInt(UINT32_MAX);
    wide.setULong(UINT64_MAX);
}

void Smallest(Wide& wide, Inner&)
{
    wide.setFlag(true);
    wide.setByte(0);
    const uint8_t zero = 0;
    wide.setData(&zero, 1);
    wide.setMood(Mood(INT32_MIN));
    wide.setBits(0u);
    wide.setRatio(-FLT_MIN);
    wide.setShort(INT16_MIN);
    wide.setInt(INT32_MIN);
    wide.setLong(INT64_MIN);
    wide.setTiny(INT8_MIN);
    wide.getInner().setText("");
    wide.getInner().setValue(0u);
    wide.setName("");
    FenraObjectId owner;
    owner.type = {0, 0};
    owner.id = INT64_MIN;
    wide.setOwner(owner);
    wide.setKind(FenraObjectType{0, 0});
    wide.setWhen(TimeValue(INT64_MIN));
    wide.setUShort(0);
    wide.setUInt(0u);
    wide.setULong(0u);
}

void Collections(Wide& wide, Inner&)
{
    const int32_t numbers[] = {0, -1, INT32_MAX, INT32_MIN, 64, -64};
    wide.getNumbers().initVector(6);
    for (uint32_t i = 0; i < 6; ++i)
        wide.getNumbers()[i] = numbers[i];
    wide.getNames().insert(0xFFFFFFFFu)->set("max");
    wide.getNames().insert(7u)->set("seven");
    wide.getNames().insert(0u)->set("");
    wide.getNest().initVector(3);
    wide.getNest().at(0)->setText("a");
    wide.getNest().at(0)->setValue(1u);
    wide.getNest().at(2)->setValue(0u);
    wide.getWords().initVector(4);
    wide.getWords()[0].set("");
    wide.getWords()[1].set("word");
    wide.getWords()[2].set("\xC3\xBCn\xC3\xAF"
                           "code");
    wide.getWords()[3].set(std::string(200, 'w').c_str());
}

void UnionNumber(Wide& wide, Inner& held)
{
    wide.getPick().setNumber(UINT32_MAX);
    held.setText("held");
    held.setValue(5u);
    wide.getExtra().set(&held, false, 1);
}

void UnionWord(Wide& wide, Inner&) { wide.getPick().setWord(""); }

void UnionNested(Wide& wide, Inner& held)
{
    wide.getPick().switchActiveMember(2);
    wide.getPick().getNested()->setText("deep");
    wide.getPick().getNested()->setValue(300u);
    wide.getExtra().set(&held, false, 1);
}

const Case kCases[] = {
    {"defaults", Defaults},          {"largest", Largest},         {"smallest", Smallest},
    {"collections", Collections},    {"union_number", UnionNumber}, {"union_word", UnionWord},
    {"union_nested", UnionNested},
};

class Heat2ServerAgreement : public ::testing::Test
{
protected:
    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};
    TdfRegistration innerRegistration{"Fenra::Testing::Inner", &Inner::createTdf, Inner::TDF_ID};

    static Bytes Encode(Wide& wide)
    {
        RawBuffer buffer(0u);
        Heat2Encoder encoder;
        encoder.setBuffer(&buffer);
        EXPECT_TRUE(encoder.visit(wide, wide));
        return Bytes(buffer.data(), buffer.tail());
    }
};

TEST_F(Heat2ServerAgreement, EveryCaseDecodesOnTheServerAndTheServersBytesAreTheGamesBothWays)
{
    std::map<std::string, Bytes> ours;
    char folder[] = "/tmp/heat2_agreement_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string casesPath = std::string(folder) + "/cases.txt";
    {
        std::ofstream cases(casesPath);
        for (const Case& c : kCases)
        {
            Wide wide(1);
            Inner held(1);
            c.fill(wide, held);
            ours[c.name] = Encode(wide);
            cases << c.name << ' ' << Hex(ours[c.name]) << '\n';
        }
    }
    const std::string command = "python3 -B '" + PeerScript() + "' '" + casesPath + "'";
    FILE* peer = popen(command.c_str(), "r");
    ASSERT_NE(peer, nullptr);
    std::string output;
    char chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof(chunk), peer)) > 0;)
        output.append(chunk, n);
    EXPECT_EQ(pclose(peer), 0);
    std::filesystem::remove_all(folder);

    std::istringstream lines(output);
    std::string name, verdict, hex;
    std::map<std::string, bool> answered;
    while (lines >> name >> verdict)
    {
        answered[name] = true;
        ASSERT_EQ(verdict, "ok") << name << ": " << (lines >> hex, hex);
        lines >> hex;
        const Bytes theirs = FromHex(hex);
        EXPECT_TRUE(theirs == ours[name]) << name << ": the bytes differ from byte "
                                          << FirstDifference(theirs, ours[name]);
        // The server's bytes decode in the game to what the game encoded.
        RawBuffer buffer(const_cast<uint8_t*>(theirs.data()), uint32_t(theirs.size()));
        buffer.put(uint32_t(theirs.size()));
        Wide back(1);
        Heat2Decoder decoder(false);
        ASSERT_EQ(decoder.decode(buffer, back), 0u) << name;
        EXPECT_TRUE(Encode(back) == ours[name]) << name << ": read back, the bytes differ from byte "
                                                << FirstDifference(Encode(back), ours[name]);
        if (name == "largest")
        {
            EXPECT_EQ(std::string(back.getName().c_str()).size(), 70000u);
            EXPECT_EQ(back.getULong(), UINT64_MAX);
            EXPECT_EQ(back.getLong(), INT64_MAX);
        }
        if (name == "union_nested")
        {
            ASSERT_NE(back.getPick().getNested(), nullptr);
            EXPECT_STREQ(back.getPick().getNested()->getText().c_str(), "deep");
            ASSERT_NE(back.getExtra().get(), nullptr);
        }
    }
    for (const Case& c : kCases)
        EXPECT_TRUE(answered[c.name]) << c.name << " has no answer in: " << output.substr(0, 2000);
}
} // namespace
