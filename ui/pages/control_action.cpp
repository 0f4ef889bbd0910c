/*
 * Turns the texts of a page document's control into something that can be run. KindFromText gives
 * the kind, which must be set before ReadParameters, because the kind decides which keys are
 * copied from the entry into the action's own buffers. Run then hands those buffers to the page
 * runner and no longer needs the entry. The input table stands apart and maps input names to
 * codes.
 */
#include "ui/pages/control_action.h"

#include <cstring>

#include "player/save/json_document.h"
#include "ui/pages/page_runner.h"

namespace
{
struct KindName
{
    const char* text;
    uint32_t kind;
};
constexpr KindName kKinds[] = {
    {"advancePage", ControlAction::kAdvancePage},       {"changePage", ControlAction::kChangePage},
    {"goBackAPage", ControlAction::kGoBackAPage},       {"command", ControlAction::kCommand},
    {"writeToSession", ControlAction::kWriteToSession}, {"textEntry", ControlAction::kTextEntry},
};

struct InputRow
{
    const char* name;
    uint32_t code;
    bool navigation;
};
// The last two rows are not in code order (50 comes before 49), so lookups must compare the fields
// and not compute an index from the code.
constexpr InputRow kInputs[18] = {
    {"menu_left", 33, true},      {"menu_right", 34, true},         {"menu_up", 35, true},
    {"menu_down", 36, true},      {"scroll_up", 37, true},          {"scroll_down", 38, true},
    {"accept", 39, false},        {"cancel", 40, false},            {"settings", 41, false},
    {"alt", 42, false},           {"tab_left", 43, false},          {"tab_right", 44, false},
    {"view_profile", 45, false},  {"start", 46, false},             {"to_main_menu", 47, false},
    {"play_it", 48, false},       {"friend_recommends", 50, false}, {"fullscreen_photo", 49, false},
};

// Copies a text member of fewer than `limit` characters into out; false when it is missing, not
// a text or too long.
bool ReadText(const JsonObject* entry, const char* key, char* out, uint32_t limit)
{
    const JsonValue* value = entry->FindMemberByName(key);
    if (value == nullptr || value->kind != kJsonString)
        return false;
    const char* text = static_cast<const JsonString*>(value)->text;
    // The scan stops at the limit, and a length equal to it is refused to leave room for the
    // terminator: with a limit of 64, 63 characters are copied as 64 bytes and 64 characters fail.
    // A refused text leaves out untouched.
    const size_t length = strnlen(text, limit);
    if (length >= limit)
        return false;
    std::memcpy(out, text, length + 1);
    return true;
}
} // namespace

// The match is exact, including case; null and unknown texts give kUnknown, which ReadParameters
// refuses and Run ignores.
uint32_t ControlAction::KindFromText(const char* text)
{
    for (const KindName& k : kKinds)
        if (text != nullptr && std::strcmp(text, k.text) == 0)
            return k.kind;
    return kUnknown;
}

bool ControlAction::ReadParameters(const JsonObject* entry)
{
    bool ok = entry != nullptr;
    if (ok)
        switch (kind)
        {
        case kAdvancePage:
        case kChangePage:
            ok = ReadText(entry, "destination", text, kTextChars);
            break;
        case kGoBackAPage:
            break;
        case kCommand:
            ok = ReadText(entry, "command", text, kTextChars);
            break;
        case kWriteToSession:
            // The session name shares the text buffer with destinations and commands but has the
            // tighter limit of 64. If the value then fails, the name has already been written.
            ok = ReadText(entry, "name", text, kNameChars) && ReadText(entry, "value", value, kTextChars);
            break;
        case kTextEntry:
        {
            ok = ReadText(entry, "destination", text, kTextChars) && ReadText(entry, "title", title, kTextChars) &&
                 ReadText(entry, "description", description, kTextChars) &&
                 ReadText(entry, "initText", initText, kInitTextBytes);
            // After a failed text the limit stays null, so the next line gives false without a
            // lookup. There the kind is checked before the cast to an integer.
            const JsonValue* limit = ok ? entry->FindMemberByName("maxChars") : nullptr;
            ok = limit != nullptr && limit->kind == kJsonInteger && static_cast<const JsonInteger*>(limit)->value <= kMaxChars;
            if (ok)
                maxChars = uint32_t(static_cast<const JsonInteger*>(limit)->value);
            break;
        }
        default:
            ok = false;
            break;
        }
    // Every failure ends here. The error is only raised, never cleared, so one bad control marks
    // the page even if later ones read well.
    if (!ok && runner != nullptr)
        runner->pageError = 1;
    return ok;
}

void ControlAction::Run()
{
    if (runner == nullptr)
        return;
    switch (kind)
    {
    case kAdvancePage:
        runner->AdvancePage(text);
        break;
    case kChangePage:
        runner->ChangePage(text);
        break;
    case kGoBackAPage:
        runner->GoBackAPage();
        break;
    case kCommand:
        runner->SetCommandLink(text);
        break;
    case kWriteToSession:
        // For this kind text holds the variable's name, not a destination.
        runner->WriteSessionString(text, value, "");
        break;
    case kTextEntry:
        runner->textEntry.Open(title, description, initText, maxChars);
        break;
    default:
        break;
    }
}

uint32_t ControlInputTable::CodeFromName(const char* name)
{
    for (const InputRow& row : kInputs)
        if (name != nullptr && std::strcmp(name, row.name) == 0)
            return row.code;
    return kNoInput;
}

// Codes outside the table, kNoInput among them, count as not navigation.
bool ControlInputTable::IsNavigationInput(uint32_t code)
{
    for (const InputRow& row : kInputs)
        if (row.code == code)
            return row.navigation;
    return false;
}
