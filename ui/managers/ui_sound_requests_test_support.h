#pragma once
// The UI module's side of the sound requests in tests: an inbox the requests post into, read back
// command by command, and the module's answers (a request started on a voice, a voice that has
// ended). Tests check what the manager posted rather than what it was asked.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/modules/module_command_buffer.h"
#include "core/math/vector.h"
#include "ui/managers/ui_sound_request_manager.h"
#include "ui/runtime/ui_commands.h"

class UISoundTestRequests
{
public:
    // A play command (2) as posted, with the handle of the slot it answers to.
    struct Play
    {
        int32_t handle = UISoundRequestManager::kNoHandle;
        uint32_t nameHash = 0;
        uint64_t soundId = 0;
        uint32_t category = 0;
        int32_t word6 = 0;
        uint64_t owner = 0;
        KoMathVPU::Vector4 position{0, 0, 0, 0};
        float volume = 0.0f;
        int32_t word11 = 0;
        uint8_t flag = 0;
    };
    // A volume (5) or transform (6) command, with the handle of the voice's slot.
    struct Volume
    {
        int32_t handle = UISoundRequestManager::kNoHandle;
        float volume = 0.0f;
    };
    struct Transform
    {
        int32_t handle = UISoundRequestManager::kNoHandle;
        KoMathVPU::Matrix44 transform;
    };
    // Voices are numbered from here by slot, so a voice names its slot.
    static constexpr int32_t kFirstVoice = 40;

    explicit UISoundTestRequests(UISoundRequestManager& sounds) : m_sounds(sounds), m_saved(sounds.inboxes)
    {
        m_sounds.inboxes.ui = &m_inbox;
        for (UIVoiceRecord& v : m_voices)
            v.active = 1;
    }
    ~UISoundTestRequests() { m_sounds.inboxes = m_saved; }
    UISoundTestRequests(const UISoundTestRequests&) = delete;
    UISoundTestRequests& operator=(const UISoundTestRequests&) = delete;

    UISoundRequestManager& Manager() const { return m_sounds; }

    // Everything posted so far, in posting order.
    const std::vector<Play>& Plays()
    {
        Collect();
        return m_plays;
    }
    uint32_t PlayCount() { return uint32_t(Plays().size()); }
    // The last play posted; a default record before the first.
    Play Last()
    {
        Collect();
        return m_plays.empty() ? Play{} : m_plays.back();
    }
    // The handles stopped: those whose stop command (3 or 4) was posted, in order, then those
    // stopped before their start was answered (nothing is posted for them until it is).
    std::vector<int32_t> Stopped()
    {
        Collect();
        std::vector<int32_t> out = m_stops;
        for (const UISoundRequestManager::Slot& s : m_sounds.slots)
            if (s.state == UISoundRequestManager::StopBeforeStart)
                out.push_back(s.handle);
        return out;
    }
    uint32_t StopCount() { return uint32_t(Stopped().size()); }
    // Of the posted stops, those with a fade (command 4) and their times.
    const std::vector<float>& Fades()
    {
        Collect();
        return m_fades;
    }
    const std::vector<Volume>& Volumes()
    {
        Collect();
        return m_volumes;
    }
    const std::vector<Transform>& Transforms()
    {
        Collect();
        return m_transforms;
    }
    // Forgets what was posted so far (the requests themselves stay in their slots).
    void Forget()
    {
        Collect();
        m_plays.clear();
        m_stops.clear();
        m_fades.clear();
        m_volumes.clear();
        m_transforms.clear();
    }

    // The UI module starts every request it was sent on a voice and keeps every voice sounding.
    void StartAll()
    {
        Collect();
        for (uint32_t i = 0; i < UISoundRequestManager::kSlots; ++i)
        {
            UISoundRequestManager::Slot& s = m_sounds.slots[i];
            if ((s.state == UISoundRequestManager::Requested || s.state == UISoundRequestManager::StopBeforeStart) &&
                s.reply.state == RequestStatus::kPending)
                AnswerModuleRequest(&s.reply, kFirstVoice + int32_t(i));
        }
        Step();
    }
    // Every voice ends (a request not yet started starts first), so every slot is free again.
    void EndAll()
    {
        StartAll();
        for (UIVoiceRecord& v : m_voices)
            v.active = 0;
        Step();
        for (UIVoiceRecord& v : m_voices)
            v.active = 1;
    }
    // That request's voice ends (it starts first when it has not).
    void End(int32_t handle)
    {
        StartAll();
        for (uint32_t i = 0; i < UISoundRequestManager::kSlots; ++i)
            if (m_sounds.slots[i].state != UISoundRequestManager::Free && m_sounds.slots[i].handle == handle)
                m_voices[kFirstVoice + i].active = 0;
        Step();
        for (UIVoiceRecord& v : m_voices)
            v.active = 1;
    }
    // With refusing set the UI module's inbox is gone, so every request is refused.
    void SetRefusing(bool refusing) { m_sounds.inboxes.ui = refusing ? nullptr : &m_inbox; }
    // Fills every free slot with a request of its own, so the next request finds none.
    void FillSlots()
    {
        for (uint32_t i = 0; i < UISoundRequestManager::kSlots; ++i)
        {
            int32_t handle = 0;
            m_sounds.RequestSound(handle, "filler", kFillerSound, 0, 0, 0, KoMathVPU::Vector4{0, 0, 0, 0}, 1.0f, -1, 1);
        }
        Collect();
        m_plays.erase(std::remove_if(m_plays.begin(), m_plays.end(),
                                     [](const Play& p) { return p.soundId == kFillerSound; }),
                      m_plays.end());
    }

private:
    static constexpr uint64_t kFillerSound = 0x01000000FFFFFFF0ull;
    static constexpr uint32_t kVoices = kFirstVoice + UISoundRequestManager::kSlots;

    int32_t HandleOfReply(const RequestStatus* reply) const
    {
        for (const UISoundRequestManager::Slot& s : m_sounds.slots)
            if (&s.reply == reply)
                return s.handle;
        return UISoundRequestManager::kNoHandle;
    }
    int32_t HandleOfVoice(uint32_t voice) const
    {
        for (const UISoundRequestManager::Slot& s : m_sounds.slots)
            if (s.state != UISoundRequestManager::Free && s.voice == int32_t(voice))
                return s.handle;
        return UISoundRequestManager::kNoHandle;
    }
    void Step()
    {
        m_sounds.Update(0, nullptr, UIVoiceTable{m_voices, kVoices}, true);
        Collect();
    }
    // Reads the inbox empty.
    void Collect()
    {
        for (int32_t i = 0; i < m_inbox.GetCount(); ++i)
        {
            const RecordEntry& e = m_inbox.GetEntry(i);
            const uint32_t id = *static_cast<const uint32_t*>(e.data);
            if (const auto* p = id == UICommand::PlaySound ? CommandAs<UIPlaySoundCommand>(e.data, e.size) : nullptr)
            {
                Play play;
                play.handle = HandleOfReply(p->header.status);
                for (const UISoundRequestManager::Slot& s : m_sounds.slots)
                    if (&s.reply == p->header.status)
                        play.nameHash = s.nameHash;
                play.soundId = p->soundId;
                play.category = uint32_t(p->group);
                play.word6 = p->priority;
                play.owner = uint64_t(p->bank[0]) | uint64_t(p->bank[1]) << 32;
                play.position = p->position;
                play.volume = p->level;
                play.word11 = p->variant;
                play.flag = p->flags;
                m_plays.push_back(play);
            }
            else if (const auto* c = (id == UICommand::StopSound || id == UICommand::FadeOutSound ||
                                      id == UICommand::SetSoundLevel)
                                         ? CommandAs<UISoundHandleCommand>(e.data, e.size)
                                         : nullptr)
            {
                const int32_t handle = HandleOfVoice(c->handle);
                if (id == UICommand::SetSoundLevel)
                    m_volumes.push_back(Volume{handle, c->value});
                else
                    m_stops.push_back(handle);
                if (id == UICommand::FadeOutSound)
                    m_fades.push_back(c->value);
            }
            else if (const auto* t = id == UICommand::SetSoundTransform
                                         ? CommandAs<UISoundTransformCommand>(e.data, e.size)
                                         : nullptr)
                m_transforms.push_back(Transform{HandleOfVoice(t->handle), t->transform});
        }
        m_inbox.list.Reset();
    }

    UISoundRequestManager& m_sounds;
    UISoundRequestManager::Inboxes m_saved;
    ModuleCommandBufferStorage<128, 4096> m_inbox;
    UIVoiceRecord m_voices[kVoices] = {};
    std::vector<Play> m_plays;
    std::vector<int32_t> m_stops;
    std::vector<float> m_fades;
    std::vector<Volume> m_volumes;
    std::vector<Transform> m_transforms;
};
