/*
 * Keeps two records that pass a song change back and forth. Request copies a new index out of an
 * idle song state, Acknowledge sets its changed flag, and a later Step picks that flag up. Step
 * moves the state at most one stage per call.
 */
#include "audio/module/song_records.h"

#include <cstring>

void SongRequestRecord::Init()
{
    state = 0;
    values[0] = values[1] = 1.0f;
    requestedIndex = 0;
    firstFlag = 0;
    requestFlag = 0;
    further[0] = further[1] = 0;
    acknowledged = 0;
    pendingAcknowledgement = 0;
}

void SongRequestRecord::Request(const SongStateRecord& songState)
{
    // Init leaves requestedIndex at 0, so index 0 raises no request until another index has been
    // requested.
    if (songState.state != 0 || songState.currentIndex == requestedIndex || state == kChangeRequested)
        return;
    requestFlag = 0;
    requestedIndex = songState.currentIndex;
    state = kChangeRequested;
}

void SongRequestRecord::Acknowledge(SongStateRecord& songState)
{
    // Without a pending acknowledgement the song state is left alone, though both flags here are
    // still cleared.
    if (pendingAcknowledgement != 0)
    {
        songState.changed = 1;
        songState.furtherFlag = 0;
    }
    acknowledged = 0;
    pendingAcknowledgement = 0;
}

void SongStateRecord::PointTexts()
{
    for (Text& t : texts)
        t.text = t.buffer;
}

SongStateRecord& SongStateRecord::operator=(const SongStateRecord& other)
{
    // Assigning a record to itself would hand memcpy overlapping buffers.
    if (this == &other)
        return *this;
    state = other.state;
    word = other.word;
    for (uint32_t i = 0; i < 4; ++i)
    {
        texts[i].capacity = other.texts[i].capacity;
        std::memcpy(texts[i].buffer, other.texts[i].buffer, sizeof texts[i].buffer);
    }
    // Each text must point into its own record's buffer; a pointer copied from other would dangle
    // once other is gone.
    PointTexts();
    std::memcpy(w, other.w, sizeof w);
    currentIndex = other.currentIndex;
    changed = other.changed;
    furtherFlag = other.furtherFlag;
    return *this;
}

void SongStateRecord::Init()
{
    state = 1;
    word = 0;
    for (Text& t : texts)
    {
        t.capacity = kTextCapacity;
        std::memset(t.buffer, 0, sizeof t.buffer);
    }
    PointTexts();
    std::memset(w, 0, sizeof w);
    currentIndex = 0;
    changed = 0;
    furtherFlag = 0;
}

void SongStateRecord::Step()
{
    switch (state)
    {
    case 0:
        if (w[0] != w[3] || w[2] != w[4])
            state = 1;
        // Tested last, so a change wins over the 1 set just above: the state goes to 6, then back
        // to 0, where the comparison runs again. A flag raised in another state waits until state
        // 0 is stepped.
        if (changed != 0)
        {
            changed = 0;
            state = 6;
        }
        break;
    case 1: state = 2; break;
    case 3: state = 4; break;
    case 4: state = 5; break;
    case 6:
    case 7:
    case 8: state = 0; break;
    default: break; // 2 and 5 are left by their owner
    }
}
