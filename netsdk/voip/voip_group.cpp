// The voice group manager.
#include "netsdk/voip/voip_group.h"

#include "netsdk/base/net_mem.h"

#include <cstring>

namespace
{
constexpr uint32_t kGroupMemId = NetSelector("voip");

// State shared by all groups, in one block that lives until the last group is destroyed; channel
// settings go with it. The masks, refs and remoteChannels are indexed by connection, not by a
// group's slot, and one connection may serve several groups.
struct VoipGroupManagerT
{
    VoipGroupT groups[kVoipGroups];
    // Equal to kVoipGroups when no group exists, which is the sign to free the block.
    uint8_t freeGroups;
    // The enables hold the mute state and stay until changed; the two channel masks below are
    // worked out anew each time. Keeping them apart lets a channel change leave mutes alone.
    uint32_t speakerEnable;
    uint32_t micEnable;
    uint32_t channelSpeaker;
    uint32_t channelMic;
    // The groups using each connection, packed from the front: the first null ends the list.
    VoipGroupT* refs[kVoipGroupSlots][kVoipGroupRefs];
    uint32_t remoteChannels[kVoipGroupSlots];
    // One byte for each channel slot, with the channel id in the low six bits and the mode in the
    // top two.
    uint32_t channelWord;
    uint32_t channelIds[kVoipChannelSlots];
    uint32_t channelModes[kVoipChannelSlots];
    uint32_t memGroup;
    uintptr_t memGroupUser;
};

VoipGroupManagerT* g_groups = nullptr;

// Creates the block on first use, which may be a channel call before any group exists. Null when
// the allocation fails.
VoipGroupManagerT* Manager()
{
    if (g_groups != nullptr)
        return g_groups;
    uint32_t group = 0;
    uintptr_t user = 0;
    NetMemGroupQuery(&group, &user);
    void* block = NetMemAlloc(sizeof(VoipGroupManagerT), kGroupMemId, group, user);
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, sizeof(VoipGroupManagerT));
    g_groups = static_cast<VoipGroupManagerT*>(block);
    g_groups->freeGroups = kVoipGroups;
    // Kept because the block has to be freed with the same memory group and user it was allocated
    // with.
    g_groups->memGroup = group;
    g_groups->memGroupUser = user;
    return g_groups;
}

// Counts up to the first null, so the result is also the index where the next group goes.
int32_t RefCount(const VoipGroupManagerT* m, int32_t connection)
{
    int32_t n = 0;
    while (n < kVoipGroupRefs && m->refs[connection][n] != nullptr)
        ++n;
    return n;
}

// Pushes the masks: mute enables and the channel rule of every connection.
void ApplyMasks(VoipGroupManagerT* m)
{
    m->channelSpeaker = 0;
    m->channelMic = 0;
    for (int32_t i = 0; i < kVoipGroupSlots; ++i)
    {
        const uint32_t rule = VoipGroupChannelRule(m->channelWord, m->remoteChannels[i]);
        m->channelMic |= (rule & 1) != 0 ? 1u << i : 0;
        m->channelSpeaker |= (rule & 2) != 0 ? 1u << i : 0;
    }
    // Without a module the channel masks are still stored, but nothing is pushed until a later
    // call finds one. A connection needs both its enable and its channel bit: enables 101 and
    // channels 110 leave 100.
    if (VoipRefT* voip = VoipGetRef())
    {
        VoipControl(voip, NetSelector("uspk"), int32_t(m->speakerEnable & m->channelSpeaker), nullptr);
        VoipControl(voip, NetSelector("umic"), int32_t(m->micEnable & m->channelMic), nullptr);
    }
}

// Module events while groups exist: talkers are told in slot bits, channel changes are taken here.
void GroupDispatch(VoipRefT* voip, int32_t event, int32_t value, void*)
{
    VoipGroupManagerT* m = g_groups;
    if (m == nullptr)
        return;
    // The value is a connection index here. Groups are not told of this event; the new remote
    // channel only changes the masks.
    if (event == kVoipEventChannel)
    {
        if (value >= 0 && value < kVoipGroupSlots)
            m->remoteChannels[value] = uint32_t(VoipStatus(voip, NetSelector("rchn"), value, nullptr, 0));
        ApplyMasks(m);
        return;
    }
    for (VoipGroupT& group : m->groups)
    {
        if (group.used == 0 || group.eventCallback == nullptr)
            continue;
        int32_t passed = value;
        // The module reports talkers as connection bits. If connection 2 is talking and this group
        // has it in slot 0, the value 0x4 is passed on as 0x1. Talkers the group does not have are
        // left out, so it may be told 0.
        if (event == kVoipEventTalkers)
        {
            passed = 0;
            for (int32_t s = 0; s < kVoipGroupSlots; ++s)
            {
                const int32_t c = group.slots[s].connection;
                if (group.slots[s].clientId != 0 && c >= 0 && (uint32_t(value) & (1u << c)) != 0)
                    passed |= int32_t(1u << s);
            }
        }
        group.eventCallback(voip, event, passed, group.eventData);
    }
}

// Lets the slot's connection go: Disconnect frees the slot, Suspend keeps its client id. The slot
// takes its new state first, so a group told of the release may take the client again at once.
void ReleaseSlot(VoipGroupT* group, int32_t slot, bool suspend)
{
    VoipGroupManagerT* m = g_groups;
    VoipGroupSlotT& s = group->slots[slot];
    const int32_t c = s.connection;
    const uint32_t client = s.clientId;
    // Worked out before the slot changes. A free or suspended slot holds no reference, so
    // releasing it again stops here.
    const bool attached = s.state == 0 && client != 0 && c >= 0;
    s.connection = -1;
    if (suspend && client != 0)
        s.state = 1;
    if (!suspend)
    {
        s.state = 0;
        s.clientId = 0;
    }
    if (!attached)
        return;
    VoipGroupT** refs = m->refs[c];
    for (int32_t r = 0; r < kVoipGroupRefs; ++r)
    {
        if (refs[r] == group)
        {
            // Moves the later entries down to keep the list free of gaps, which RefCount depends
            // on. For the last entry the size is 0 and only the null is written.
            std::memmove(&refs[r], &refs[r + 1], sizeof(VoipGroupT*) * size_t(kVoipGroupRefs - r - 1));
            refs[kVoipGroupRefs - 1] = nullptr;
            break;
        }
    }
    VoipRefT* voip = VoipGetRef();
    // The connection is stopped only when its last group has gone; until then the other groups go
    // on using it.
    if (RefCount(m, c) == 0)
    {
        if (voip != nullptr)
        {
            NetCritEnter(&voip->lock);
            VoipConnectionStop(&voip->connections, c, 1);
            NetCritLeave(&voip->lock);
        }
        m->speakerEnable &= ~(1u << c);
        m->micEnable &= ~(1u << c);
        ApplyMasks(m);
        for (VoipGroupT& other : m->groups)
        {
            for (int32_t o = 0; &other != group && other.used != 0 && o < kVoipGroupSlots; ++o)
            {
                // Matched by client id alone, so a suspended slot that still names the client is
                // found. The 1 says the client was released; AttachSlot passes 0 when it wants the
                // client for another mode.
                if (other.slots[o].clientId == client && other.sharingCallback != nullptr)
                    other.sharingCallback(&other, 1, o, other.sharingData);
            }
        }
    }
    if (group->serverMode != 0 && voip != nullptr)
    {
        uint32_t none = 0xFFFFFFFFu;
        VoipControl(voip, NetSelector("conm"), c, &none);
    }
}

// Gives the slot a connection for the client: one another group holds with the same modes, else
// a new one. The slot, -2 when no connection starts, -3 when the connection has all its groups;
// on failure the slot is left as it was.
int32_t AttachSlot(VoipGroupT* group, int32_t slot, const char* name, uint32_t address, uint16_t remotePort,
                   uint16_t localPort, uint32_t clientId, uint32_t sessionId)
{
    VoipGroupManagerT* m = g_groups;
    VoipRefT* voip = VoipGetRef();
    VoipGroupSlotT& s = group->slots[slot];
    // Kept for the failure returns, so that a failed resume leaves the slot suspended and it can
    // be tried again.
    const VoipGroupSlotT before = s;
    // Held as active meanwhile, so a group that lets the client go below does not hand the
    // client back to this slot.
    s.clientId = clientId;
    s.state = 0;
    s.connection = -1;
    int32_t connection = -1;
    for (VoipGroupT& other : m->groups)
    {
        for (int32_t o = 0; &other != group && other.used != 0 && o < kVoipGroupSlots; ++o)
        {
            const VoipGroupSlotT& os = other.slots[o];
            // Suspended slots keep the client id but have no connection to share.
            if (os.clientId != clientId || os.state != 0 || os.connection < 0)
                continue;
            // A connection is shared only between groups with equal server and tunnel modes. A
            // group with other modes is called instead and may let the client go, which frees the
            // connection before a new one is started below.
            if (other.serverMode == group->serverMode && other.tunnelMode == group->tunnelMode)
                connection = os.connection;
            else if (other.sharingCallback != nullptr)
                other.sharingCallback(&other, 0, o, other.sharingData);
        }
    }
    if (connection < 0)
    {
        // The lock covers both the check and the start, so the record found available is still
        // available when it is taken. The index equal to the slot is preferred; -1 leaves the
        // choice to the list.
        NetCritEnter(&voip->lock);
        const int32_t at = VoipStatus(voip, NetSelector("avlb"), slot, nullptr, 0) == 1 ? slot : -1;
        connection = VoipConnectionStart(&voip->connections, at, name, address, remotePort, localPort, clientId,
                                         sessionId);
        NetCritLeave(&voip->lock);
        if (connection < 0)
        {
            s = before;
            return -2;
        }
    }
    // A new connection has no groups yet, so this limit concerns shared ones, and there is nothing
    // to stop on failure.
    const int32_t refs = RefCount(m, connection);
    if (refs >= kVoipGroupRefs)
    {
        s = before;
        return -3;
    }
    s.connection = connection;
    if (group->serverMode != 0)
    {
        uint32_t voiceId = uint32_t(slot);
        VoipControl(voip, NetSelector("conm"), connection, &voiceId);
    }
    m->refs[connection][refs] = group;
    // An attached connection starts with sound enabled in both directions.
    m->speakerEnable |= 1u << connection;
    m->micEnable |= 1u << connection;
    ApplyMasks(m);
    return slot;
}

// The group's slot of the client, or -1.
int32_t SlotOfClient(const VoipGroupT* group, uint32_t clientId)
{
    // Client id 0 marks a free slot, so looking for it must not match one. The -1 is then turned
    // down by the slot checks of the callers.
    for (int32_t s = 0; clientId != 0 && s < kVoipGroupSlots; ++s)
    {
        if (group->slots[s].clientId == clientId)
            return s;
    }
    return -1;
}
} // namespace

uint32_t VoipGroupChannelRule(uint32_t local, uint32_t remote)
{
    // A word of 0 means that side has chosen no channels, so nothing is restricted: bit 1 lets our
    // microphone through, bit 2 their voice.
    if (local == 0 || remote == 0)
        return 3;
    uint32_t rule = 0;
    for (int32_t a = 0; a < kVoipChannelSlots; ++a)
    {
        // Each byte is split into channel and mode: 0x41 is channel 1 with mode 1, 0xC1 channel 1
        // with mode 3.
        const uint32_t l = (local >> (8 * a)) & 0xFF;
        for (int32_t b = 0; b < kVoipChannelSlots; ++b)
        {
            const uint32_t r = (remote >> (8 * b)) & 0xFF;
            if ((l & 0x3F) != (r & 0x3F))
                continue;
            // A direction opens when one side talks and the other listens on the same channel.
            // Unused bytes have mode 0, so they add nothing even though their ids match as 0.
            if (((l >> 6) & kVoipChannelTalk) != 0 && ((r >> 6) & kVoipChannelListen) != 0)
                rule |= 1;
            if (((l >> 6) & kVoipChannelListen) != 0 && ((r >> 6) & kVoipChannelTalk) != 0)
                rule |= 2;
        }
    }
    return rule;
}

VoipGroupT* VoipGroupCreate()
{
    VoipGroupManagerT* m = Manager();
    if (m == nullptr)
        return nullptr;
    for (VoipGroupT& group : m->groups)
    {
        if (group.used != 0)
            continue;
        std::memset(&group, 0, sizeof group);
        // Zero would be a valid connection index, so the cleared slots need -1 to count as
        // unattached.
        for (VoipGroupSlotT& slot : group.slots)
            slot.connection = -1;
        group.used = 1;
        m->freeGroups -= 1;
        return &group;
    }
    return nullptr;
}

void VoipGroupDestroy(VoipGroupT* group)
{
    VoipGroupManagerT* m = g_groups;
    if (m == nullptr || group == nullptr || group->used == 0)
        return;
    // Comes before the group is cleared, because releasing a slot reads the group's slots and its
    // server mode.
    for (int32_t s = 0; s < kVoipGroupSlots; ++s)
        VoipGroupDisconnect(group, s);
    if (group->serverMode != 0 && VoipGetRef() != nullptr)
        VoipControl(VoipGetRef(), NetSelector("serv"), 0, nullptr);
    std::memset(group, 0, sizeof *group);
    m->freeGroups += 1;
    if (m->freeGroups == kVoipGroups)
    {
        // The module must stop calling GroupDispatch before the block goes. The group itself lies
        // inside that block, so its pointer ends here too.
        if (VoipGetRef() != nullptr)
            VoipSetEventCallback(VoipGetRef(), nullptr, nullptr);
        NetMemFree(m, kGroupMemId, m->memGroup, m->memGroupUser);
        g_groups = nullptr;
    }
}

void VoipGroupSetSharingCallback(VoipGroupT* group, VoipGroupSharingCallbackT callback, void* data)
{
    group->sharingCallback = callback;
    group->sharingData = data;
}

void VoipGroupSetEventCallback(VoipGroupT* group, VoipEventCallbackT callback, void* data)
{
    group->eventCallback = callback;
    group->eventData = data;
    // The module calls GroupDispatch, which hands events on to each group. With no module at this
    // point nothing is installed, so the callback has to be set again once there is one.
    if (VoipGetRef() != nullptr)
        VoipSetEventCallback(VoipGetRef(), GroupDispatch, nullptr);
}

int32_t VoipGroupConnect(VoipGroupT* group, int32_t slot, const char* name, uint32_t address, uint16_t remotePort,
                         uint16_t localPort, uint32_t clientId, uint32_t sessionId)
{
    if (g_groups == nullptr || VoipGetRef() == nullptr)
        return -2;
    if (slot == -1)
    {
        // Takes the lowest slot without a client. Suspended slots keep their client id and are
        // passed over; when none is free the slot stays -1 and is refused below.
        for (int32_t s = 0; s < kVoipGroupSlots && slot < 0; ++s)
            slot = group->slots[s].clientId == 0 ? s : -1;
    }
    if (slot < 0 || slot >= kVoipGroupSlots)
        return -1;
    return AttachSlot(group, slot, name, address, remotePort, localPort, clientId, sessionId);
}

int32_t VoipGroupResume(VoipGroupT* group, int32_t slot, const char* name, uint32_t address, uint16_t remotePort,
                        uint16_t localPort, uint32_t clientId, uint32_t sessionId)
{
    // Only a suspended slot can be resumed; a free or active one gives -1.
    if (g_groups == nullptr || slot < 0 || slot >= kVoipGroupSlots || group->slots[slot].state != 1)
        return -1;
    if (VoipGetRef() == nullptr)
        return -2;
    return AttachSlot(group, slot, name, address, remotePort, localPort, clientId, sessionId);
}

void VoipGroupDisconnect(VoipGroupT* group, int32_t slot)
{
    if (g_groups == nullptr || slot < 0 || slot >= kVoipGroupSlots)
        return;
    ReleaseSlot(group, slot, false);
}

void VoipGroupSuspend(VoipGroupT* group, int32_t slot)
{
    if (g_groups == nullptr || slot < 0 || slot >= kVoipGroupSlots)
        return;
    ReleaseSlot(group, slot, true);
}

int32_t VoipGroupMute(VoipGroupT* group, int32_t slot, int32_t mute)
{
    VoipGroupManagerT* m = g_groups;
    if (m == nullptr || slot < 0 || slot >= kVoipGroupSlots || group->slots[slot].connection < 0)
        return -1;
    // The bit belongs to the connection, so a mute also holds for other groups that share it.
    // Connection 3, for example, is bit 0x8, whatever slot it has here.
    const uint32_t bit = 1u << group->slots[slot].connection;
    m->speakerEnable = mute != 0 ? (m->speakerEnable & ~bit) : (m->speakerEnable | bit);
    m->micEnable = mute != 0 ? (m->micEnable & ~bit) : (m->micEnable | bit);
    ApplyMasks(m);
    return 0;
}

int32_t VoipGroupIsMuted(VoipGroupT* group, int32_t slot)
{
    VoipGroupManagerT* m = g_groups;
    if (m == nullptr || slot < 0 || slot >= kVoipGroupSlots || group->slots[slot].connection < 0)
        return 0;
    // Reading one mask is enough, because attaching, muting and releasing change both enables
    // together. A slot without a connection counts as not muted.
    return (m->micEnable & (1u << group->slots[slot].connection)) == 0 ? 1 : 0;
}

int32_t VoipGroupMuteByClient(VoipGroupT* group, uint32_t clientId, int32_t mute)
{
    return VoipGroupMute(group, SlotOfClient(group, clientId), mute);
}

int32_t VoipGroupIsMutedByClient(VoipGroupT* group, uint32_t clientId)
{
    return VoipGroupIsMuted(group, SlotOfClient(group, clientId));
}

int32_t VoipGroupConnStatus(VoipGroupT* group, int32_t slot)
{
    // A value with only the top bit set is returned when there is no connection to ask about.
    if (slot < 0 || slot >= kVoipGroupSlots || group->slots[slot].connection < 0 || VoipGetRef() == nullptr)
        return int32_t(0x80000000u);
    return VoipConnStatus(VoipGetRef(), group->slots[slot].connection);
}

int32_t VoipGroupLocalFlags()
{
    return VoipGetRef() != nullptr ? VoipLocalFlags(VoipGetRef()) : 0;
}

int32_t VoipGroupStatus(VoipGroupT*, uint32_t selector, int32_t value, void* buffer, int32_t size)
{
    return VoipGetRef() != nullptr ? VoipStatus(VoipGetRef(), selector, value, buffer, size) : -1;
}

int32_t VoipGroupControl(VoipGroupT* group, uint32_t selector, int32_t value, void* pointer)
{
    VoipRefT* voip = VoipGetRef();
    switch (selector)
    {
    case NetSelector("getr"):
        if (pointer == nullptr)
            return -1;
        // Writes the group's pointer itself, so the caller's buffer must have room for a pointer.
        std::memcpy(pointer, &group, sizeof group);
        return 0;
    case NetSelector("lusr"):
        // The local user is shared by all groups, so it can be set only while exactly one group
        // exists.
        if (voip == nullptr || pointer == nullptr || g_groups == nullptr || g_groups->freeGroups != kVoipGroups - 1)
            return -1;
        VoipSetLocalUser(voip, static_cast<const char*>(pointer));
        return 0;
    case NetSelector("tunl"):
        // Stays in the group and is compared when a client is attached, so set it before
        // connecting.
        group->tunnelMode = uint8_t(value != 0);
        return 0;
    case NetSelector("serv"):
        // Stored even when there is no module, although the call then returns -1.
        group->serverMode = uint8_t(value != 0);
        return voip != nullptr ? VoipControl(voip, selector, value, pointer) : -1;
    default:
        return voip != nullptr ? VoipControl(voip, selector, value, pointer) : -1;
    }
}

int32_t VoipGroupActivateChannel(uint32_t channelId, int32_t mode)
{
    VoipGroupManagerT* m = Manager();
    if (m == nullptr)
        return -1;
    int32_t target = -1;
    int32_t freeSlots = 0;
    for (int32_t i = 0; i < kVoipChannelSlots; ++i)
    {
        if (m->channelIds[i] == channelId && m->channelModes[i] != 0)
            target = i;
        freeSlots += m->channelModes[i] == 0 ? 1 : 0;
    }
    for (int32_t i = 0; target < 0 && i < kVoipChannelSlots; ++i)
        target = m->channelModes[i] == 0 ? i : -1;
    if (target < 0 || freeSlots == 0)
        return -1;
    // Read before the mode is overwritten, as the count returned depends on whether the slot
    // changes between free and used. With two slots free, taking one returns 1.
    const bool wasFree = m->channelModes[target] == 0;
    m->channelIds[target] = channelId & 0x3F;
    m->channelModes[target] = uint32_t(mode & 3);
    // The free slots left: one fewer when a free slot is taken, one more when a used one is let go.
    int32_t result = freeSlots;
    if (wasFree && (mode & 3) != 0)
        result -= 1;
    if (!wasFree && (mode & 3) == 0)
        result += 1;
    m->channelWord = 0;
    // Channel 5 with mode 2 gives 0x85; in slot 1 it is shifted to 0x8500. The masks on id and
    // mode above keep each slot within its own byte.
    for (int32_t i = 0; i < kVoipChannelSlots; ++i)
        m->channelWord |= ((m->channelModes[i] << 6) | m->channelIds[i]) << (8 * i);
    ApplyMasks(m);
    if (VoipGetRef() != nullptr)
        VoipControl(VoipGetRef(), NetSelector("chan"), int32_t(m->channelWord), nullptr);
    return result;
}

void VoipGroupResetChannels()
{
    VoipGroupManagerT* m = Manager();
    if (m == nullptr)
        return;
    std::memset(m->channelIds, 0, sizeof m->channelIds);
    std::memset(m->channelModes, 0, sizeof m->channelModes);
    // With the word at 0 the channel rule allows both directions for every connection, so only the
    // mute enables still limit the masks.
    m->channelWord = 0;
    ApplyMasks(m);
    if (VoipGetRef() != nullptr)
        VoipControl(VoipGetRef(), NetSelector("chan"), 0, nullptr);
}
