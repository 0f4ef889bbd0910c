#pragma once
// For the lobby screen's tests: players of the online game held in the network module's slots,
// and the screen's values read as the pages read them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/text/fixed_wide_string.h"
#include "netsdk/voip/voip_group.h"
#include "network/game_player_slots.h"
#include "resource/binding/typed_binding_readers.h"

namespace lobby_screen_test
{
// Players of the online game held in the network module's slots for the length of a test: a
// remote one takes the game player index of its slot number as the players module answers it.
class OnlinePlayers
{
public:
    explicit OnlinePlayers(GamePlayerSlots& slots) : m_slots(slots) {}
    ~OnlinePlayers()
    {
        for (const std::unique_ptr<GamePlayer>& p : m_players)
            m_slots.RemovePlayer(p.get());
    }
    OnlinePlayers(const OnlinePlayers&) = delete;
    OnlinePlayers& operator=(const OnlinePlayers&) = delete;

    void Add(uint64_t id, uint32_t slotNumber, bool local, VoipGroupT* voice = nullptr)
    {
        m_players.push_back(std::make_unique<GamePlayer>());
        GamePlayer& p = *m_players.back();
        p.id = id;
        p.slotNumber = slotNumber;
        p.local = local;
        p.voice = voice;
        m_slots.AddPlayer(&p);
        for (uint32_t i = 0; i < GamePlayerSlots::kSlots; ++i)
            if (m_slots.GetSlot(i).player == &p && !local)
                m_slots.answers[i] =
                    GamePlayerIndexAnswer{GamePlayerIndexAnswer::kAnswered, 0, slotNumber, 0};
    }

private:
    GamePlayerSlots& m_slots;
    std::vector<std::unique_ptr<GamePlayer>> m_players;
};

// A voice group whose slots hold no connection: its remote players are not heard.
inline VoipGroupT UnconnectedVoice()
{
    VoipGroupT voice{};
    for (VoipGroupSlotT& s : voice.slots)
        s.connection = -1;
    return voice;
}

// An integer property by its binding path; -200 when the read fails.
inline int32_t ReadInt(DovBinding::BindingManager& manager, const char* text)
{
    DovBinding::BindingPath path;
    path.Parse(text, &manager);
    DovBinding::IntBindingReader reader(&path, &manager);
    int32_t out = -100;
    reader.Read(&out);
    return reader.HasFailed() ? -200 : out;
}

inline std::u16string Text(const FixedWideString* text)
{
    return text != nullptr && text->GetText() != nullptr ? std::u16string(text->GetText()) : u"<none>";
}
} // namespace lobby_screen_test
