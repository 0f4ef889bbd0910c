/*
 * Loads the text bundle for the system module's SKU language, finds texts in it by id and swaps it
 * when that language changes. StartLoading, then Update once a frame, drive LoadStep, which takes
 * the state from a wanted load through a pending request to loaded texts. ResolveSlots then fills
 * the fixed slots and the number separators from them. Lookups go through CurrentTexts, which asks
 * the handle for the address again because the block may move. Construct has to run first, and a
 * failed load still ends in kLoaded, with null texts.
 */
#include "player/players/language_manager.h"

#include <cstdio>
#include <cstring>

#include "app/modules/module_directory.h"
#include "app/platform/registry_locale.h"
#include "core/text/fixed_wide_string.h"
#include "core/text/number_format.h"
#include "player/system_module.h"
#include "resource/loader/loader_messages.h"
#include "resource/binding/binding_manager.h"

// The position is the slot number, so entries must not be reordered: ResolveSlots takes slot 0 as
// the decimal point and slot 1 as the group separator.
const uint32_t LanguageManager::kSlotIds[kSlotCount] = {
    114004, 114005, 114006, 114007, 114009, 747005, 747000, 8416,   180020, 180021, 114010, 114011,
    559149, 114013, 232285, 114018, 114019, 568207, 568208, 568209, 568210, 747726, 747727, 747728,
    180174, 367000, 367001, 367002, 367003, 367004, 367005, 367006, 367007, 224013, 224014, 224015,
    224016, 224017, 224018, 224019, 224020, 367019, 114020, 114021, 114025, 114026, 114022, 114023,
    114027, 114028, 815116, 249985, 249984, 411309, 257725, 568573,
};

namespace
{
// Static, so a slot that points at it may be a 32-bit field.
const char16_t kEmptyText[1] = {0};

// With a null object the result is false and out keeps its old bytes.
bool IsMetricBinding(void* object, void* out, uint32_t)
{
    const auto* manager = static_cast<const LanguageManager*>(object);
    if (manager == nullptr)
        return false;
    const bool value = manager->IsMetric();
    std::memcpy(out, &value, sizeof value);
    return true;
}

bool IsEnglishBinding(void* object, void* out, uint32_t)
{
    const auto* manager = static_cast<const LanguageManager*>(object);
    if (manager == nullptr)
        return false;
    const bool value = manager->IsEnglish();
    std::memcpy(out, &value, sizeof value);
    return true;
}

// prefix + name + suffix into out; false when it does not fit.
bool BuildName(char (&out)[LanguageManager::kNameCapacity], const char* prefix, const char* name, const char* suffix)
{
    if (name == nullptr)
        return false;
    // snprintf returns the length the whole name needs, so a cut name shows as n >= 128. The
    // bundle's prefix and suffix take 17 characters, which leaves 110 for the base name plus the
    // terminator.
    const int n = std::snprintf(out, sizeof out, "%s%s%s", prefix, name, suffix);
    return n >= 0 && uint32_t(n) < sizeof out;
}
} // namespace

void LanguageManager::Construct(const LanguageManagerOwner& newOwner)
{
    owner = newOwner;
    state = kNotStarted;
    reloadPending = 0;
    currentLanguage = 0;
    requestedLanguage = 0;
    texts = nullptr;
    metric = 1;
    loadStatus = 0;
    loadedHandle = DovResource::THandle();
    loadedSkuLanguage = 0;
    loadedBundle[0] = 0;
    unloadList.Reset();
    emptyText.text = kEmptyText;
    emptyText.reserved = 1;
    for (uint32_t i = 0; i < kSlotCount; ++i)
    {
        slotIds[i] = kSlotIds[i];
        slotTexts[i] = nullptr;
    }
    // Without a binding manager the object is still complete; it just cannot be reached through
    // binding paths.
    if (owner.bindings == nullptr)
        return;
    using DovBinding::EBindingValueType;
    DovBinding::BindingManager& bindings = *owner.bindings;
    bindings.RegisterType("LanguageManager", uint32_t(sizeof(LanguageManager)), "Language Manager");
    bindings.RegisterMethod("LanguageManager", "IsMetric", nullptr, IsMetricBinding, 1, EBindingValueType::Bool, 1,
                            "Gets whether the player has chosen metric units (rather than imperial)");
    bindings.RegisterMethod("LanguageManager", "IsEnglish", nullptr, IsEnglishBinding, 1, EBindingValueType::Bool, 1,
                            "Gets whether the game is running in English (US) or not");
    // The record keeps this address, so the manager must not move while the bindings are in use.
    bindings.RegisterObject("Language", "LanguageManager", this, "The language manager");
}

// Without a system module the answer is 0, which FindDescriptor treats like any other id it may
// not find.
uint32_t LanguageManager::SkuLanguage() const
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    const SystemModule* system = handle != nullptr ? handle->Module<SystemModule>() : nullptr;
    return system != nullptr ? system->GetSkuLanguage() : 0;
}

uint32_t LanguageManager::GetLocaleWord() const
{
    // Only a text of the form "ll_rr" names a region: the language letters stay lower case, the
    // region's go upper case.
    const char* text = LanguageLocaleText(currentLanguage);
    if (text == nullptr || std::strlen(text) != 5 || text[2] != '_')
        return 0;
    // Going through uint8_t keeps a negative char from spreading its sign bits over the other
    // bytes of the word. "en_us" gives 0x65, 0x6E, 0x55, 0x53.
    const auto upper = [](char c) { return uint32_t(uint8_t(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c)); };
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | upper(text[3]) << 8 | upper(text[4]);
}

const LanguageDescriptor* LanguageManager::FindDescriptor(const LanguageDescriptorList* descriptors,
                                                          uint32_t language)
{
    if (descriptors == nullptr || descriptors->items == nullptr || descriptors->count == 0)
        return nullptr;
    const LanguageDescriptor* found = nullptr;
    const LanguageDescriptor* english = nullptr;
    const LanguageDescriptor* first = nullptr;
    for (uint32_t i = 0; i < descriptors->count; ++i)
    {
        const LanguageDescriptor* d = descriptors->items[i];
        if (d == nullptr)
            continue;
        if (first == nullptr)
            first = d;
        // The last match wins.
        if (d->languageId == language)
            found = d;
        if (d->languageId == kEnglish)
            english = d;
    }
    // A language the configuration lacks falls back to English, then to the first one listed.
    if (found != nullptr)
        return found;
    return english != nullptr ? english : first;
}

// True once the state is kLoaded. Any state before kLoading starts a request, so an Update without
// StartLoading begins the first load too.
bool LanguageManager::LoadStep(const LanguageDescriptorList* descriptors)
{
    if (state == kLoaded)
        return true;
    if (state == kLoading)
    {
        if (Contract::IsPending(loadRequest.state))
            return false;
        // A load that failed, or texts the handler refused, leave no texts: every lookup is null.
        texts = loadRequest.state == Contract::StateComplete && loadStatus == LoadStatusDone
                    ? reinterpret_cast<const LocalisedText*>(loadedHandle.GetData())
                    : nullptr;
        if (texts == nullptr)
            loadedHandle = DovResource::THandle();
        // Runs for null texts as well, which turns slots left on the empty text by a language
        // change into null.
        ResolveSlots();
        // The texts name their own language, which may be the fallback: SKU language 9 served by
        // English texts gives 1.
        currentLanguage = texts != nullptr ? texts->languageId : loadedSkuLanguage;
        state = kLoaded;
        return true;
    }
    state = kLoading;
    // Remembers what was asked for, not what was found, so a fallback does not look like a new
    // change in each frame.
    loadedSkuLanguage = SkuLanguage();
    loadedHandle = DovResource::THandle();
    // Set before the request goes out, so LoadStep accepts the texts only if the status has since
    // become LoadStatusDone.
    loadStatus = LoadStatusFailed;
    const LanguageDescriptor* descriptor = FindDescriptor(descriptors, loadedSkuLanguage);
    char bundle[kNameCapacity];
    char resource[kNameCapacity];
    if (descriptor == nullptr || !BuildName(bundle, "UI\\LANGUAGE\\", descriptor->bundleBaseName, ".BNDL") ||
        !BuildName(resource, "", descriptor->textResourceName, ".lang"))
    {
        // Nothing to ask for: the load ends at once without texts.
        loadedBundle[0] = 0;
        loadRequest.Reset();
        loadRequest.state = Contract::StateComplete;
        loadStatus = LoadStatusFailed;
        return false;
    }
    std::memcpy(loadedBundle, bundle, sizeof bundle);
    loadRequest.ResetAndAddByName(bundle, 0, resource, 0, &loadStatus, &loadedHandle, 0);
    loadRequest.Submit();
    return false;
}

bool LanguageManager::StartLoading(const LanguageDescriptorList* descriptors, uint32_t requested)
{
    if (state >= kLoadWanted)
        return true;
    state = kLoadWanted;
    if (requestedLanguage == 0)
        requestedLanguage = requested;
    LoadStep(descriptors);
    return true;
}

void LanguageManager::Update(const LanguageDescriptorList* descriptors)
{
    if (owner.metricUnits != nullptr)
        metric = *owner.metricUnits;
    if (!LoadStep(descriptors))
        return;
    // Needs loaded texts, so a failed load is not retried when the SKU language changes.
    if (texts != nullptr && SkuLanguage() != loadedSkuLanguage)
    {
        reloadPending = 1;
        state = kLoadWanted;
    }
    if (!reloadPending)
        return;
    // The earlier unload is done.
    if (unloadList.state == Contract::StateComplete)
        unloadList.Reset();
    if (unloadList.state != Contract::StateIdle)
        return;
    // Reached with the new texts already in and the old unload finished: the change is over and
    // the new bundle must stay.
    if (state != kLoadWanted || texts == nullptr)
    {
        reloadPending = 0;
        return;
    }
    // The language changed: the old bundle goes in this frame, the new one loads in the next.
    if (loadedBundle[0] != 0)
    {
        unloadList.ResetAndAddBundle(loadedBundle, 0, nullptr);
        unloadList.Submit();
    }
    texts = nullptr;
    loadedHandle = DovResource::THandle();
    // Slots must not keep pointing into the bundle that is going; until the next load SlotText
    // returns an empty string.
    for (const LocalisedTextEntry*& slot : slotTexts)
        slot = &emptyText;
}

// Compares the handle's present address with the remembered one. Slots are pointers into the
// block, so a move makes them stale and they are resolved again before use.
const LocalisedText* LanguageManager::CurrentTexts()
{
    if (texts == nullptr)
        return nullptr;
    const auto* now = reinterpret_cast<const LocalisedText*>(loadedHandle.GetData());
    if (now != texts)
    {
        texts = now;
        ResolveSlots();
    }
    return texts;
}

// Lower-bound search, which needs the ids in ascending order. For 51 in {10, 20, 30, 40, 50} low
// ends at 5, equal to count, so the bound is tested before ids[low] is read.
const LocalisedTextEntry* LanguageManager::Lookup(const LocalisedText* table, uint32_t id) const
{
    if (table == nullptr || table->count == 0)
        return nullptr;
    const uint32_t* ids = table->ids.Get();
    uint32_t low = 0, high = table->count;
    while (low < high)
    {
        const uint32_t mid = low + (high - low) / 2;
        if (ids[mid] < id)
            low = mid + 1;
        else
            high = mid;
    }
    return low < table->count && ids[low] == id ? &table->entries.Get()[low] : nullptr;
}

const LocalisedTextEntry* LanguageManager::GetText(uint32_t id)
{
    return FindText(id);
}

const LocalisedTextEntry* LanguageManager::FindText(uint32_t id)
{
    return Lookup(CurrentTexts(), id);
}

void LanguageManager::ResolveSlots()
{
    for (uint32_t i = 0; i < kSlotCount; ++i)
        slotTexts[i] = Lookup(texts, slotIds[i]);
    // A language without the separator texts keeps the separators it has.
    const LocalisedTextEntry* decimal = slotTexts[0];
    const LocalisedTextEntry* group = slotTexts[1];
    // Only the first character counts. The separators are shared by all number formatting, not
    // held per manager.
    if (group != nullptr && group->text.Get()[0] != 0)
        SetGroupSeparator(group->text.Get()[0]);
    if (decimal != nullptr && decimal->text.Get()[0] != 0)
        SetDecimalPoint(decimal->text.Get()[0]);
}

const char16_t* LanguageManager::SlotText(uint32_t slot)
{
    if (slot >= kSlotCount)
        return nullptr;
    // Called for its side effect: it refreshes slotTexts if the block has moved.
    CurrentTexts();
    return slotTexts[slot] != nullptr ? slotTexts[slot]->text.Get() : nullptr;
}

// The pointer leads into the loaded texts, so look it up again after a block move or a language
// change.
const char16_t* LanguageManager::LookUpString(uint32_t stringId)
{
    const LocalisedTextEntry* entry = GetText(stringId);
    return entry != nullptr ? entry->text.Get() : nullptr;
}
