/*
 * Builds the address of a web query and resets the query for reuse; parameters are accepted only
 * after Init could build the address.
 */
#include "gamelogic/web_query.h"

#include "gamelogic/save_game_online.h"
#include "player/save/json_document.h"

void WebQuery::Init(uint32_t serviceKind, MemoryHeap* answerAllocator)
{
    // Must run before the allocator is replaced, because the old answer is destroyed with the
    // allocator that was set for it.
    Release();
    allocator = answerAllocator;
    state = 1;
    status = kPrepared;
    valid = url.Build(serviceKind) ? 1 : 0;
}

bool WebQuery::AddParameter(const char* name, const char* text)
{
    return valid != 0 && url.AddParameter(name, text);
}

bool WebQuery::AddIntParameter(const char* name, int32_t value)
{
    return valid != 0 && url.AddIntParameter(name, value);
}

bool WebQuery::AddBoolParameter(const char* name, bool value)
{
    return AddParameter(name, value ? "true" : "false");
}

void WebQuery::Release()
{
    if (submittedTo != nullptr)
        submittedTo->ForgetWebQuery(*this);
    submittedTo = nullptr;
    status = kIdle;
    state = 0;
    if (answer != nullptr)
        JsonValue::Destroy(answer, allocator);
    answer = nullptr;
}
