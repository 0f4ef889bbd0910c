/*
 * Plays the UI's sounds through a fixed array of emitters and seven voice pools, one pool per
 * group. PlaySound only claims an emitter and fills it in; Update then steps each used emitter
 * from request through loading and waiting to playing, and resets it when its voice is gone. Loads
 * go out as one batch, and no emitter adds to it until the batch is back. Gameplay streams and
 * movies also need the single stream buffer, which HandToStreamSlot queues for and StepStreamSlot
 * passes on. TakeEntityIds has to run before handles mean anything, and Prepare before the pools
 * have voices.
 */
#include "ui/runtime/ui_audio.h"

#include <cmath>

#include "app/modules/entity_table.h"
#include "app/modules/module_command_buffer.h"
#include "core/text/crc.h"
#include "platform/ptr32.h"
#include "resource/loader/resource_manager.h"

namespace
{
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kPositionEpsilon = 1.1920929e-7f;
constexpr uint32_t kPauseGroupVoices = 2;
// Registration order of the voice sets, and the order their pools are unregistered in.
constexpr int32_t kRegistrationOrder[UIAudio::kGroups] = {UIAudio::UIPause,        UIAudio::UISounds,
                                                          UIAudio::UIPositionalSounds, UIAudio::GameplayStream,
                                                          UIAudio::Speech,         UIAudio::Music,
                                                          UIAudio::Movie};
// These are the pool ids kGroupTable gives the groups of kRegistrationOrder, in the same order, so
// an id changed in one place has to change in the other.
constexpr uint32_t kUnregisterOrder[UIAudio::kGroups] = {14, 15, 16, 25, 17, 18, 19};
constexpr uint32_t kUnregisterKind = 1;

// Words of the speech records (loaded data, 32-bit fields).
constexpr uint32_t kBankCompanionWord = 8; // a handle, words 8 and 9
constexpr uint32_t kBankLineTableWord = 11;
constexpr uint32_t kBankLineCountWord = 12;
constexpr uint32_t kCompanionTableWord = 10;
constexpr uint32_t kCompanionCountWord = 11;
constexpr uint32_t kLineAttributeWord = 8;
constexpr uint32_t kLineDefaultWord = 12;

// The word of the line record where a language's {table, count} pair starts.
uint32_t LanguagePairWord(uint32_t language)
{
    // The pairs start three words apart, from word 9 to word 27. A language without a case reads
    // the pair at word 12, so language 3 gives 18 and language 0 gives 12.
    switch (language)
    {
    case 6: return 9;
    case 4: return 15;
    case 3: return 18;
    case 5: return 21;
    case 11: return 24;
    case 7: return 27;
    default: return kLineDefaultWord;
    }
}

// Gives the resource's data as words, or null when it is absent, misaligned or too short. Asking
// for kBankLineCountWord + 1, which is 13 words, needs 52 bytes and makes words 0 to 12 readable.
const uint32_t* Words(const DovResource::THandle& handle, uint32_t minimumWords)
{
    const uint8_t* data = handle.GetData();
    if (data == nullptr || handle.GetBytes() < minimumWords * 4 || uintptr_t(data) % alignof(uint32_t) != 0)
        return nullptr;
    return reinterpret_cast<const uint32_t*>(data);
}

// Outside data: where a pointer word of a loaded record leads. The words it names lie in the
// resource an import filled the word from, or else in the record's own resource; `words` of them
// must lie there on their alignment, or the place is none. With no loader to ask, the word is
// taken as stored.
struct WordPlace
{
    const ResourceEntry* entry = nullptr;
    const uint32_t* words = nullptr;
};

// Reads the pointer word at `index` and checks its target. The caller must already know that
// from.words reaches as far as `index`; the check here covers only the words the pointer leads to.
WordPlace Follow(const WordPlace& from, uint64_t index, uint64_t words)
{
    if (from.entry == nullptr || from.words == nullptr)
        return {};
    const uint32_t* at = from.words + index;
    Ptr32<const uint32_t> pointer;
    pointer.SetRaw(*at);
    const uint32_t* p = pointer.Get();
    if (p == nullptr || uintptr_t(p) % alignof(uint32_t) != 0)
        return {};
    bool known = true;
    // The import is looked up by the pointer word's byte offset from the start of its resource's
    // main data.
    const uint64_t site = uint64_t(reinterpret_cast<const uint8_t*>(at) - from.entry->Main());
    const ResourceEntry* target = FindImportSiteTarget(from.entry, uint32_t(site), false, &known);
    if (!known)
        return {from.entry, p};
    const ResourceEntry* in = target != nullptr ? target : from.entry;
    const uint8_t* begin = in->Main();
    const uint8_t* b = reinterpret_cast<const uint8_t*>(p);
    const uint64_t size = in->size[MAIN];
    // The offset is compared with the size before being subtracted from it, since the unsigned
    // difference would otherwise wrap. In a resource of 100 bytes, a pointer to byte 96 has room
    // for one word but not for two.
    if (begin == nullptr || b < begin || uint64_t(b - begin) > size || words * 4 > size - uint64_t(b - begin))
        return {};
    return {in, p};
}

// Null words become an empty place, which Follow passes on as empty, so a chain of calls needs
// only one null check at its end.
WordPlace PlaceOf(const DovResource::THandle& h, const uint32_t* words)
{
    return words != nullptr ? WordPlace{h.entry.Get(), words} : WordPlace{};
}

// Voices first..first + count - 1 of an array to the pool, through the next entries of the list.
template <class V, size_t N>
SoundVoice** GiveVoices(VoicePool& pool, V (&voices)[N], uint32_t first, uint32_t count, SoundVoice** list)
{
    for (uint32_t i = 0; i < count && first + i < N; ++i)
        list[i] = &voices[first + i];
    pool.SetVoices(list, count, false);
    return list + count;
}

// A group's bank words are the channel its voices play on.
MixChannelAccessor BankChannel(const DovResource::THandle& bank) { return MixChannelAccessor{bank.entry.Raw(), bank.offset}; }
// The bank words that hold a channel, BankChannel read back; the null handle for no channel.
DovResource::THandle ChannelBank(const MixChannelAccessor& channel)
{
    DovResource::THandle bank;
    if (!channel.IsNull())
    {
        bank.entry.SetRaw(channel.offset);
        bank.offset = channel.valid;
    }
    return bank;
}

// A position within the epsilon of zero on all three axes counts as none, which is what Reset
// leaves behind; w is ignored.
bool IsPositioned(const KoMathVPU::Vector4& p)
{
    return std::fabs(p.x) > kPositionEpsilon || std::fabs(p.y) > kPositionEpsilon || std::fabs(p.z) > kPositionEpsilon;
}

// Groups whose sounds may overlap. PlaySound skips them in its priority contest, while the other
// four are contested by priority.
bool IsSharedGroup(int32_t group)
{
    return group == UIAudio::UISounds || group == UIAudio::UIPositionalSounds || group == UIAudio::UIPause;
}

// Groups that cannot start without the stream buffer. Speech and Music draw on streamVoices too,
// but do not wait for the buffer.
bool IsStreamGroup(int32_t group)
{
    return group == UIAudio::GameplayStream || group == UIAudio::Movie;
}
} // namespace

// Indexed by group number. The voice counts, 8, 4, 1, 1, 2, 1 and 1, are what Prepare both
// registers and hands to the pools, so its GiveVoices calls must change along with them.
const UIAudio::GroupInfo UIAudio::kGroupTable[kGroups] = {
    {"UI Sounds", 15, 8, 4, 2}, {"UI Positional Sounds", 16, 4, 0, 0}, {"Speech", 17, 1, 11, 3},
    {"Music", 18, 1, 12, 2},    {"UI Pause", 14, 2, 4, 2},            {"Gameplay Stream", 25, 1, 14, 2},
    {"Movie", 19, 1, 14, 2},
};

void UISoundEmitter::SetEntityId(uint32_t id)
{
    UIEntity::SetEntityId(id);
    Reset();
}

// Leaves entityId alone, so an emitter keeps the same handle from one sound to the next.
// Everything else goes back to its starting value, including the stream fields StepStreamSlot
// filled in, so the next sound starts without a buffer.
void UISoundEmitter::Reset()
{
    state = Free;
    soundId = NameHash64("");
    sound = DovResource::THandle();
    bank = DovResource::THandle();
    voice = kNoVoice;
    group = kNoGroup;
    position = {0.0f, 0.0f, 0.0f, 0.0f};
    level = 1.0f;
    priority = 0;
    streamRecord = 0;
    streamData = nullptr;
    streamSize = 0;
    retried = 0;
    modulationPhase = 0.0f;
    modulationDepth = 0.0f;
    variant = -1;
    flags = kPlayCompanion;
    speechBank = DovResource::THandle();
    speechLine = 0;
    speechLineInfo = 0;
    speechType = kDefaultSpeechType;
}

UIAudio::UIAudio()
{
    for (UISoundEmitter& e : emitters)
        e.Reset();
    for (uint32_t g = 0; g < kGroups; ++g)
        groups[g].InitForBank(kGroupTable[g].poolId);
    requests.Reset();
    noise.Reset(ShakeRandom::kDefaultSeed);
}

// Takes one block of consecutive ids, so with a first id of 100 emitter 3 gets 103. SetEntityId
// also resets the emitter, so this belongs before the first PlaySound. When no block is given, the
// emitters stay as they were.
bool UIAudio::TakeEntityIds()
{
    idBlock = GetEntityTable().TakeIdBlock(kEmitters);
    if (idBlock == nullptr)
        return false;
    for (uint32_t i = 0; i < kEmitters; ++i)
        emitters[i].SetEntityId(idBlock->firstId + i);
    return true;
}

bool UIAudio::Prepare(const UIAudioBuffers& given, ModuleCommandBuffer* audioInbox)
{
    // A ready UISounds pool stands for the whole set: a further call returns true, keeps the
    // earlier buffers and registers nothing again.
    if (groups[UISounds].mode == VoicePool::kReady)
        return true;
    buffers = given;
    streamSlotState = 0;
    if (audioInbox != nullptr)
    {
        // kPosting stays raised over the whole run of registrations and is cleared after the last
        // one. Without an inbox nothing is registered, but the pools still get their voices below.
        audioInbox->flags = uint8_t(audioInbox->flags | ModuleCommandBuffer::kPosting);
        for (int32_t g : kRegistrationOrder)
        {
            const GroupInfo& info = kGroupTable[g];
            AudioModule::PostRegisterVoiceSet(*audioInbox, info.voiceType, info.playerFlag, info.poolId, info.voices,
                                              info.name);
        }
        audioInbox->flags = uint8_t(audioInbox->flags & ~ModuleCommandBuffer::kPosting);
    }
    // Each call takes up where the last one ended, so the seven slices lie end to end and use 2 +
    // 8 + 4 + 1 + 1 + 1 + 1 = 18 entries.
    SoundVoice** list = voicePointers;
    list = GiveVoices(groups[UIPause], pauseVoices, 0, kPauseGroupVoices, list);
    list = GiveVoices(groups[UISounds], soundVoices, 0, 8, list);
    list = GiveVoices(groups[UIPositionalSounds], positionalVoices, 0, 4, list);
    list = GiveVoices(groups[GameplayStream], streamVoices, 0, 1, list);
    list = GiveVoices(groups[Speech], streamVoices, 1, 1, list);
    list = GiveVoices(groups[Music], streamVoices, 2, 1, list);
    GiveVoices(groups[Movie], streamVoices, 3, 1, list);
    variantCounter = 0;
    return true;
}

// Also finds a free emitter, because the id outlives the sound. Callers therefore look at the
// state, or at IsUsed, before acting on the result.
UISoundEmitter* UIAudio::FindEmitter(uint32_t handle)
{
    for (UISoundEmitter& e : emitters)
        if (e.entityId == handle)
            return &e;
    return nullptr;
}

const UISoundEmitter* UIAudio::FindEmitter(uint32_t handle) const
{
    for (const UISoundEmitter& e : emitters)
        if (e.entityId == handle)
            return &e;
    return nullptr;
}

SoundVoice* UIAudio::VoiceOf(const UISoundEmitter& e)
{
    if (e.group < 0 || e.group >= int32_t(kGroups))
        return nullptr;
    return groups[e.group].FindVoice(e.voice);
}

// Does not change the emitter's state. Either the caller fills the emitter again, or its Playing
// step resets it once the pool no longer finds the voice.
void UIAudio::StopImmediately(UISoundEmitter& e)
{
    // The handle goes at once; the voice ends when its core voice lets go.
    if (SoundVoice* v = VoiceOf(e))
        SoundVoice::StopAndRelease(v);
}

void UIAudio::Fill(UISoundEmitter& e, uint64_t soundId, int32_t group, const DovResource::THandle& bank,
                   const KoMathVPU::Vector4& position, float level, int32_t priority, int32_t variant, uint8_t flags)
{
    // Resetting first clears what the arguments do not cover, such as the retry count, the speech
    // line and the stream buffer of the sound before.
    e.Reset();
    e.state = UISoundEmitter::Requested;
    e.soundId = soundId;
    e.group = group;
    e.bank = bank;
    e.position = position;
    e.level = level;
    e.priority = priority;
    e.variant = variant;
    e.flags = flags;
}

// Returns the emitter's handle, or one of the k codes when the sound is refused. Nothing is loaded
// here: the emitter is left in Requested for a later Update to pick up.
int32_t UIAudio::PlaySound(uint64_t soundId, int32_t group, bool unique, const DovResource::THandle& bank,
                           const KoMathVPU::Vector4& position, float level, int32_t priority, int32_t variant,
                           uint8_t flags)
{
    if (soundId == 0)
        return kNoSoundId;
    // The group comes from a poster: one outside the seven fails like a missing sound.
    if (group < 0 || group >= int32_t(kGroups))
        return kBadGroup;

    // The unique pass notes the first free emitter on its way, and the last loop starts there.
    // Without that pass the loop starts from 0.
    uint32_t firstFree = 0;
    if (unique)
    {
        bool haveFree = false;
        for (uint32_t i = 0; i < kEmitters; ++i)
        {
            UISoundEmitter& e = emitters[i];
            if (e.IsUsed() && e.soundId == soundId)
            {
                // Only a sound that is already playing starts over. One still loading, waiting or
                // cued keeps its own level, position and priority, and the caller gets its handle.
                if (e.state != UISoundEmitter::Playing)
                    return int32_t(e.entityId);
                StopImmediately(e);
                Fill(e, soundId, group, bank, position, level, priority, variant, flags);
                if (IsStreamGroup(group))
                    HandToStreamSlot(e);
                return int32_t(e.entityId);
            }
            if (!haveFree && !e.IsUsed())
            {
                firstFree = i;
                haveFree = true;
            }
        }
    }

    UISoundEmitter* replace = nullptr;
    for (UISoundEmitter& e : emitters)
    {
        if (!e.IsUsed() || IsSharedGroup(e.group))
            continue;
        if (e.group == group)
        {
            // Against a running sound of priority 5, a new one of 3 is refused and one of 5 marks
            // it for replacement. One of 7 goes on to a free emitter, and the old voice is stopped
            // later, when StepEmitter calls StopAll on the pool.
            if (priority < e.priority)
                return kOutranked;
            if (priority == e.priority)
            {
                replace = &e;
                break;
            }
        }
        if (e.group == Movie && group == GameplayStream)
            return kMovieAudioPlays;
    }
    if (replace != nullptr)
    {
        // Only stream groups replace a sound of equal priority; in Speech and Music the running
        // one stays.
        if (!IsStreamGroup(group))
            return kGroupTaken;
        StopImmediately(*replace);
        Fill(*replace, soundId, group, bank, position, level, priority, variant, flags);
        // It gets the stream buffer again once the slot has taken it back.
        HandToStreamSlot(*replace);
        return int32_t(replace->entityId);
    }

    for (uint32_t i = firstFree; i < kEmitters; ++i)
    {
        UISoundEmitter& e = emitters[i];
        if (e.IsUsed())
            continue;
        Fill(e, soundId, group, bank, position, level, priority, variant, flags);
        if (IsStreamGroup(group))
            HandToStreamSlot(e);
        return int32_t(e.entityId);
    }
    return kNoFreeEmitter;
}

void UIAudio::HandToStreamSlot(UISoundEmitter& e)
{
    // Slot state 0 means no holder, 1 that pendingStream waits for the buffer, 2 that a gameplay
    // stream holds it and 3 that a movie does. In state 1 the latest emitter takes the pending
    // place.
    switch (streamSlotState)
    {
    case 0:
    case 3:
        pendingStream = &e;
        streamSlotState = 1;
        break;
    case 1:
        pendingStream = &e;
        break;
    case 2:
        // A movie does not wait for a gameplay stream to end by itself: it stops the stream now
        // and takes the buffer once that is let go.
        if (e.group == Movie && currentStream != nullptr && currentStream != &e)
            StopImmediately(*currentStream);
        pendingStream = &e;
        streamSlotState = 1;
        break;
    default:
        break;
    }
}

void UIAudio::StepStreamSlot()
{
    switch (streamSlotState)
    {
    case 1:
        // The buffer must not pass on while its last holder still uses it, so the pending emitter
        // waits here for as many frames as that takes.
        if (currentStream != nullptr && currentStream->HoldsStreamBuffer())
            return;
        // The pending emitter may have been cancelled or reused for another group since it was
        // queued. In that case the slot simply becomes empty.
        if (pendingStream != nullptr && pendingStream->IsUsed() && IsStreamGroup(pendingStream->group))
        {
            pendingStream->streamRecord = buffers.streamRecord;
            pendingStream->streamData = buffers.stream;
            pendingStream->streamSize = buffers.stream != nullptr ? UIAudioBuffers::kStreamBytes : 0;
            currentStream = pendingStream;
            pendingStream = nullptr;
            streamSlotState = currentStream->group == GameplayStream ? 2 : 3;
        }
        else
        {
            pendingStream = nullptr;
            currentStream = nullptr;
            streamSlotState = 0;
        }
        break;
    case 2:
    case 3:
        if (currentStream != nullptr && currentStream->HoldsStreamBuffer())
            return;
        currentStream = nullptr;
        streamSlotState = 0;
        break;
    default:
        break;
    }
}

// What a stop does depends on how far the sound has come; an unknown handle or a free emitter is
// ignored. For a playing sound `immediate` wins over the fade, and a fade time of 0 or less
// becomes the pool's ordinary stop.
void UIAudio::StopSound(uint32_t handle, float fadeTime, bool immediate)
{
    UISoundEmitter* e = FindEmitter(handle);
    if (e == nullptr)
        return;
    switch (e->state)
    {
    case UISoundEmitter::Requested:
    case UISoundEmitter::LoadingSound:
    case UISoundEmitter::LoadingSpeechLine:
        // A load may still be on its way into e->sound, so the emitter stays claimed until
        // StepEmitter sees that no batch is out.
        e->state = UISoundEmitter::CancelRequested;
        break;
    case UISoundEmitter::WaitingForVoice:
        // The load is finished by now, so the next step can reset the emitter without waiting for
        // a batch.
        e->state = UISoundEmitter::CancelWhileWaiting;
        break;
    case UISoundEmitter::Playing:
    case UISoundEmitter::Cued:
        if (immediate)
            StopImmediately(*e);
        else if (fadeTime > 0.0f)
            groups[e->group].StartVoiceFadeOut(e->voice, fadeTime);
        else
            groups[e->group].Stop(e->voice);
        break;
    default:
        break;
    }
}

void UIAudio::SetSoundLevel(uint32_t handle, float level)
{
    UISoundEmitter* e = FindEmitter(handle);
    // In other states the level is dropped, not kept for later; a sound that is still loading
    // starts with the level given to PlaySound or its group's default handling.
    if (e != nullptr && (e->state == UISoundEmitter::Playing || e->state == UISoundEmitter::Cued))
        groups[e->group].SetVoiceLevel(e->voice, level);
}

void UIAudio::SetSoundTransform(uint32_t handle, const KoMathVPU::Matrix44& transform)
{
    UISoundEmitter* e = FindEmitter(handle);
    if (e != nullptr && (e->state == UISoundEmitter::Playing || e->state == UISoundEmitter::Cued))
        groups[e->group].SetVoiceTransform(e->voice, transform);
}

void UIAudio::ClearSoundFlags(uint32_t handle, uint8_t mask)
{
    // Works in any state. Clearing kCue before a stream gets its voice, for example, lets it play
    // without stopping at Cued.
    if (UISoundEmitter* e = FindEmitter(handle))
        e->flags = uint8_t(e->flags & ~mask);
}

bool UIAudio::IsCuedVoiceReady(uint32_t handle) const
{
    const UISoundEmitter* e = FindEmitter(handle);
    return e != nullptr && e->state == UISoundEmitter::Cued;
}

// Only stream groups reach Cued, and they do so with the buffer in hand, so playback can start
// here without another wait.
void UIAudio::StartCued(uint32_t handle)
{
    UISoundEmitter* e = FindEmitter(handle);
    if (e == nullptr || e->state != UISoundEmitter::Cued)
        return;
    Play(*e, groupBanks[e->group]);
}

bool UIAudio::IsHandleInUse(uint32_t handle) const
{
    for (const UISoundEmitter& e : emitters)
        if (e.IsUsed() && e.entityId == handle)
            return true;
    return false;
}

bool UIAudio::IsGroupActive(int32_t group) const
{
    for (const UISoundEmitter& e : emitters)
        if (e.IsUsed() && e.group == group)
            return true;
    return false;
}

// Clears e.sound first, so a handle that is still null when the batch is back means the load
// failed. The count tells Update that there is a batch to submit.
void UIAudio::AddRequest(UISoundEmitter& e, uint32_t idLow, uint32_t idHigh, uint32_t type)
{
    e.sound = DovResource::THandle();
    requests.AddResource(idLow, idHigh, type, &e.sound);
    ++addedRequests;
}

void UIAudio::Play(UISoundEmitter& e, const DovResource::THandle& bankHandle)
{
    e.voice = groups[e.group].Play(e.sound, BankChannel(bankHandle));
    e.state = UISoundEmitter::Playing;
}

// Plays the first sound of the speech bank's companion list in the UISounds pool. The voice is not
// remembered, so stopping the speech leaves the companion running. It is called when the line's
// load is requested and again when the speech voice has gone.
void UIAudio::PlayCompanion(UISoundEmitter& e)
{
    if ((e.flags & UISoundEmitter::kPlayCompanion) == 0)
        return;
    const uint32_t* bank = Words(e.speechBank, kBankLineCountWord + 1);
    if (bank == nullptr)
        return;
    // The companion list's handle is used only where an import filled it.
    const DovResource::THandle companionList = ImportedHandleAt(e.speechBank, kBankCompanionWord * 4);
    const uint32_t* list = Words(companionList, kCompanionCountWord + 1);
    if (list == nullptr || list[kCompanionCountWord] == 0 || list[kCompanionTableWord] == 0)
        return;
    // Two words are needed because a list entry is a handle: the entry word and its offset.
    const uint32_t* first = Follow(PlaceOf(companionList, list), kCompanionTableWord, 2).words;
    if (first == nullptr)
        return;
    const DovResource::THandle& shared = groupBanks[UISounds];
    DovResource::THandle companion;
    companion.entry.SetRaw(first[0]);
    companion.offset = first[1];
    groups[UISounds].Play(companion, BankChannel(shared));
}

bool UIAudio::PickSpeechLine(UISoundEmitter& e, uint32_t language)
{
    const uint32_t* bank = Words(e.speechBank, kBankLineCountWord + 1);
    if (bank == nullptr)
        return false;
    const uint32_t count = bank[kBankLineCountWord];
    // Both picks draw on this counter. At 7, with three lines and no fixed variant, the line is 7
    // % 3 = 1; the counter is then 8, and a language table of two entries gives 8 % 2 = 0.
    const uint32_t chosen = variantCounter++;
    // A bank of no lines, or a fixed variant past its lines, has nothing to say.
    if (count == 0 || bank[kBankLineTableWord] == 0)
        return false;
    const uint32_t index = e.variant >= 0 ? uint32_t(e.variant) : chosen % count;
    if (index >= count)
        return false;
    // The line table, the line and its language's table are read only inside the bank's resource.
    const WordPlace lines = Follow(PlaceOf(e.speechBank, bank), kBankLineTableWord, uint64_t(index) + 1);
    const uint32_t pair = LanguagePairWord(language);
    // Asking for pair + 2 words covers the table pointer and its count. The smallest pair is 9, so
    // word 8, the attribute read below, is covered too.
    const WordPlace linePlace = Follow(lines, index, pair + 2);
    const uint32_t* line = linePlace.words;
    if (line == nullptr)
        return false;
    const uint32_t tableCount = line[pair + 1];
    const uint32_t* table = tableCount != 0 ? Follow(linePlace, pair, tableCount).words : nullptr;
    // A table whose first entry is 0 counts as having no line for this language.
    if (table == nullptr || table[0] == 0)
        return false;
    const uint32_t entry = variantCounter++ % tableCount;
    e.speechLineInfo = line[kLineAttributeWord];
    e.speechLine = table[entry];
    return true;
}

// Advances one emitter by at most one state per call. `open` is true only while no batch is out;
// states that add a request or read a load's result wait for it.
void UIAudio::StepEmitter(UISoundEmitter& e, const UIAudioFrame& frame, const DovResource::THandle& bankHandle,
                          bool open)
{
    VoicePool& pool = groups[e.group >= 0 && e.group < int32_t(kGroups) ? e.group : 0];
    switch (e.state)
    {
    case UISoundEmitter::Requested:
        if (!open)
            return;
        AddRequest(e, uint32_t(e.soundId), uint32_t(e.soundId >> 32), e.group == Speech ? e.speechType : kSoundType);
        e.state = UISoundEmitter::LoadingSound;
        return;

    case UISoundEmitter::LoadingSound:
        if (!open)
            return;
        // A failed load gets one more try under another type, for speech and UI sounds only. Any
        // other group, or a second failure, frees the emitter.
        if (e.sound.IsNull())
        {
            if (e.retried == 0 && e.group == Speech)
            {
                e.retried = 1;
                e.speechType = kSpeechRetryType;
                AddRequest(e, uint32_t(e.soundId), uint32_t(e.soundId >> 32), kSpeechRetryType);
            }
            else if (e.retried == 0 && e.group == UISounds)
            {
                e.retried = 1;
                AddRequest(e, uint32_t(e.soundId), uint32_t(e.soundId >> 32), kUISoundRetryType);
            }
            else
                e.Reset();
            return;
        }
        switch (e.group)
        {
        case UISounds:
        case UIPause:
            Play(e, bankHandle);
            pool.SetVoiceLevel(e.voice, e.level);
            return;
        case UIPositionalSounds:
            Play(e, bankHandle);
            pool.SetVoicePosition(e.voice, e.position);
            return;
        case Speech:
        {
            // Speech loads twice: first the bank, then the chosen line. The bank's handle has to
            // be saved here because AddRequest clears e.sound for the line.
            e.speechBank = e.sound;
            if (!PickSpeechLine(e, frame.language))
            {
                e.Reset();
                return;
            }
            const uint32_t type = (e.flags & UISoundEmitter::kAlternateLine) != 0 ? kSoundType : e.speechType;
            AddRequest(e, e.speechLine, 0, type);
            PlayCompanion(e);
            // The line's own load gets its own retry.
            e.retried = 0;
            e.state = UISoundEmitter::LoadingSpeechLine;
            return;
        }
        default:
            // These groups have a single voice, so the old sound is told to stop and the new one
            // waits until the pool is idle.
            pool.StopAll();
            e.state = UISoundEmitter::WaitingForVoice;
            return;
        }

    case UISoundEmitter::LoadingSpeechLine:
        if (!open)
            return;
        if (e.sound.IsNull())
        {
            if (e.retried == 0)
            {
                e.retried = 1;
                AddRequest(e, e.speechLine, 0, kSoundType);
            }
            else
                e.Reset();
            return;
        }
        pool.StopAll();
        e.state = UISoundEmitter::WaitingForVoice;
        return;

    case UISoundEmitter::WaitingForVoice:
        if (!pool.AreAllVoicesIdle())
            return;
        if (IsStreamGroup(e.group))
        {
            // StepStreamSlot hands over the buffer after the emitters are stepped, so a stream
            // sees it in the following Update at the earliest.
            if (!e.HoldsStreamBuffer())
                return;
            if ((e.flags & UISoundEmitter::kCue) != 0)
            {
                e.state = UISoundEmitter::Cued;
                return;
            }
        }
        Play(e, bankHandle);
        if (IsPositioned(e.position))
            pool.SetVoicePosition(e.voice, e.position);
        // Modulated speech starts silent, and the next Playing step sets its first real level.
        if (e.group == Speech && (e.flags & UISoundEmitter::kModulateSpeech) != 0)
            pool.SetVoiceLevel(e.voice, 0.0f);
        return;

    case UISoundEmitter::CancelRequested:
        if (open)
            e.Reset();
        return;
    case UISoundEmitter::CancelWhileWaiting:
        e.Reset();
        return;

    case UISoundEmitter::Playing:
    {
        SoundVoice* voice = pool.FindVoice(e.voice);
        // A voice the pool no longer finds has ended or was stopped, and this is what frees the
        // emitter.
        if (voice == nullptr)
        {
            if (e.group == Speech)
                PlayCompanion(e);
            e.Reset();
            return;
        }
        if (e.group != Speech || (e.flags & UISoundEmitter::kModulateSpeech) == 0)
            return;
        const SpeechModulation& m = frame.modulation;
        // The phase is in radians: a step of 0.25 at scale 1 and frequency 2 adds half a turn.
        e.modulationPhase += frame.gameStep * frame.gameScale * m.frequency * kTwoPi;
        e.modulationDepth = 1.0f;
        const float depth = e.modulationDepth;
        // With a depth of 1 this comes to 0.5 - 0.5 * cos(phase): 0 at phase 0 and 1 half a turn
        // later.
        const float s = 1.0f - (1.0f - depth + (std::cos(e.modulationPhase) * 0.5f + 0.5f) * depth);
        const float r1 = noise.NextFloat();
        // A draw of 1 gives m.low and a draw of 2 the upper end, so 0.9 and 1.1 with 1.5 give 1.0.
        // The fmax keeps a high below low from turning the range round.
        const float pitch = m.low + (std::fmax(m.low, m.high) - m.low) * (r1 - 1.0f);
        voice->SetPitch(pitch);
        const float a = 1.0f - m.amount * s;
        const float r2 = noise.NextFloat();
        // With amount 0.5 and s at 1, a is 0.5, and a draw of 1.5 gives 0.75. An amount above 1
        // can push the level below zero, hence the clamp.
        float level = a + (1.0f - a) * (r2 - 1.0f);
        level = level < 0.0f ? 0.0f : level;
        // A raised pitch lowers the level by half as much: pitch 1.2 divides it by 1.1.
        voice->SetLevel(level / ((pitch - 1.0f) * 0.5f + 1.0f));
        // The speech chain's delay: its smoothing time and its second value.
        auto* speech = static_cast<FileStreamVoice*>(voice);
        speech->delayTime = m.settingD * 0.001f;
        speech->delaySecond = m.settingC;
        return;
    }
    default:
        return;
    }
}

void UIAudio::SetPauseFlags(const UIAudioFrame& frame, bool clockStopped)
{
    for (uint32_t g = 0; g < kGroups; ++g)
    {
        // A stopped clock pauses every group but UIPause, and Movie only when the frame asks for
        // it. Idle music is paused whether the clock runs or not.
        bool paused = clockStopped && g != uint32_t(UIPause) && (frame.moviePause || g != uint32_t(Movie));
        if (g == uint32_t(Music) && frame.musicIdle)
            paused = true;
        if (frame.audio != nullptr)
            groups[g].Update(frame.audio->Graph(), frame.audio->GetVoiceMuteList(), paused);
    }
}

void UIAudio::CopyGroupBanks(const AudioModule& audio)
{
    // The UI's sounds and its pause sounds share the mixer's "UI" channel, the music plays on its
    // "Music_UI" channel and the speech on its "Speech" channel; the other groups have no channel
    // the audio module names for them and keep an empty bank.
    const DovResource::THandle ui = ChannelBank(audio.channelTable.entries[kUIChannelEntry]);
    for (int32_t g : {UISounds, UIPause})
        groupBanks[g] = ui;
    groupBanks[Music] = ChannelBank(audio.channelTable.entries[kMusicChannelEntry]);
    groupBanks[Speech] = ChannelBank(audio.channelTable.entries[kSpeechChannelEntry]);
}

void UIAudio::Update(const UIAudioFrame& frame)
{
    if (state == kShutDown)
        return;
    if (state == kWaitingForBanks)
    {
        // Until all the pools' banks are loaded no emitter is stepped, so sounds asked for earlier
        // stay in Requested and start afterwards.
        for (const VoicePool& pool : groups)
            if (frame.audio == nullptr || !pool.IsBankLoaded(frame.audio->Graph()))
                return;
        SetPauseFlags(frame, true);
        CopyGroupBanks(*frame.audio);
        state = kReady;
    }
    if (state == kRequestsOut && !Contract::IsPending(requests.state))
    {
        state = kReady;
        requests.Reset();
    }
    const bool open = state == kReady;
    addedRequests = 0;

    for (UISoundEmitter& e : emitters)
    {
        if (e.IsUsed())
        {
            // Matches on the low 32 bits of the sound id alone.
            if (frame.pauseSound && e.state == UISoundEmitter::Playing &&
                uint32_t(e.soundId) == kPauseStoppedSoundLow)
                groups[e.group].Stop(e.voice);
            // A UI sound still loading when the game pauses plays in the pause group instead.
            if (frame.clockStopped && e.group == UISounds && e.state == UISoundEmitter::LoadingSound)
                e.group = UIPause;
        }
        // Drawn anew for each emitter, used or not, so the noise sequence moves on by the same
        // number of steps each frame here.
        variantCounter = noise.Step() % kVariantModulus;
        if (e.IsUsed())
        {
            // Chosen after the possible move to UIPause above, so a moved sound takes that group's
            // bank. A bank given to PlaySound comes before the group's own.
            const DovResource::THandle& bankHandle =
                !e.bank.IsNull() || e.group < 0 || e.group >= int32_t(kGroups) ? e.bank : groupBanks[e.group];
            StepEmitter(e, frame, bankHandle, open);
        }
    }
    if (addedRequests != 0)
    {
        state = kRequestsOut;
        // All of this frame's loads leave together, and the state closes the batch to new requests
        // until it is no longer pending.
        requests.Submit();
    }
    StepStreamSlot();
    SetPauseFlags(frame, frame.clockStopped);
}

bool UIAudio::Shutdown(ModuleCommandBuffer* audioInbox)
{
    if (state == kShutDown)
        return true;
    // From here on Update returns at once, so the emitters are left in whatever state they had. A
    // further Shutdown posts nothing.
    state = kShutDown;
    if (audioInbox != nullptr)
    {
        audioInbox->flags = uint8_t(audioInbox->flags | ModuleCommandBuffer::kPosting);
        // Each command carries just a pool id; one that finds no room in the inbox is skipped.
        for (uint32_t poolId : kUnregisterOrder)
            if (void* place = audioInbox->AllocateCommand(sizeof(uint32_t), kUnregisterKind))
                *static_cast<uint32_t*>(place) = poolId;
        audioInbox->flags = uint8_t(audioInbox->flags & ~ModuleCommandBuffer::kPosting);
    }
    for (VoicePool& pool : groups)
        pool.StopAll();
    for (DovResource::THandle& bank : groupBanks)
        bank = DovResource::THandle();
    return true;
}

// Resets the voices and then puts the pools back as the constructor set them up. The emitters and
// the shut-down state are not touched.
void UIAudio::Release()
{
    for (UiSampleVoice& v : pauseVoices)
        v.Reset();
    for (UiSampleVoice& v : soundVoices)
        v.Reset();
    for (SampleVoice& v : positionalVoices)
        v.Reset();
    for (FileStreamVoice& v : streamVoices)
        v.Reset();
    for (uint32_t g = 0; g < kGroups; ++g)
        groups[g].InitForBank(kGroupTable[g].poolId);
}
