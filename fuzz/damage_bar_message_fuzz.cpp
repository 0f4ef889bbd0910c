// A received damage-bar message: whatever the bytes, the read stays inside them, and a message
// the receiver accepts holds only values a sender can make.
#include "fuzz/fuzz_harness.h"
#include "network/bit_stream.h"
#include "vehicle/damage_bar_message.h"

#include <cmath>
#include <vector>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    // The copy has exactly the input's length, so a memory checker can see a read past its end.
    std::vector<uint8_t> bytes(data, data + size);
    BitStream in;
    in.InitForRead(bytes.data(), int32_t(bytes.size()));
    OnPlayerSetDamageBarMessage m;
    m.Serialise(in);
    DOV_FUZZ_CHECK(in.readPosition <= in.writePosition);
    // Bytes that run out or hold a bad value end here; the ranges below are promised only for
    // accepted messages.
    if (in.error != 0 || !m.IsValid())
        return;
    // Written as comparisons that must hold, these also fail for NaN.
    DOV_FUZZ_CHECK(m.damage >= 0.0f && m.damage <= 1.0f && m.extraA >= 0.0f && m.extraA <= 1.0f);
    DOV_FUZZ_CHECK(m.extraB >= 0.0f && m.extraB <= 1.0f && std::isfinite(m.amount));
    DOV_FUZZ_CHECK(m.amount >= 0.0f && m.amount <= 100.0f);
    DOV_FUZZ_CHECK(m.wreckState <= 6 && m.kind >= -1 && m.kind <= 9 && m.extraWord <= 6);

    // An accepted message written again reads back the same.
    std::vector<uint8_t> space(16);
    BitStream out;
    out.InitForWrite(space.data(), int32_t(space.size()));
    // Serialise both reads and writes, depending on the stream, so a copy is written out and m
    // stays as the reference.
    OnPlayerSetDamageBarMessage copy = m;
    copy.Serialise(out);
    DOV_FUZZ_CHECK(out.error == 0);
    BitStream back;
    back.InitForRead(space.data(), int32_t(space.size()));
    OnPlayerSetDamageBarMessage again;
    again.Serialise(back);
    // Damage and the two extras are left out of the comparison; the amount must come back exactly.
    DOV_FUZZ_CHECK(again.kind == m.kind && again.extraWord == m.extraWord &&
                   again.wreckState == m.wreckState);
    DOV_FUZZ_CHECK(again.attacker == m.attacker && again.amount == m.amount);
}

std::vector<std::string> Seeds()
{
    std::vector<uint8_t> space(16);
    BitStream out;
    out.InitForWrite(space.data(), int32_t(space.size()));
    OnPlayerSetDamageBarMessage m;
    m.damage = 0.5f;
    m.extraA = 0.25f;
    m.attacker = 2;
    m.amount = 20.0f;
    m.kind = 4;
    m.extraWord = 3;
    m.wreckState = 1;
    m.Serialise(out);
    // The write position counts bits, so it is rounded up to whole bytes: 97 bits would take 13.
    std::string seed(space.begin(), space.begin() + (out.writePosition + 7) / 8);
    std::string wreckSeven = seed;
    // Sets three neighbouring bits, which as a three-bit value make 7, one above the 6 that Run
    // allows.
    wreckSeven[12] = char(wreckSeven[12] | 0x38);
    return {seed, wreckSeven, std::string(5, '\xFF')};
}
} // namespace

DOV_FUZZ_HARNESS(damage_bar_message, Run, Seeds)
