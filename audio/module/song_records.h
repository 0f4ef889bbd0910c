#pragma once
// The two records through which the UI's song manager hands a song change to its own update: the
// request and the song state with its four texts.
#include <cstdint>

struct SongStateRecord;

struct SongRequestRecord
{
    static constexpr uint32_t kChangeRequested = 2;

    void Init();
    bool Reset()
    {
        Init();
        return true;
    }
    // Asks for the state record's current song when the record is idle, its song differs from
    // the one asked for last and no change is pending.
    void Request(const SongStateRecord& songState);
    void Acknowledge(SongStateRecord& songState);

    uint32_t state = 0;
    float values[2] = {1.0f, 1.0f};
    uint8_t requestedIndex = 0;
    uint8_t firstFlag = 0;
    // Left alone by these operations.
    uint8_t untouched = 0;
    uint8_t requestFlag = 0;
    uint8_t further[2] = {};
    uint8_t acknowledged = 0;
    uint8_t pendingAcknowledgement = 0;
};

struct SongStateRecord
{
    static constexpr uint32_t kTextCapacity = 64;
    struct Text
    {
        char16_t* text;
        uint32_t capacity;
        char16_t buffer[kTextCapacity];
    };

    SongStateRecord() { Init(); }
    // Each text points at its own record's buffer, so a copy points at its own.
    SongStateRecord(const SongStateRecord& other) { *this = other; }
    SongStateRecord& operator=(const SongStateRecord& other);

    void Init();
    void Step();

    uint32_t state = 1;
    uint32_t word = 0;
    Text texts[4];
    uint32_t w[5] = {};
    uint8_t currentIndex = 0;
    uint8_t changed = 0;
    uint8_t furtherFlag = 0;

private:
    void PointTexts();
};
