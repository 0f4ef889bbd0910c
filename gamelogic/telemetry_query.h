#pragma once
// One telemetry line as game code builds it: a four-character code, the time it was made and up
// to four named values. Other modules post them into game logic's telemetry list; the save-game
// block formats them into its telemetry text and uploads that in batches.
#include <cstdint>

struct TelemetryQuery
{
    static constexpr uint32_t kParameters = 4;
    static constexpr uint32_t kValueChars = 50;
    static constexpr uint32_t kNameChars = 10;

    // No parameters, the code (first character in the highest byte), the current time in
    // seconds since 1970 (UTC) and no flush.
    void Init(uint32_t queryCode);
    void Init(const char (&text)[5]);
    // Appends a parameter, both texts cut to their room; false (nothing added) when four are held
    // or the name is empty.
    bool AddParameter(const char* name, const char* value);
    bool AddIntParameter(const char* name, int32_t value);
    // The index of the parameter of that name, or -1.
    int32_t FindParameter(const char* name) const;

    char values[kParameters][kValueChars] = {};
    char names[kParameters][kNameChars] = {};
    uint32_t count = 0;
    uint32_t code = 0;
    uint32_t timestamp = 0;
    uint8_t flushNow = 0;
};
static_assert(sizeof(TelemetryQuery) == 256);

// Game logic's list of the queries posted this frame; the save-game update takes them all.
struct TelemetryQueryList
{
    static constexpr uint32_t kCapacity = 16;
    TelemetryQuery queries[kCapacity];
    uint32_t count = 0;
    // False (the query dropped) when the list is full.
    bool Post(const TelemetryQuery& query)
    {
        if (count >= kCapacity)
            return false;
        queries[count++] = query;
        return true;
    }
};

// The query as its telemetry line: "?code=" and the four characters, "&timestamp=" and the
// time, then "&name=" and the URL-encoded value (at most 128 characters) of each parameter.
// The length of the line (0 when it did not fit the capacity).
uint32_t FormatTelemetryLine(const TelemetryQuery& query, char* out, uint32_t capacity);
