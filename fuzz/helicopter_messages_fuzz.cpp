// What another machine tells a helicopter it follows: a run of "HelicopterUpdate" bit streams and
// "HelicopterTeleported" payloads, each applied and followed by a frame. Whatever arrives, the
// helicopter stays in one of its states, its flight controls stay numbers in -1..1 and a pending
// teleport puts the body at a finite place in the world.
#include "fuzz/fuzz_harness.h"
#include "gamelogic/game_logic_messages.h"
#include "gamelogic/pursuit/helicopter_weapon.h"
#include "network/bit_stream.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace
{
bool IsState(EHelicopterState s)
{
    switch (s)
    {
    case EHelicopterState::Approach:
    case EHelicopterState::Engage:
    case EHelicopterState::Chase:
    case EHelicopterState::Reposition:
    case EHelicopterState::DropSpikes:
    case EHelicopterState::Leave:
        return true;
    }
    return false;
}

bool IsFinite(const KoMathVPU::Vector4& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

void Run(const uint8_t* data, size_t size)
{
    // No game around it: the helicopter only follows.
    HelicopterWorld::GetLinks() = HelicopterLinks{};
    auto h = std::make_unique<HelicopterWeapon>();
    WeaponRequest request;
    request.Set(kHelicopterWeaponType, uint32_t(-1), 0);
    request.position = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    h->Init(nullptr, DovResource::THandle{}, request, 1);
    h->lifetime = 30.0f;
    dovfuzz::Input input(data, size);
    for (int step = 0; step < 8 && !input.Empty(); ++step)
    {
        if (input.Bool())
        {
            size_t taken = 0;
            const uint8_t* bytes = input.Take(64, &taken);
            uint8_t buffer[64] = {};
            std::memcpy(buffer, bytes, taken);
            BitStream stream;
            stream.InitForRead(buffer, int32_t(sizeof buffer));
            HelicopterUpdateMessage m;
            m.Serialise(stream);
            m.flags = NetworkMessage::kTargetSet;
            h->HandleMessage(m);
        }
        else
        {
            HelicopterTeleportedMessage m;
            size_t taken = 0;
            const uint8_t* bytes = input.Take(sizeof m.payload, &taken);
            std::memcpy(m.payload, bytes, taken);
            m.flags = NetworkMessage::kTargetSet;
            h->HandleMessage(m);
        }
        DOV_FUZZ_CHECK(IsState(h->State));
        h->Update(1.0f / 60.0f);
        for (float c : h->BodyLink.Controls)
            DOV_FUZZ_CHECK(c >= -1.0f && c <= 1.0f);
        if (h->BodyLink.Snapped != 0)
        {
            for (const KoMathVPU::Vector4& row : h->BodyLink.SnapTransform.rows)
                DOV_FUZZ_CHECK(IsFinite(row));
            DOV_FUZZ_CHECK(IsFinite(h->BodyLink.SnapVelocity));
            DOV_FUZZ_CHECK(std::fabs(h->BodyLink.SnapTransform.rows[3].x) <= 15000.0f);
        }
    }
    HelicopterWorld::ResetLinks();
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    // An update on its way: steer point, facing, clearance and state time, state 2.
    {
        uint64_t words[8] = {};
        BitStream s;
        s.InitForWrite(words, sizeof words);
        HelicopterUpdateMessage m;
        m.position = {100.0f, 50.0f, -200.0f, 1.0f};
        m.direction = {0.0f, 0.0f, 1.0f, 0.0f};
        m.values[0] = 6.0f;
        m.values[2] = 2.5f;
        m.level = 2;
        m.Serialise(s);
        std::string seed(1, '\x01');
        seed.append(reinterpret_cast<const char*>(words), 64);
        seeds.push_back(seed);
    }
    // A teleport, then an update with an unused state.
    {
        const HelicopterTeleportPayload p = HelicopterWeapon::MakeTeleportPayload(
            {10.0f, 40.0f, 20.0f, 1.0f}, {0.6f, 0.0f, 0.8f, 0.0f}, {30.0f, 0.0f, 40.0f, 0.0f});
        std::string seed(1, '\x00');
        dovfuzz::PutRaw(seed, p);
        uint64_t words[8] = {};
        BitStream s;
        s.InitForWrite(words, sizeof words);
        HelicopterUpdateMessage m;
        m.level = 5;
        m.Serialise(s);
        seed.push_back('\x01');
        seed.append(reinterpret_cast<const char*>(words), 64);
        seeds.push_back(seed);
    }
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(helicopter_messages, Run, Seeds)
