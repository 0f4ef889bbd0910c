/*
 * Keeps the take library's global state and plays takes from it. Contexts own groups, and groups
 * link take blocks in two lists, plain takes and assemblies; TAKSystem picks a block by group and
 * index, attaches it to its one playing take and moves that take's time in Update, either by the
 * frame step or from the scene's timeline clock. Startup must succeed before playback, and
 * Shutdown takes everything down in a fixed order. Blocks can lie inside loaded data and link to
 * each other by 32-bit addresses, so code that removes them first detaches them from the playing
 * and shake takes, then re-binds the shake takes.
 */
#include "camera/cinematic/tak_system.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "camera/cinematic/tak_camera_mover.h"
#include "platform/ptr32.h"

namespace TAK
{
namespace
{
// The system and contexts exist between Startup and Shutdown. The scene and both hooks are set
// from outside but destroyed by Shutdown; the log sink is left as it was.
TAKSystem* g_system = nullptr;
TAKContextList* g_contexts = nullptr;
TAKSceneInterface* g_scene = nullptr;
TAKWorldHooks* g_worldHooks = nullptr;
TAKTickHook* g_tickHook = nullptr;
void (*g_log)(const char*) = nullptr;

void Log(const char* text)
{
    if (g_log != nullptr)
        g_log(text);
}

// Block links and group fields are 32-bit words, so a wider address cannot be stored. The abort
// also stops builds where assert is compiled out, since a cut address would link to unrelated
// memory.
uint32_t Address(const void* p)
{
    if (!platform::FitsPtr32(p))
    {
        assert(!"address does not fit a 32-bit field");
        std::abort();
    }
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

// List heads and take blocks are both read through this type, so both must keep next and prev in
// the same place.
TAKBlockList* Node(uint32_t address)
{
    return reinterpret_cast<TAKBlockList*>(static_cast<uintptr_t>(address));
}

// The owner is untyped and the cast is not checked, so T must be the type that was stored. List
// heads are not elements and must not be passed.
template <typename T> T* Owner(TAKLink* link)
{
    return static_cast<T*>(link->owner);
}

// A block about to leave the registry is let go of by whatever still plays it: the playing
// take stops, and a shake slot holding it is emptied (re-bound after the removal).
void ForgetBlock(const TAKTakeData* block)
{
    if (g_system == nullptr)
        return;
    // The block may be playing directly or as the subtake of an assembly, so both pointers are
    // compared.
    TAKTake* playing = g_system->playingTake;
    if (playing != nullptr && (playing->data == block || playing->subData == block))
    {
        // Stop comes before the detach, so the channels' OnStop handlers run while the take still
        // has its data.
        g_system->Stop();
        playing->Attach(nullptr, false);
    }
    if (g_system->mover != nullptr)
        for (TAKTake* shake : g_system->mover->shakeTakes)
            if (shake != nullptr && shake->data == block)
                shake->Attach(nullptr, false);
}

// Callers do this after the removal is finished, so a shake take cannot bind to a block that is
// about to go.
void RebindShakeTakes()
{
    if (g_system != nullptr && g_system->mover != nullptr)
        g_system->mover->AttachShakeTakes();
}

void EmptyGroup(TAKGroup& group)
{
    const uint32_t maxSize = TAKTakeData::MaxSize();
    for (TAKBlockList* list : {&group.takes, &group.assemblies})
        while (!BlockListEmpty(*list))
        {
            // The first block is taken each time because unlinking changes the list; the loop ends
            // when the head points to itself again.
            TAKTakeData* block = reinterpret_cast<TAKTakeData*>(Node(list->next));
            // This must happen before the block is unlinked and perhaps freed, or a take could go
            // on reading its memory.
            ForgetBlock(block);
            BlockUnlink(*block);
            block->group = 0;
            // Only a block marked 1 is freed here. ValidateTake sets loaded blocks to 0, so they
            // are merely unlinked and their memory stays with whoever loaded them.
            if (block->owned == 1)
                Free(block, maxSize, "TAKTakeData");
        }
    group.takeCount = 0;
    group.assemblyCount = 0;
}

void FreeGroup(TAKContext& context, TAKGroup* group)
{
    // The blocks go first, because their links point at list heads stored inside the group.
    EmptyGroup(*group);
    group->link.Unlink();
    if (context.groupCount > 0)
        --context.groupCount;
    Delete(group, "TAKGroup");
}

void ClearGroupsOf(TAKContext& context)
{
    while (!context.groups.Empty())
        FreeGroup(context, Owner<TAKGroup>(context.groups.next));
}

// Visits every context with no early exit, which is why the finders test for an earlier match
// themselves. The next link is read before f runs, so f may remove the context it is given.
template <typename F> void ForEachContext(F&& f)
{
    if (g_contexts == nullptr)
        return;
    for (TAKLink* l = g_contexts->contexts.next; l != &g_contexts->contexts;)
    {
        TAKLink* next = l->next;
        f(*Owner<TAKContext>(l));
        l = next;
    }
}

TAKContext* MakeContext(TAKContextList& list, uint32_t id, const char* name, uint32_t type, uint8_t flag0,
                        uint8_t flag1)
{
    TAKContext* context = New<TAKContext>("TAKContext");
    if (context == nullptr)
        return nullptr;
    context->link.owner = context;
    context->groups.owner = nullptr;
    context->id = id;
    // Only the pointer is kept, so the name must live as long as the context; the callers pass
    // string literals.
    context->name = name;
    context->type = type;
    context->flags[0] = flag0;
    context->flags[1] = flag1;
    list.contexts.Append(context->link);
    ++list.count;
    return context;
}

// The two kinds are listed and counted apart, so each list has its own indexes starting at 0.
void LinkBlock(TAKGroup& group, TAKTakeData& block)
{
    block.group = Address(&group);
    if (block.IsAssembly())
    {
        BlockListAppend(group.assemblies, block);
        ++group.assemblyCount;
    }
    else
    {
        BlockListAppend(group.takes, block);
        ++group.takeCount;
    }
}

// Copies the bytes because a record may start at an unaligned address. The value is read in the
// machine's own byte order.
uint32_t ReadU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// The library heap must hand out memory that 32-bit links can hold.
TAKGroup* MakeGroup(TAKContext& context, uint32_t groupId)
{
    TAKGroup* group = New<TAKGroup>("TAKGroup");
    if (group == nullptr)
        return nullptr;
    // Blocks store their group's address in 32 bits, and the list heads store their own. Testing
    // here gives the caller a null instead of an abort in Address.
    if (!platform::FitsPtr32(group))
    {
        Delete(group, "TAKGroup");
        return nullptr;
    }
    group->link.owner = group;
    group->id = groupId;
    group->contextId = context.id;
    // From here on the heads hold their own addresses, so a group must not be copied or moved.
    BlockListInit(group->takes);
    BlockListInit(group->assemblies);
    context.groups.Append(group->link);
    ++context.groupCount;
    return group;
}
} // namespace

// ---- Lists --------------------------------------------------------------------------------------

void TAKLink::Append(TAKLink& node)
{
    // Inserts node just before this link, which is the tail when this is the list head. The node
    // must not be in another list, since its old neighbours are not updated.
    node.next = this;
    node.prev = prev;
    prev->next = &node;
    prev = &node;
}

void TAKLink::Unlink()
{
    prev->next = next;
    next->prev = prev;
    // The node is left pointing at itself, so a second Unlink changes nothing.
    next = prev = this;
}

uint32_t TAKLink::Count() const
{
    uint32_t n = 0;
    for (const TAKLink* l = next; l != this; l = l->next)
        ++n;
    return n;
}

int32_t TAKLink::PositionOf(const TAKLink& node) const
{
    int32_t i = 0;
    for (const TAKLink* l = next; l != this; l = l->next, ++i)
        if (l == &node)
            return i;
    return -1;
}

void* TAKLink::At(uint32_t index) const
{
    uint32_t i = 0;
    for (const TAKLink* l = next; l != this; l = l->next, ++i)
        if (i == index)
            return l->owner;
    return nullptr;
}

// Moves all of other's nodes to the tail in order: A B with C D becomes A B C D, and other ends up
// empty. Counts kept beside the lists are the caller's to adjust.
void TAKLink::Splice(TAKLink& other)
{
    // An empty list has only its head, and linking that in as a node would break both rings.
    if (other.Empty())
        return;
    TAKLink* first = other.next;
    TAKLink* last = other.prev;
    first->prev = prev;
    prev->next = first;
    last->next = this;
    prev = last;
    other.next = other.prev = &other;
}

void BlockListInit(TAKBlockList& list)
{
    // An empty list is a head that points at itself, so a zeroed head is not a valid list until
    // this has run.
    list.next = list.prev = Address(&list);
}

bool BlockListEmpty(const TAKBlockList& list)
{
    return list.next == Address(&list);
}

void BlockListAppend(TAKBlockList& list, TAKTakeData& block)
{
    const uint32_t self = Address(&block);
    block.next = Address(&list);
    block.prev = list.prev;
    // In an empty list prev is the head itself, so this write sets the head's next and needs no
    // special case.
    Node(list.prev)->next = self;
    list.prev = self;
}

void BlockUnlink(TAKTakeData& block)
{
    // Zero links mean that the block is in no list. They are also what this function leaves
    // behind, so repeated calls do nothing.
    if (block.next == 0 || block.prev == 0)
        return;
    Node(block.prev)->next = block.next;
    Node(block.next)->prev = block.prev;
    block.next = block.prev = 0;
}

uint32_t BlockListCount(const TAKBlockList& list)
{
    uint32_t n = 0;
    const uint32_t head = Address(&list);
    for (uint32_t a = list.next; a != head; a = Node(a)->next)
        ++n;
    return n;
}

// Walks from the head and returns null past the end. A track index of -1 arrives as 0xFFFFFFFF and
// so finds nothing.
TAKTakeData* BlockAt(const TAKBlockList& list, uint32_t index)
{
    const uint32_t head = Address(&list);
    uint32_t i = 0;
    for (uint32_t a = list.next; a != head; a = Node(a)->next, ++i)
        if (i == index)
            return reinterpret_cast<TAKTakeData*>(Node(a));
    return nullptr;
}

// ---- Channels -----------------------------------------------------------------------------------

TAKChannelManager::~TAKChannelManager()
{
    while (!handlers.Empty())
    {
        TAKChannelHandler* handler = Owner<TAKChannelHandler>(handlers.next);
        // The link lies inside the handler, so it must leave the list before the handler is
        // destroyed.
        handler->link.Unlink();
        Destroy(handler);
    }
    current = nullptr;
    handlerCount = 0;
}

void TAKChannelManager::AddHandler(TAKChannelHandler* handler)
{
    // A null is skipped and not counted, which lets Startup detect a handler that could not be
    // created from the total.
    if (handler == nullptr)
        return;
    handlers.Append(handler->link);
    ++handlerCount;
}

// Calls one method on each handler in the order they were added. The following link is read first,
// so a handler may unlink itself during the call.
#define TAK_BROADCAST(call)                                                                                  \
    for (TAKLink* l = handlers.next; l != &handlers;)                                                        \
    {                                                                                                        \
        TAKLink* following = l->next;                                                                        \
        Owner<TAKChannelHandler>(l)->call;                                                                   \
        l = following;                                                                                       \
    }

void TAKChannelManager::OnMoverChanged()
{
    // The first handler added becomes current, which after Startup is the TAKChannelMain one. It
    // is set before the broadcast so that handlers already see it.
    current = handlers.Empty() ? nullptr : Owner<TAKChannelHandler>(handlers.next);
    TAK_BROADCAST(OnMoverChanged());
}

void TAKChannelManager::OnTakeStarted()
{
    TAK_BROADCAST(OnTakeStarted());
}

void TAKChannelManager::OnReset()
{
    TAK_BROADCAST(OnReset());
}

void TAKChannelManager::OnStop()
{
    TAK_BROADCAST(OnStop());
}

void TAKChannelManager::PreUpdate(TAKTake* take, float dt)
{
    // The macro expands to a single for statement, so this if covers the whole broadcast.
    if (take != nullptr)
        TAK_BROADCAST(PreUpdate(take, dt));
}

void TAKChannelManager::PostUpdate(TAKTake* take, float dt)
{
    if (take != nullptr)
        TAK_BROADCAST(PostUpdate(take, dt));
}
#undef TAK_BROADCAST

// ---- Start-up and hosts -------------------------------------------------------------------------

bool Startup()
{
    // A repeated call reports success and builds nothing new.
    if (g_system != nullptr)
        return true;
    g_contexts = New<TAKContextList>("TAKContextList");
    g_system = New<TAKSystem>("TAKSystem");
    if (g_contexts == nullptr || g_system == nullptr)
        return false;
    // The steps run from left to right and stop at the first failure. CreateContexts needs
    // g_contexts, which was made above.
    if (!BuildElementTable() || !CreateContexts() || !ElementManager()->CreateElementValues() ||
        !CreateShakeContext(*g_contexts))
        return false;
    // The categories first, so that the playing take starts out holding every default.
    BuildCategoryTable();
    g_system->playingTake = New<TAKTake>("TAKTake");
    g_system->channels = New<TAKChannelManager>("TAKChannelManager");
    if (g_system->playingTake == nullptr || g_system->channels == nullptr)
        return false;
    // The order of these calls is the order of every broadcast, and the first one also becomes the
    // current handler.
    g_system->channels->AddHandler(Create<TAKChannelMain>("TAKChannelMain"));
    g_system->channels->AddHandler(Create<TAKChannelAssembly>("TAKChannelAssembly"));
    g_system->channels->AddHandler(Create<TAKChannelSim>("TAKChannelSim"));
    g_system->channels->AddHandler(Create<TAKChannelShake>("TAKChannelShake"));
    // AddHandler skips nulls, so fewer than four means that at least one handler could not be
    // created.
    return g_system->channels->handlerCount == 4;
}

// Channels and mover go first, then the hooks and scene, and the playing take and system after
// them. The groups follow, and the element manager is last.
void Shutdown()
{
    if (g_system != nullptr)
    {
        Delete(g_system->channels, "TAKChannelManager");
        g_system->channels = nullptr;
        if (g_system->mover != nullptr)
            Destroy(g_system->mover);
        g_system->mover = nullptr;
        Destroy(g_worldHooks);
        g_worldHooks = nullptr;
        Destroy(g_tickHook);
        g_tickHook = nullptr;
        Destroy(g_scene);
        g_scene = nullptr;
        Delete(g_system->playingTake, "TAKTake");
        Delete(g_system, "TAKSystem");
        // Cleared before the groups are emptied below, so that ForgetBlock returns at once instead
        // of using the deleted playing take.
        g_system = nullptr;
    }
    if (g_contexts != nullptr)
    {
        while (!g_contexts->contexts.Empty())
        {
            TAKContext* context = Owner<TAKContext>(g_contexts->contexts.next);
            ClearGroupsOf(*context);
            context->link.Unlink();
            Delete(context, "TAKContext");
        }
        Delete(g_contexts, "TAKContextList");
        g_contexts = nullptr;
    }
    DestroyElementManager();
}

TAKSystem* System()
{
    return g_system;
}

TAKContextList* Contexts()
{
    return g_contexts;
}

void SetScene(TAKSceneInterface* scene)
{
    // Only the pointer is swapped: a scene replaced here is not destroyed, while the one still set
    // at Shutdown is. The world and tick hooks follow the same rule.
    g_scene = scene;
}

TAKSceneInterface* Scene()
{
    return g_scene;
}

void SetWorldHooks(TAKWorldHooks* hooks)
{
    g_worldHooks = hooks;
}

TAKWorldHooks* WorldHooks()
{
    return g_worldHooks;
}

void SetTickHook(TAKTickHook* hook)
{
    g_tickHook = hook;
}

// The scene is asked anew on each call. The answer may change with the playing take or the
// cutscene, so callers fetch it once per operation and test for null.
TAKTimelineSource* TimelineSource()
{
    return g_scene != nullptr ? g_scene->GetTimelineSource() : nullptr;
}

void SetLogSink(void (*sink)(const char* text))
{
    g_log = sink;
}

// ---- Contexts and groups ------------------------------------------------------------------------

bool CreateContexts()
{
    if (g_contexts == nullptr)
        return false;
    return MakeContext(*g_contexts, kNonInteractiveSceneContext, "Non-Interactive Scene",
                       kNonInteractiveSceneType, 1, 0) != nullptr &&
           MakeContext(*g_contexts, kGenericContext, "Generic", kGenericType, 0, 0) != nullptr;
}

bool CreateShakeContext(TAKContextList& list)
{
    return MakeContext(list, kShakeContext, "Shake", kShakeType, 0, 1) != nullptr;
}

TAKContext* FindContextByType(uint32_t type)
{
    TAKContext* found = nullptr;
    ForEachContext(
        [&](TAKContext& c)
        {
            if (found == nullptr && c.type == type)
                found = &c;
        });
    return found;
}

TAKContext* FindContextById(uint32_t id)
{
    TAKContext* found = nullptr;
    ForEachContext(
        [&](TAKContext& c)
        {
            if (found == nullptr && c.id == id)
                found = &c;
        });
    return found;
}

// Case is ignored and the first match wins. A null or unknown name gives -1.
int32_t FindContextIdByName(const char* name)
{
    int32_t id = -1;
    ForEachContext(
        [&](TAKContext& c)
        {
            if (id == -1 && name != nullptr && strcasecmp(c.name, name) == 0)
                id = static_cast<int32_t>(c.id);
        });
    return id;
}

// An unknown context and an unknown group both give null, and nothing is created;
// FindOrCreateGroup is the variant that adds the group.
TAKGroup* FindGroup(uint32_t contextId, uint32_t groupId)
{
    TAKContext* context = FindContextById(contextId);
    if (context == nullptr)
        return nullptr;
    for (TAKLink* l = context->groups.next; l != &context->groups; l = l->next)
        if (Owner<TAKGroup>(l)->id == groupId)
            return Owner<TAKGroup>(l);
    return nullptr;
}

TAKGroup* FindOrCreateGroup(TAKContext& context, uint32_t groupId)
{
    for (TAKLink* l = context.groups.next; l != &context.groups; l = l->next)
        if (Owner<TAKGroup>(l)->id == groupId)
            return Owner<TAKGroup>(l);
    return MakeGroup(context, groupId);
}

TAKGroup* FindOrCreateGroupInContext(uint32_t contextId, uint32_t groupId)
{
    TAKContext* context = FindContextById(contextId);
    return context != nullptr ? FindOrCreateGroup(*context, groupId) : nullptr;
}

// The stored word is compared with the addresses of the groups that exist now and is never
// followed as a pointer, so a group that is gone gives null.
TAKGroup* GroupOfBlock(const TAKTakeData* block)
{
    if (block == nullptr || block->group == 0)
        return nullptr;
    TAKGroup* found = nullptr;
    ForEachContext(
        [&](TAKContext& c)
        {
            for (TAKLink* l = c.groups.next; found == nullptr && l != &c.groups; l = l->next)
                if (Address(Owner<TAKGroup>(l)) == block->group)
                    found = Owner<TAKGroup>(l);
        });
    return found;
}

// The block is linked in place, not copied, so it must stay in memory until its group is emptied.
// The address test keeps LinkBlock from aborting on a block outside the 32-bit range.
bool AddTake(TAKTakeData* block, uint32_t contextId, uint32_t groupId)
{
    if (block == nullptr || block->IsRefused() || !platform::FitsPtr32(block))
        return false;
    TAKGroup* group = FindOrCreateGroupInContext(contextId, groupId);
    if (group == nullptr)
        return false;
    LinkBlock(*group, *block);
    return true;
}

bool ValidateTake(TAKTakeData* block, uint32_t available)
{
    // The header must fit before the next test reads a field from it.
    if (block == nullptr || available < TAKTakeData::kHeaderSize)
        return false;
    if (block->IsRefused())
        return false;
    if (!block->Check(available))
    {
        // The mark is written into the block itself, so AddTake and PlayTakeData turn it down
        // later without another check.
        block->owned = TAKTakeData::kRefused;
        return false;
    }
    // Loaded data is never the library's to free, whatever its owned word says.
    block->owned = 0;
    // Binding a temporary take walks the tables the way playback will.
    TAKTake* take = New<TAKTake>("TAKTake");
    // A failed allocation only skips this trial binding; the block has passed Check and is still
    // accepted.
    if (take != nullptr)
    {
        take->Attach(block, false);
        take->Attach(nullptr, false);
        Delete(take, "TAKTake");
    }
    return true;
}

void PrepareTakeData(void* block, uint32_t available)
{
    // The result can be dropped because a refusal stays recorded in the block.
    ValidateTake(static_cast<TAKTakeData*>(block), available);
}

namespace
{
// Walks a camera-take list: for each context record whose type matches a context, each group
// record is handed over with the bytes of its blocks. Every record's size is checked against the
// end of what holds it.
template <typename GroupFn> bool WalkTakeList(const void* list, uint32_t size, GroupFn&& onGroup)
{
    if (list == nullptr || size < 8)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(list);
    // The sum is made in 64 bits so that a huge size cannot wrap: 8 + 0xFFFFFFFF stays above 4 GiB
    // instead of becoming 7, and is refused.
    const uint64_t declared = uint64_t{8} + ReadU32(bytes + 4);
    if (declared > size)
        return false;
    const uint64_t end = declared;
    uint64_t at = 8;
    while (at < end)
    {
        if (end - at < 8)
            return false;
        const uint32_t type = ReadU32(bytes + at);
        const uint64_t contextEnd = at + 8 + ReadU32(bytes + at + 4);
        if (contextEnd > end)
            return false;
        // A type with no context gives null. Its groups are still size-checked and stepped over,
        // but not handed to onGroup.
        TAKContext* context = FindContextByType(type);
        uint64_t g = at + 8;
        while (g < contextEnd)
        {
            if (contextEnd - g < 16)
                return false;
            const uint64_t groupEnd = g + 8 + ReadU32(bytes + g + 4);
            // A group record starts with 16 bytes: two words, then the group id and take count.
            // Its size field counts from byte 8, so 8 means no block data, and 4 would end at g +
            // 12 and is refused.
            if (groupEnd > contextEnd || groupEnd < g + 16)
                return false;
            if (context != nullptr && !onGroup(*context, ReadU32(bytes + g + 8), ReadU32(bytes + g + 12),
                                               bytes + g + 16, static_cast<uint32_t>(groupEnd - (g + 16))))
                return false;
            g = groupEnd;
        }
        at = contextEnd;
    }
    return true;
}
} // namespace

bool AddTakeList(const void* list, uint32_t size)
{
    // A false result does not undo anything: groups and blocks linked before the bad record stay
    // registered.
    const bool complete = WalkTakeList(
        list, size,
        [](TAKContext& context, uint32_t groupId, uint32_t takeCount, const uint8_t* blocks, uint32_t bytes)
        {
            TAKGroup* group = FindOrCreateGroup(context, groupId);
            // Returning true skips only this group and lets the walk go on.
            if (group == nullptr)
                return true;
            uint32_t at = 0;
            for (uint32_t i = 0; i < takeCount; ++i)
            {
                // Blocks are read in place as records of 32-bit words.
                auto* block = reinterpret_cast<TAKTakeData*>(const_cast<uint8_t*>(blocks) + at);
                // bytes - at cannot wrap, because at only grows by sizes already found to fit. The
                // alignment test is needed since the block is used where it lies, not copied out.
                if (bytes - at < TAKTakeData::kHeaderSize || (reinterpret_cast<uintptr_t>(block) & 3) != 0 ||
                    !platform::FitsPtr32(block))
                    return false;
                const bool valid = ValidateTake(block, bytes - at);
                // The size is read even from a block that failed validation, to find the next one,
                // so it is compared with the remaining bytes before it is used.
                const uint32_t blockSize = block->Size();
                if (blockSize > bytes - at)
                    return false;
                // A refused block is left out, but the blocks after it are still read and linked.
                if (valid)
                    LinkBlock(*group, *block);
                at += blockSize;
            }
            return true;
        });
    // The new blocks may include ones that the mover's shake takes are to play, so these are bound
    // again.
    if (g_system != nullptr && g_system->mover != nullptr)
        g_system->mover->AttachShakeTakes();
    return complete;
}

bool RemoveTakeList(const void* list, uint32_t size)
{
    const bool complete =
        WalkTakeList(list, size,
                     [](TAKContext& context, uint32_t groupId, uint32_t, const uint8_t*, uint32_t)
                     {
                         for (TAKLink* l = context.groups.next; l != &context.groups; l = l->next)
                             if (Owner<TAKGroup>(l)->id == groupId)
                             {
                                 FreeGroup(context, Owner<TAKGroup>(l));
                                 break;
                             }
                         const uint32_t id = context.id;
                         ForEachContext(
                             [&](TAKContext& c)
                             {
                                 if (c.id == id)
                                     ClearGroupsOf(c);
                             });
                         return true;
                     });
    RebindShakeTakes();
    return complete;
}

void ClearAllGroups()
{
    if (g_contexts == nullptr)
        return;
    const uint32_t count = g_contexts->count;
    // The loop index is passed as a context id, so a context is reached only if its id is below
    // the count.
    for (uint32_t i = 0; i < count; ++i)
        ClearContext(i);
}

void ClearContext(uint32_t contextId)
{
    ForEachContext(
        [&](TAKContext& c)
        {
            if (c.id == contextId)
                ClearGroupsOf(c);
        });
    RebindShakeTakes();
}

void RemoveGroup(uint32_t contextId, uint32_t groupId)
{
    ForEachContext(
        [&](TAKContext& c)
        {
            if (c.id != contextId)
                return;
            for (TAKLink* l = c.groups.next; l != &c.groups; l = l->next)
                if (Owner<TAKGroup>(l)->id == groupId)
                {
                    FreeGroup(c, Owner<TAKGroup>(l));
                    // The loop must end here, because l lay inside the group just freed.
                    break;
                }
        });
    RebindShakeTakes();
}

void RegisterSceneGroups()
{
    if (g_scene == nullptr)
        return;
    const uint32_t count = g_scene->GetGroupCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t id = g_scene->GetGroupId(i);
        // With TakSceneAvatars as the scene, this makes one group, the CRC of "Cutscene", in the
        // non-interactive context. A group that already exists is kept with its takes.
        if (TAKContext* context = FindContextById(g_scene->GetContextOfGroup(id)))
            FindOrCreateGroup(*context, id);
    }
}

void UpdateReferenceHeight()
{
    if (g_system == nullptr)
        return;
    // Zeroed first, so a source without a reference height does not leave the previous one in
    // force.
    g_system->referenceHeight = 0.0f;
    TAKTimelineSource* source = TimelineSource();
    if (source != nullptr && source->HasReferenceHeight())
        g_system->referenceHeight = source->GetPosition().z;
}

float HeightOffset(const Vector4& point)
{
    TAKTimelineSource* source = TimelineSource();
    if (source == nullptr || !source->HasReferenceHeight() || g_worldHooks == nullptr || g_system == nullptr)
        return 0.0f;
    // The result is relative: ground at 12 with a reference height of 10 gives 2.
    return g_worldHooks->GetGroundHeight(g_system->referenceHeight, point) - g_system->referenceHeight;
}

// ---- TAKSystem ----------------------------------------------------------------------------------

void TAKSystem::SetMover(TAKCameraMover* newMover)
{
    // Stored before the broadcast, so handlers that look at the system find the new mover. Setting
    // null tells the channels nothing.
    mover = newMover;
    if (mover != nullptr && channels != nullptr)
        channels->OnMoverChanged();
}

bool TAKSystem::PlayTakeData(TAKTakeData* block)
{
    // Cleared first, so a null or refused block leaves the system stopped.
    playing = 0;
    if (block != nullptr && !block->IsRefused() && playingTake != nullptr)
    {
        playingTake->Attach(block, false);
        playingTake->SetTime(0.0f, true);
        if (channels != nullptr)
            channels->OnTakeStarted();
        // A block without length is still attached and announced to the channels, but it does not
        // count as playing and the call returns false.
        if (block->duration > 0.0f)
        {
            playing = 1;
            // The source must be asked after the attach, because TakSceneAvatars decides by
            // comparing the playing take's id with its scene's list.
            if (TAKTimelineSource* source = TimelineSource())
            {
                // An assembly may start partway into its subtake, so the timeline is moved to
                // match: a 10 s subtake at local time 0.25 sets the clock to 2.5 s.
                if (playingTake->GetInt(CONTAINS_SUBTAKE) != 0)
                    source->SetTime(playingTake->SubDuration() * playingTake->localTime);
                UpdateReferenceHeight();
            }
        }
    }
    // The mover is told last, once the take is at its start, and gets null when nothing plays.
    if (mover != nullptr)
        mover->SetTake(playing != 0 ? playingTake : nullptr);
    return playing != 0;
}

bool TAKSystem::PlayFromGroup(TAKGroup* group, uint32_t index)
{
    TAKTakeData* entry = nullptr;
    if (group != nullptr)
    {
        // Assemblies win over takes at the same index. With one assembly and three takes, index 0
        // plays the assembly and index 1 the second take.
        entry = BlockAt(group->assemblies, index);
        if (entry == nullptr)
            entry = BlockAt(group->takes, index);
    }
    if (entry == nullptr)
    {
        playing = 0;
        if (mover != nullptr)
            mover->SetTake(nullptr);
        return false;
    }
    return PlayTakeData(entry);
}

bool TAKSystem::PlayCameraTrack()
{
    char text[256];
    // Without a timeline the track stored by RequestTrack is played; with one, the timeline names
    // the group and track and the request is ignored.
    TAKTimelineSource* source = TimelineSource();
    if (source == nullptr)
    {
        if (PlayFromGroup(FindGroup(requestedContextId, requestedGroupId),
                          static_cast<uint32_t>(requestedIndex)))
            return true;
        std::snprintf(text, sizeof(text), "TAK ERROR: Camera track %d not found for Generic (%#08x) !\n",
                      requestedIndex, requestedGroupId);
        Log(text);
        return false;
    }
    const uint32_t groupId = source->GetGroupId();
    const int32_t index = source->GetTrackIndex();
    // g_scene needs no test here, because a non-null source can only have come from it.
    if (PlayFromGroup(FindGroup(g_scene->GetContextOfGroup(groupId), groupId), static_cast<uint32_t>(index)))
        return true;
    // The scene may leave the name unwritten: it then reads empty, never stale stack bytes.
    char name[kGroupNameSize] = {};
    const char* shown = g_scene->GetGroupName(groupId, name);
    // Ends the text even if the scene filled the whole buffer.
    name[kGroupNameSize - 1] = '\0';
    if (shown == nullptr)
        shown = name;
    std::snprintf(text, sizeof(text), "TAK ERROR: Camera track %d not found for %s (%#08x) !\n", index,
                  shown == name ? name : shown, groupId);
    Log(text);
    return false;
}

void TAKSystem::Stop()
{
    // The channels are told first, while playing is still set and the mover still has its take.
    // The block stays attached to the playing take afterwards.
    if (channels != nullptr)
        channels->OnStop();
    playing = 0;
    if (mover != nullptr)
        mover->SetTake(nullptr);
}

void TAKSystem::Update(float dt)
{
    // The tick hook runs on every update, even when nothing plays or the mover is on hold.
    if (g_tickHook != nullptr)
        g_tickHook->Tick(dt);
    if ((mover != nullptr && mover->hold != 0) || playing == 0 || playingTake == nullptr)
        return;
    TAKTake& take = *playingTake;
    TAKTimelineSource* source = TimelineSource();
    if (source == nullptr)
    {
        const float speed = mover != nullptr ? mover->playbackSpeed : 1.0f;
        const float duration = take.Duration();
        // Time runs from 0 to 1 over the take, so the step is divided by its length: 0.1 s of a 4
        // s take at speed 1 adds 0.025. A take of zero length does not advance.
        const float t = take.time + (duration != 0.0f ? speed * dt / duration : 0.0f);
        take.SetTime(t, false, false);
        if (t >= 1.0f)
        {
            // The request is forgotten at the end of the take, so a later PlayCameraTrack without
            // a timeline needs a new RequestTrack.
            requestedGroupId = 0xFFFFFFFFu;
            requestedIndex = -1;
        }
        return;
    }
    if (take.CurrentKey(kAssembly) == 0xFFFF)
    {
        const float duration = take.Duration();
        // The timeline's clock sets the time outright, so dt and the mover's playback speed play
        // no part: 1 s into a 4 s take gives 0.25. A take of zero length counts as finished at
        // once.
        const float t = duration != 0.0f ? source->GetTime() / duration : 1.0f;
        take.SetTime(t, false, false);
        if (t >= 1.0f)
            source->OnEnd();
        return;
    }
    if (take.GetInt(CONTAINS_SUBTAKE) == 0)
    {
        // An assembly that holds no subtake at this point has run out, so the timeline is told and
        // playback stops.
        source->OnEnd();
        Stop();
        return;
    }
    const float subDuration = take.SubDuration();
    const float x = subDuration != 0.0f ? source->GetTime() / subDuration : 0.0f;
    const float ratio = take.Duration() != 0.0f ? subDuration / take.Duration() : 0.0f;
    // Turns the subtake's clock into assembly time. With the key at 0.5, a 10 s subtake in a 40 s
    // assembly, the clock at 6 s and TAKE_START 0.2, this is 0.5 + (0.6 - 0.2) * 0.25 = 0.6.
    const float t =
        Clamp(take.KeyTime(kAssembly, take.CurrentKey(kAssembly)) + (x - take.GetFloat(TAKE_START)) * ratio,
              0.0f, 1.0f);
    if (take.SetTime(t, false, false))
    {
        if (mover != nullptr)
            mover->Reset();
        // SetTime has already moved the take on, so these values describe the new subtake, and the
        // timeline jumps to its start point. This has to follow SetTime, or the clock would be set
        // from the old subtake.
        source->SetTime(take.SubDuration() * take.localTime);
        if (g_worldHooks != nullptr)
            g_worldHooks->OnCut();
    }
}

float TAKSystem::GetPlayingDuration() const
{
    return playing != 0 && playingTake != nullptr ? playingTake->Duration() : 0.0f;
}

// Only stores the request; nothing plays until PlayCameraTrack reads it.
void TAKSystem::RequestTrack(const char* groupName, int32_t index, uint32_t contextId)
{
    requestedGroupId = StringHash(groupName);
    requestedIndex = index;
    requestedContextId = contextId;
}

uint32_t TAKSystem::GetTrackCount(uint32_t contextId, uint32_t groupId) const
{
    const TAKGroup* group = FindGroup(contextId, groupId);
    if (group == nullptr)
        return 0;
    // The two kinds are not added up: two assemblies and five takes count as 2.
    return group->assemblyCount != 0 ? group->assemblyCount : group->takeCount;
}

// Uses the playing take as a workspace for queries. The entry is bound at time 0 without telling
// the channels or the mover, and whatever the take held before is replaced.
TAKTakeData* TAKSystem::BindEntry(TAKGroup* group, uint32_t index)
{
    if (group == nullptr || playingTake == nullptr)
        return nullptr;
    TAKTakeData* entry = BlockAt(group->assemblies, index);
    if (entry == nullptr)
        entry = BlockAt(group->takes, index);
    if (entry != nullptr)
        playingTake->PlayAt(entry, 0.0f);
    return entry;
}

float TAKSystem::GetTakeDuration(uint32_t contextId, uint32_t groupId, uint32_t index)
{
    TAKGroup* group = FindGroup(contextId, groupId);
    if (group == nullptr)
        return 0.0f;
    TAKTakeData* assembly = BlockAt(group->assemblies, index);
    if (assembly == nullptr)
    {
        // A plain take is answered from its header, without touching playback.
        const TAKTakeData* take = BlockAt(group->takes, index);
        return take != nullptr ? take->duration : 0.0f;
    }
    // An assembly's keys can only be read once it is bound, so playback is stopped and the playing
    // take is used for it.
    Stop();
    playingTake->PlayAt(assembly, 0.0f);
    const TAKTake& t = *playingTake;
    const uint32_t n = t.KeyCount(kAssembly);
    // The length runs to the last key, not to the end of the block: a last key at 0.9 in a 40 s
    // assembly gives 36 s. With fewer than two keys the full duration is returned.
    if (assembly->duration > 0.0f && t.GetInt(CONTAINS_SUBTAKE) != 0 && n >= 2)
        return t.KeyTime(kAssembly, n - 1) * assembly->duration;
    return assembly->duration;
}

bool TAKSystem::GetTakeStartEye(uint32_t contextId, uint32_t groupId, uint32_t index, Vector4& eye,
                                uint32_t* space)
{
    if (BindEntry(FindGroup(contextId, groupId), index) == nullptr)
        return false;
    // These are the values at time 0, where BindEntry left the take, given in the space that
    // SPACE_EYE names. On failure eye is left as it was.
    eye = Vec(playingTake->GetFloat(EYE_X), playingTake->GetFloat(EYE_Y), playingTake->GetFloat(EYE_Z));
    if (space != nullptr)
        *space = static_cast<uint32_t>(playingTake->GetInt(SPACE_EYE));
    return true;
}

// Returns true as soon as TestSegment does for the line from eye to look at one key. False also
// covers having no scene, no such entry or no world hooks.
bool TAKSystem::TestTakeClearance(uint32_t groupId, uint32_t index)
{
    if (g_scene == nullptr)
        return false;
    if (BindEntry(FindGroup(g_scene->GetContextOfGroup(groupId), groupId), index) == nullptr)
        return false;
    // Set to the identity first because a scene may leave it unwritten, as TakSceneAvatars does.
    Matrix44 transform = Identity();
    g_scene->GetSceneTransform(transform, 0, 0);
    const TAKTake& take = *playingTake;
    const uint32_t n = take.KeyCount(kMain);
    for (uint32_t k = 0; k < n; ++k)
    {
        // Only keys with both points in space 0 are tested, since the scene transform is applied
        // directly to their values.
        if (take.IntValueAt(SPACE_EYE, k) != 0 || take.IntValueAt(SPACE_LOOK, k) != 0)
            continue;
        // The spaces are read by key, but the coordinates by control index, so the key is mapped
        // first.
        const uint32_t c = take.ControlIndex(kMain, k);
        const Vector4 eye = TransformPoint(
            Vec(take.ValueAt(EYE_X, c), take.ValueAt(EYE_Y, c), take.ValueAt(EYE_Z, c)), transform);
        const Vector4 look = TransformPoint(
            Vec(take.ValueAt(LOOK_X, c), take.ValueAt(LOOK_Y, c), take.ValueAt(LOOK_Z, c)), transform);
        if (g_worldHooks != nullptr && g_worldHooks->TestSegment(eye, look))
            return true;
    }
    return false;
}
} // namespace TAK
