// The lobby's game and player attributes as the online service hands them over: the input is
// split at NUL bytes into the six game attributes and a player "cop" value. Each is read as a
// decimal number exactly when it is one, and a host and a client lobby take them without
// reading past them, whatever they say.
#include "fuzz/fuzz_harness.h"
#include "ui/viewmodels/managers/lobby_manager.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct Attributes
{
    std::vector<std::string> values;
    bool host = true;
    const char* Get(size_t i) const { return i < values.size() ? values[i].c_str() : nullptr; }
};

const char* const kNames[6] = {"playlist", "event", "round", "cartier", "visibility", "incarselect"};

void CheckParse(const std::string& text)
{
    uint32_t value = 12345;
    const bool ok = ParseLobbyAttribute(text.c_str(), value);
    // The same text through the C library: digits only after an optional sign, in range.
    const char* p = text.c_str();
    const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
    bool allDigits = *digits != '\0';
    for (const char* q = digits; *q != '\0'; ++q)
        allDigits = allDigits && *q >= '0' && *q <= '9';
    if (!allDigits)
    {
        DOV_FUZZ_CHECK(!ok && value == 12345);
        return;
    }
    errno = 0;
    const unsigned long long magnitude = std::strtoull(digits, nullptr, 10);
    const bool inRange = errno == 0 && (*p == '-' ? magnitude <= 0x80000000ull : magnitude <= 0xFFFFFFFFull);
    DOV_FUZZ_CHECK(ok == inRange);
    if (ok)
        DOV_FUZZ_CHECK(value == (*p == '-' ? uint32_t(0u - uint32_t(magnitude)) : uint32_t(magnitude)));
}

void Run(const uint8_t* data, size_t size)
{
    Attributes a;
    std::string current;
    for (size_t i = 0; i < size && a.values.size() < 7; ++i)
    {
        if (data[i] == 0)
        {
            a.values.push_back(current);
            current.clear();
        }
        else
            current += char(data[i]);
    }
    if (a.values.size() < 7)
        a.values.push_back(current);
    for (const std::string& v : a.values)
        CheckParse(v);

    for (bool host : {true, false})
    {
        a.host = host;
        LobbyManager lobby;
        LobbyManager::Links& l = lobby.links;
        l.context = &a;
        l.isOnline = [](void*) { return true; };
        l.isHost = [](void* c) { return static_cast<Attributes*>(c)->host; };
        l.isPlayerInGame = [](void*, uint32_t slot) { return slot < 3; };
        l.gameAttribute = [](void* c, const char* name) -> const char* {
            for (size_t i = 0; i < 6; ++i)
                if (std::strcmp(name, kNames[i]) == 0)
                    return static_cast<Attributes*>(c)->Get(i);
            return nullptr;
        };
        l.playerAttribute = [](void* c, uint32_t, const char*) { return static_cast<Attributes*>(c)->Get(6); };
        l.takeTeamRefresh = [](void*) { return true; };
        l.startRequest = [](void*, NetworkRequest& r, const void*, uint32_t) -> uint32_t {
            r.state = NetworkRequest::kPending;
            return 0;
        };
        lobby.Initialise();
        lobby.EnterLobby();
        lobby.Update();
        lobby.Update();
        (void)lobby.IsPublicGame();
        for (uint32_t s = 0; s < LobbyManager::kSlots; ++s)
            DOV_FUZZ_CHECK(lobby.GetTeamChoice(s) >= -1 && lobby.GetTeamChoice(s) <= 1);
    }
}

std::vector<std::string> Seeds()
{
    static const char kSeed[] = "501\0" "902\0" "3\0" "2\0" "4\0" "1\0" "1";
    static const char kEdge[] = "-2147483648\0" "4294967296\0" "+\0" "12x\0\0" "-0";
    const std::string seed(kSeed, sizeof kSeed - 1);
    const std::string edge(kEdge, sizeof kEdge - 1);
    return {seed, edge};
}
} // namespace

DOV_FUZZ_HARNESS(lobby_attributes, Run, Seeds)
