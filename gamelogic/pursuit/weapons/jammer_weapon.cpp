// The jammer: the first-update pass over the cops in range, the cloak icons and the message.
#include "gamelogic/pursuit/pursuit_manager.h"
#include "gamelogic/pursuit/weapons/weapon.h"
#include "gamelogic/pursuit/weapons/weapon_class_support.h"
#include "gamelogic/pursuit/weapons/weapons_manager.h"
#include "ui/managers/ui_road_map_data.h"

using namespace WeaponClassSupport;

// Both icon handles and the three flags are cleared ahead of the early return, so Release and
// Update find defined values even for an owner who is not local and never gets icons.
void JammerWeapon::Init(GameLogicModuleData* owner_, const DovResource::THandle& definitionHandle,
                        const WeaponRequest& request, uint32_t id)
{
    Weapon::Init(owner_, definitionHandle, request, id);
    icons[0] = icons[1] = 0;
    scanned = empJammed = messageShown = 0;
    if (!IsOwnerLocal())
        return;
    StartEffectSequence(level, false);
    if (PlayerStatusManager* s = Status(module))
        s->isLocalPlayerJammingSomeone = 1;
    Vector4 at{};
    GetPosition(at);
    for (uint32_t i = 0; i < 2; ++i)
        GetUIRoadMapData().AddIcon(icons[i], kIconGroup, kIconNames[i], "", at, 0.0f, true);
}

// Undoes what Init set up under the same owner test. An icon handle goes back to 0 once its icon
// is removed, so a stale one is never looked up again.
void JammerWeapon::Release()
{
    if (IsOwnerLocal())
        if (PlayerStatusManager* s = Status(module))
            s->isLocalPlayerJammingSomeone = 0;
    for (uint32_t& icon : icons)
    {
        GetUIRoadMapData().RemoveIcon(icon);
        icon = 0;
    }
    const WeaponDefinition d = GetDefinition();
    DropHudMessages(module, d.FirstHudSender());
    DropHudMessages(module, d.SecondHudSender());
    DropHudMessages(module, kMessage);
    Weapon::Release();
}

// Read from the rule parameters on each call. Without a module or a pursuit manager it is 0, and
// then no distance can pass the range test in Update.
float JammerWeapon::Range() const
{
    const PursuitManager* pursuit = module != nullptr ? module->modes.pursuitManager : nullptr;
    return pursuit != nullptr ? WeaponRecordFields::ReadFloat(pursuit->GetRuleParameters(), kRangeField) : 0.0f;
}

void JammerWeapon::GetPosition(Vector4& out) const
{
    out = CarPosition(module, int32_t(owner));
}

// For an inactive car only the translation is replaced, by the world's origin; the rotation rows
// stay as the base class wrote them.
void JammerWeapon::GetTransform(KoMathVPU::Matrix44& out) const
{
    Weapon::GetTransform(out);
    if (!IsCarActive(module, int32_t(owner)))
        out.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
}

void JammerWeapon::GetDisplayTransform(KoMathVPU::Matrix44& out) const
{
    out = CarFactsOf(module, int32_t(owner)).transform;
}

void JammerWeapon::Update(float)
{
    if (module == nullptr)
        return;
    const int32_t self = int32_t(owner);
    if (IsHere(module, self))
    {
        // The position comes from the local competitor's car, not from the owner's.
        const Vector4 at = CarPosition(module, LocalCompetitor(module));
        for (uint32_t icon : icons)
            if (MapIcon* i = GetUIRoadMapData().FindIcon(icon))
            {
                i->position = at;
                i->heading = 0.0f;
            }
    }
    // Runs once per jammer, even when no cop was in range, so a cop who drives up later is not
    // hit.
    if (scanned == 0)
    {
        const float range = Range();
        for (int32_t c = 0; c < 8; ++c)
        {
            if (Present(module, c) == nullptr || !IsCop(module, c) || IsEliminated(module, c))
                continue;
            const float distance = module->drivingFacts.GetCompetitorDistance(self, c).x;
            // Both ends are exclusive: with a range of 50, a cop at 30 m is reported and one at
            // exactly 50 m is not. Remote cops are left out here.
            if (!IsRemote(module, c) && distance > 0.0f && distance < range)
                ReportHit(true, c);
            // This stands outside the range test, so an EMP held by a remote or distant cop also
            // counts. One aimed at the owner after this pass goes unnoticed.
            const Weapon* emp = manager != nullptr ? manager->FindWeapon(c, WeaponType::CopEMP) : nullptr;
            if (emp != nullptr && emp->target == owner)
                empJammed = 1;
        }
        scanned = 1;
    }
    UIMessageManager* messages = GetUIMessageManager(module->uiManagers);
    // While the queue is full messageShown stays 0, so the next update tries again. An EMP found
    // by the scan suppresses the message for good.
    if (messages != nullptr && empJammed == 0 && IsOwnerLocal() && messageShown == 0 && !messages->hud.IsFull())
    {
        int32_t handle = UIMessageQueue::kNoHandle;
        messages->hud.PushMessage(handle, kMessage, kMessageSender, nullptr, 0, nullptr);
        messageShown = 1;
    }
    // A present owner whose car is inactive, or active and not wrecked, keeps the jammer. An
    // absent owner passes both returns and the lifetime drops to 0.
    const bool present = Present(module, self) != nullptr;
    if (present && !IsCarActive(module, self))
        return;
    if (present && !IsCarWreckedOrDisabled(module, self))
        return;
    lifetime = 0.0f;
}
