#include "tools/world_data/rumble_data.h"

#include <string>

#include "tools/world_data/bundle_bytes.h"

namespace WorldData
{
namespace rumble_data
{
// Plain records: the imports give every pointer and handle, so the load turns nothing else.
constexpr uint32_t kPlainType = 0x80;
// An effect: its curves for tracks 2, 1, the step track, 3 and 0, then its loop flag.
constexpr uint32_t kEffectBytes = 56;
constexpr uint32_t kEffectTrackTwoAt = 32;
constexpr uint32_t kEffectTrackOneAt = 36;
constexpr uint32_t kEffectStepAt = 40;
// A curve: its key list's handle and its duration.
constexpr uint32_t kCurveBytes = 44;
constexpr uint32_t kCurveKeysAt = 32;
constexpr uint32_t kCurveDurationAt = 40;
// A key list: the pointer to its array of key pointers and their count; a key: time and value.
constexpr uint32_t kListBytes = 40;
constexpr uint32_t kListArrayAt = 32;
constexpr uint32_t kListCountAt = 36;
constexpr uint32_t kKeyBytes = 40;
constexpr uint32_t kKeyTimeAt = 32;
constexpr uint32_t kKeyValueAt = 36;
// The effect's loop flag.
constexpr uint32_t kEffectLoopAt = 52;
// The table's four handles.
constexpr uint32_t kTableBytes = 64;
constexpr uint32_t kTableFirstAt = 32;

Resource Plain(const std::string& name, uint32_t bytes)
{
    return Resource{name, kPlainType, 0, std::vector<uint8_t>(bytes, 0), {}, {}, {}};
}

// A key list of the given keys (already made), its array of pointers beside it.
void AddKeyList(std::vector<Resource>& out, const std::string& name, const std::vector<std::string>& keys)
{
    Resource array = Plain(name + "_Keys", uint32_t(4 * keys.size()));
    for (uint32_t k = 0; k < keys.size(); ++k)
        array.imports.push_back({keys[k], 4 * k, false});
    Resource list = Plain(name, kListBytes);
    list.imports = {{array.name, kListArrayAt, false}};
    Put32(list.main, kListCountAt, uint32_t(keys.size()));
    out.push_back(std::move(array));
    out.push_back(std::move(list));
}

Resource Key(const std::string& name, float time)
{
    Resource key = Plain(name, kKeyBytes);
    PutF32(key.main, kKeyTimeAt, time);
    return key;
}

Resource Curve(const std::string& name, const std::string& keys, float seconds)
{
    Resource curve = Plain(name, kCurveBytes);
    curve.imports = {{keys, kCurveKeysAt, true}};
    PutF32(curve.main, kCurveDurationAt, seconds);
    return curve;
}

// One effect, `name`: its motor curves (tracks 1 and 2, or track 1 alone for the low motor)
// held at `strength` for the first half of `seconds` (or all of it when it loops), then falling to
// still; the activity on throughout (the key list `on`, made already); the loop flag.
void AddHeldEffect(std::vector<Resource>& out, const std::string& name, const std::string& on, float strength,
                   float seconds, bool bothMotors, bool loops)
{
    Resource held = Key(name + "_Held", 0.0f);
    PutF32(held.main, kKeyValueAt, strength);
    // Past the last key a curve falls to 0 at its end: a looping one holds to its very end.
    Resource still = Key(name + "_Release", loops ? 1.0f : 0.5f);
    PutF32(still.main, kKeyValueAt, strength);
    out.push_back(std::move(held));
    out.push_back(std::move(still));
    AddKeyList(out, name + "_Strength", {name + "_Held", name + "_Release"});
    out.push_back(Curve(name + "_Motors", name + "_Strength", seconds));
    out.push_back(Curve(name + "_Active", on, seconds));
    // Tracks 0 and 3 have none.
    Resource effect = Plain(name, kEffectBytes);
    if (bothMotors)
        effect.imports.push_back({name + "_Motors", kEffectTrackTwoAt, false});
    effect.imports.push_back({name + "_Motors", kEffectTrackOneAt, false});
    effect.imports.push_back({name + "_Active", kEffectStepAt, false});
    effect.main[kEffectLoopAt] = loops ? 1 : 0;
    out.push_back(std::move(effect));
}

// The activity's one key, on from the start, and its list.
std::string AddActivity(std::vector<Resource>& out, const std::string& on)
{
    Resource onKey = Key(on + "_Key", 0.0f);
    onKey.main[kKeyValueAt] = 1;
    out.push_back(std::move(onKey));
    AddKeyList(out, on, {on + "_Key"});
    return on;
}
} // namespace rumble_data

std::vector<Resource> CrashRumbleRecords()
{
    using namespace rumble_data;
    std::vector<Resource> out;
    const std::string on = AddActivity(out, "CrashRumble_On");
    Resource table = Plain(kCrashTableName, kTableBytes);
    for (uint32_t i = 0; i < 4; ++i)
    {
        const std::string name = "CrashRumble_" + std::to_string(i);
        AddHeldEffect(out, name, on, kCrashRumbles[i].strength, kCrashRumbles[i].seconds, true, false);
        table.imports.push_back({name, kTableFirstAt + 8 * i, true});
    }
    out.push_back(std::move(table));
    return out;
}

std::vector<Resource> RumbleListRecords(uint64_t listId)
{
    using namespace rumble_data;
    std::vector<Resource> out;
    Resource list = Plain("RumbleList", kRumbleListBytes);
    list.id = listId;
    const std::string on = AddActivity(out, "Rumble_On");
    AddHeldEffect(out, "Rumble_Drive", on, kDriveRumble.strength, kDriveRumble.seconds, false, true);
    list.imports.push_back({"Rumble_Drive", kRumbleDriveAt, true});
    AddHeldEffect(out, "Rumble_Bump", on, kBumpRumble.strength, kBumpRumble.seconds, true, false);
    list.imports.push_back({"Rumble_Bump", kRumbleEventAt, true});
    // Tables A and B list severity 3, 2, 0, 1 in that order; both name the same four effects.
    static constexpr uint32_t kSeverityAt[4] = {2, 3, 1, 0};
    for (uint32_t severity = 0; severity < 4; ++severity)
    {
        const std::string name = "Rumble_Contact_" + std::to_string(severity);
        AddHeldEffect(out, name, on, kContactRumbles[severity].strength, kContactRumbles[severity].seconds, true,
                      false);
        list.imports.push_back({name, kRumbleTableAAt + 8 * kSeverityAt[severity], true});
        list.imports.push_back({name, kRumbleTableBAt + 8 * kSeverityAt[severity], true});
    }
    out.insert(out.begin(), std::move(list));
    return out;
}
std::vector<Resource> RollingRumbleRecords()
{
    using namespace rumble_data;
    std::vector<Resource> out;
    const std::string on = AddActivity(out, "RollingRumble_On");
    AddHeldEffect(out, kRollingRumbleName, on, kRollingRumble.strength, kRollingRumble.seconds, true, true);
    return out;
}
} // namespace WorldData
