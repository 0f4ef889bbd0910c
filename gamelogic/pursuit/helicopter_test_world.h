/*
 * Lets helicopter tests run against answers they choose and inspect what the weapon asked for. A
 * test derives from the fixture, whose setup rebuilds one shared fake and installs links that read
 * and write it. The test then sets the fake's fields, deploys a helicopter, steps it frame by
 * frame and checks the recorded calls or the posted world commands. Links look the fake up at call
 * time, so a field changed between two frames takes effect on the next call.
 */
#pragma once
// The helicopter tests' world: the pursuit test world with the helicopter's links answered by a
// straight road (every walk and placement goes straight along the asked direction at the asked
// height), settable surface discs, a settable nearest node and road direction, a recording
// weapons manager, map and speech, a real eight-voice pool, a settable body.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/module/voice_set_test_support.h"
#include "gamelogic/pursuit/helicopter_weapon.h"
#include "gamelogic/pursuit/pursuit_test_world.h"
#include "gamelogic/pursuit/weapons/weapons_test_support.h"
#include "gamelogic/weapon_data.h"
#include "world/world_commands.h"

namespace helicopter_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// Holds both sides of the fake: the answers a test may change and the calls recorded in the order
// they came. Setup replaces the whole object, so values set in one test don't reach the next.
struct HeliFake
{
    // A circle on the x/z plane; height plays no part in whether a point is on it.
    struct Disc
    {
        float x, z, radius;
        uint32_t surface;
    };
    struct Request
    {
        uint32_t type, level;
        int32_t owner;
        float scalar;
        Vector4 position, direction;
    };
    struct Lifetime
    {
        int32_t owner;
        uint32_t type;
        float seconds;
    };
    struct Icon
    {
        uint32_t id;
        std::string group, name;
        Vector4 position;
        float heading;
        bool removed;
    };
    struct Speech
    {
        uint32_t event;
        int32_t first, second;
        uint32_t weaponType;
    };
    struct Seed
    {
        Vector4 position, direction;
    };

    // Walks and placements fail independently: this one governs walkAlongRoad, the next
    // getPositionAlongRoute.
    bool walkFound = true;
    bool placementFound = true;
    std::vector<Disc> discs;
    bool hasNode = true;
    Vector4 node{};
    bool hasRoadDirection = true;
    Vector4 roadDirection{0.0f, 0.0f, 1.0f, 0.0f};
    bool jammed = false;
    uint32_t unlockedLevel = 2;
    std::vector<Request> requests;
    std::vector<Lifetime> lifetimes;
    std::vector<std::pair<uint32_t, bool>> effects;
    // Removed icons stay here with their flag set, so a test can still read their last position
    // and heading.
    std::vector<Icon> icons;
    uint32_t nextIcon = 7;
    std::vector<Seed> seeds;
    std::vector<Speech> speech;
    SampleVoice voices[8];
    SoundVoice* voicePointers[8] = {};
    // Plays on the two arrays above, handed over in SetUp. Being declared after them, it is
    // destroyed before them.
    VoicePool pool;
    HelicopterVoiceRecord records[10];
    // Points into the records above instead of copying them, so a range changed there is what the
    // sound code reads next.
    HelicopterSoundBank bank;
    bool hasBody = false;
    Matrix44 bodyMatrix{};
    Vector4 bodyVelocity{};
    uint32_t wreckCause[8] = {};
    int32_t peer = -1;
    float roadHeight = 0.0f;
    // When set, the road height under a point; else `roadHeight` everywhere.
    std::function<float(const Vector4&)> roadHeightFn;

    // Finds removed icons too, and gives null for an unknown id. The pointer is into the vector,
    // so the next addIcon may invalidate it.
    Icon* FindIcon(uint32_t id)
    {
        for (Icon& i : icons)
            if (i.id == id)
                return &i;
        return nullptr;
    }
};

// One instance for the whole test program, built on first use; the links capture nothing and reach
// their state through it.
inline HeliFake& Heli()
{
    static HeliFake fake;
    return fake;
}

// The direction is not normalised, so its length scales the distance: from (0, 40, 0) along (0, 0,
// 1) by 10 gives (0, 40, 10), while (0, 0, 2) would give z 20. The result's w is 1 whatever the
// start held.
inline Vector4 Along(const Vector4& start, const Vector4& direction, float distance)
{
    return {start.x + direction.x * distance, start.y + direction.y * distance, start.z + direction.z * distance,
            1.0f};
}

inline HelicopterLinks FakeHelicopterLinks()
{
    HelicopterLinks l;
    l.getPositionAlongRoute = [](const Vector4& start, const Vector4& direction, float distance, Vector4& p,
                                 Vector4& d) {
        // On failure both outputs keep what the caller had in them.
        if (!Heli().placementFound)
            return false;
        p = Along(start, direction, distance);
        d = direction;
        d.w = 0.0f;
        return true;
    };
    l.walkAlongRoad = [](const Vector4& start, const Vector4& direction, float distance, Vector4& out) {
        if (!Heli().walkFound)
            return false;
        out = Along(start, direction, distance);
        return true;
    };
    l.getSurfaceId = [](const Vector4& p) {
        // The first disc added wins where discs overlap, and the rim counts: with radius 5 at the
        // origin, the point x 3, z 4 gives 25 <= 25 and is on it. Off every disc the surface is 0.
        for (const HeliFake::Disc& d : Heli().discs)
            if ((p.x - d.x) * (p.x - d.x) + (p.z - d.z) * (p.z - d.z) <= d.radius * d.radius)
                return d.surface;
        return 0u;
    };
    // Adds to the point's own height and ignores the road height: y 10 raised by 40 gives 50,
    // whatever roadHeight says.
    l.raiseAboveSurface = [](const Vector4& p, float h) { return Vector4{p.x, p.y + h, p.z, p.w}; };
    l.roadHeightAt = [](const Vector4& p) { return Heli().roadHeightFn ? Heli().roadHeightFn(p) : Heli().roadHeight; };
    // The node is written even when the answer is false, so a caller must go by the return value.
    l.nearestRoadNode = [](const Vector4&, Vector4& out) {
        out = Heli().node;
        return Heli().hasNode;
    };
    l.roadDirectionAt = [](const Vector4&, const Vector4&, Vector4& out) {
        out = Heli().roadDirection;
        return Heli().hasRoadDirection;
    };
    l.seedPath = [](AIPath& path, const Vector4& p, const Vector4& d) {
        Heli().seeds.push_back({p, d});
        // Leaves the path empty; only the seed's position and direction are kept for the test.
        path.count = 0;
    };
    l.getUnlockedLevel = [](uint32_t) { return Heli().unlockedLevel; };
    l.requestWeapon = [](uint32_t type, uint32_t level, int32_t owner, float scalar, const Vector4& p,
                         const Vector4& d) {
        Heli().requests.push_back({type, level, owner, scalar, p, d});
        // The request is recorded but always answered with false, so code under test takes its
        // refused branch.
        return false;
    };
    l.setLiveWeaponLifetime = [](int32_t owner, uint32_t type, float seconds) {
        Heli().lifetimes.push_back({owner, type, seconds});
    };
    l.isJammedAt = [](const Vector4&) { return Heli().jammed; };
    l.startEffectSequence = [](HelicopterWeapon&, uint32_t index, bool detached) {
        Heli().effects.push_back({index, detached});
    };
    l.addIcon = [](const char* group, const char* name, const Vector4& p, float heading) {
        // Ids count up from 7 in each test: the first icon is 7, the second 8.
        const uint32_t id = Heli().nextIcon++;
        Heli().icons.push_back({id, group, name, p, heading, false});
        return id;
    };
    l.updateIcon = [](uint32_t id, const Vector4& p, float heading) {
        if (HeliFake::Icon* i = Heli().FindIcon(id))
        {
            i->position = p;
            i->heading = heading;
        }
    };
    l.removeIcon = [](uint32_t id) {
        if (HeliFake::Icon* i = Heli().FindIcon(id))
            i->removed = true;
    };
    l.voicePool = [] { return &Heli().pool; };
    l.soundBank = [] { return static_cast<const HelicopterSoundBank*>(&Heli().bank); };
    // The listener stays at the origin, so a helicopter 10 m away horizontally is at a quarter of
    // the records' range of 40, which gives level 0.5.
    l.listenerPosition = [] { return Vector4{}; };
    l.getBody = [](uint16_t, Matrix44& m, Vector4& v) {
        if (!Heli().hasBody)
            return false;
        m = Heli().bodyMatrix;
        v = Heli().bodyVelocity;
        return true;
    };
    // The bounds check keeps a car of -1, or one past the eight entries, from indexing the array;
    // such a car reads as cause 0.
    l.getCarWreckCause = [](int32_t car) { return car >= 0 && car < 8 ? Heli().wreckCause[car] : 0u; };
    l.stateSyncPeer = [] { return Heli().peer; };
    l.playSpeech = [](uint32_t event, int32_t first, int32_t second, uint32_t weaponType) {
        Heli().speech.push_back({event, first, second, weaponType});
    };
    return l;
}

class HelicopterWorldTest : public pursuit_test::PursuitWorldTest
{
protected:
    static constexpr float kFrame = 1.0f / 60.0f;

    void SetUp() override
    {
        PursuitWorldTest::SetUp();
        // Destroying and rebuilding in place resets every field at once and keeps the address. The
        // pool and bank come back blank, so both must be set up again below before a helicopter
        // uses them.
        Heli().~HeliFake();
        new (&Heli()) HeliFake();
        Heli().pool.InitForBank(28);
        GiveTestVoices(Heli().pool, Heli().voices, Heli().voicePointers);
        for (uint32_t i = 0; i < 10; ++i)
            Heli().records[i] = {{0x100u + i, 0x200u + i}, 40.0f};
        // Four chops, two rotors, the howl and the wash make eight voices, exactly filling the
        // pool, so starting them takes none back. Records 6 and 7 go unused.
        Heli().bank = {&Heli().records[0], 4, &Heli().records[4], 2, &Heli().records[8], &Heli().records[9]};
        HelicopterWorld::GetLinks() = FakeHelicopterLinks();
        // Drop limits 1, 2 and 3.
        weapons_test::DefinitionSpec values;
        values.drops[0] = 1;
        values.drops[1] = 2;
        values.drops[2] = 3;
        definition = resources.Definition(values);
    }
    void TearDown() override
    {
        HelicopterWorld::ResetLinks();
        PursuitWorldTest::TearDown();
    }

    // Cop 0 (the local player unless told otherwise) deploys against racer 1; each drives its own
    // car. The helicopter starts 40 above the request.
    std::unique_ptr<HelicopterWeapon> Deploy(Vector4 at = {0.0f, 0.0f, 0.0f, 1.0f},
                                             Vector4 direction = {0.0f, 0.0f, 1.0f, 0.0f}, uint32_t level = 1,
                                             float lifetime = 60.0f, int32_t target = 1)
    {
        // The lifetime is set after Init so that the test's value replaces whatever Init left
        // there.
        auto h = std::make_unique<HelicopterWeapon>();
        h->Init(module.get(), definition, Request(at, direction, level, target), 5);
        h->lifetime = lifetime;
        return h;
    }
    static WeaponRequest Request(Vector4 at = {0.0f, 0.0f, 0.0f, 1.0f}, Vector4 direction = {0.0f, 0.0f, 1.0f, 0.0f},
                                 uint32_t level = 1, int32_t target = 1)
    {
        WeaponRequest r;
        r.Set(kHelicopterWeaponType, 0, level);
        r.position = at;
        r.direction = direction;
        r.target = uint32_t(target);
        return r;
    }
    // The helicopter stands at p facing +z, level.
    static void Place(HelicopterWeapon& h, float x, float y, float z)
    {
        h.Transform.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
        h.Transform.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
        h.Transform.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
        h.Transform.rows[3] = {x, y, z, 1.0f};
    }
    // The world commands posted, as raw bytes.
    std::vector<std::vector<uint8_t>> WorldCommandsPosted() const
    {
        std::vector<std::vector<uint8_t>> out;
        for (int32_t i = 0; i < world->GetCount(); ++i)
        {
            const auto* b = static_cast<const uint8_t*>(world->GetEntry(i).data);
            out.emplace_back(b, b + world->GetEntry(i).size);
        }
        return out;
    }
    // Copying avoids reading a command through a byte buffer of unsuited alignment. The smaller
    // size bounds the copy: a longer entry is cut off, a shorter one fills only the front of the
    // command.
    template <class Command> static Command As(const std::vector<uint8_t>& bytes)
    {
        Command c;
        std::memcpy(&c, bytes.data(), std::min(bytes.size(), sizeof c));
        return c;
    }
    // Steps at a fixed 1/60 s, so 60 frames are about one second; zero or fewer frames do nothing.
    void Run(HelicopterWeapon& h, int32_t frames)
    {
        for (int32_t i = 0; i < frames; ++i)
            h.Update(kFrame);
    }

    weapons_test::WeaponData resources;
    DovResource::THandle definition{};
};
} // namespace helicopter_test
