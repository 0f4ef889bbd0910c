/*
 * Holds the UI's configuration: it requests the configuration record, turns its tables into fixed
 * arrays and answers lookups of colours, font styles, languages and input entries. Initialise
 * resets the state and registers the bindings; Load is then called until it returns true, and its
 * last step builds the tables. Update runs each frame and follows the language, the screen size
 * and the main camera's shape. Colours and font style handles are answered from the arrays, while
 * language, pair and input lookups walk the record again on each call, through handles and lists
 * at fixed byte offsets.
 */
#include "ui/managers/ui_config_manager.h"

#include <cmath>

#include "core/text/crc.h"
#include "resource/binding/binding_manager.h"
#include "ui/managers/ui_camera_manager.h"
#include "ui/managers/ui_record_reader.h"
#include "ui/runtime/ui_colour.h"
#include "resource/loader/resource_manager.h"
#include "resource/vastrel_definition.h"

using namespace UIRecord;

namespace
{
constexpr float kConfigDegreesToRadians = 0.017453292f;
constexpr float kConfigCanvasAspect = 1.7777778f;
// One float step for values between 1 and 2, so a ratio that differs from 16:9 just by rounding
// still counts as 16:9.
constexpr float kConfigAspectEpsilon = 1.1920929e-7f;

// The colour is four floats in a row from `offset`, converted from linear to sRGB and packed into
// one word.
uint32_t PackColour(const uint8_t* record, uint32_t offset)
{
    uint32_t out = 0;
    DovUI::LinearToSrgbColour(out, F32(record, offset), F32(record, offset + 4), F32(record, offset + 8),
                       F32(record, offset + 12));
    return out;
}

// Turns a record's code into the alignment number that FontStyle carries: 3 becomes 4 and 5
// becomes 3. Codes 0 and 1 share 0, and a code of 8 or more gives 0 too.
uint32_t MapAlignment(uint32_t code)
{
    static constexpr uint32_t kMap[8] = {0, 0, 1, 4, 2, 3, 5, 6};
    return code < 8 ? kMap[code] : 0;
}

// A sub-record with its list at 32/36, and the input record with its pointer at 48.
constexpr uint32_t kListRecordBytes = 40;
constexpr uint32_t kInputRecordBytes = 52;

// The data a handle names when its resource holds `bytes` of it from there; else null.
// The records the configuration's sub-records list, each read only where it lies whole in its
// table's resource: a colour (to its number at 56), a language (to its flag byte at 70), a font
// style (to its byte at 121), a style's language override (to 52), an input list (to its count
// at 36) and an input entry (to its key at 40).
constexpr uint32_t kColourBytes = 60;
// Each size is the last offset read plus that field's width: the byte at 70 makes 71, the
// override's float at 52 makes 56. Reading a later field means raising the size first, since the
// range check covers no more than this.
constexpr uint32_t kLanguageBytes = 71;
constexpr uint32_t kFontStyleBytes = 122;
constexpr uint32_t kOverrideBytes = 56;
constexpr uint32_t kInputListBytes = 40;
constexpr uint32_t kInputEntryBytes = 44;

// The language table's entry of that id, and the resource it lies in.
const uint8_t* LanguageEntry(const DovResource::THandle& config, uint32_t languageId,
                             DovResource::THandle* in = nullptr)
{
    const DovResource::THandle table = ImportedHandleAt(config, 64);
    DovResource::THandle array;
    const List entries = ListIn(table, Holding(table, kListRecordBytes), 32, 4, &array);
    for (uint32_t i = 0; i < entries.count; ++i)
    {
        DovResource::THandle entryIn;
        // The entry may lie in another resource than the table, so the resource it was found in is
        // passed back as well; GetLanguageName needs it to check the text's pointer.
        const uint8_t* entry = EntryIn(array, entries, i, kLanguageBytes, &entryIn);
        if (entry != nullptr && uint32_t(I32(entry, 64)) == languageId)
        {
            // Written on a match alone: after a null return the caller's handle is as it was.
            if (in != nullptr)
                *in = entryIn;
            return entry;
        }
    }
    return nullptr;
}

// The bindings' getters.
bool GetWhiteTexture(void*, void* out, uint32_t)
{
    // The UI runtime owns the white texture; the managers hand out its handle words.
    *static_cast<uint64_t*>(out) = 0;
    return true;
}
// The language getters below ignore their object and read this instead. Update sets it from the
// environment; until then it is 0, which matches none of the registered languages. It is one value
// for the whole program, shared by every UIConfigManager.
uint32_t g_bindingLanguage = 0;
// Takes two ids so that one getter can cover a pair: IsEnglish is true for 1 and for 2, and the
// other languages pass the same id twice.
template <uint32_t A, uint32_t B> bool IsLanguage(void*, void* out, uint32_t)
{
    *static_cast<uint8_t*>(out) = (g_bindingLanguage == A || g_bindingLanguage == B) ? 1 : 0;
    return true;
}
// The binding's index counts from 0 and the terms from 1, so index 0 asks for term 1. On false
// nothing is written to `out`.
bool GetComplianceValue(void* object, void* out, uint32_t index)
{
    const auto* wrapper = static_cast<const ComplianceTermsBindingWrapper*>(object);
    if (wrapper == nullptr || wrapper->owner == nullptr)
        return false;
    const char* text = wrapper->owner->GetComplianceText(index + 1);
    if (text == nullptr)
        return false;
    *static_cast<const char**>(out) = text;
    return true;
}
} // namespace

void ComplianceTermsBindingWrapper::Initialise(DovBinding::BindingManager* manager, UIConfigManager* config)
{
    // Set before the null check, so the wrapper knows its owner even when there are no bindings.
    owner = config;
    if (manager == nullptr)
        return;
    using DovBinding::EBindingValueType;
    manager->RegisterType("ComplianceTermsBindingWrapper", sizeof(ComplianceTermsBindingWrapper),
                          "ComplianceTermsBindingWrapper");
    manager->RegisterMethod("ComplianceTermsBindingWrapper", "Value", nullptr, GetComplianceValue, -1,
                            EBindingValueType::StringId, 2, "the string");
    // Registered by address: the wrapper has to stay where it is while the bindings can read it.
    manager->RegisterObject("ComplianceTerm", "ComplianceTermsBindingWrapper", this, "ComplianceTerm");
}

// The bound fields are plain members of a class with other members that own resources; their
// offsets are fixed all the same.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
void UIConfigManager::Initialise(DovBinding::BindingManager* manager)
{
    Platform = "PC";
    IsPlatformPC = 1;
    IsPlatformX360 = 0;
    IsPlatformPS3 = 0;
    // Without a binding manager the registrations are skipped and just the state below is reset.
    if (manager != nullptr)
    {
        using DovBinding::EBindingValueType;
        const char* t = "UIConfigManager";
        const char* h = "HudAspectCorrection";
        // The four applied values are bound and the computed ones are not, so a binding sees the
        // zeros that Update writes for a reshaped main camera.
        manager->RegisterType(h, sizeof(HudAspectCorrection), "Provides HUD aspect ratio correction information.");
        manager->RegisterField(h, "Left", nullptr, offsetof(HudAspectCorrection, Left), 1, EBindingValueType::Int32,
                               0, "Aspect correction for HUD elements on the left side of the screen.");
        manager->RegisterField(h, "Right", nullptr, offsetof(HudAspectCorrection, Right), 1,
                               EBindingValueType::Int32, 0,
                               "Aspect correction for HUD elements on the right side of the screen.");
        manager->RegisterField(h, "Top", nullptr, offsetof(HudAspectCorrection, Top), 1, EBindingValueType::Int32, 0,
                               "Aspect correction for HUD elements on the top of the screen.");
        manager->RegisterField(h, "Bottom", nullptr, offsetof(HudAspectCorrection, Bottom), 1,
                               EBindingValueType::Int32, 0, "Aspect correction for HUD elements on the bottom of the screen.");
        manager->RegisterType(t, sizeof(UIConfigManager),
                              "Provides configuration information on which the entire UI will run");
        // Fields are bound by offset, so a later change, such as BuildTables setting IsHighDef,
        // shows in the bindings without registering again.
        manager->RegisterField(t, "IsHighDef", nullptr, offsetof(UIConfigManager, IsHighDef), 1,
                               EBindingValueType::Bool, 0, "Is the UI in high definition mode");
        manager->RegisterField(t, "NumberOfMonitors", nullptr, offsetof(UIConfigManager, NumberOfMonitors), 1,
                               EBindingValueType::Int32, 0, "How many monitors are being displayed?");
        manager->RegisterField(t, "Platform", nullptr, offsetof(UIConfigManager, Platform), 1,
                               EBindingValueType::TextPointer, 0, "Platform we're running on");
        manager->RegisterField(t, "IsPlatformPC", nullptr, offsetof(UIConfigManager, IsPlatformPC), 1,
                               EBindingValueType::Bool, 0, "Is the platform we're running on PC");
        manager->RegisterField(t, "IsPlatformX360", nullptr, offsetof(UIConfigManager, IsPlatformX360), 1,
                               EBindingValueType::Bool, 0, "Is the platform we're running on X360");
        manager->RegisterField(t, "IsPlatformPS3", nullptr, offsetof(UIConfigManager, IsPlatformPS3), 1,
                               EBindingValueType::Bool, 0, "Is the platform we're running on PS3");
        // Methods go through a getter at the time of reading, which lets the language answers
        // follow Update with no field of their own.
        manager->RegisterMethod(t, "WhiteTexture", nullptr, GetWhiteTexture, 1, EBindingValueType::Texture, 1,
                                "The default white texture of the UI");
        manager->RegisterMethod(t, "IsEnglish", nullptr, IsLanguage<1, 2>, 1, EBindingValueType::Bool, 1,
                                "Is the UI in English");
        manager->RegisterMethod(t, "IsTraditionalChinese", nullptr, IsLanguage<12, 12>, 1, EBindingValueType::Bool,
                                1, "Is the UI in Tradition Chinese");
        manager->RegisterMethod(t, "IsJapanese", nullptr, IsLanguage<11, 11>, 1, EBindingValueType::Bool, 1,
                                "Is the UI in Japanese");
        manager->RegisterMethod(t, "IsGerman", nullptr, IsLanguage<6, 6>, 1, EBindingValueType::Bool, 1,
                                "Is the UI in German");
        manager->RegisterMethod(t, "IsRussian", nullptr, IsLanguage<7, 7>, 1, EBindingValueType::Bool, 1,
                                "Is the UI in Russian");
        manager->RegisterField(t, "HudAspectCorrection", h, offsetof(UIConfigManager, hudAspectCorrection), 1,
                               EBindingValueType::Record, 0, "The HUD aspect correction");
        // The object's own address is registered, so the manager must not move while the bindings
        // are in use.
        manager->RegisterObject("UIConfig", t, this, "The current configuration of the UI");
    }
    request.Reset();
    unloadList.Reset();
    category = 0;
    requestStatus = 3;
    // Back to state 0, so the next Load submits a new request.
    loadState = 0;
    record = {};
    colourTable = {};
    // The arrays keep their old contents; lookups stop at the counts, so zero counts are enough to
    // empty them.
    colourCount = colourHashCount = coloursACount = coloursBCount = 0;
    fontStyleCount = 0;
    // No real screen has this size, so the first Update with one computes the correction.
    lastScreenSize[0] = lastScreenSize[1] = 0;
    hudAspectCorrection = {};
    NumberOfMonitors = 1;
    IsHighDef = 1;
    subtitlesFlag = languageFlag = 0;
    language = 0;
    complianceTerms.Initialise(manager, this);
}
#pragma GCC diagnostic pop

// State 0 submits the request, state 1 waits for it and state 2 is done. The categories count in
// the first call alone. A call in state 2 builds the tables again and returns true.
bool UIConfigManager::Load(uint32_t loadCategory, uint32_t furtherCategory, const UIEnvironment& env)
{
    if (loadState == 0)
    {
        category = loadCategory;
        request.Reset();
        // The request is given the addresses of requestStatus and record, so this object has to
        // stay in place until the request is answered.
        request.Add(kBundleName, category, kConfigResource, kConfigKey, category, &requestStatus, &record, 0);
        request.loadList.AddTableToLast(furtherCategory, false);
        request.Submit();
        loadState = 1;
    }
    // Not an else: the call that submits the request also checks it, so an answer that is already
    // there is taken at once.
    if (loadState == 1)
    {
        // A request that has finished without answering for the record (its bundle is missing)
        // has failed: it is not waited for any longer.
        if ((requestStatus == 2 || requestStatus == 3) && Contract::IsPending(request.state))
            return false;
        // State 2 means that the waiting is over, which includes a request that failed; it is no
        // proof that a record arrived.
        loadState = 2;
    }
    BuildTables(env);
    return true;
}

// Can be run again at any time after loading: the counts restart from zero, and the screen size,
// language flags and definition are taken afresh.
void UIConfigManager::BuildTables(const UIEnvironment& env)
{
    const DovResource::THandle config = Config();
    colourTable = ImportedHandleAt(config, 40);
    // A table too short for its list is dropped here, so FindColourNumber can use the stored
    // handle without this check.
    if (Holding(colourTable, kListRecordBytes) == nullptr)
        colourTable = DovResource::THandle();
    DovResource::THandle colourArray;
    const List colours = ListIn(colourTable, colourTable.GetData(), 32, 4, &colourArray);
    // Colours beyond the arrays' size are left out, and lookups by name or index do not find them.
    colourCount = colours.count < kMaxColours ? colours.count : kMaxColours;
    colourHashCount = coloursACount = coloursBCount = 0;
    for (uint32_t i = 0; i < colourCount; ++i)
    {
        DovResource::THandle entryIn;
        // An entry that cannot be read is not skipped: it takes its slot all the same, so slot i
        // stays list entry i. GetColour's index and FindColourNumber depend on that.
        const uint8_t* entry = EntryIn(colourArray, colours, i, kColourBytes, &entryIn);
        const char* name = TextIn(entryIn, entry, 32);
        colourHashes[colourHashCount++] = StringCrc32(name != nullptr ? name : "");
        coloursA[coloursACount++] = PackColour(entry, 40);
        coloursB[coloursBCount++] = PackColour(entry, 40);
    }
    fontStyleCount = 0;
    // Styles are listed as handles of 8 bytes, where the colour list holds pointers of 4.
    const List styles = ListIn(config, config.GetData(), 140, 8);
    const uint32_t examined = styles.count < kMaxFontStyles ? styles.count : kMaxFontStyles;
    for (uint32_t i = 0; i < examined && fontStyleCount < kMaxFontStyles; ++i)
    {
        // The array lies in the record's resource, or no style of it is taken.
        const uint8_t* main = config.entry->Main();
        if (styles.items < main)
            break;
        // ImportedHandleAt takes an offset from the start of the resource, so the array's own
        // offset is added: style 3 lies 24 bytes after the array's start.
        const DovResource::THandle h = ImportedHandleAt(config.entry.Get(), uint64_t(styles.items - main) + i * 8);
        // Null handles are skipped and the rest close up: a list of A, null, B makes B style 1,
        // not 2. Unlike with colours, a style's index can therefore differ from its place in the
        // list.
        if (!h.IsNull())
            fontStyles[fontStyleCount++] = h;
    }
    ComputeAspectCorrection(hudAspectCorrection, env.screenWidth, env.screenHeight);
    // Remembering the size keeps Update from computing the same correction again.
    lastScreenSize[0] = env.screenWidth;
    lastScreenSize[1] = env.screenHeight;
    // Update may have taken the language before the table was loaded, so the flags are copied
    // again now that there is a table to read.
    if (language != 0)
        CopyLanguageFlags();
    IsHighDef = env.lowDefinition != 0 ? 0 : 1;
}

void UIConfigManager::CopyLanguageFlags()
{
    const uint8_t* entry = LanguageEntry(Config(), language);
    subtitlesFlag = U8(entry, 69);
    languageFlag = U8(entry, 68);
}

// Expected every frame, with the camera manager or null; null counts as a main camera that is not
// reshaped.
void UIConfigManager::Update(const UIEnvironment& env, const UICameraManager* cameras)
{
    g_bindingLanguage = env.languageSetting;
    if (env.languageSetting != language)
    {
        language = env.languageSetting;
        // A change to 0 copies nothing, so the flags of the previous language stay.
        if (language != 0)
            CopyLanguageFlags();
    }
    if (env.screenWidth != lastScreenSize[0] || env.screenHeight != lastScreenSize[1])
    {
        ComputeAspectCorrection(hudAspectCorrection, env.screenWidth, env.screenHeight);
        lastScreenSize[0] = env.screenWidth;
        lastScreenSize[1] = env.screenHeight;
    }
    HudAspectCorrection& h = hudAspectCorrection;
    // A reshaped main camera sets the applied values to zero but leaves the computed ones alone,
    // so they come back as soon as the main camera is no longer reshaped.
    if (cameras != nullptr && cameras->IsMainCameraReshaped())
    {
        h.Left = h.Right = h.Top = h.Bottom = 0;
    }
    else
    {
        h.Left = h.computedLeft;
        h.Right = h.computedRight;
        h.Top = h.computedTop;
        h.Bottom = h.computedBottom;
    }
}

// Fills the computed values alone; Update decides whether they are applied. Zero sizes return
// before the division.
void UIConfigManager::ComputeAspectCorrection(HudAspectCorrection& hud, uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0)
        return;
    const float ratio = float(width) / float(height);
    if (std::fabs(ratio - kConfigCanvasAspect) <= kConfigAspectEpsilon)
        return;
    if (ratio >= 1.0f)
    {
        // Half the difference between the 1280 canvas width and the width that 720 lines have at
        // this ratio. 1024 x 768 gives 1280 - 960 = 320, so 160 on the left and -160 on the right;
        // a screen wider than 16:9 turns the signs round.
        const int32_t v = int32_t((1280.0f - 720.0f * ratio) * 0.5f + 0.5f);
        hud.computedLeft = v;
        hud.computedRight = -v;
    }
    else
    {
        // For screens taller than wide, the same in height. 720 x 1280 gives 720 - 2275.6, half of
        // it is -777.8, and after adding 0.5 the cast cuts to -777: -777 at the top, 777 at the
        // bottom.
        const int32_t v = int32_t((720.0f - 1280.0f * float(height) / float(width)) * 0.5f + 0.5f);
        hud.computedTop = v;
        hud.computedBottom = -v;
    }
}

// Names are compared by their CRC alone, so the text must match in the form the hash sees. The
// first match wins when a name is listed twice, and an unknown name gives kDefaultColour.
uint32_t UIConfigManager::FindColour(const char* name) const
{
    const uint32_t hash = StringCrc32(name != nullptr ? name : "");
    for (uint32_t i = 0; i < colourHashCount; ++i)
        if (colourHashes[i] == hash)
            return coloursA[i];
    return kDefaultColour;
}

uint32_t UIConfigManager::GetColour(int32_t index) const
{
    // The sign is tested before the cast; as an unsigned value a negative index would be a huge
    // one.
    return index >= 0 && uint32_t(index) < coloursACount ? coloursA[index] : kDefaultColour;
}

// Returns the number stored in the colour's record at 56, not its index, or -1 when the name is
// unknown. The hash is found in the array, but the record is read from the list again, at the same
// index.
int32_t UIConfigManager::FindColourNumber(const char* name) const
{
    const uint32_t hash = StringCrc32(name != nullptr ? name : "");
    DovResource::THandle colourArray;
    const List colours = ListIn(colourTable, colourTable.GetData(), 32, 4, &colourArray);
    for (uint32_t i = 0; i < colourHashCount; ++i)
        if (colourHashes[i] == hash)
            return I32(EntryIn(colourArray, colours, i, kColourBytes), 56);
    return -1;
}

// The index counts the style handles kept by BuildTables. On false `out` is left as it was.
bool UIConfigManager::GetFontStyle(uint32_t index, FontStyle& out, const UIEnvironment& env) const
{
    if (index >= fontStyleCount)
        return false;
    const uint8_t* style = Holding(fontStyles[index], kFontStyleBytes);
    if (style == nullptr)
        return false;
    ResolveFontStyle(style, out, env, &fontStyles[index]);
    return true;
}

// Copies the record's fields first and then lets an override for the current language replace some
// of them. With an owner, the override list and its entries are held to the owner's resource;
// without one, the caller answers for the record and what it points to.
void UIConfigManager::ResolveFontStyle(const uint8_t* style, FontStyle& out, const UIEnvironment& env,
                                       const DovResource::THandle* owner)
{
    out.pointer = Pointer(style, 116);
    out.pointerFlags = out.pointer != nullptr ? 0x1000000u : 0u;
    out.size = F32(style, 84);
    // The record names two fonts, at 60 and at 64 for low definition.
    out.font = U32(style, env.lowDefinition != 0 ? 64 : 60);
    out.colour = PackColour(style, 68);
    out.secondColour = PackColour(style, 36);
    const uint32_t code = U32(style, 112);
    out.alignment = MapAlignment(code);
    out.byte121 = U8(style, 121);
    out.float88 = F32(style, 88);
    // Taken from the raw code, because the mapped alignment is 0 for both code 0 and code 1;
    // wrapping is what tells the two apart.
    out.wrap = code == 1 ? 1 : 0;
    out.float32 = F32(style, 32);
    out.float92 = F32(style, 92);
    out.float52 = F32(style, 52);
    // The record holds an angle in degrees and the style its tangent: 0 stays 0, and 45 degrees
    // gives 1.
    out.slant = std::tan(F32(style, 108) * kConfigDegreesToRadians);
    out.byte120 = U8(style, 120);
    out.float56 = F32(style, 56);
    DovResource::THandle overrideArray;
    const List overrides = owner != nullptr ? ListIn(*owner, style, 96, 4, &overrideArray) : ListAt(style, 96);
    for (uint32_t i = 0; i < overrides.count; ++i)
    {
        const uint8_t* o = owner != nullptr ? EntryIn(overrideArray, overrides, i, kOverrideBytes) : PointerAt(overrides, i);
        // The first readable override for the language is used and ends the search. It replaces
        // the font, the size and two floats; colours, alignment and the rest keep the style's own
        // values.
        if (o == nullptr || U32(o, 48) != env.languageSetting)
            continue;
        out.font = U32(o, env.lowDefinition != 0 ? 40 : 36);
        out.size = F32(o, 44);
        out.float32 = F32(o, 32);
        out.float92 = F32(o, 52);
        break;
    }
    out.valid = 1;
    out.last = -1;
}

// Searches like LanguageEntry but hands out a handle, which names the entry's resource as well as
// its place. An unknown id gives the null handle.
DovResource::THandle UIConfigManager::FindLanguageEntry(uint32_t languageId) const
{
    const DovResource::THandle table = ImportedHandleAt(Config(), 64);
    DovResource::THandle array;
    const List entries = ListIn(table, Holding(table, kListRecordBytes), 32, 4, &array);
    for (uint32_t i = 0; i < entries.count; ++i)
    {
        DovResource::THandle entryIn;
        const uint8_t* entry = EntryIn(array, entries, i, kLanguageBytes, &entryIn);
        if (entry != nullptr && uint32_t(I32(entry, 64)) == languageId)
        {
            // The entry as a handle into the block that holds it.
            DovResource::THandle h = entryIn;
            // The copied handle names the entry's resource; its offset is replaced by the entry's
            // distance from the start of that resource's main block.
            h.offset = uint32_t(entry - entryIn.entry->Main());
            return h;
        }
    }
    return {};
}

uint32_t UIConfigManager::GetLanguageCode(uint32_t languageSetting) const
{
    const char* code = GetLanguageName(languageSetting);
    if (code == nullptr)
        return 0;
    uint32_t v = 0;
    // The first character goes into the top byte and a short name leaves the low bytes zero: "EN"
    // gives 0x454E0000. The cast to uint8_t keeps a character above 127 from setting the bits
    // above it.
    for (int i = 0; i < 4 && code[i] != 0; ++i)
        v |= uint32_t(uint8_t(code[i])) << (24 - 8 * i);
    return v;
}

const char* UIConfigManager::GetLanguageName(uint32_t languageSetting) const
{
    DovResource::THandle table;
    const uint8_t* entry = LanguageEntry(Config(), languageSetting, &table);
    // The text is looked up in the resource that holds the entry, not in the configuration's own.
    return entry != nullptr ? TextIn(table, entry, 40) : nullptr;
}

// Each pair is 8 bytes with the key in its first word. The result is the whole pair, key included,
// and 0 when no key matches.
uint64_t UIConfigManager::FindPair(uint32_t key) const
{
    const List pairs = ListIn(Config(), Config().GetData(), 104, 8);
    for (uint32_t i = 0; i < pairs.count; ++i)
        if (U32(pairs.items, i * 8) == key)
            return U64(pairs.items, i * 8);
    return 0;
}

// Follows the configuration's handle at 56 to the input record, then its pointer at 40 for list 1
// or at 44 for list 2, and from there the list's entries. Other list numbers and unknown keys give
// 0.
uint64_t UIConfigManager::FindInputEntry(uint32_t list, uint32_t key) const
{
    if (list != 1 && list != 2)
        return 0;
    const DovResource::THandle inputHandle = ImportedHandleAt(Config(), 56);
    const uint8_t* input = Holding(inputHandle, kInputRecordBytes);
    // The pointer comes from the record, so the list it names is taken only where it lies whole in
    // the input record's resource.
    const uint8_t* holder = RecordIn(inputHandle, Pointer(input, list == 1 ? 40 : 44), kInputListBytes);
    const List entries = ListIn(inputHandle, holder, 32, 4);
    for (uint32_t i = 0; i < entries.count; ++i)
    {
        const uint8_t* entry = EntryIn(inputHandle, entries, i, kInputEntryBytes);
        if (entry != nullptr && U32(entry, 40) == key)
            return U64(entry, 32);
    }
    return 0;
}

// Two steps: the configuration's handle at 56 leads to the input record, whose handle at 32 is the
// result.
DovResource::THandle UIConfigManager::GetInputItemsHandle() const
{
    return ImportedHandleAt(ImportedHandleAt(Config(), 56), 32);
}

DovResource::THandle UIConfigManager::GetInputTextHandle() const
{
    // The record the input record points at lies in the input record's resource.
    const DovResource::THandle input = ImportedHandleAt(Config(), 56);
    const uint8_t* inner = Pointer(Holding(input, kInputRecordBytes), 48);
    // A pointer below the block's start would make the subtraction below wrap to a huge offset.
    if (inner == nullptr || inner < input.entry->Main())
        return {};
    return ImportedHandleAt(input.entry.Get(), uint64_t(inner - input.entry->Main()) + 32);
}

// With no language set the answer is 1; otherwise it is byte 70 of the language's entry.
uint8_t UIConfigManager::GetLanguageFlag70() const
{
    if (language == 0)
        return 1;
    return U8(LanguageEntry(Config(), language), 70);
}

// The caller supplies the offset of a handle in the configuration record; the camera manager
// passes 32 for its camera list.
DovResource::THandle UIConfigManager::GetRecordHandle(uint32_t offset) const
{
    return ImportedHandleAt(Config(), offset);
}

// The terms record's texts are read through the data-definition accessors, which do not yet hand
// out a field's address; until they do no term is found.
const char* UIConfigManager::GetComplianceText(uint32_t) const { return nullptr; }
