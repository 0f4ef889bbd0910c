/*
 * Keeps an online lobby's settings, teams and countdown in step between the host and the other
 * players. On the host, menu actions, joins and team messages change the wanted values in
 * m_settings and m_teamChoice; Update then compares these with what the game carries or what was
 * last sent, and starts a request where they differ. Other players read the settings from the
 * game's attributes and take the lobby state and countdown from the host's messages. The rest of
 * the game is reached through the links table, whose entries are tested for null before use.
 * Update must run each frame, since it also moves the requests on.
 */
#include "ui/viewmodels/managers/lobby_manager.h"

#include <cmath>
#include <cstring>

// Lua's own headers carry no C++ guards, so the C linkage has to be given here for the names to
// match a library built as C.
extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}

namespace
{
constexpr uint32_t kKindInteger = 0;
constexpr uint32_t kKindSmall = 1;
constexpr uint32_t kKindId = 3;
constexpr uint32_t kKindFlag = 4;

// The value in the first word of the entry's area, its kind and its name.
void AddEntry(NamedValueList& list, const char* name, uint32_t value, uint32_t kind)
{
    // A full list drops the entry silently; the caller is not told.
    if (list.count >= NamedValueList::kEntries)
        return;
    NamedValueList::Entry& e = list.entries[list.count++];
    e = NamedValueList::Entry{};
    std::memcpy(e.value, &value, sizeof value);
    e.type = kind;
    // strncpy adds no terminator when the name fills its limit, so the last byte is left as the
    // reset above set it.
    std::strncpy(e.name, name, sizeof(e.name) - 1);
}
} // namespace

// Reads a whole decimal number with an optional sign and leaves value untouched on failure, so
// callers can keep their old setting. Null, an empty string, a lone sign, trailing characters
// ("12a") and numbers outside 32 bits fail. A negative number is stored as its two's complement:
// "-1" gives 0xFFFFFFFF.
bool ParseLobbyAttribute(const char* text, uint32_t& value)
{
    if (text == nullptr)
        return false;
    const char* p = text;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return false;
    uint64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        v = v * 10 + uint64_t(*p - '0');
        // Testing after each digit keeps v within 32 bits before the next multiplication, so the
        // 64-bit sum cannot wrap however long the text is.
        if (v > 0xFFFFFFFFull)
            return false;
    }
    if (*p != '\0')
        return false;
    // The lowest negative number accepted is -2147483648, which is stored as 0x80000000.
    if (negative && v > 0x80000000ull)
        return false;
    value = negative ? uint32_t(0u - uint32_t(v)) : uint32_t(v);
    return true;
}

// --- Lookups through the links. ---

bool LobbyManager::Online() const { return links.isOnline != nullptr && links.isOnline(links.context); }
bool LobbyManager::Host() const { return links.isHost != nullptr && links.isHost(links.context); }
bool LobbyManager::Present(uint32_t slot) const
{
    return links.isPlayerInGame != nullptr && links.isPlayerInGame(links.context, slot);
}
// A negative result means the slot has no competitor; a missing link gives the same answer.
int32_t LobbyManager::CompetitorOf(uint32_t slot) const
{
    return links.competitorOfSlot != nullptr ? links.competitorOfSlot(links.context, slot) : -1;
}
bool LobbyManager::CopFlag(int32_t competitor) const
{
    return competitor >= 0 && links.isCop != nullptr && links.isCop(links.context, competitor);
}
LobbyManager::ModeLimits LobbyManager::SelectedMode() const
{
    return links.selectedMode != nullptr ? links.selectedMode(links.context) : ModeLimits{};
}

// Starts from base and overwrites just the fields whose attribute parses, so a missing or
// malformed attribute keeps the base value. The flag is squeezed to 0 or 1, so that comparing
// settings does not see 1 and 5 as different.
LobbySettings LobbyManager::ReadAttributes(const LobbySettings& base) const
{
    LobbySettings s = base;
    if (links.gameAttribute == nullptr)
        return s;
    uint32_t v = 0;
    if (ParseLobbyAttribute(links.gameAttribute(links.context, "playlist"), v))
        s.playlist = v;
    if (ParseLobbyAttribute(links.gameAttribute(links.context, "event"), v))
        s.event = v;
    if (ParseLobbyAttribute(links.gameAttribute(links.context, "round"), v))
        s.round = v;
    if (ParseLobbyAttribute(links.gameAttribute(links.context, "cartier"), v))
        s.carTier = v;
    if (ParseLobbyAttribute(links.gameAttribute(links.context, "visibility"), v))
        s.visibility = v;
    if (ParseLobbyAttribute(links.gameAttribute(links.context, "incarselect"), v))
        s.inCarSelect = v != 0 ? 1 : 0;
    return s;
}

// --- Lifecycle. ---

void LobbyManager::Initialise()
{
    m_visibility.Reset();
    m_settingsRequest.Reset();
    m_capacity.Reset();
    m_postGame.Reset();
    for (NetworkRequest& r : m_playerRequests)
        r.Reset();
    Reset();
}

// Forgets the lobby but leaves the request objects alone, so a request under way is still carried
// to its end by Update. A team value of -1 means undecided in m_teamChoice and not sent in
// m_teamSent; being equal, the two cause no request.
void LobbyManager::Reset()
{
    m_launched = 0;
    m_inLobby = 0;
    m_wasOnline = 0;
    m_carSelect = 0;
    m_settings = LobbySettings{};
    for (uint32_t i = 0; i < kSlots; ++i)
    {
        m_teamChoice[i] = -1;
        m_teamSent[i] = -1;
    }
    m_countdown = 0.0f;
    m_lobbyState = 0;
}

void LobbyManager::Release()
{
    m_visibility.Clear();
    m_settingsRequest.Clear();
    m_capacity.Clear();
    m_postGame.Clear();
}

void LobbyManager::EnterLobby()
{
    m_inLobby = 1;
    if (links.setLocalLobbyByte != nullptr)
        links.setLocalLobbyByte(links.context, 1);
    if (links.autobalanceComplete != nullptr)
        *links.autobalanceComplete = 0;
    // OnPercentMessage can only raise this value, so it has to go back to zero here before a new
    // lobby.
    if (links.percentComplete != nullptr)
        *links.percentComplete = 0.0f;
    if (!Host())
    {
        if (links.setStartOrigin != nullptr)
            links.setStartOrigin(links.context, "lobby", "client");
        return;
    }
    // The settings come from the game's attributes; one the game does not carry yet (a game just
    // made carries its playlist and car tier only) keeps the host's own choice, so the
    // visibility the game was made with and an event already picked are not lost.
    m_settings = ReadAttributes(m_settings);
    if (links.setStartOrigin != nullptr)
        links.setStartOrigin(links.context, "lobby", "host");
    const int32_t slot = links.localSlot != nullptr ? links.localSlot(links.context) : -1;
    if (slot >= 0 && uint32_t(slot) < kSlots)
    {
        const int32_t local = links.localCompetitor != nullptr ? links.localCompetitor(links.context) : -1;
        m_teamChoice[slot] = CopFlag(local) ? 1 : 0;
        // Marks the side as unsent, so the next SendTeamAttributes posts it even if it matches the
        // side sent earlier.
        m_teamSent[slot] = -1;
    }
}

void LobbyManager::LeaveLobby()
{
    m_inLobby = 0;
    if (links.setLocalLobbyByte != nullptr)
        links.setLocalLobbyByte(links.context, 0);
    if (links.autobalanceComplete != nullptr)
        *links.autobalanceComplete = 0;
}

// --- Queries. ---

bool LobbyManager::IsPublicGame() const
{
    // Online, the game's own attribute wins over the local settings, which may hold a choice that
    // has not been sent yet. They decide when offline or when the attribute cannot be read.
    if (Online() && links.gameAttribute != nullptr)
    {
        uint32_t v = 0;
        if (ParseLobbyAttribute(links.gameAttribute(links.context, "visibility"), v))
            return v == kPublic;
    }
    return m_settings.visibility == kPublic;
}

bool LobbyManager::IsClosedOrOffline() const
{
    const uint32_t visibility = links.gameVisibility != nullptr ? links.gameVisibility(links.context) : kClosed;
    return m_launched != 0 || visibility == kClosed;
}

void LobbyManager::SetTeamChoice(uint32_t slot, bool isCop)
{
    if (slot < kSlots)
        m_teamChoice[slot] = isCop ? 1 : 0;
}

// True once nothing about the teams can still move: the game is closed or launched, changes are
// barred, and each present player's wanted side has been sent and shows in the competitor's cop
// flag.
bool LobbyManager::AreTeamsSettled() const
{
    if (!IsClosedOrOffline())
        return false;
    if (links.teamsMayChange != nullptr && *links.teamsMayChange != 0)
        return false;
    for (uint32_t s = 0; s < kSlots; ++s)
    {
        if (!Present(s))
            continue;
        if (m_teamChoice[s] != m_teamSent[s])
            return false;
        const int32_t competitor = CompetitorOf(s);
        if (competitor < 0)
            continue;
        // m_teamSent is written when a request starts, not when it succeeds, so the flag is
        // compared too, to see that the side has really taken effect.
        if ((m_teamChoice[s] == 1) != CopFlag(competitor))
            return false;
    }
    return true;
}

// The host counts the wanted sides, which run ahead of the cop flags until the attributes come
// back; an undecided slot (-1) falls in neither team. Other players have no such choices and count
// the flags of the slots that have a competitor.
int32_t LobbyManager::CountTeam(int32_t team) const
{
    int32_t count = 0;
    if (Host())
    {
        for (uint32_t s = 0; s < kSlots; ++s)
            if (Present(s) && m_teamChoice[s] == team)
                ++count;
        return count;
    }
    for (uint32_t s = 0; s < kSlots; ++s)
    {
        const int32_t competitor = CompetitorOf(s);
        if (competitor >= 0 && (CopFlag(competitor) ? 1 : 0) == team)
            ++count;
    }
    return count;
}

bool LobbyManager::HasTeamMinimums() const
{
    const ModeLimits mode = SelectedMode();
    // Without an event the limits are those the lobby screen shows: 9 of each.
    const int32_t minCops = mode.found ? mode.minCops : 9;
    const int32_t minRacers = mode.found ? mode.minRacers : 9;
    return CountTeam(1) >= minCops && CountTeam(0) >= minRacers;
}

// --- Team changes and the lobby state. ---

void LobbyManager::RequestTeamChange()
{
    if (links.teamsMayChange == nullptr || *links.teamsMayChange == 0)
        return;
    const int32_t local = links.localCompetitor != nullptr ? links.localCompetitor(links.context) : -1;
    // The wish is the opposite of the current cop flag, not of a pending choice, so asking twice
    // before the flag changes asks for the same side.
    const uint8_t wantsCop = CopFlag(local) ? 0 : 1;
    if (Host())
    {
        const int32_t slot = links.localSlot != nullptr ? links.localSlot(links.context) : -1;
        if (slot >= 0 && uint32_t(slot) < kSlots)
            m_teamChoice[slot] = wantsCop;
        return;
    }
    const int32_t host = links.hostSlot != nullptr ? links.hostSlot(links.context) : -1;
    // The message reaches OnTeamChangeMessage on the host, which records the choice; nothing
    // changes locally until the host's attribute arrives.
    if (host >= 0 && links.sendTeamChange != nullptr)
        links.sendTeamChange(links.context, host, wantsCop);
}

void LobbyManager::ChangeTeam()
{
    if (Online())
        RequestTeamChange();
    else if (links.switchLocalSide != nullptr)
        links.switchLocalSide(links.context);
}

// Sends the countdown along with the state, because the receiver takes both from one message. The
// target is -1 here, where OnPlayerJoined names a single slot.
void LobbyManager::SetLobbyState(uint32_t state)
{
    m_lobbyState = state;
    if (links.sendState != nullptr)
        links.sendState(links.context, -1, m_lobbyState, m_countdown);
}

void LobbyManager::OnPlayerJoined(int32_t competitor)
{
    if (!Host() || competitor < 0)
        return;
    const int32_t slot = links.slotOfCompetitor != nullptr ? links.slotOfCompetitor(links.context, competitor) : -1;
    // State is otherwise sent on a change or when the countdown crosses a whole second, so a
    // remote joiner is brought up to date at once.
    if (links.isRemote != nullptr && links.isRemote(links.context, competitor) && slot >= 0 &&
        links.sendState != nullptr)
        links.sendState(links.context, slot, m_lobbyState, m_countdown);
    if (slot >= 0 && uint32_t(slot) < kSlots)
        AssignTeam(uint32_t(slot));
}

// Picks a side for a player who has none. A mode without cops gives racer and one without racers
// gives cop; otherwise the smaller team gets the player. The caller must pass a slot below kSlots,
// as the index is not checked here.
void LobbyManager::AssignTeam(uint32_t slot)
{
    const ModeLimits mode = SelectedMode();
    int32_t choice = 1;
    if (mode.maxCops == 0)
        choice = 0;
    else if (mode.maxRacers > 0)
    {
        int32_t cops = 0;
        int32_t racers = 0;
        for (uint32_t s = 0; s < kSlots; ++s)
        {
            // The player's own slot is left out, so that its present side does not sway the
            // balance.
            if (s == slot || !Present(s))
                continue;
            const int32_t competitor = CompetitorOf(s);
            if (competitor < 0)
                continue;
            if (CopFlag(competitor))
                ++cops;
            else
                ++racers;
        }
        // A tie goes to the cops: 2 cops and 2 racers give a cop, 3 cops and 2 racers give a
        // racer.
        choice = cops <= racers ? 1 : 0;
    }
    m_teamChoice[slot] = choice;
    m_teamSent[slot] = -1;
}

// Rebuilds the host's choices from the attributes the players already carry, assigning a side
// where there is none. The mode's limits come before the attribute. With both sides allowed, "1"
// gives cop, while "0", "-1" or unreadable text gives racer.
void LobbyManager::RefreshTeams()
{
    m_settings = ReadAttributes();
    const ModeLimits mode = SelectedMode();
    for (uint32_t s = 0; s < kSlots; ++s)
    {
        if (!Present(s))
            continue;
        const char* cop = links.playerAttribute != nullptr ? links.playerAttribute(links.context, s, "cop") : nullptr;
        if (cop == nullptr)
        {
            AssignTeam(s);
            continue;
        }
        uint32_t v = 0;
        if (mode.maxCops == 0)
            m_teamChoice[s] = 0;
        else if (mode.maxRacers > 0)
            m_teamChoice[s] = ParseLobbyAttribute(cop, v) && int32_t(v) > 0 ? 1 : 0;
        else
            m_teamChoice[s] = 1;
        // Makes the side go out again even when it equals the attribute just read.
        m_teamSent[s] = -1;
    }
}

// --- The frame. ---

void LobbyManager::Start(NetworkRequest& request, LobbyRequestHeader& header, uint32_t kind, const void* message,
                         uint32_t size)
{
    header.kind = kind;
    header.zero = 0;
    // The new id must be drawn before it is copied. Callers pass the header inside the very
    // message they send, so the kind and id written here are part of the bytes handed over.
    request.NextId();
    header.requestId = request.requestId;
    if (links.startRequest != nullptr)
        links.startRequest(links.context, request, message, size);
    else
        request.Start(message, size, nullptr, nullptr);
}

// Moves the requests on first, even when offline, so that finished ones free their place before
// new ones are considered. After that the host compares and sends, while other players just
// refresh their settings; both run the countdown.
void LobbyManager::Update()
{
    NetworkRequest* lobbyRequests[4] = {&m_visibility, &m_settingsRequest, &m_capacity, &m_postGame};
    for (NetworkRequest* r : lobbyRequests)
    {
        if (r->state == NetworkRequest::kIdle)
            continue;
        r->Update();
        if (r->state != NetworkRequest::kDone)
            continue;
        // The launch mark is held until the post-game request is finished; while set, it makes
        // UpdateVisibility ask for a closed game.
        if (r == &m_postGame)
            m_launched = 0;
        r->Init();
    }
    for (uint32_t s = 0; s < kSlots; ++s)
    {
        NetworkRequest& r = m_playerRequests[s];
        if (r.state == NetworkRequest::kIdle)
            continue;
        r.Update();
        if (r.state != NetworkRequest::kDone)
            continue;
        // A failed request takes back the note that the side was sent, so a later
        // SendTeamAttributes tries again.
        if (r.error != 0)
            m_teamSent[s] = -1;
        r.Init();
    }

    if (!Online())
    {
        // Reset also clears m_wasOnline, so this happens once for each loss of the connection
        // rather than on each offline frame.
        if (m_wasOnline != 0)
            Reset();
        return;
    }
    m_wasOnline = 1;
    if (links.takeTeamRefresh != nullptr && links.takeTeamRefresh(links.context) && Host())
        RefreshTeams();
    if (links.currentGameFlag != nullptr && links.currentGameFlag(links.context))
        return;
    if (!Host())
    {
        m_settings = ReadAttributes();
        CountdownStep();
        return;
    }
    const bool postGame = links.isPostGame != nullptr && links.isPostGame(links.context);
    if (!postGame)
    {
        // The order matters: menu actions come first so the requests below already carry them, and
        // the team limits come before the sending so that a side the mode forbids is corrected
        // before it goes out.
        ReadLobbyActions();
        UpdateVisibility();
        UpdateGameSettings();
        UpdateCapacity();
        ApplyModeTeamLimits();
        SendTeamAttributes();
    }
    else if (m_inLobby != 0 && m_postGame.state == NetworkRequest::kIdle)
    {
        LobbyPostGameRequest message;
        Start(m_postGame, message.header, kPostGameRequest, &message, sizeof message);
    }
    CountdownStep();
}

// Each action overwrites one wanted setting when the link reports a value. Nothing is sent from
// here; the update steps that follow notice the difference.
void LobbyManager::ReadLobbyActions()
{
    if (links.takeSessionInt == nullptr)
        return;
    int32_t v = 0;
    if (links.takeSessionInt(links.context, "Action_ChangePlaylist", v))
        m_settings.playlist = uint32_t(v);
    if (links.takeSessionInt(links.context, "Action_ChangeCarTier", v))
        m_settings.carTier = uint32_t(v);
    if (links.takeSessionInt(links.context, "Action_ChangeVisibility", v))
        m_settings.visibility = uint32_t(v);
    if (links.takeSessionInt(links.context, "Action_ChangeEvent", v))
    {
        m_settings.event = uint32_t(v);
        if (links.setStartOrigin != nullptr)
            links.setStartOrigin(links.context, "lobby", "host_picked");
    }
}

// Works out the visibility the game should have now without touching the host's choice in
// m_settings, so that choice applies again once the game is over. In a running game an unknown
// mode closes it, and a mode without mid-game joining lowers public to friends only; a stricter
// choice stays as it is.
void LobbyManager::UpdateVisibility()
{
    // One request at a time: a change made meanwhile is not lost, as the comparison is made afresh
    // once the request is idle.
    if (m_visibility.state != NetworkRequest::kIdle)
        return;
    uint32_t wanted = m_settings.visibility;
    if (links.isGameInProgress != nullptr && links.isGameInProgress(links.context))
    {
        const ModeLimits mode = links.currentMode != nullptr ? links.currentMode(links.context) : ModeLimits{};
        if (!mode.found)
            wanted = kClosed;
        else if (!mode.midGameJoin && m_settings.visibility == kPublic)
            wanted = kFriendsOnly;
    }
    else if (m_launched != 0)
        wanted = kClosed;
    const uint32_t current = links.gameVisibility != nullptr ? links.gameVisibility(links.context) : kClosed;
    if (wanted == current)
        return;
    LobbyVisibilityRequest message;
    message.visibility = wanted;
    Start(m_visibility, message.header, kVisibilityRequest, &message, sizeof message);
}

void LobbyManager::UpdateGameSettings()
{
    if (m_settingsRequest.state != NetworkRequest::kIdle)
        return;
    // The flag has to be copied in before the comparison, or a change of m_carSelect alone would
    // go unnoticed.
    m_settings.inCarSelect = m_carSelect;
    const LobbySettings current = ReadAttributes();
    // A playlist or car tier of 0 counts as not chosen yet and holds back the whole message, since
    // all six settings travel together.
    if (current == m_settings || m_settings.playlist == 0 || m_settings.carTier == 0)
        return;
    LobbySettingsRequest message{};
    AddEntry(message.list, "playlist", m_settings.playlist, kKindId);
    AddEntry(message.list, "event", m_settings.event, kKindId);
    AddEntry(message.list, "round", m_settings.round, kKindSmall);
    AddEntry(message.list, "cartier", m_settings.carTier, kKindInteger);
    AddEntry(message.list, "visibility", m_settings.visibility, kKindInteger);
    AddEntry(message.list, "incarselect", m_settings.inCarSelect, kKindFlag);
    Start(m_settingsRequest, message.header, kSettingsRequest, &message, sizeof message);
}

// Asks for the player count of the chosen playlist when the game's maximum differs. A playlist the
// link cannot answer for leaves the capacity as it is.
void LobbyManager::UpdateCapacity()
{
    if (m_capacity.state != NetworkRequest::kIdle || links.playlistPlayers == nullptr)
        return;
    uint32_t count = 0;
    if (!links.playlistPlayers(links.context, m_settings.playlist, count))
        return;
    const uint32_t max = links.gameMaxPlayers != nullptr ? links.gameMaxPlayers(links.context) : 0;
    if (count == max)
        return;
    LobbyCapacityRequest message;
    message.count = count;
    Start(m_capacity, message.header, kCapacityRequest, &message, sizeof message);
}

// Moves players off a side the event's mode has no room for: with maxCops 0, a wanted cop becomes
// a racer. It goes by the event in the game's attributes, not the one just picked, so nothing
// changes until the game carries a nonzero event.
void LobbyManager::ApplyModeTeamLimits()
{
    uint32_t event = 0;
    if (links.gameAttribute == nullptr || !ParseLobbyAttribute(links.gameAttribute(links.context, "event"), event) ||
        event == 0 || links.eventMode == nullptr)
        return;
    const ModeLimits mode = links.eventMode(links.context, event);
    if (!mode.found)
        return;
    for (uint32_t s = 0; s < kSlots; ++s)
    {
        if (!Present(s))
            continue;
        if (m_teamChoice[s] == 1)
        {
            if (mode.maxCops < 1)
                m_teamChoice[s] = 0;
        }
        else if (mode.maxRacers < 1)
            m_teamChoice[s] = 1;
    }
}

// Each slot has its own request, so one player's pending change does not hold up the others. A
// slot whose request is busy is passed over and compared again on a later frame.
void LobbyManager::SendTeamAttributes()
{
    for (uint32_t s = 0; s < kSlots; ++s)
    {
        NetworkRequest& r = m_playerRequests[s];
        if (!Present(s) || r.state != NetworkRequest::kIdle || m_teamChoice[s] == m_teamSent[s])
            continue;
        PlayerAttributesRequest message{};
        AddEntry(message.list, "cop", m_teamChoice[s] == 1 ? 1 : 0, kKindFlag);
        message.player = s;
        // Noted before the request starts, so the same side is not sent twice; Update withdraws
        // the note if the request fails.
        m_teamSent[s] = m_teamChoice[s];
        Start(r, message.header, kPlayerRequest, &message, sizeof message);
    }
}

void LobbyManager::CountdownStep()
{
    // Written as a negated test so that a NaN stops here as well as zero and negative values.
    if (!(m_countdown > 0.0f))
        return;
    const float before = std::floor(m_countdown);
    const float step = links.clockStep != nullptr ? links.clockStep(links.context) : 0.0f;
    m_countdown -= step;
    // Sends only when a whole second is crossed: 5.1 to 4.9 changes the floor from 5 to 4 and is
    // sent, 4.9 to 4.7 is not. Between messages the other players count down by their own clock.
    if (Host() && std::floor(m_countdown) != before && links.sendState != nullptr)
        links.sendState(links.context, -1, m_lobbyState, m_countdown);
}

// --- Messages. ---

bool LobbyManager::OnStateMessage(int32_t fromSlot, uint32_t state, float countdown)
{
    const int32_t host = links.hostSlot != nullptr ? links.hostSlot(links.context) : -1;
    // A missing host link gives -1, so the sign test keeps a sender of -1 from passing as the
    // host. A NaN countdown must be refused too, as averaging would carry it into m_countdown.
    if (Host() || fromSlot < 0 || fromSlot != host || !std::isfinite(countdown))
        return false;
    m_lobbyState = state;
    // Small differences are halved to avoid a visible jump, large ones taken over whole: with 10
    // here, a message of 8 gives 9 and a message of 5 gives 5.
    if (std::fabs(countdown - m_countdown) > 3.0f)
        m_countdown = countdown;
    else
        m_countdown = (countdown + m_countdown) * 0.5f;
    return true;
}

// Records the wish only; the next frame's limits may still turn it round before SendTeamAttributes
// posts it. Requests are refused while changes are barred or when the sender is not a present
// player.
bool LobbyManager::OnTeamChangeMessage(int32_t fromSlot, uint8_t wantsCop)
{
    if (!Host() || links.teamsMayChange == nullptr || *links.teamsMayChange == 0)
        return false;
    if (fromSlot < 0 || uint32_t(fromSlot) >= kSlots || !Present(uint32_t(fromSlot)))
        return false;
    m_teamChoice[fromSlot] = wantsCop != 0 ? 1 : 0;
    return true;
}

bool LobbyManager::OnAutobalanceMessage(int32_t fromSlot)
{
    const int32_t host = links.hostSlot != nullptr ? links.hostSlot(links.context) : -1;
    if (fromSlot < 0 || fromSlot != host)
        return false;
    if (links.autobalanceComplete != nullptr)
        *links.autobalanceComplete = 1;
    return true;
}

bool LobbyManager::OnPercentMessage(int32_t fromSlot, float fraction)
{
    // Each racer posts its own progress to its own slot; the host may post it as well.
    const int32_t host = links.hostSlot != nullptr ? links.hostSlot(links.context) : -1;
    const int32_t own = links.localSlot != nullptr ? links.localSlot(links.context) : -1;
    if (fromSlot < 0 || (fromSlot != host && fromSlot != own) || !std::isfinite(fraction) ||
        links.percentComplete == nullptr)
        return false;
    // Progress never falls back: after 0.42 has set 42, a late 0.40 leaves it at 42. The clamp
    // below turns 1.3 into 100.
    float value = std::fmax(*links.percentComplete, fraction * 100.0f);
    value = std::fmin(std::fmax(value, 0.0f), 100.0f);
    *links.percentComplete = value;
    return true;
}

namespace
{
int ChangeTeamAction(lua_State* L)
{
    if (auto* lobby = static_cast<LobbyManager*>(lua_touserdata(L, lua_upvalueindex(1))))
        lobby->ChangeTeam();
    return 0;
}
} // namespace

// The closure holds a plain pointer that Lua does not own, so the lobby must outlive any call to
// the global. With a null lobby the action does nothing.
void RegisterLobbyActions(lua_State* L, LobbyManager* lobby)
{
    lua_pushlightuserdata(L, lobby);
    lua_pushcclosure(L, ChangeTeamAction, 1);
    lua_setglobal(L, "ChangeTeam");
}
