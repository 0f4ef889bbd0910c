/*
 * Works out how a contact pair shares its impulses, starting from two subjects that describe the
 * objects. Select turns each subject into a contact class, looks the two classes up in a table and
 * runs the builder named there. Builders start from BuildDefault, change what their pairing needs,
 * and see the objects in their own order. When the table had to exchange the objects, Mirror turns
 * the result back so that A again means the caller's first object.
 */
#include "physics/pair_contact_params.h"

#include <initializer_list>
#include <utility>

#include "physics/physics_object.h"
#include "physics/physics_shape.h"
#include "physics/rigid_body.h"

using KoMathVPU::Vector4;
using KoMathVPU::Vector4Splat;

// The result indexes the rows and columns of the table in Select, so the numbering and the table
// must change together. A wreck state or a knocked flag moves a race car from class 0 to 1; fields
// of another family are not looked at.
uint32_t PairContactSubject::GetContactClass() const
{
    switch (family)
    {
    case kRaceCar:
        return wreckState != 0 || IsKnocked() ? 1u : 0u;
    case kTraffic:
        return trafficFlag != 0 ? 3u : 2u;
    case kGeneric:
        return 4u;
    default:
        return 5u;
    }
}

// Without a main body nothing is written, and without a chassis shape the extents and centre are
// left alone. A fresh subject has zeros there; a reused one would keep the values of its previous
// object.
void PairContactSubject::TakeBodyFrom(const PhysicsObject& object)
{
    const RigidBody* body = object.GetMainBody();
    if (body == nullptr)
        return;
    velocity = body->linearVelocity;
    velocity.w = 0.0f;
    forward = body->axisZ;
    forward.w = 0.0f;
    if (const PhysicsShape* chassis = object.chassisShape)
    {
        chassisHalfExtents = chassis->dimensions;
        // The shape's translation row goes from world to main-body coordinates, so the centre
        // stays valid as the body moves.
        chassisCentre = body->WorldToLocalPoint(chassis->transform.rows[3]);
        chassisCentre.w = 0.0f;
    }
}

// Measured along the subject's axis, so exchanging the arguments can give another answer. A
// subject at 50 along its forward axis behind another at 5 closes at 45, just above kRamSpeed; a
// negative result means the gap is opening.
float RamClosingSpeed(const PairContactSubject& subject, const PairContactSubject& other)
{
    const Vector4& f = subject.forward;
    return (subject.velocity.x - other.velocity.x) * f.x + (subject.velocity.y - other.velocity.y) * f.y +
           (subject.velocity.z - other.velocity.z) * f.z;
}

namespace
{
bool DrivenBy(const PairContactSubject& s, uint8_t driver)
{
    return s.driver == driver;
}
} // namespace

// The struct has no member initialisers, so this must set each field: the other builders change
// only some of them, and a field added later would otherwise reach the solver undefined.
PairContactParams PairContactParams::BuildDefault()
{
    // The island manager's pair sources and shares: friction and restitution 0, every share 1.
    PairContactParams p;
    p.staticSource = p.kineticSource = Vector4Splat(0.0f);
    p.linearShareA = p.linearShareB = p.angularShareA = p.angularShareB = Vector4Splat(1.0f);
    p.restitutionSource = Vector4Splat(0.0f);
    p.ramHalfExtents = Vector4Splat(1.0f);
    p.ramBoxCentre = Vector4Splat(0.0f);
    p.ramWidthScale = 0.0f;
    p.liftCap = kCapNone;
    p.ramSubjectIsA = 0;
    p.ramEnabled = 0;
    return p;
}

PairContactParams PairContactParams::BuildBothFlaggedTraffic()
{
    PairContactParams p = BuildDefault();
    p.angularShareA = p.angularShareB = Vector4Splat(0.5f);
    return p;
}

// The class 4 object is B here: Select passes it second, or mirrors the result when it came first.
// It therefore takes the full share and the other object none.
PairContactParams PairContactParams::BuildFixedObject()
{
    // Only B moves.
    PairContactParams p = BuildDefault();
    p.linearShareA = p.angularShareA = Vector4Splat(0.0f);
    p.linearShareB = p.angularShareB = Vector4Splat(1.0f);
    p.restitutionSource = Vector4Splat(-0.3f);
    return p;
}

// Copies A's chassis box but leaves the ram disabled. If A had no chassis shape, the default
// extents of 1 are replaced by whatever the subject holds, zero on a fresh one.
PairContactParams PairContactParams::BuildSpecialVsTraffic(const PairContactSubject& a)
{
    PairContactParams p = BuildDefault();
    p.staticSource = p.kineticSource = Vector4Splat(1.0f);
    p.restitutionSource = Vector4Splat(-0.5f);
    p.ramHalfExtents = a.chassisHalfExtents;
    p.ramBoxCentre = a.chassisCentre;
    return p;
}

PairContactParams PairContactParams::BuildRaceCars(const PairContactSubject& a, const PairContactSubject& b)
{
    PairContactParams p = BuildDefault();
    p.angularShareA = Vector4Splat(a.angularShare.x);
    p.angularShareB = Vector4Splat(b.angularShare.x);
    p.restitutionSource = Vector4Splat(a.wreckPending != 0 || b.wreckPending != 0 ? 0.5f : 0.3f);
    // A remote driver outranks an AI for the width, so remote against AI gives 0.9, not 0.7.
    const bool remoteA = DrivenBy(a, PairContactSubject::kRemotePlayer);
    const bool remoteB = DrivenBy(b, PairContactSubject::kRemotePlayer);
    if (remoteA || remoteB)
        p.ramWidthScale = 0.9f;
    else if (DrivenBy(a, PairContactSubject::kAI) && DrivenBy(b, PairContactSubject::kAI))
        p.ramWidthScale = 0.7f;
    else
        p.ramWidthScale = 0.55f;
    if (a.IsRamCapable() && b.IsRamCapable() && !(remoteA && remoteB))
    {
        // The car not driven from afar first (A when neither is); the later test wins.
        const bool firstIsA = !remoteA;
        // Both tests can pass in a head-on meeting: two cars at 30 each close at 60 from either
        // side. The second result then overwrites the first, so a remote car wins over a local
        // one, and B wins when neither is remote.
        for (const bool subjectIsA : {firstIsA, !firstIsA})
        {
            const PairContactSubject& subject = subjectIsA ? a : b;
            const PairContactSubject& other = subjectIsA ? b : a;
            if (RamClosingSpeed(subject, other) > kRamSpeed)
            {
                p.ramEnabled = 1;
                p.ramSubjectIsA = subjectIsA ? 1 : 0;
            }
        }
    }
    return p;
}

// Unlike two normal race cars, only A can be the ram subject and only A's contact flags count. An
// AI in A rams from kAIRamSpeed and then gets width 0.7 even if B is not an AI: at a closing speed
// of 10 an AI rams, a local player does not.
PairContactParams PairContactParams::BuildRaceCarVsSpecial(const PairContactSubject& a,
                                                           const PairContactSubject& b)
{
    PairContactParams p = BuildDefault();
    p.angularShareA = Vector4Splat(a.angularShare.x);
    p.angularShareB = Vector4Splat(b.angularShare.x);
    p.restitutionSource = Vector4Splat(a.soft != 0 || b.soft != 0 ? -0.5f : 0.0f);
    p.liftCap = kCapB;
    const bool aiA = DrivenBy(a, PairContactSubject::kAI);
    p.ramWidthScale = aiA && DrivenBy(b, PairContactSubject::kAI) ? 0.7f : 0.55f;
    if (a.IsRamCapable() && !DrivenBy(a, PairContactSubject::kRemotePlayer) &&
        RamClosingSpeed(a, b) > (aiA ? kAIRamSpeed : kRamSpeed))
    {
        p.ramEnabled = 1;
        p.ramSubjectIsA = 1;
        if (aiA)
            p.ramWidthScale = 0.7f;
    }
    return p;
}

PairContactParams PairContactParams::BuildRaceCarVsTraffic(const PairContactSubject& a,
                                                           const PairContactSubject& b, bool flaggedTraffic)
{
    PairContactParams p = BuildDefault();
    if (a.IsKnocked())
    {
        p.ramEnabled = 1;
        p.ramSubjectIsA = 1;
    }
    p.angularShareB = Vector4Splat(flaggedTraffic ? 1.0f : 0.4f);
    p.restitutionSource = Vector4Splat(-0.3f);
    p.liftCap = kCapB;
    p.ramWidthScale = DrivenBy(a, PairContactSubject::kAI) ? 0.7f : 0.55f;
    // Against flagged traffic the state byte must also be zero; against plain traffic it is not
    // consulted.
    if (a.IsRamCapable() && !DrivenBy(a, PairContactSubject::kRemotePlayer) &&
        RamClosingSpeed(a, b) > kRamSpeed && (!flaggedTraffic || a.stateAfterFrozen == 0))
    {
        p.ramEnabled = 1;
        p.ramSubjectIsA = 1;
    }
    return p;
}

// Friction, restitution, width and the ram box belong to no side and stay. The lift cap needs the
// else: two separate tests would turn B into A and straight back into B.
void PairContactParams::Mirror()
{
    std::swap(linearShareA, linearShareB);
    std::swap(angularShareA, angularShareB);
    if (liftCap == kCapB)
        liftCap = kCapA;
    else if (liftCap == kCapA)
        liftCap = kCapB;
    // The builder named the subject among its own objects, which are the pair's exchanged.
    if (ramEnabled != 0)
        ramSubjectIsA = ramSubjectIsA != 0 ? 0 : 1;
}

PairContactParams PairContactParams::Select(const PairContactSubject& a, const PairContactSubject& b)
{
    enum Builder : uint8_t
    {
        kDefault,
        kRaceCars,
        kRaceCarVsSpecial,
        kRaceCarVsTraffic,
        kRaceCarVsFlagged,
        kFixed,
        kSpecialVsTraffic,
        kBothFlagged
    };
    struct Cell
    {
        Builder builder;
        bool swapped;
    };
    constexpr Cell D{kDefault, false};
    constexpr Cell F{kFixed, false};
    constexpr Cell Fs{kFixed, true};
    // Rows are a's class, columns b's. Cells across the diagonal name the same builder with the
    // opposite swap, so the order of the pair does not change which rule applies; keep both in
    // step when editing.
    static constexpr Cell kTable[6][6] = {
        {{kRaceCars, false},
         {kRaceCarVsSpecial, false},
         {kRaceCarVsTraffic, false},
         {kRaceCarVsFlagged, false},
         F,
         D},
        {{kRaceCarVsSpecial, true},
         {kRaceCarVsSpecial, false},
         {kSpecialVsTraffic, false},
         {kSpecialVsTraffic, false},
         F,
         D},
        {{kRaceCarVsTraffic, true}, {kSpecialVsTraffic, true}, D, D, F, D},
        {{kRaceCarVsFlagged, true}, {kSpecialVsTraffic, true}, D, {kBothFlagged, false}, F, D},
        {Fs, Fs, Fs, Fs, D, D},
        {D, D, D, D, D, D}};
    const uint32_t ca = a.GetContactClass();
    const uint32_t cb = b.GetContactClass();
    // A class of 6 or more is read as 5, whose row and column hold the default builder throughout,
    // so the lookup stays inside the table.
    const Cell cell = kTable[ca < 6 ? ca : 5][cb < 6 ? cb : 5];
    const PairContactSubject& first = cell.swapped ? b : a;
    const PairContactSubject& second = cell.swapped ? a : b;
    PairContactParams p;
    switch (cell.builder)
    {
    case kRaceCars:
        p = BuildRaceCars(first, second);
        break;
    case kRaceCarVsSpecial:
        p = BuildRaceCarVsSpecial(first, second);
        break;
    case kRaceCarVsTraffic:
        p = BuildRaceCarVsTraffic(first, second, false);
        break;
    case kRaceCarVsFlagged:
        p = BuildRaceCarVsTraffic(first, second, true);
        break;
    case kFixed:
        p = BuildFixedObject();
        break;
    case kSpecialVsTraffic:
        p = BuildSpecialVsTraffic(first);
        break;
    case kBothFlagged:
        p = BuildBothFlaggedTraffic();
        break;
    default:
        p = BuildDefault();
        break;
    }
    // Traffic as a and a normal race car as b runs the builder with the car first, giving angular
    // share B 0.4 and cap B. Mirrored, the 0.4 and the cap belong to A, the traffic car, and a ram
    // subject becomes B.
    if (cell.swapped)
        p.Mirror();
    return p;
}
