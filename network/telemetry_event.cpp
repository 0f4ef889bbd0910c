#include "network/telemetry_event.h"

#include <cinttypes>
#include <cstdio>

#include "app/modules/inbox_posting_mark.h"
#include "network/network_module.h"

namespace
{
struct KindTags
{
    char tags[3][5];
};

// By kind: module, group and string tags.
constexpr KindTags kKindTags[TelemetryEvent::kKindCount] = {
    {{"BOOT", "STRT", "SESS"}}, {{"BOOT", "ENDS", "SESS"}}, {{"HDWR", "TLM3", "CONS"}}, {{"HDWR", "PCHW", "NETW"}},
    {{"HDWR", "PCHW", "VIDO"}}, {{"HDWR", "PCSW", "OSYS"}}, {{"HDWR", "PCSW", "UACX"}}, {{"HDWR", "PCHW", "RAMX"}},
    {{"HDWR", "PCHW", "HDDX"}}, {{"HDWR", "PCHW", "CPUX"}}, {{"HDWR", "DIRX", "VERS"}}, {{"HDWR", "VXHW", "PCCN"}},
    {{"HDWR", "VXHW", "AUDI"}}, {{"HDWR", "VXHW", "CMRA"}}, {{"HDWR", "VXHW", "PERI"}}, {{"GAME", "PLYR", "FRND"}},
    {{"GAME", "PLYR", "ENTL"}}, {{"GAME", "PLYR", "PROG"}}, {{"GAME", "EVNT", "STRT"}}, {{"GAME", "EVNT", "FNSH"}},
    {{"GAME", "EVNT", "FNOL"}}, {{"GAME", "EVNT", "RSTR"}}, {{"GAME", "EVNT", "PHTO"}}, {{"GAME", "EVNT", "SNAP"}},
    {{"GAME", "EVNT", "QUIT"}}, {{"GAME", "EVNT", "WRCK"}}, {{"GAME", "EVNT", "BSTD"}}, {{"GAME", "EVNT", "CRSH"}},
    {{"GAME", "EVNT", "SCTF"}}, {{"GAME", "EVNT", "SCTU"}}, {{"GAME", "EVNT", "WPNU"}}, {{"GAME", "EVNT", "WPNS"}},
    {{"GAME", "EVNT", "BUST"}}, {{"GAME", "EVNT", "CCAM"}}, {{"GAME", "EVNT", "CMUS"}}, {{"GAME", "EVNT", "HDLT"}},
    {{"GAME", "EVNT", "SREN"}}, {{"GAME", "SETT", "GRPH"}}, {{"GAME", "SETT", "CTRL"}}, {{"GAME", "SETT", "AUDI"}},
    {{"GAME", "SETT", "GPLY"}}, {{"GAME", "SETT", "PPIC"}}, {{"GAME", "STOR", "ENTR"}}, {{"GAME", "STOR", "VIEW"}},
    {{"GAME", "STOR", "PRCH"}}, {{"GAME", "STOR", "EXIT"}}, {{"GAME", "VNTX", "LUAE"}}, {{"GAME", "VNTX", "ENTW"}},
};

} // namespace

TelemetryEvent TelemetryEvent::Create(uint32_t kind, const NetworkModuleState* network)
{
    return CreateWithTag(kind, kind < kKindCount ? TelemetryTag(kKindTags[kind].tags[2]) : 0, network);
}

TelemetryEvent TelemetryEvent::CreateWithTag(uint32_t kind, uint32_t stringTag, const NetworkModuleState* network)
{
    TelemetryEvent event;
    if (kind >= kKindCount)
        return event;
    const KindTags& t = kKindTags[kind];
    TelemetryEventInit(&event.m_record, TelemetryTag(t.tags[0]), TelemetryTag(t.tags[1]), stringTag);
    event.m_valid = 1;
    if (network != nullptr && network->IsInOnlineGame())
        event.AddUInt64Parameter("GMID", network->GetCurrentGameId64());
    return event;
}

uint32_t TelemetryEvent::TagOfText(const char* text)
{
    uint32_t tag = 0;
    bool ended = text == nullptr;
    for (int i = 0; i < 4; ++i)
    {
        const uint8_t c = ended ? 0 : uint8_t(text[i]);
        ended = ended || c == 0;
        tag = tag << 8 | c;
    }
    return tag;
}

int32_t TelemetryEvent::Added(int32_t result)
{
    if (result == kOk)
        m_hasParameters = 1;
    return result;
}

int32_t TelemetryEvent::AddStringParameter(const char* tag, const char* text)
{
    return Added(TelemetryEventSetString(Record(), tag, text != nullptr ? text : ""));
}

int32_t TelemetryEvent::AddCharParameter(const char* tag, char value)
{
    return Added(TelemetryEventSetChar(Record(), tag, value));
}

int32_t TelemetryEvent::AddIntParameter(const char* tag, int32_t value)
{
    return Added(TelemetryEventSetInt(Record(), tag, value));
}

// Unsigned decimal text: the SDK's 64-bit number is a signed one.
int32_t TelemetryEvent::AddUInt64Parameter(const char* tag, uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%" PRIu64, value);
    return Added(TelemetryEventSetString(Record(), tag, text));
}

int32_t TelemetryEvent::AddFloatParameter(const char* tag, float value)
{
    return Added(TelemetryEventSetFloat(Record(), tag, value));
}

bool TelemetryEvent::Send(const NetworkModuleState* network, NetworkModuleInput* input)
{
    if (!m_valid || network == nullptr || input == nullptr || !network->IsTelemetryEnabled())
        return false;
    if (!m_hasParameters)
        AddIntParameter("DFLT", 1);
    InboxPostingMark posting(&input->flags);
    TelemetryEventQueue& queue = input->telemetry;
    if (queue.count >= TelemetryEventQueue::kCapacity)
    {
        ++queue.dropped;
        return false;
    }
    queue.events[queue.count++] = m_record;
    return true;
}
