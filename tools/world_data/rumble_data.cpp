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
} // namespace rumble_data

std::vector<Resource> CrashRumbleRecords()
{
    using namespace rumble_data;
    std::vector<Resource> out;
    // The activity's one key: on from the start.
    const std::string on = "CrashRumble_On";
    Resource onKey = Key(on + "_Key", 0.0f);
    onKey.main[kKeyValueAt] = 1;
    out.push_back(std::move(onKey));
    AddKeyList(out, on, {on + "_Key"});

    Resource table = Plain(kCrashTableName, kTableBytes);
    for (uint32_t i = 0; i < 4; ++i)
    {
        const std::string name = "CrashRumble_" + std::to_string(i);
        const CrashRumbleShape& shape = kCrashRumbles[i];
        // Held for the first half; past the last key the curve falls to 0 at its end.
        Resource held = Key(name + "_Held", 0.0f);
        PutF32(held.main, kKeyValueAt, shape.strength);
        Resource still = Key(name + "_Release", 0.5f);
        PutF32(still.main, kKeyValueAt, shape.strength);
        out.push_back(std::move(held));
        out.push_back(std::move(still));
        AddKeyList(out, name + "_Strength", {name + "_Held", name + "_Release"});
        out.push_back(Curve(name + "_Motors", name + "_Strength", shape.seconds));
        out.push_back(Curve(name + "_Active", on, shape.seconds));
        // Both motors follow the one curve (tracks 1 and 2); tracks 0 and 3 have none.
        Resource effect = Plain(name, kEffectBytes);
        effect.imports = {{name + "_Motors", kEffectTrackTwoAt, false},
                          {name + "_Motors", kEffectTrackOneAt, false},
                          {name + "_Active", kEffectStepAt, false}};
        out.push_back(std::move(effect));
        table.imports.push_back({name, kTableFirstAt + 8 * i, true});
    }
    out.push_back(std::move(table));
    return out;
}
} // namespace WorldData
