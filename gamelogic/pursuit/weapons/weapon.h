#pragma once
// A live weapon: the base every weapon class starts with (request copy, definition and level
// record, lifetime, sounds, one feedback sequence, the live counts), the classes of the types and
// the factory that builds one in its storage slot.
#include <cstdint>

#include "core/math/vector.h"
#include "gamelogic/pursuit/weapons/weapon_types.h"
#include "gamelogic/weapon_data.h"

struct GameLogicModuleData;
class WeaponsManager;

// A request to create a weapon.
struct WeaponRequest
{
    static constexpr uint32_t kNoTarget = 0xFFFFFFFFu;

    // The defaults with the type, owner and level given.
    void Set(uint32_t weaponType, uint32_t ownerCompetitor, uint32_t weaponLevel);

    KoMathVPU::Vector4 position{0.0f, 0.0f, 0.0f, 0.0f};
    KoMathVPU::Vector4 direction{0.0f, 0.0f, 1.0f, 0.0f};
    // The spike strip's initial velocity; every class copies it.
    KoMathVPU::Vector4 velocity{0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t type = WeaponType::None;
    uint32_t level = 0;
    float scalar = 0.0f;
    uint32_t owner = 0;
    uint32_t target = kNoTarget;
    // The model's 64-bit resource id, low word first.
    uint32_t model[2] = {0, 0};
    uint32_t extra = 0;
};

// Two words naming where a weapon's sounds are heard from.
struct WeaponSoundContext
{
    uint32_t words[2] = {0, 0};
};

class Weapon
{
public:
    static constexpr int32_t kNoSound = 0x7FFFFFFF;
    static constexpr uint64_t kSoundIdHigh = 0x01000000ull << 32;
    static constexpr int32_t kSoundPriority = 8;
    static constexpr uint32_t kPositionalMode = 1;
    static constexpr uint32_t kSecondSoundMode = 5;

    Weapon() = default;
    Weapon(const Weapon&) = delete;
    Weapon& operator=(const Weapon&) = delete;

    // The nine operations every class has, in this order.
    virtual void Init(GameLogicModuleData* owner, const DovResource::THandle& definitionHandle,
                      const WeaponRequest& request, uint32_t id);
    virtual void Release();
    virtual void GetPosition(KoMathVPU::Vector4& out) const { out = position; }
    // Identity rotation at the position.
    virtual void GetTransform(KoMathVPU::Matrix44& out) const;
    virtual void GetDisplayTransform(KoMathVPU::Matrix44& out) const { GetTransform(out); }
    virtual void Update(float dt);
    virtual void Notify() {}
    virtual void GetModel(uint32_t out[2]) const
    {
        out[0] = model[0];
        out[1] = model[1];
    }
    virtual bool HasHitAnyone() const { return false; }

    void TickLifetime(float dt);
    // Hit queue entry and "PlayerHitWeapon"; success false records a miss.
    void ReportHit(bool success, int32_t victim);
    // Sound id 0 plays nothing and leaves the handle at none.
    void PlaySound(int32_t& handle, uint32_t id, bool positional);
    void PlaySecondSound(int32_t& handle, uint32_t id);
    void PlayEndingSound();
    void FollowSound();
    void StartEffectSequence(uint32_t index, bool detached);
    // Sequence 0 again once the current one has finished.
    void RestartEffectSequence();

    WeaponDefinition GetDefinition() const { return WeaponDefinition(definition); }
    // The local competitor's presentation for its own weapons, the others' for the rest.
    WeaponPresentation GetPresentation() const;
    bool IsOwnerLocal() const;
    static bool IsSoundHandle(int32_t handle) { return handle >= 0 && handle != kNoSound; }

    GameLogicModuleData* module = nullptr;
    WeaponsManager* manager = nullptr;
    KoMathVPU::Vector4 position{};
    KoMathVPU::Vector4 direction{};
    KoMathVPU::Vector4 velocity{};
    uint32_t type = WeaponType::None;
    uint32_t level = 0;
    float scalar = 0.0f;
    uint32_t owner = 0;
    uint32_t target = WeaponRequest::kNoTarget;
    uint32_t model[2] = {0, 0};
    uint32_t extra = 0;
    DovResource::THandle definition{};
    DovResource::THandle levelRecord{};
    WeaponSoundContext soundContext{};
    float lifetime = 0.0f;
    uint32_t instanceId = 0;
    int32_t loopSound = kNoSound;
    int32_t secondSound = kNoSound;
    uint32_t sequence = 0;
    uint8_t sequenceDetached = 0;

protected:
    ~Weapon() = default;
};

// The classes of the types. Until their own behaviour lands they keep the base behaviour; the
// helicopter carries the record the world and vehicle modules read of it.
// The helicopter's weapon slot: until the slot runs the flying helicopter (HelicopterWeapon) it
// keeps the base behaviour and the body record the world and vehicle modules read.
class HelicopterSlotWeapon final : public Weapon
{
public:
    // Its spawned body's record: the id the body knows it by, its place and its controls.
    WeaponData body{};
};

class EmpWeapon final : public Weapon
{
};

class SpikeStripWeapon final : public Weapon
{
public:
    // The strip contracts and ends that many seconds later; once only.
    void Trigger(float seconds)
    {
        if (triggered != 0)
            return;
        triggered = 1;
        lifetime = seconds;
    }
    uint8_t triggered = 0;
};

class OverdriveWeapon final : public Weapon
{
};

class JammerWeapon final : public Weapon
{
};

class RoadBlockWeapon final : public Weapon
{
};

namespace WeaponFactory
{
// A weapon of the request's type built in its storage and initialised; null when the type has
// no class, its live limit is reached or its storage is full.
Weapon* Create(WeaponsManager& manager, const WeaponRequest& request, uint32_t id);
} // namespace WeaponFactory
