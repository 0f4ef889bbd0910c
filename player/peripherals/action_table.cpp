/*
 * Keeps the actions in a static array whose row number equals the stored id, with a parallel array
 * for their groups. Lookups by id are a bounds check and an index; lookups by hash or by
 * configurable position scan the rows in order. ComputeHashes has to run before FindByKey can
 * match a name, while names, flags and groups are ready from the start. An id past the end gives a
 * harmless default, and a failed search gives -1.
 */
#include "player/peripherals/action_table.h"

#include "core/text/crc.h"

namespace
{
constexpr uint8_t kG = kActionGroupGeneral;
constexpr uint8_t kD = kActionGroupDriving;
constexpr uint8_t kM = kActionGroupMenu;

// Row order matters: the getters index by position, but the searches return the stored id, so a
// row inserted without renumbering makes the two disagree. The array is not const because
// ComputeHashes fills the second column. A row left out would still compile and leave a zeroed
// last entry with a null name.
ActionInfo s_actions[kActionCount] = {
    {"STEERLEFT", 0, 0, true},
    {"STEERRIGHT", 0, 1, true},
    {"ACCELERATE", 0, 2, true},
    {"BRAKE", 0, 3, true},
    {"HANDBRAKE", 0, 4, true},
    {"LOOKBACK", 0, 5, false},
    {"CHANGECAMERA", 0, 6, true},
    {"ROTATECAMERALEFT", 0, 7, true},
    {"ROTATECAMERARIGHT", 0, 8, true},
    {"ROTATECAMERAUP", 0, 9, true},
    {"ROTATECAMERADOWN", 0, 10, true},
    {"SNAPSHOT", 0, 11, true},
    {"LUMIVISTA", 0, 12, true},
    {"HEADLIGHTS", 0, 13, true},
    {"WEAPON_LEFT", 0, 14, true},
    {"WEAPON_RIGHT", 0, 15, true},
    {"WEAPON_UP", 0, 16, true},
    {"WEAPON_DOWN", 0, 17, true},
    {"SIRENS", 0, 18, true},
    {"IGNITION", 0, 19, true},
    {"PAUSE", 0, 20, true},
    {"BIND", 0, 21, false},
    {"SHUTDOWN1", 0, 22, false},
    {"SHUTDOWN2", 0, 23, false},
    {"SHUTDOWN3", 0, 24, false},
    {"SHUTDOWN4", 0, 25, false},
    {"SHUTDOWN5", 0, 26, false},
    {"SHUTDOWN6", 0, 27, false},
    {"SIM_PAUSE1", 0, 28, false},
    {"SIM_PAUSE2", 0, 29, false},
    {"SIM_PAUSE3", 0, 30, false},
    {"NITROUS", 0, 31, true},
    {"SKIP_CUTSCENE", 0, 32, true},
    {"VANTIX_MENU_LEFT", 0, 33, true},
    {"VANTIX_MENU_RIGHT", 0, 34, true},
    {"VANTIX_MENU_UP", 0, 35, true},
    {"VANTIX_MENU_DOWN", 0, 36, true},
    {"VANTIX_SCROLL_UP", 0, 37, true},
    {"VANTIX_SCROLL_DOWN", 0, 38, true},
    {"VANTIX_ACCEPT", 0, 39, true},
    {"VANTIX_CANCEL", 0, 40, true},
    {"VANTIX_SETTINGS", 0, 41, true},
    {"VANTIX_ALT", 0, 42, true},
    {"VANTIX_TAB_LEFT", 0, 43, true},
    {"VANTIX_TAB_RIGHT", 0, 44, true},
    {"VANTIX_VIEW_PROFILE", 0, 45, true},
    {"VANTIX_START", 0, 46, true},
    {"VANTIX_TO_MAIN_MENU", 0, 47, true},
    {"VANTIX_PLAY_IT", 0, 48, true},
    {"VANTIX_FS_PHOTO", 0, 49, true},
    {"VANTIX_FR_RECOM", 0, 50, true},
    {"PM_CAMERA_LOOK_UP", 0, 51, true},
    {"PM_CAMERA_LOOK_DOWN", 0, 52, true},
    {"PM_CAMERA_LOOK_LEFT", 0, 53, true},
    {"PM_CAMERA_LOOK_RIGHT", 0, 54, true},
    {"PM_CAMERA_TILT_LEFT", 0, 55, true},
    {"PM_CAMERA_TILT_RIGHT", 0, 56, true},
    {"PM_CAMERA_MOVE_UP", 0, 57, true},
    {"PM_CAMERA_MOVE_DOWN", 0, 58, true},
    {"PM_CAMERA_MOVE_LEFT", 0, 59, true},
    {"PM_CAMERA_MOVE_RIGHT", 0, 60, true},
    {"PM_CAMERA_RAISE_UP", 0, 61, true},
    {"PM_CAMERA_LOWER_DOWN", 0, 62, true},
    {"PM_CAMERA_INCREASE_FOV", 0, 63, true},
    {"PM_CAMERA_DECREASE_FOV", 0, 64, true},
    {"MUSIC_ADVANCE", 0, 65, true},
    {"KEYBOARD_CANCEL", 0, 66, true},
    {"KEYBOARD_ENTER", 0, 67, true},
};

// Matched to the rows above by position alone, so both tables have to change together. For
// example, id 12 (LUMIVISTA) is the one general entry among the driving actions at the start.
constexpr uint8_t kGroups[kActionCount] = {
    kD, kD, kD, kD, kD, kD, kD, kD, kD, kD, kD, kD, kG, kD, kD, kD, kD, // 0-16
    kD, kD, kD, kM, kG,                                                 // 17-21
    kG, kG, kG, kG, kG, kG, kG, kG, kG,                                 // 22-30
    kD, kG,                                                             // 31, 32
    kM, kM, kM, kM, kM, kM, kM, kM, kM, kM, kM, kM, kM, kM, kM, kM, kM, kM, // 33-50
    kG, kG, kG, kG, kG, kG, kG, kG, kG, kG, kG, kG, kG, kG,             // 51-64
    kD, kG, kG,                                                         // 65-67
};
static_assert(sizeof(kGroups) == kActionCount);

// Its id is 0, the same as STEERLEFT's, so the null name is what tells this row from a real one.
const ActionInfo kNoAction = {nullptr, 0, 0, false};
} // namespace

namespace ActionTable
{
// Until this has run, each stored hash is 0, so key 0 would find id 0 and other keys nothing.
void ComputeHashes()
{
    for (ActionInfo& a : s_actions)
        a.nameHash = StringCrc32(a.name);
}

const ActionInfo& GetInfo(uint32_t id)
{
    // The id is unsigned, so a -1 from a failed search arrives as 0xFFFFFFFF and gets the empty
    // row.
    return id < kActionCount ? s_actions[id] : kNoAction;
}

const char* GetName(uint32_t id)
{
    return id < kActionCount ? s_actions[id].name : nullptr;
}

int32_t FindByKey(uint32_t key)
{
    // The first match wins: if two names shared a hash, the lower id would be returned.
    for (const ActionInfo& a : s_actions)
        if (a.nameHash == key)
            return int32_t(a.id);
    return -1;
}

bool IsConfigurable(uint32_t id)
{
    return id < kActionCount && s_actions[id].configurable;
}

ActionGroup GetGroup(uint32_t id)
{
    // A result of general does not prove that the id exists.
    return id < kActionCount ? ActionGroup(kGroups[id]) : kActionGroupGeneral;
}

uint32_t CountConfigurable()
{
    uint32_t n = 0;
    for (const ActionInfo& a : s_actions)
        n += a.configurable ? 1u : 0u;
    return n;
}

int32_t GetConfigurableId(uint32_t n)
{
    // The decrement runs only on configurable rows, because && skips it for the others. With n =
    // 5, ids 0 to 4 bring n down to 0, id 5 is not configurable and leaves it there, and id 6 is
    // returned.
    for (const ActionInfo& a : s_actions)
        if (a.configurable && n-- == 0)
            return int32_t(a.id);
    return -1;
}

const char* GetConfigurableName(uint32_t n)
{
    // The sign is tested first because -1 is not a valid row index.
    const int32_t id = GetConfigurableId(n);
    return id >= 0 ? s_actions[id].name : nullptr;
}
} // namespace ActionTable
