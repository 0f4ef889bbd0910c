/*
 * Builds and tears down a sign-in screen from a state's parameters, and shows the sign-in error
 * dialog with up to two buttons. Both states get their lists from a bundle named after the node:
 * OnFirstEnter collects list numbers and starts the load, IsReadyToEnter polls until the lists are
 * acquired, and OnEnter reads them and calls the online links. OnStarted asks for the unload and
 * IsFinished polls until it is done, so the lists must not be used after OnStarted. OnFinish
 * removes the controls that OnEnter added, finding their names again from the same parameters or
 * record.
 */
#include "flow/behaviours/sign_in_screen_behaviours.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/text/unique_id.h"
#include "flow/behaviours/flow_services.h"
#include "flow/behaviours/flow_ui_services.h"
#include "flow/behaviours/sign_in_behaviours.h"
#include "gamelogic/game_logic_module.h"
#include "player/peripherals/peripherals_module.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/text_binding_readers.h"
#include "resource/binding/typed_binding_readers.h"

using namespace FlowServices;

namespace SignInScreenKeys
{
using DovCore::UniqueId;
constexpr uint64_t Key(const char* text)
{
    return UniqueId::FromString(text).Value();
}
// The screen's parameters and the fields of its records.
constexpr uint64_t kScreen = Key("Screen");
constexpr uint64_t kBackground = Key("Background");
constexpr uint64_t kEditText = Key("EditText");
constexpr uint64_t kBoolean = Key("Boolean");
constexpr uint64_t kCommand = Key("Command");
constexpr uint64_t kList = Key("List");
constexpr uint64_t kDate = Key("Date");
constexpr uint64_t kLongMessage = Key("LongMessage");
constexpr uint64_t kName = Key("Name");
constexpr uint64_t kTitle = Key("Title");
constexpr uint64_t kSubtitle = Key("Subtitle");
constexpr uint64_t kDesc = Key("Desc");
constexpr uint64_t kPrompts = Key("Prompts");
constexpr uint64_t kStep = Key("Step");
constexpr uint64_t kStepText = Key("StepText");
constexpr uint64_t kHelp = Key("Help");
constexpr uint64_t kKeyboardTitle = Key("KeyBTitle");
constexpr uint64_t kKeyboardDescription = Key("KeyBDesc");
constexpr uint64_t kMaxChar = Key("MaxChar");
constexpr uint64_t kInitVal = Key("InitVal");
constexpr uint64_t kVisible = Key("Visible");
constexpr uint64_t kActive = Key("Active");
constexpr uint64_t kItems = Key("Items");
constexpr uint64_t kSort = Key("Sort");
constexpr uint64_t kInitIndex = Key("InitIndex");
constexpr uint64_t kMonths = Key("Months");
constexpr uint64_t kInitDay = Key("InitDay");
constexpr uint64_t kInitMonth = Key("InitMonth");
constexpr uint64_t kInitYear = Key("InitYear");
constexpr uint64_t kTextFormat = Key("TextFormat");
constexpr uint64_t kLineCount = Key("LineCount");
// The error dialog's parameters and exits.
constexpr uint64_t kErrorList = Key("ErrorList");
constexpr uint64_t kStdLayout = Key("StdLayout");
constexpr uint64_t kBtnLayout = Key("BtnLayout");
constexpr uint64_t kShowLoad = Key("ShowLoad");
constexpr uint64_t kContinue = Key("CONTINUE");
constexpr uint64_t kCancel = Key("CANCEL");
} // namespace SignInScreenKeys

namespace
{
const FlowOnlineLinks& ScreenLinks()
{
    return GetFlowOnlineLinks();
}

// Bytes of a control name of 31 characters of up to four bytes, and of a 256-character text.
constexpr uint32_t kNameBytes = FlowSignIn::kMaxControlName * 4 + 1;
// At 256 characters this is 1025 bytes, room for that many four-byte characters and the
// terminator, so the character limit cuts a text before the buffer does.
constexpr uint32_t kTextBytes = FlowSignIn::kMaxInitialText * 4 + 1;

// The index is the button's field in the error record, the same one used for its title and exit,
// so a name stays tied to its field when just one button is in use.
const char* const kButtonNames[2] = {"Button1", "Button2"};

// --- Records: the objects of a list-of-objects parameter, and their fields. ---

uint32_t RecordCount(const HSMParameter* list)
{
    // Anything but a non-empty list of objects counts as 0. The sign is tested before the cast
    // because a negative count would turn into a huge unsigned one.
    return list != nullptr && list->IsObjectList() && list->valueCount > 0 ? uint32_t(list->valueCount) : 0;
}

// Returns the first member with the id, or null when the record is null, has no members or lacks
// the id. FieldText relies on this to give "" in all three cases.
const HSMParameter* Field(const HSMObject* record, uint64_t id)
{
    if (record == nullptr || record->memberCount <= 0)
        return nullptr;
    const HSMParameter* members = record->members.Get();
    for (int32_t i = 0; i < record->memberCount; ++i)
        if (members[i].id == id)
            return &members[i];
    return nullptr;
}

// The field's first text; "" when it has none.
const char* FieldText(const HSMObject* record, uint64_t id)
{
    const char* text = FlowUI::ValueText(Field(record, id), 0);
    return text != nullptr ? text : "";
}

// A decimal field; 0 without a value.
int32_t FieldInt(const HSMObject* record, uint64_t id)
{
    // Reading stops at the first character that is not part of the number, so "12px" gives 12 and
    // "abc" gives 0. A caller can't tell a missing field from a 0.
    return int32_t(strtol(FieldText(record, id), nullptr, 10));
}

// A "true unless set otherwise" field or parameter text.
bool TrueUnlessOtherwise(const char* text)
{
    return text == nullptr || text[0] == '\0' || FlowUI::IsTrueText(text);
}

// `out` must hold kNameBytes. OnEnter and OnFinish both cut names here, so a control with an
// overlong name is removed under the name it was added with.
void RecordName(const HSMObject* record, char* out)
{
    FlowSignIn::CopyCharacters(out, kNameBytes, FieldText(record, SignInScreenKeys::kName), FlowSignIn::kMaxControlName);
}

FlowSignInControl ControlOf(const HSMObject* record, const char* name)
{
    FlowSignInControl control;
    control.name = name;
    control.visible = FieldText(record, SignInScreenKeys::kVisible);
    control.active = FieldText(record, SignInScreenKeys::kActive);
    control.title = uint32_t(FieldInt(record, SignInScreenKeys::kTitle));
    control.help = uint32_t(FieldInt(record, SignInScreenKeys::kHelp));
    return control;
}

// --- Bound values named by a record's binding-path field. ---

bool ParsePath(const HSMBehaviour& b, const char* text, DovBinding::BindingPath& path, GameLogicModuleData*& owner)
{
    owner = b.machine != nullptr ? b.machine->GetOwner() : nullptr;
    if (text == nullptr || text[0] == '\0' || owner == nullptr)
        return false;
    path.Parse(text, &owner->bindingManager);
    return path.IsValid();
}

// The bound value as text of at most 256 characters; "" when it cannot be read.
void ReadBoundText(const HSMBehaviour& b, const char* text, char* out)
{
    out[0] = '\0';
    DovBinding::BindingPath path;
    GameLogicModuleData* owner = nullptr;
    if (!ParsePath(b, text, path, owner))
        return;
    // Reading is limited in bytes and the copy below in characters: 1025 bytes can hold 1024
    // one-byte characters, of which the copy keeps 256.
    char raw[kTextBytes] = {};
    DovBinding::BufferTextBindingReader reader(&path, &owner->bindingManager);
    reader.Read(raw, kTextBytes);
    if (reader.HasFailed())
        return;
    // The last byte is set to zero in case the reader filled the buffer to its end, since the copy
    // needs a terminated text.
    raw[kTextBytes - 1] = '\0';
    FlowSignIn::CopyCharacters(out, kTextBytes, raw, FlowSignIn::kMaxInitialText);
}

int32_t ReadBoundInt(const HSMBehaviour& b, const char* text)
{
    DovBinding::BindingPath path;
    GameLogicModuleData* owner = nullptr;
    if (!ParsePath(b, text, path, owner))
        return 0;
    int32_t value = 0;
    DovBinding::IntBindingReader reader(&path, &owner->bindingManager);
    reader.Read(&value);
    return reader.HasFailed() ? 0 : value;
}

uint32_t ReadBoundUnsigned(const HSMBehaviour& b, const char* text)
{
    DovBinding::BindingPath path;
    GameLogicModuleData* owner = nullptr;
    if (!ParsePath(b, text, path, owner))
        return 0;
    uint32_t value = 0;
    DovBinding::UIntBindingReader reader(&path, &owner->bindingManager);
    reader.Read(&value);
    return reader.HasFailed() ? 0 : value;
}

uint64_t NodeId(const HSMBehaviour& b)
{
    // The node that the link points to comes first, then the state's own node, then 0. The id
    // names the bundle, so this choice decides which file is loaded.
    return b.link != nullptr ? b.link->targetNodeId : (b.node != nullptr ? b.node->nodeId : 0);
}

// Calls `each` for every record of the parameter.
template <class F> void ForEachRecord(const HSMBehaviour& b, uint64_t id, F each)
{
    const HSMParameter* list = b.FindParameter(id);
    const uint32_t count = RecordCount(list);
    for (uint32_t i = 0; i < count; ++i)
        each(list->GetObject(int32_t(i)));
}
} // namespace

namespace FlowSignIn
{
void ListBundleName(uint64_t nodeId, char* out, uint32_t capacity)
{
    char id[13];
    DovCore::UniqueId::ToString(DovCore::UniqueId(nodeId), id);
    snprintf(out, capacity, "GAMELOGIC\\UILISTS\\%s.bndl", id);
}

void ListBundle::Reset()
{
    *this = ListBundle();
}

// Fails once kMaxLists numbers are held; Find then gives null for the number turned down, unless
// an earlier slot has it. Duplicates are not merged: two records with the same number take two
// slots and Find returns the first.
bool ListBundle::Add(uint32_t number)
{
    if (m_count >= kMaxLists)
        return false;
    m_numbers[m_count] = number;
    m_lists[m_count] = nullptr;
    ++m_count;
    return true;
}

const void* ListBundle::Find(uint32_t number) const
{
    for (uint32_t i = 0; i < m_count; ++i)
        if (m_numbers[i] == number)
            return m_lists[i];
    return nullptr;
}

void ListBundle::Load(uint64_t nodeId, uint32_t flags)
{
    if (m_count == 0)
        return;
    ListBundleName(nodeId, m_name, sizeof m_name);
    // IsReady polls this number through Busy, so it is cleared before the request that is given
    // its address. The bundle object must stay in place while a request is open.
    m_loadCompletion = 0;
    Ask(ScreenLinks().loadListBundle, false, static_cast<const char*>(m_name), flags, &m_loadCompletion);
}

// Meant to be polled: it waits for the load, then asks once for the lists, then waits for them. If
// the second request is done at once, the same call returns true. With no numbers added it is true
// from the start, and Load and Unload ask for nothing.
bool ListBundle::IsReady()
{
    if (m_count == 0)
        return true;
    if (Busy(m_loadCompletion))
        return false;
    // Without the flag each poll would null the list pointers and ask for the lists again.
    if (m_acquireAsked == 0)
    {
        m_acquireAsked = 1;
        for (uint32_t i = 0; i < m_count; ++i)
            m_lists[i] = nullptr;
        m_acquireCompletion = 0;
        Ask(ScreenLinks().acquireLists, false, static_cast<const uint32_t*>(m_numbers), static_cast<const void**>(m_lists),
            m_count, &m_acquireCompletion);
    }
    return !Busy(m_acquireCompletion);
}

void ListBundle::Unload()
{
    if (m_count == 0)
        return;
    m_unloadCompletion = 0;
    Ask(ScreenLinks().unloadListBundle, false, static_cast<const char*>(m_name), &m_unloadCompletion);
}

bool ListBundle::IsUnloaded()
{
    if (m_count == 0)
        return true;
    if (Busy(m_unloadCompletion))
        return false;
    // Reset brings the count to 0, so later calls return true at once, and it drops the pointers
    // into the unloaded bundle.
    Reset();
    return true;
}

bool FindErrorRecord(const ListBundle& lists, int32_t code, FlowSignInErrorRecord& record)
{
    // Within a list an exact code wins over the first default record, but the lists are settled
    // one after another: if list 0 has just a default and list 1 has the exact code, the default
    // of list 0 is returned.
    for (uint32_t l = 0; l < lists.Count(); ++l)
    {
        const void* list = lists.ListAt(l);
        if (list == nullptr || ScreenLinks().getErrorRecord == nullptr)
            continue;
        const uint32_t count = Ask(ScreenLinks().getErrorRecordCount, 0u, list);
        int32_t fallback = -1;
        for (uint32_t i = 0; i < count; ++i)
        {
            FlowSignInErrorRecord candidate;
            if (!ScreenLinks().getErrorRecord(list, i, candidate))
                continue;
            if (candidate.errorEnum == code)
            {
                record = candidate;
                return true;
            }
            if (fallback < 0 && candidate.defaultError != 0)
                fallback = int32_t(i);
        }
        if (fallback >= 0 && ScreenLinks().getErrorRecord(list, uint32_t(fallback), record))
            return true;
    }
    return false;
}
} // namespace FlowSignIn

// --- The screen. ---

void HSMBehaviourSignInAddControls::OnFirstEnter()
{
    m_lists.Reset();
    // Lists and dates share one bundle and its kMaxLists slots, with the lists taking theirs
    // first.
    ForEachRecord(*this, SignInScreenKeys::kList, [&](const HSMObject* r) { m_lists.Add(uint32_t(FieldInt(r, SignInScreenKeys::kItems))); });
    ForEachRecord(*this, SignInScreenKeys::kDate, [&](const HSMObject* r) { m_lists.Add(uint32_t(FieldInt(r, SignInScreenKeys::kMonths))); });
    m_lists.Load(NodeId(*this), FlowSignIn::kScreenBundleFlags);
}

uint32_t HSMBehaviourSignInAddControls::IsReadyToEnter()
{
    return m_lists.IsReady() ? 1 : 0;
}

void HSMBehaviourSignInAddControls::OnEnter()
{
    const char* screen = GetParameterText(SignInScreenKeys::kScreen);
    Tell(ScreenLinks().setSignInScreen, screen != nullptr ? screen : "");

    ForEachRecord(*this, SignInScreenKeys::kBackground, [&](const HSMObject* r) {
        uint32_t steps[4] = {};
        const HSMParameter* stepTexts = Field(r, SignInScreenKeys::kStepText);
        const uint32_t stepCount = FlowUI::ValueCount(stepTexts);
        for (uint32_t i = 0; i < 4 && i < stepCount; ++i)
            steps[i] = uint32_t(strtol(FlowUI::ValueText(stepTexts, i), nullptr, 10));
        Tell(ScreenLinks().setSignInBackground, uint32_t(FieldInt(r, SignInScreenKeys::kTitle)), uint32_t(FieldInt(r, SignInScreenKeys::kSubtitle)),
             uint32_t(FieldInt(r, SignInScreenKeys::kDesc)), uint32_t(FieldInt(r, SignInScreenKeys::kPrompts)), static_cast<const uint32_t*>(steps),
             uint32_t(FieldInt(r, SignInScreenKeys::kStep)));
    });
    char name[kNameBytes];
    ForEachRecord(*this, SignInScreenKeys::kEditText, [&](const HSMObject* r) {
        RecordName(r, name);
        char initial[kTextBytes];
        // InitVal is a binding path here, read to get the starting text. For a boolean the same
        // field is passed on unread, and for a long message it is the text itself.
        ReadBoundText(*this, FieldText(r, SignInScreenKeys::kInitVal), initial);
        Tell(ScreenLinks().addEditText, ControlOf(r, name), static_cast<const char*>(initial),
             uint32_t(FieldInt(r, SignInScreenKeys::kKeyboardTitle)), uint32_t(FieldInt(r, SignInScreenKeys::kKeyboardDescription)),
             uint32_t(FieldInt(r, SignInScreenKeys::kMaxChar)));
    });
    ForEachRecord(*this, SignInScreenKeys::kBoolean, [&](const HSMObject* r) {
        RecordName(r, name);
        Tell(ScreenLinks().addBoolean, ControlOf(r, name), FieldText(r, SignInScreenKeys::kInitVal));
    });
    ForEachRecord(*this, SignInScreenKeys::kCommand, [&](const HSMObject* r) {
        RecordName(r, name);
        Tell(ScreenLinks().addCommand, ControlOf(r, name));
    });
    ForEachRecord(*this, SignInScreenKeys::kList, [&](const HSMObject* r) {
        RecordName(r, name);
        // Sorting is on unless the field says otherwise, and a starting index whose path can't be
        // read becomes 0.
        const HSMParameter* sort = Field(r, SignInScreenKeys::kSort);
        Tell(ScreenLinks().addList, ControlOf(r, name), m_lists.Find(uint32_t(FieldInt(r, SignInScreenKeys::kItems))),
             TrueUnlessOtherwise(FlowUI::ValueText(sort, 0)), ReadBoundInt(*this, FieldText(r, SignInScreenKeys::kInitIndex)));
    });
    ForEachRecord(*this, SignInScreenKeys::kDate, [&](const HSMObject* r) {
        RecordName(r, name);
        Tell(ScreenLinks().addDate, ControlOf(r, name), uint32_t(FieldInt(r, SignInScreenKeys::kTextFormat)),
             m_lists.Find(uint32_t(FieldInt(r, SignInScreenKeys::kMonths))), ReadBoundUnsigned(*this, FieldText(r, SignInScreenKeys::kInitDay)),
             ReadBoundUnsigned(*this, FieldText(r, SignInScreenKeys::kInitMonth)), ReadBoundUnsigned(*this, FieldText(r, SignInScreenKeys::kInitYear)));
    });
    ForEachRecord(*this, SignInScreenKeys::kLongMessage, [&](const HSMObject* r) {
        RecordName(r, name);
        char text[kTextBytes];
        FlowSignIn::CopyCharacters(text, kTextBytes, FieldText(r, SignInScreenKeys::kInitVal), FlowSignIn::kMaxInitialText);
        Tell(ScreenLinks().addLongMessage, static_cast<const char*>(name), uint32_t(FieldInt(r, SignInScreenKeys::kTitle)),
             uint32_t(FieldInt(r, SignInScreenKeys::kPrompts)), static_cast<const char*>(text),
             ReadBoundUnsigned(*this, FieldText(r, SignInScreenKeys::kLineCount)));
    });
}

void HSMBehaviourSignInAddControls::OnStarted()
{
    m_lists.Unload();
}

uint32_t HSMBehaviourSignInAddControls::IsFinished()
{
    return m_lists.IsUnloaded() ? 1 : 0;
}

void HSMBehaviourSignInAddControls::OnFinish()
{
    const char* screen = GetParameterText(SignInScreenKeys::kScreen);
    Tell(ScreenLinks().endSignInScreen, screen != nullptr ? screen : "", true);
    // A kind of control that OnEnter adds needs a row here, or its controls stay behind.
    // Background has none because it adds no control.
    const struct
    {
        uint64_t records;
        uint32_t kind;
    } kinds[] = {
        {SignInScreenKeys::kEditText, FlowSignInControls::kEditText}, {SignInScreenKeys::kBoolean, FlowSignInControls::kBoolean},
        {SignInScreenKeys::kCommand, FlowSignInControls::kCommand},   {SignInScreenKeys::kList, FlowSignInControls::kList},
        {SignInScreenKeys::kDate, FlowSignInControls::kDate},         {SignInScreenKeys::kLongMessage, FlowSignInControls::kLongMessage},
    };
    char name[kNameBytes];
    for (const auto& k : kinds)
        ForEachRecord(*this, k.records, [&](const HSMObject* r) {
            RecordName(r, name);
            Tell(ScreenLinks().removeSignInControl, k.kind, static_cast<const char*>(name));
        });
}

// --- The error dialog. ---

void HSMBehaviourSignInShowError::OnFirstEnter()
{
    m_lists.Reset();
    const HSMParameter* errorLists = FindParameter(SignInScreenKeys::kErrorList);
    const uint32_t count = FlowUI::ValueCount(errorLists);
    for (uint32_t i = 0; i < count; ++i)
        m_lists.Add(uint32_t(strtol(FlowUI::ValueText(errorLists, i), nullptr, 10)));
    m_lists.Load(NodeId(*this), FlowSignIn::kErrorBundleFlags);
    m_buttonCount = 0;
    m_selected = 0;
    // Input starts blocked: ChooseExit ignores the pad until a call finds neither direction down
    // and no accept triggered, so a direction still held on entry does not move the selection.
    m_waitForRelease = 1;
}

uint32_t HSMBehaviourSignInShowError::IsReadyToEnter()
{
    return m_lists.IsReady() ? 1 : 0;
}

void HSMBehaviourSignInShowError::OnEnter()
{
    Tell(ScreenLinks().setSignInScreen, FlowSignIn::kErrorScreen);
    m_record = FlowSignInErrorRecord();
    m_hasRecord = FlowSignIn::FindErrorRecord(m_lists, Ask(ScreenLinks().getSignInErrorCode, 0), m_record) ? 1 : 0;
    m_buttonCount = 0;
    // A title of 0 means the button is absent. The default counts from 1: with two buttons a
    // default of 2 selects index 1, while 0 or 3 selects index 0.
    if (m_hasRecord != 0)
        m_buttonCount = (m_record.button[0] != 0 ? 1u : 0u) + (m_record.button[1] != 0 ? 1u : 0u);
    // A default outside the buttons selects the first.
    m_selected = m_hasRecord != 0 && m_record.defaultButton >= 1 && uint32_t(m_record.defaultButton) <= m_buttonCount
                     ? uint32_t(m_record.defaultButton - 1)
                     : 0;

    // Read before the dialog's own layout is set, because OnFinish puts this value back.
    m_savedLayoutSet = Ask(FlowUI::UI().getHudLayoutSet, 0u);
    m_chosenLayoutSet = uint32_t(GetIntParameter(m_buttonCount != 0 ? SignInScreenKeys::kBtnLayout : SignInScreenKeys::kStdLayout));
    Tell(FlowUI::UI().setHudLayoutSet, m_chosenLayoutSet);
    // Without a record there is no background and no button, but the dialog can still be left:
    // accept then takes CONTINUE.
    if (m_hasRecord == 0)
        return;
    Tell(ScreenLinks().setSignInErrorBackground, m_record.title, m_record.description, m_record.prompts, m_record.icon);
    for (uint32_t i = 0; i < m_buttonCount; ++i)
    {
        FlowSignInControl button;
        button.name = kButtonNames[ButtonField(i)];
        button.title = m_record.button[ButtonField(i)];
        Tell(ScreenLinks().addCommand, button);
    }
    if (m_buttonCount != 0)
        Tell(ScreenLinks().setControlFocus, kButtonNames[ButtonField(m_selected)], true);
}

uint32_t HSMBehaviourSignInShowError::Choose()
{
    const uint32_t field = ButtonField(m_selected);
    const char* exit = m_hasRecord != 0 && m_buttonCount != 0 ? m_record.buttonExit[field] : "";
    if (exit[0] != '\0')
    {
        // The exit text sits in a fixed array that may be full to its last byte, so it is copied
        // into one byte more, which stays zero and ends the text.
        char bounded[sizeof m_record.buttonExit[0] + 1] = {};
        memcpy(bounded, exit, sizeof m_record.buttonExit[0]);
        return ChooseExitId(DovCore::UniqueId::FromString(bounded).Value());
    }
    // Reached when the button names no exit of its own: the second field gives CANCEL, while the
    // first field, no buttons or no record give CONTINUE.
    return ChooseExitId(m_buttonCount != 0 && field == 1 ? SignInScreenKeys::kCancel : SignInScreenKeys::kContinue);
}

uint32_t HSMBehaviourSignInShowError::ChooseExit()
{
    // Set again on each call, so a layout set changed elsewhere in the meantime does not last.
    Tell(FlowUI::UI().setHudLayoutSet, m_chosenLayoutSet);
    const ControllerState* pad = FlowUI::LocalPad();
    const bool previous = FlowUI::IsDown(pad, kMenuUp);
    const bool next = FlowUI::IsDown(pad, kMenuDown);
    const bool accept = FlowUI::IsTriggered(pad, kMenuAccept);
    // A held direction moves the selection one step; after that nothing happens until a call sees
    // no input.
    if (m_waitForRelease != 0)
    {
        if (previous || next || accept)
            return 0;
        m_waitForRelease = 0;
    }
    if (m_buttonCount > 1)
    {
        if (previous || next)
        {
            Tell(ScreenLinks().setControlFocus, kButtonNames[ButtonField(m_selected)], false);
            // Previous adds the count before taking 1 off, so the unsigned index can't wrap below
            // zero: with two buttons, 0 goes to (0 + 2 - 1) % 2 = 1. It also wins when both
            // directions are down.
            m_selected = previous ? (m_selected + m_buttonCount - 1) % m_buttonCount : (m_selected + 1) % m_buttonCount;
            Tell(ScreenLinks().setControlFocus, kButtonNames[ButtonField(m_selected)], true);
            m_waitForRelease = 1;
            return 0;
        }
    }
    return accept ? Choose() : 0;
}

void HSMBehaviourSignInShowError::OnStarted()
{
    // The dialog can go on without the lists, as m_record is its own copy and holds the exit texts
    // in itself.
    m_lists.Unload();
}

uint32_t HSMBehaviourSignInShowError::IsFinished()
{
    return m_lists.IsUnloaded() ? 1 : 0;
}

void HSMBehaviourSignInShowError::OnFinish()
{
    Tell(FlowUI::UI().setHudLayoutSet, m_savedLayoutSet);
    // The count and the record are unchanged since OnEnter, so the names removed are the ones that
    // were added.
    for (uint32_t i = 0; i < m_buttonCount; ++i)
        Tell(ScreenLinks().removeSignInControl, uint32_t(FlowSignInControls::kCommand), kButtonNames[ButtonField(i)]);
    Tell(ScreenLinks().endSignInScreen, FlowSignIn::kErrorScreen, TrueUnlessOtherwise(GetParameterText(SignInScreenKeys::kShowLoad)));
}
