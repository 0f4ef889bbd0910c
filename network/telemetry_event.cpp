#include "network/telemetry_event.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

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

// Four printable characters other than '=' (a field's name ends at it).
bool IsTag(const char* tag)
{
    if (tag == nullptr)
        return false;
    for (int i = 0; i < 4; ++i)
        if (tag[i] < '!' || tag[i] > '~' || tag[i] == '=')
            return false;
    return tag[4] == 0;
}
} // namespace

TelemetryEvent TelemetryEvent::Create(uint32_t kind, const NetworkModuleState* network)
{
    TelemetryEvent event;
    if (kind >= kKindCount)
        return event;
    const KindTags& t = kKindTags[kind];
    event.m_record.moduleTag = TelemetryTag(t.tags[0]);
    event.m_record.groupTag = TelemetryTag(t.tags[1]);
    event.m_record.stringTag = TelemetryTag(t.tags[2]);
    event.m_valid = 1;
    if (network != nullptr && network->IsInOnlineGame())
        event.AddUInt64Parameter("GMID", network->GetCurrentGameId());
    return event;
}

TelemetryEvent TelemetryEvent::CreateWithEventTag(uint32_t kind, uint32_t eventTag,
                                                  const NetworkModuleState* network)
{
    TelemetryEvent event = Create(kind, network);
    if (event.m_valid)
        event.m_record.stringTag = eventTag;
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

int32_t TelemetryEvent::AddField(const char* tag, const char* value)
{
    if (!m_valid)
        return kBadEvent;
    if (!IsTag(tag))
        return kBadTag;
    // A value with a space, a comma or a line end is quoted, and a quote or line end inside it
    // is dropped, so the field always reads back as one.
    const bool quoted = std::strpbrk(value, " ,\n\r\"") != nullptr;
    char field[TelemetryEventRecord::kParameterChars];
    uint32_t n = 0;
    auto put = [&](char c) {
        if (n + 1 < sizeof field)
            field[n] = c;
        ++n;
    };
    for (int i = 0; i < 4; ++i)
        put(tag[i]);
    put('=');
    if (quoted)
        put('"');
    for (const char* p = value; *p != 0; ++p)
        if (*p != '"' && *p != '\n' && *p != '\r')
            put(*p);
    if (quoted)
        put('"');
    put('\n');
    const size_t used = std::strlen(m_record.parameters);
    if (used + n >= TelemetryEventRecord::kParameterChars)
        return kFull;
    std::memcpy(m_record.parameters + used, field, n);
    m_record.parameters[used + n] = 0;
    m_hasParameters = 1;
    return kOk;
}

int32_t TelemetryEvent::AddStringParameter(const char* tag, const char* text)
{
    return AddField(tag, text != nullptr ? text : "");
}

int32_t TelemetryEvent::AddIntParameter(const char* tag, int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%" PRId32, value);
    return AddField(tag, text);
}

int32_t TelemetryEvent::AddUInt64Parameter(const char* tag, uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%" PRIu64, value);
    return AddField(tag, text);
}

int32_t TelemetryEvent::AddFloatParameter(const char* tag, float value)
{
    char text[48];
    std::snprintf(text, sizeof text, "%f", double(value));
    return AddField(tag, text);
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
