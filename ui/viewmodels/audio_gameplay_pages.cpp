/*
 * Builds the two option pages and connects each row to the setting behind it. Initialise gives an
 * item its page and role first, because GetValue, GetValuex and SetValue all switch on the role
 * and reach the host through the page. A change enters through SetValue, which refuses values out
 * of range, calls the base class and then passes the value on to the host, a module inbox or the
 * configuration. Most rows read their number back from the host rather than from the stored value.
 * The webcam list lives in a heap buffer that Prepare fills and Release gives back.
 */
#include "ui/viewmodels/audio_gameplay_pages.h"

#include <cstring>

#include "app/modules/inbox_posting_mark.h"
#include "app/modules/module_command_buffer.h"
#include "app/platform/config_file.h"
#include "audio/audio_module.h"
#include "core/memory/memory_heap.h"
#include "player/peripherals/peripherals_module.h"

namespace DovViewModels
{
namespace
{
// A template, so that audio and gameplay items share it. It leaves value, changed, page and role
// alone, so callers set those themselves.
template <class Item> void Setup(Item& item, PageViewModel* owner, uint32_t title, uint32_t kind, uint32_t max)
{
    // The base-class owner; page is a separate pointer of the derived item and is not set here.
    item.owner = owner;
    item.nameTextId = title;
    item.valueTextId = 0;
    item.type = kind;
    item.maxValue = max;
}

// The mixer buses of one volume, posted inside one posting window of the audio inbox.
void PostVolume(OptionsHost* host, const uint32_t* buses, uint32_t count, float level)
{
    // Without an inbox the mixer is not told, but SetValue still goes on to store the setting.
    if (host == nullptr || host->audioInbox == nullptr)
        return;
    // The mark covers the whole loop, so all buses of one volume are posted within its lifetime.
    InboxPostingMark mark(&host->audioInbox->flags);
    for (uint32_t i = 0; i < count; ++i)
        AudioModule::PostSetMixerParameter(*host->audioInbox, buses[i], level);
}

// Reads a stored setting as an unsigned value. A negative byte or a missing host gives 0; without
// the test, -1 would turn into 4294967295.
uint32_t ProfileSetting(OptionsHost* host, uint32_t id)
{
    const int8_t v = host != nullptr ? host->GetSetting(id) : 0;
    return v > 0 ? uint32_t(v) : 0;
}
} // namespace

// --- audio ---

const char16_t* AudioItem::GetValue()
{
    OptionsHost* host = page != nullptr ? page->host : nullptr;
    switch (role)
    {
    case kMusic:
    case kSpeech:
    case kEffects:
        // These rows write into their own buffer instead of looking a text up, so the missing
        // owner is handled here.
        if (owner == nullptr)
            return nullptr;
        // Emptied first, so that without a host the row shows an empty text and not the number
        // from an earlier call.
        valueText[0] = 0;
        // The stored step is shown times ten: 7 becomes 70, and the top step 10 becomes 100.
        if (host != nullptr)
            host->FormatNumber(int32_t(GetValuex() * 10), valueText, 64);
        return valueText;
    case kPlayback:
        // The text follows the play order the host reports, not the item's own value.
        return ViewModelTextLookup(owner, host != nullptr && host->SongsShuffled() ? 220897 : 220898);
    case kSpeakers:
    {
        const uint32_t v = GetValuex();
        // Three consecutive texts, one for each setup: value 2 gives 623994. A larger number from
        // the configuration falls back to text id 0.
        return ViewModelTextLookup(owner, v <= 2 ? 623992 + v : 0);
    }
    default:
        return SettingsListItem::GetValue();
    }
}

// Volumes and speakers are read from where they are stored, so a change made elsewhere shows up
// here. Playback and filters have no such source in this switch and answer with value.
uint32_t AudioItem::GetValuex()
{
    OptionsHost* host = page != nullptr ? page->host : nullptr;
    switch (role)
    {
    case kMusic:
        return ProfileSetting(host, 0);
    case kSpeech:
        return ProfileSetting(host, 2);
    case kEffects:
        return ProfileSetting(host, 1);
    case kSpeakers:
        // A negative setup in the configuration counts as 0; without a configuration the item's
        // own value is used.
        if (host != nullptr && host->config != nullptr)
            return host->config->speakerSetup > 0 ? uint32_t(host->config->speakerSetup) : 0;
        return value;
    default:
        return value;
    }
}

void AudioItem::SetValue(uint32_t v)
{
    // A value the item cannot show is refused.
    if (v > maxValue)
        return;
    OptionsHost* host = page != nullptr ? page->host : nullptr;
    SettingsListItem::SetValue(v);
    // The step as a fraction of the maximum: 7 of 10 gives 0.7. The test avoids dividing by zero
    // for an item whose maximum is 0.
    const float level = maxValue > 0 ? float(v) / float(maxValue) : 0.0f;
    switch (role)
    {
    case kMusic:
    {
        static constexpr uint32_t kBuses[] = {4};
        PostVolume(host, kBuses, 1, level);
        if (host != nullptr)
        {
            // Music is also given to the host's song volume, with a flag that is 0 when the volume
            // is at zero.
            host->SetSongVolume(level, v != 0 ? 1 : 0);
            host->SetSetting(0, int8_t(v));
        }
        break;
    }
    case kSpeech:
    {
        static constexpr uint32_t kBuses[] = {3};
        PostVolume(host, kBuses, 1, level);
        if (host != nullptr)
            host->SetSetting(2, int8_t(v));
        break;
    }
    case kEffects:
    {
        // Effects are spread over three buses, which all get the same level.
        static constexpr uint32_t kBuses[] = {12, 2, 5};
        PostVolume(host, kBuses, 3, level);
        if (host != nullptr)
            host->SetSetting(1, int8_t(v));
        break;
    }
    case kPlayback:
        if (host == nullptr)
            break;
        // The order is rebuilt even without a profile; the setting is stored when there is one.
        host->RebuildPlayOrder(v != 0);
        if (host->HasProfile())
            host->SetSetting(5, int8_t(v));
        break;
    case kSpeakers:
        if (host == nullptr)
            break;
        if (host->audioInbox != nullptr)
        {
            // The inner block ends the mark before the configuration is saved below.
            InboxPostingMark mark(&host->audioInbox->flags);
            AudioModule::PostSetSpeakerSetup(*host->audioInbox, v);
        }
        if (host->HasProfile() && host->config != nullptr)
        {
            host->config->speakerSetup = int32_t(v);
            host->config->Save();
        }
        break;
    case kFilters:
        // Both entries get the same value, and this happens even when there is no host or
        // configuration to save it to.
        g_highQualityFilters[0] = v != 0 ? 1 : 0;
        g_highQualityFilters[1] = v != 0 ? 1 : 0;
        if (host != nullptr && host->config != nullptr)
        {
            host->config->highQualityFilters = v != 0 ? 1 : 0;
            host->config->Save();
        }
        break;
    }
}

void AudioSettingsViewModel::Initialise(OptionsHost* optionsHost)
{
    host = optionsHost;
    AudioItem* all[] = {&music, &speech, &effects, &playback, &speakers, &filters};
    const AudioItem::Role roles[] = {AudioItem::kMusic,    AudioItem::kSpeech,   AudioItem::kEffects,
                                     AudioItem::kPlayback, AudioItem::kSpeakers, AudioItem::kFilters};
    // Page and role have to be set before the calls below: playback.SetValue needs both to find
    // the host and pick its case.
    for (uint32_t i = 0; i < 6; ++i)
    {
        all[i]->page = this;
        all[i]->role = roles[i];
        all[i]->valueText[0] = 0;
        all[i]->selected = 0;
    }
    Setup(music, this, 220899, 5, 10);
    Setup(speech, this, 220901, 5, 10);
    Setup(effects, this, 220900, 5, 10);
    music.value = ProfileSetting(host, 0);
    speech.value = ProfileSetting(host, 2);
    effects.value = ProfileSetting(host, 1);
    Setup(playback, this, 220904, 2, 1);
    playback.value = 0;
    // Goes through SetValue so that the host rebuilds its play order to match the value 0. Setup
    // must have run first, since SetValue compares with maxValue.
    playback.SetValue(0);
    playback.changed = 0;
    Setup(speakers, this, 623991, 2, 2);
    speakers.value = 0;
    Setup(filters, this, 931376, 4, 1);
    filters.value = host != nullptr && host->config != nullptr && host->config->highQualityFilters != 0 ? 1 : 0;
    // Clears the flags again after the values are filled in, so that the page starts with no item
    // marked as changed.
    for (AudioItem* item : all)
        item->changed = 0;

    ClearItems();
    for (AudioItem* item : all)
        AddItem(item);
    SetSelectedItem(0);

    // Each tag ties a four-letter name to an item and its changed flag. The filters item gets no
    // tag.
    AddTag("musv", &music, &music.changed);
    AddTag("sfxv", &effects, &effects.changed);
    AddTag("spcv", &speech, &speech.changed);
    AddTag("pbsq", &playback, &playback.changed);
    AddTag("spkr", &speakers, &speakers.changed);
}

// --- gameplay ---

const char16_t* GameplayItem::GetValue()
{
    switch (role)
    {
    case kSecondSwitch:
        return ViewModelTextLookup(owner, GetValuex() != 0 ? 220926 : 220925);
    case kWebcam:
        if (owner == nullptr)
            return nullptr;
        // The value is an index into the webcam list. With no list WebcamCount is 0, so the
        // fallback text below is used.
        if (page != nullptr && value < page->WebcamCount())
            return page->webcams[value].shownName;
        return ViewModelTextLookup(owner, 623738);
    default:
        return GuardedSettingsListItem::GetValue();
    }
}

uint32_t GameplayItem::GetValuex()
{
    OptionsHost* host = page != nullptr ? page->host : nullptr;
    switch (role)
    {
    case kFirstSwitch:
        return host != nullptr && host->GetInterfaceSwitch(0) ? 1 : 0;
    case kSecondSwitch:
        return host != nullptr && host->GetInterfaceSwitch(1) ? 1 : 0;
    case kRumble:
        // The host keeps the opposite sense, suppressed or not, so the answer is turned round.
        // Without a host the row reads as on, unlike the other switches, which read as off.
        return host != nullptr && host->IsRumbleSuppressed(5) ? 0 : 1;
    case kForceFeedback:
        return host != nullptr && host->GetForceFeedback() ? 1 : 0;
    default:
        return value;
    }
}

void GameplayItem::SetValue(uint32_t v)
{
    // Type 1 is what SetUpItems gives the controls row, so that row takes no value.
    if (v > maxValue || type == 1)
        return;
    OptionsHost* host = page != nullptr ? page->host : nullptr;
    // Called before the host test, so the base class sees the new value even when no host is there
    // to receive it.
    GuardedSettingsListItem::SetValue(v);
    if (host == nullptr)
        return;
    switch (role)
    {
    case kFirstSwitch:
        host->SetInterfaceSwitch(0, v == 1);
        host->SetSetting(9, int8_t(v));
        break;
    case kSecondSwitch:
        host->SetInterfaceSwitch(1, v == 1);
        host->SetSetting(10, int8_t(v));
        break;
    case kRumble:
        // Inverted to match GetValuex: switching rumble on (1) clears the suppression.
        host->SetRumbleSuppressed(v == 0 ? 1 : 0, 5);
        host->SetSetting(8, int8_t(v));
        break;
    case kForceFeedback:
        host->SetForceFeedback(v == 1 ? 1 : 0);
        host->SetSetting(14, int8_t(v));
        break;
    case kWebcam:
        // The file itself is written when the settings screen ends.
        if (page != nullptr && v < page->WebcamCount() && host->config != nullptr)
            host->config->webcam.Assign(page->webcams[v].deviceName);
        break;
    case kControls:
        break;
    }
}

void GameplaySettingsPageViewModel::Initialise(OptionsHost* optionsHost)
{
    host = optionsHost;
    GameplayItem* all[] = {&firstSwitch, &secondSwitch, &rumble, &forceFeedback, &webcam, &controls};
    const GameplayItem::Role roles[] = {GameplayItem::kFirstSwitch,   GameplayItem::kSecondSwitch,
                                        GameplayItem::kRumble,        GameplayItem::kForceFeedback,
                                        GameplayItem::kWebcam,        GameplayItem::kControls};
    for (uint32_t i = 0; i < 6; ++i)
    {
        all[i]->page = this;
        all[i]->role = roles[i];
        all[i]->changed = 0;
        all[i]->selected = 0;
    }
    Setup(webcam, this, 623737, 2, 0);
    webcam.value = 0;
    // Needs the pages and roles set above, because it reads the starting values through GetValuex.
    SetUpItems();
    AddTag("sbtl", &firstSwitch, &firstSwitch.changed);
    AddTag("spdo", &secondSwitch, &secondSwitch.changed);
    AddTag("rmbl", &rumble, &rumble.changed);
    AddTag("iffb", &forceFeedback, &forceFeedback.changed);
    AddTag("wbcm", &webcam, &webcam.changed);
    AddTag("ctrl", &controls, &controls.changed);
}

// Leaves the webcam row out; Initialise and Prepare set that one up themselves.
void GameplaySettingsPageViewModel::SetUpItems()
{
    Setup(firstSwitch, this, 220915, 4, 1);
    Setup(secondSwitch, this, 220916, 2, 1);
    Setup(rumble, this, 220917, 4, 1);
    Setup(forceFeedback, this, 931864, 4, 1);
    Setup(controls, this, 299167, 1, 0);
    firstSwitch.value = firstSwitch.GetValuex();
    secondSwitch.value = secondSwitch.GetValuex();
    rumble.value = rumble.GetValuex();
    forceFeedback.value = forceFeedback.GetValuex();
    controls.value = 3;
}

void GameplaySettingsPageViewModel::RebuildList()
{
    ClearItems();
    // Without a host the first switch is listed as well.
    if (host == nullptr || host->AllowsFirstInterfaceSwitch())
        AddItem(&firstSwitch);
    AddItem(&secondSwitch);
    AddItem(&rumble);
    AddItem(&forceFeedback);
    AddItem(&webcam);
    AddItem(&controls);
}

// Reads the settings again and fills the webcam list. The maximum stays 0 on each early return
// before a webcam has been found.
void GameplaySettingsPageViewModel::Prepare()
{
    SetUpItems();
    Setup(webcam, this, 623737, 2, 0);
    webcamCount = 0;
    if (host == nullptr || host->resourceHeap == nullptr)
        return;
    // A buffer from an earlier Prepare is used again; it is freed in FreeWebcams.
    if (webcams == nullptr)
        webcams = static_cast<WebcamRecord*>(
            host->resourceHeap->Allocate(uint32_t(sizeof(WebcamRecord) * kMaxWebcams), 16));
    if (webcams == nullptr)
        return;
    std::memset(webcams, 0, sizeof(WebcamRecord) * kMaxWebcams);
    uint32_t count = host->EnumerateWebcams(webcams, kMaxWebcams);
    // The reported count is limited to the size of the buffer.
    webcamCount = count < kMaxWebcams ? count : kMaxWebcams;
    // Leaves before the subtraction below, which would wrap to 4294967295 for a count of 0.
    if (webcamCount == 0)
        return;
    // The highest index: three webcams allow the values 0 to 2.
    webcam.maxValue = webcamCount - 1;
    if (host->config == nullptr)
        return;
    // Ends both texts at their last character, so that the comparison below stops inside the
    // record.
    for (uint32_t i = 0; i < webcamCount; ++i)
    {
        webcams[i].deviceName[WebcamRecord::kTextChars - 1] = 0;
        webcams[i].shownName[WebcamRecord::kTextChars - 1] = 0;
    }
    // Looks for the configured device by its name, since its index can differ from one listing to
    // the next. The first match wins.
    for (uint32_t i = 0; i < webcamCount; ++i)
    {
        if (host->config->webcam.Equals(webcams[i].deviceName))
        {
            webcam.value = i;
            break;
        }
    }
}

void GameplaySettingsPageViewModel::FreeWebcams()
{
    if (webcams != nullptr && host != nullptr && host->resourceHeap != nullptr)
        host->resourceHeap->Free(webcams);
    // With the pointer cleared, a second call, such as the destructor's after Release, frees
    // nothing, and WebcamCount answers 0.
    webcams = nullptr;
    webcamCount = 0;
}

void GameplaySettingsPageViewModel::Release()
{
    FreeWebcams();
    if (host == nullptr || host->peripheralsInbox == nullptr)
        return;
    InboxPostingMark mark(&host->peripheralsInbox->flags);
    // When the inbox has no room for the command, nothing is posted.
    if (auto* posted = static_cast<PeripheralsPlainCommand*>(
            host->peripheralsInbox->AllocateCommand(uint32_t(sizeof(PeripheralsPlainCommand)))))
        posted->header = ModuleCommandHeader(kPeripheralsRestartWebcam);
}
} // namespace DovViewModels
