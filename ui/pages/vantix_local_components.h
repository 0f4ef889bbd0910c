#pragma once
// The rivalry pages' data made inside the game: one builder per component name, each giving a
// JSON object of the shape the pages bind to when the web service is not asked (offline, or a
// request that wants the local answer). Texts that pages show are text ids; image names carry the
// image cache's prefixes.
#include <cstdint>

class MemoryHeap;
class JsonObject;
class JsonValue;
namespace DovBinding
{
class ILocalisedTextSource;
}

// What the data requests and the local answers read of the game around the page runner. The game
// logic gives its own (progression, challenges, the local competitor, the profile's results, the
// language); tests give theirs.
class VantixGameServices
{
public:
    // The local player's name; null when there is no local player.
    virtual const char16_t* GetLocalPlayerName() = 0;
    // The name of the current language of the UI configuration ("" when unknown).
    virtual const char* GetLanguageName() = 0;
    // The progression rank of the career's current bounty.
    virtual int32_t GetCareerRank(bool cop) = 0;
    // The local competitor is active and a cop.
    virtual bool IsLocalCompetitorActiveCop() = 0;
    virtual const char16_t* GetLocalCompetitorName() = 0;
    // The speedwall event ids of the world location of that id (the default location when none
    // has it) into events; how many there are (at most capacity are written).
    virtual uint32_t GetSpeedwallEvents(int32_t locationId, int32_t* events, uint32_t capacity) = 0;
    // The event is driven in a cop car.
    virtual bool IsCopEvent(int32_t eventId) = 0;
    // The profile's result row of the event: its time in microseconds and attempt count.
    virtual bool ReadEventResult(int32_t eventId, int64_t* timeMicroseconds, int32_t* attempts) = 0;
    virtual DovBinding::ILocalisedTextSource* GetTexts() = 0;

protected:
    ~VantixGameServices() = default;
};

namespace VantixLocalComponents
{
constexpr uint32_t kComponentCount = 11;
// The component names in table order.
extern const char* const kComponentNames[kComponentCount];
constexpr uint32_t kMaxSpeedwallEvents = 64;
constexpr uint32_t kRaceTimeChars = 63;

struct Context
{
    VantixGameServices* services = nullptr;
    // The page runner has online data available.
    bool onlineDataAvailable = false;
};

// A text value holding a copy of the text; null when the heap is full.
JsonValue* MakeText(MemoryHeap* heap, const char* text);
// The table's index of the name (matched exactly), or -1.
int32_t FindComponent(const char* component);
// The answer of the component (null when the component gives none, or its top object cannot be
// had). The request supplies "action", "perspective", "requestId" and "locationId".
JsonObject* Build(const char* component, const JsonObject* request, MemoryHeap* heap, const Context& context);
} // namespace VantixLocalComponents
