// The competitors as the UI and the scripts read them: the bound types "Competitor" and
// "CompetitorsManager" and the root object "Players".
#include <cmath>
#include <cstring>

#include "core/math/scalar.h"

#include "gamelogic/competitor_services.h"
#include "gamelogic/competitors.h"
#include "gamelogic/game_logic_module.h"
#include "resource/binding/binding_manager.h"
#include "resource/vehicle_list.h"

namespace
{
using DovBinding::EBindingValueType;
using CompetitorServices::CarState;

// Both type names are used several times at registration: to register the type, to attach its
// methods, and as the type that an object reference points to. Sharing one constant keeps those
// uses in step, since a name spelt differently in one call would no longer refer to the same type.
constexpr const char* kCompetitorType = "Competitor";
constexpr const char* kManagerType = "CompetitorsManager";
constexpr const char* kImpactText = "Returns the impact vector from a collision with this competitor";

// Copies sizeof(T) bytes into out, so the type of the value handed in decides how much is written.
// That type has to fit the value code the getter is registered with, such as float for Float,
// because out carries no type to check against. The byte copy makes no demand on the alignment of
// out. The result is true so that a getter can end with a plain return of this call.
template <class T> bool Write(void* out, const T& value)
{
    std::memcpy(out, &value, sizeof(T));
    return true;
}

// The cast is unchecked: object has to point to a Competitor. That holds as long as the getters
// using it are registered under kCompetitorType alone.
const Competitor& Self(void* object)
{
    return *static_cast<const Competitor*>(object);
}

// A competitor without a car, or out of the game, has nothing to report about it.
bool HasValue(const Competitor& c)
{
    // Both conditions are needed: an active record with car -1 and an inactive record with car 3
    // each count as having no value.
    return c.active != 0 && c.car != -1;
}

// Leaves out the HasValue test on purpose of its answer: for an inactive competitor the result is
// the value false, not a missing value.
bool IsActiveGetter(void* object, void* out, uint32_t)
{
    return Write(out, Self(object).active != 0);
}

bool IsCopGetter(void* object, void* out, uint32_t)
{
    return Write(out, Self(object).isCop != 0);
}

// Writes the field in its own type, so a change to the type of team has to be matched by the Int32
// code in the property table.
bool GetTeamGetter(void* object, void* out, uint32_t)
{
    return Write(out, Self(object).team);
}

// A wide-text reference (value code 13): the record's text over its name array.
bool GetNameGetter(void* object, void* out, uint32_t)
{
    // Self gives a const record, but this getter stores into it, so it casts for itself. boundName
    // is rebuilt from the name array on each call, which picks up a changed name.
    Competitor& c = *static_cast<Competitor*>(object);
    c.boundName = FixedWideString(c.name, Competitor::kNameCapacity);
    // What goes into out is the address of boundName, not the text. The reference has to outlive
    // this call, which is why it points at a member of the record and not at a local; it is good
    // for as long as the record is.
    const FixedWideString* name = &c.boundName;
    return Write(out, name);
}

// The getters that read the car: no value without one.
template <class T, T (*Read)(const Competitor&, const CarState&)> bool CarGetter(void* object, void* out, uint32_t)
{
    const Competitor& c = Self(object);
    if (!HasValue(c))
        return false;
    // Read is a template argument, so every instantiation is an ordinary function with the
    // signature the binding table expects, and a new property needs just a small reader. A whole
    // CarState is gathered for each call, even when the reader takes its answer from the
    // competitor instead.
    return Write(out, Read(c, CompetitorServices::ReadCar(c.car)));
}

float Speed(const Competitor&, const CarState& s)
{
    return s.speed;
}

// Ignores the car state and asks the competitor, yet still goes through CarGetter so that the
// HasValue test applies.
float TopSpeedRatio(const Competitor& c, const CarState&)
{
    return c.GetTopSpeedRatio();
}

// The engine values are 0 for a car without a vehicle-world body: the state leaves them so.
float Rpm(const Competitor&, const CarState& s)
{
    return s.rpm;
}

float MaxRpm(const Competitor&, const CarState& s)
{
    return s.maxRpm;
}

int32_t Gear(const Competitor&, const CarState& s)
{
    return s.gear;
}

bool Spun(const Competitor&, const CarState& s)
{
    return s.spun != 0;
}

bool Rolled(const Competitor&, const CarState& s)
{
    return s.rolled != 0;
}

float Direction(const Competitor& c, const CarState&)
{
    return c.GetDirectionDegrees();
}

// Other competitor types report 0 as a real value and not as a missing one. With 1200 in the
// state, the local player reads 1200 and a competitor of another type reads 0.
float DistanceDriven(const Competitor& c, const CarState& s)
{
    return c.type == kCompetitorLocalPlayer ? s.distanceDriven : 0.0f;
}

bool HeadlightsOn(const Competitor&, const CarState& s)
{
    return s.headlightsOn != 0;
}

// Declared ahead because Position needs it before its definition, which stands with the contact
// readers.
KoMathVPU::Vector3 AsVector3(const KoMathVPU::Vector4& v);

KoMathVPU::Vector3 Position(const Competitor&, const CarState& s)
{
    return AsVector3(s.position);
}

KoMathVPU::Matrix44 Transform(const Competitor&, const CarState& s)
{
    return s.transform;
}

// When the car has no entry in the vehicle list this pointer is null, and CarGetter still writes
// it and returns true. Script and UI code therefore has to expect an empty reference here, not a
// missing value.
const VehicleListEntry* VehicleInfo(const Competitor&, const CarState& s)
{
    return s.vehicle;
}

const ManufacturerListEntry* ManufacturerInfo(const Competitor&, const CarState& s)
{
    return s.manufacturer;
}

// No value without a camera to measure from.
bool DistanceFromCameraGetter(void* object, void* out, uint32_t)
{
    const Competitor& c = Self(object);
    KoMathVPU::Vector4 camera{};
    // HasValue comes first, so the camera is asked for just when there is a car to measure to. The
    // camera vector may be used only after GetCameraPosition has returned true.
    if (!HasValue(c) || !CompetitorServices::GetCameraPosition(camera))
        return false;
    const KoMathVPU::Vector4 p = CompetitorServices::ReadCar(c.car).position;
    // A straight-line distance over x, y and z. With the camera at the origin and the car at (3,
    // 0, 4), the squares sum to 25 and the result is 5.
    const KoMathVPU::Vector4 d{p.x - camera.x, p.y - camera.y, p.z - camera.z, 0.0f};
    return Write(out, std::sqrt(ko::math::Dot3(d, d)));
}

// The getters that read the car's contacts of the last vehicle-world update.
template <class T, T (*Read)(const CompetitorServices::CarContacts&)>
bool ContactGetter(void* object, void* out, uint32_t)
{
    const Competitor& c = Self(object);
    if (!HasValue(c))
        return false;
    // The car is read first for its transform, which ReadCarContacts needs to turn world-space
    // normals into the car's own frame. All the contact values are worked out and Read then picks
    // one of them.
    return Write(out, Read(CompetitorServices::ReadCarContacts(c.car, CompetitorServices::ReadCar(c.car).transform)));
}

bool TouchesWorld(const CompetitorServices::CarContacts& k)
{
    return k.world != 0;
}

bool TouchesEntities(const CompetitorServices::CarContacts& k)
{
    return k.entities != 0;
}

bool TouchesCompetitors(const CompetitorServices::CarContacts& k)
{
    return k.competitors != 0;
}

// The fourth component is set to 0 whatever v holds, so the 1 in a position row or the strength in
// a normal does not reach the bound value.
KoMathVPU::Vector3 AsVector3(const KoMathVPU::Vector4& v)
{
    return KoMathVPU::Vector3{v.x, v.y, v.z, 0.0f};
}

KoMathVPU::Vector3 ImpactWithEntity(const CompetitorServices::CarContacts& k)
{
    return AsVector3(k.impactWithEntity);
}

KoMathVPU::Vector3 ImpactWithWorld(const CompetitorServices::CarContacts& k)
{
    return AsVector3(k.impactWithWorld);
}

// Asks the competitor for its impact where the entity and world impacts go through ContactGetter,
// so it has to repeat the HasValue test itself.
bool ImpactWithCompetitorGetter(void* object, void* out, uint32_t)
{
    const Competitor& c = Self(object);
    if (!HasValue(c))
        return false;
    KoMathVPU::Vector4 impact;
    c.ComputeImpactWithCompetitor(impact);
    return Write(out, AsVector3(impact));
}

float AboutToBeWrecked(const Competitor& c, const CarState&)
{
    return c.GetBustOrWreckWarning();
}

// While the camera follows another competitor than the local one, the player is spectating.
float AboutToBeWreckedNotSpectating(const Competitor& c, const CarState&)
{
    // A record without a module has no manager to compare against and falls through to the plain
    // warning. With local index 0, a camera target of 3 gives 0, while a camera target of 0 gives
    // the competitor's warning value.
    const CompetitorsManager* manager = c.module != nullptr ? &c.module->competitors : nullptr;
    if (manager != nullptr && manager->GetCameraTargetIndex() != manager->localIndex)
        return 0.0f;
    return c.GetBustOrWreckWarning();
}

// The counterpart of Self for the manager type; object is the address that the registration passes
// in for "Players".
const CompetitorsManager& Manager(void* object)
{
    return *static_cast<const CompetitorsManager*>(object);
}

// The argument counts players from 1; the getter is handed the slot.
bool IsPlayerActiveGetter(void* object, void* out, uint32_t slot)
{
    return Write(out, Manager(object).IsPlayerActive(int32_t(slot)));
}

// Turns a null pointer into "no value": the && stops before Write, so out stays untouched.
// Otherwise the pointer itself is copied, not the competitor, and the reader sees the live record.
bool ObjectOrNone(void* out, const Competitor* c)
{
    return c != nullptr && Write(out, c);
}

bool GetCompetitorGetter(void* object, void* out, uint32_t slot)
{
    return ObjectOrNone(out, Manager(object).GetActive(int32_t(slot)));
}

bool GetLocalCompetitorGetter(void* object, void* out, uint32_t)
{
    return ObjectOrNone(out, Manager(object).GetLocalCompetitor());
}

bool GetCameraTargetGetter(void* object, void* out, uint32_t)
{
    return ObjectOrNone(out, Manager(object).GetCameraTarget());
}

// One row of the registration table. The getter's signature hides what it writes, so the compiler
// cannot check a row: code has to match the type the getter passes to Write. referencedType is set
// for the rows that hand out an object and is null for the rest.
struct CompetitorProperty
{
    const char* name;
    const char* referencedType;
    DovBinding::BindingGetter getter;
    EBindingValueType code;
    const char* description;
};
} // namespace

bool CompetitorsManager::RegisterWithBindingManager(DovBinding::BindingManager& manager)
{
    using T = EBindingValueType;
    // The name strings are what the UI and the scripts look up, so changing the spelling of one
    // breaks whatever uses it. To add a property, write a reader or getter and add its row here;
    // the loop below registers it.
    static constexpr CompetitorProperty kCompetitorProperties[] = {
        {"IsActive", nullptr, IsActiveGetter, T::Bool, "Is Competitor Active"},
        {"IsCop", nullptr, IsCopGetter, T::Bool, "Is Competitor a Cop?"},
        {"GetPlayerSpeed", nullptr, CarGetter<float, Speed>, T::Float, "Speed of the car"},
        {"GetPlayerTopSpeedRatio", nullptr, CarGetter<float, TopSpeedRatio>, T::Float, "Top Speed Ratio of the car"},
        {"GetPlayerRPM", nullptr, CarGetter<float, Rpm>, T::Float, "RPM of the car"},
        {"GetPlayerMaxRPM", nullptr, CarGetter<float, MaxRpm>, T::Float, "Max RPM of the car"},
        {"GetPlayerVehicleGear", nullptr, CarGetter<int32_t, Gear>, T::Int32, "Current Gear of the car"},
        {"GetPlayerDirection", nullptr, CarGetter<float, Direction>, T::Float, "2d Direction of the car in degrees"},
        {"GetPlayerVehicleDistanceDriven", nullptr, CarGetter<float, DistanceDriven>, T::Float,
         "Total distance driven by the player in the car"},
        {"GetHeadLightsOn", nullptr, CarGetter<bool, HeadlightsOn>, T::Bool, "True if players headlights are on"},
        {"GetTeam", nullptr, GetTeamGetter, T::Int32, "Index of team"},
        {"GetName", nullptr, GetNameGetter, T::WideTextPointer, "Competitor Name"},
        {"GetDistanceFromCamera", nullptr, DistanceFromCameraGetter, T::Float, "Competitor DistanceFromCamera"},
        {"GetPosition", nullptr, CarGetter<KoMathVPU::Vector3, Position>, T::Vector3, "Competitor Position"},
        {"GetTransform", nullptr, CarGetter<KoMathVPU::Matrix44, Transform>, T::Matrix44, "Competitor Transform"},
        {"GetVehicleInfo", "VehicleListEntry", CarGetter<const VehicleListEntry*, VehicleInfo>, T::ObjectReference,
         "GetVehicleInfo"},
        {"GetManufacturerInfo", "ManufacturerListEntry", CarGetter<const ManufacturerListEntry*, ManufacturerInfo>,
         T::ObjectReference, "GetManufacturerInfo"},
        {"IsColidingWithWorld", nullptr, ContactGetter<bool, TouchesWorld>, T::Bool,
         "Returns true if the competitor is coliding with the world"},
        {"IsColidingWithEntities", nullptr, ContactGetter<bool, TouchesEntities>, T::Bool,
         "Returns true if the competitor is coliding with entities - i.e. cars"},
        {"IsColidingWithCompetitors", nullptr, ContactGetter<bool, TouchesCompetitors>, T::Bool,
         "Returns true if the competitor is coliding with competitors - i.e. rivals"},
        {"GetImpactWithEntity", nullptr, ContactGetter<KoMathVPU::Vector3, ImpactWithEntity>, T::Vector3, kImpactText},
        {"GetImpactWithWorld", nullptr, ContactGetter<KoMathVPU::Vector3, ImpactWithWorld>, T::Vector3, kImpactText},
        {"GetImpactWithCompetitor", nullptr, ImpactWithCompetitorGetter, T::Vector3, kImpactText},
        {"HasRaceCarSpun", nullptr, CarGetter<bool, Spun>, T::Bool, "Has the Race Car spun"},
        {"HasRaceCarRolled", nullptr, CarGetter<bool, Rolled>, T::Bool, "Has the Race Car rolled"},
        {"IsAboutToBeWrecked", nullptr, CarGetter<float, AboutToBeWrecked>, T::Float,
         "Is the car one hit from being wrecked?"},
        {"IsAboutToBeWreckedAndNotInSpectatorMode", nullptr, CarGetter<float, AboutToBeWreckedNotSpectating>, T::Float,
         "Is the car one hit from being wrecked, but still active in the challenge, not in spectator mode?"},
    };

    // The vehicle records the getters hand out are types of this manager too; it was made afresh
    // with the module, so the once-only registration is free to go into it.
    RegisterVehicleListBindings(manager);
    // The type is registered before the methods that name it. In the calls that follow, "&& ok"
    // stands after the call, so a failure is remembered but the remaining registrations still run;
    // with ok in front, the first failure would skip them.
    bool ok = manager.RegisterType(kCompetitorType, sizeof(Competitor), "Competitor");
    for (const CompetitorProperty& p : kCompetitorProperties)
        ok = manager.RegisterMethod(kCompetitorType, p.name, p.referencedType, p.getter, 1, p.code, 1, p.description) &&
             ok;

    ok = manager.RegisterType(kManagerType, sizeof(CompetitorsManager), "Competitors Manager") && ok;
    // The two methods that take a player pass kCompetitors and 2 where the methods without an
    // argument pass 1 and 1. A further method by player should follow the same pattern.
    ok = manager.RegisterMethod(kManagerType, "IsPlayerActive", nullptr, IsPlayerActiveGetter, kCompetitors, T::Bool, 2,
                                "Does the given player exist in the game") &&
         ok;
    ok = manager.RegisterMethod(kManagerType, "GetCompetitor", kCompetitorType, GetCompetitorGetter, kCompetitors,
                                T::ObjectReference, 2, "Player Competitor") &&
         ok;
    ok = manager.RegisterMethod(kManagerType, "GetLocalCompetitor", kCompetitorType, GetLocalCompetitorGetter, 1,
                                T::ObjectReference, 1, "Local Competitor") &&
         ok;
    ok = manager.RegisterMethod(kManagerType, "GetCameraTarget", kCompetitorType, GetCameraTargetGetter, 1,
                                T::ObjectReference, 1, "Camera Competitor") &&
         ok;
    // Comes last, once the type it names and that type's methods are in place. The address of this
    // manager is handed over and Manager casts it back, so the object must not move while the
    // getters can still be called.
    ok = manager.RegisterObject("Players", kManagerType, this, "The Competitors Manager's current output state") && ok;
    return ok;
}
