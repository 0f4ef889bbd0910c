#pragma once
// The runtime of the cinematic camera library: contexts that hold groups that hold takes and
// assemblies, the channel handlers told of playback, the host interfaces through which the
// library reaches the game, and the one TAKSystem that plays one take at a time.
#include <cstdint>

#include "camera/cinematic/tak_math.h"
#include "camera/cinematic/tak_memory.h"
#include "camera/cinematic/tak_take.h"

namespace TAK
{
class TAKCameraMover;

// ---- Lists --------------------------------------------------------------------------------------
// In-memory lists (contexts, groups, handlers): circular, doubly linked, with a head node.
struct TAKLink
{
    TAKLink* next = this;
    TAKLink* prev = this;
    void* owner = nullptr;

    TAKLink() = default;
    TAKLink(const TAKLink&) = delete;
    TAKLink& operator=(const TAKLink&) = delete;
    bool Empty() const { return next == this; }
    void Append(TAKLink& node);
    void Unlink();
    uint32_t Count() const;
    // Position of the node in the list, -1 when it is not in it.
    int32_t PositionOf(const TAKLink& node) const;
    void* At(uint32_t index) const;
    // Moves every node of other to the end of this list.
    void Splice(TAKLink& other);
};

// The head of a list of take blocks. Blocks link through the two 32-bit words at the start of
// their header, so the head has the same two words and lives in the library's low heap.
struct TAKBlockList
{
    uint32_t next;
    uint32_t prev;
};
void BlockListInit(TAKBlockList& list);
bool BlockListEmpty(const TAKBlockList& list);
void BlockListAppend(TAKBlockList& list, TAKTakeData& block);
void BlockUnlink(TAKTakeData& block);
uint32_t BlockListCount(const TAKBlockList& list);
TAKTakeData* BlockAt(const TAKBlockList& list, uint32_t index);

// ---- Contexts and groups ------------------------------------------------------------------------
struct TAKGroup
{
    TAKLink link;
    uint32_t id = 0;
    uint32_t contextId = 0;
    uint32_t takeCount = 0;
    TAKBlockList takes{};
    uint32_t assemblyCount = 0;
    TAKBlockList assemblies{};
};

struct TAKContext
{
    TAKLink link;
    uint32_t id = 0;
    const char* name = nullptr;
    uint32_t type = 0;
    uint8_t flags[2] = {0, 0};
    uint32_t groupCount = 0;
    TAKLink groups;
};

struct TAKContextList
{
    uint32_t count = 0;
    TAKLink contexts;
};

constexpr uint32_t kNonInteractiveSceneContext = 0;
constexpr uint32_t kGenericContext = 1;
constexpr uint32_t kShakeContext = 1000;
constexpr uint32_t kNonInteractiveSceneType = 0x80000003u;
constexpr uint32_t kGenericType = 0x80000004u;
constexpr uint32_t kShakeType = 0x80000002u;

// ---- Host interfaces ----------------------------------------------------------------------------
// Objects the game side makes and hands over; the library calls them and destroys them at
// shutdown. Every operation has a neutral default.
class TAKTimelineSource : public HostObject
{
public:
    virtual uint32_t GetGroupId() { return 0xFFFFFFFFu; }
    virtual int32_t GetTrackIndex() { return -1; }
    virtual void OnEnd() {}
    virtual bool HasReferenceHeight() { return false; }
    virtual bool HasOrientation() { return false; }
    virtual float GetTime() { return 0.0f; }
    virtual void SetTime(float) {}
    virtual bool IsPaused() { return false; }
    // The third row is the up axis.
    virtual Matrix44 GetMatrix() { return Identity(); }
    virtual Vector4 GetPosition() { return Vec(0, 0, 0); }
};

constexpr uint32_t kGroupNameSize = 64;

class TAKSceneInterface : public HostObject
{
public:
    // Null when the scene has no such avatar.
    virtual const Matrix44* GetAvatarMatrix(uint32_t, uint8_t) { return nullptr; }
    virtual const Vector4* GetAvatarPosition(uint32_t, uint8_t) { return nullptr; }
    virtual uint32_t GetGroupCount() { return 0; }
    virtual uint32_t GetGroupId(uint32_t) { return 0; }
    // The buffer holds kGroupNameSize bytes; it may be left unwritten.
    virtual const char* GetGroupName(uint32_t, char* buffer) { return buffer; }
    virtual TAKTimelineSource* GetTimelineSource() { return nullptr; }
    virtual uint32_t GetContextOfGroup(uint32_t) { return kGenericContext; }
    virtual void GetSceneTransform(Matrix44& out, uint32_t, uint32_t) { out = Identity(); }
    virtual Matrix44& BlendMatrices(Matrix44& out, const Matrix44& a, const Matrix44&, float)
    {
        out = a;
        return out;
    }
};

class TAKWorldHooks : public HostObject
{
public:
    virtual void OnCut() {}
    virtual bool TestSegment(const Vector4&, const Vector4&) { return false; }
    virtual void AvoidStaticObjects(Matrix44&, const Vector4&) {}
    virtual void AvoidDynamicObjects(Matrix44&, const Vector4&, const Vector4&) {}
    virtual float GetGroundHeight(float referenceHeight, const Vector4&) { return referenceHeight; }
};

class TAKTickHook : public HostObject
{
public:
    virtual void Tick(float) {}
};

// ---- Channels -----------------------------------------------------------------------------------
class TAKChannelHandler : public HostObject
{
public:
    TAKChannelHandler() { link.owner = this; }
    virtual void OnMoverChanged() {}
    virtual void OnTakeStarted() {}
    // Never sent by the library.
    virtual void OnUnused() {}
    virtual void OnReset() {}
    virtual void OnStop() {}
    virtual void PreUpdate(TAKTake*, float) {}
    virtual void PostUpdate(TAKTake*, float) {}

    TAKLink link;
};

class TAKChannelMain : public TAKChannelHandler
{
};
class TAKChannelAssembly : public TAKChannelHandler
{
};
class TAKChannelSim : public TAKChannelHandler
{
};
class TAKChannelShake : public TAKChannelHandler
{
};

class TAKChannelManager
{
public:
    virtual ~TAKChannelManager();
    void AddHandler(TAKChannelHandler* handler);
    void OnMoverChanged();
    void OnTakeStarted();
    void OnReset();
    void OnStop();
    void PreUpdate(TAKTake* take, float dt);
    void PostUpdate(TAKTake* take, float dt);

    TAKLink handlers;
    TAKChannelHandler* current = nullptr;
    uint32_t handlerCount = 0;
};

// ---- The system ---------------------------------------------------------------------------------
class TAKSystem
{
public:
    void SetMover(TAKCameraMover* mover);
    bool PlayFromGroup(TAKGroup* group, uint32_t index);
    bool PlayTakeData(TAKTakeData* block);
    bool PlayCameraTrack();
    void Stop();
    void Update(float dt);
    bool IsPlaying() const { return playing != 0; }
    TAKTake* GetPlayingTake() const { return playing != 0 ? playingTake : nullptr; }
    float GetPlayingDuration() const;
    void RequestTrack(const char* groupName, int32_t index, uint32_t contextId);
    bool HasRequest() const { return requestedGroupId != 0xFFFFFFFFu; }
    uint32_t GetTrackCount(uint32_t contextId, uint32_t groupId) const;
    float GetTakeDuration(uint32_t contextId, uint32_t groupId, uint32_t index);
    bool GetTakeStartEye(uint32_t contextId, uint32_t groupId, uint32_t index, Vector4& eye, uint32_t* space);
    bool TestTakeClearance(uint32_t groupId, uint32_t index);

    TAKTake* playingTake = nullptr;
    uint8_t playing = 0;
    float referenceHeight = 0.0f;
    uint32_t requestedGroupId = 0xFFFFFFFFu;
    int32_t requestedIndex = -1;
    uint32_t requestedContextId = kGenericContext;
    TAKCameraMover* mover = nullptr;
    TAKChannelManager* channels = nullptr;

private:
    // The index-th assembly of the group, else its index-th take, bound to the playing take at
    // time 0; null when the group has neither.
    TAKTakeData* BindEntry(TAKGroup* group, uint32_t index);
};

// Builds the library in its start-up order; false when memory runs out (Shutdown then frees
// what was made).
bool Startup();
void Shutdown();
TAKSystem* System();
TAKContextList* Contexts();

void SetScene(TAKSceneInterface* scene);
TAKSceneInterface* Scene();
void SetWorldHooks(TAKWorldHooks* hooks);
TAKWorldHooks* WorldHooks();
void SetTickHook(TAKTickHook* hook);
TAKTimelineSource* TimelineSource();
// Where the library's two error texts go; by default nowhere.
void SetLogSink(void (*sink)(const char* text));

bool CreateContexts();
bool CreateShakeContext(TAKContextList& list);
TAKContext* FindContextByType(uint32_t type);
TAKContext* FindContextById(uint32_t id);
int32_t FindContextIdByName(const char* name);
TAKGroup* FindGroup(uint32_t contextId, uint32_t groupId);
TAKGroup* FindOrCreateGroup(TAKContext& context, uint32_t groupId);
TAKGroup* FindOrCreateGroupInContext(uint32_t contextId, uint32_t groupId);
// The block's group when it names a live group of the library, else null.
TAKGroup* GroupOfBlock(const TAKTakeData* block);
// False (nothing linked) for a refused block or when no group can be had.
bool AddTake(TAKTakeData* block, uint32_t contextId, uint32_t groupId);
// Checks a block that lies in `available` bytes of loaded data by binding a temporary take to it;
// a block that fails is marked refused in its owned word and is never linked or played, and one
// that passes has its owned word cleared, since the library must never free loaded memory.
bool ValidateTake(TAKTakeData* block, uint32_t available);
// The form the resource loader's preparation hook calls (the application installs it): the block
// is checked within the `available` bytes that follow it in its resource.
void PrepareTakeData(void* block, uint32_t available);
// The list's byte size bounds every record; false when a record runs past it (what came before
// stays registered).
bool AddTakeList(const void* list, uint32_t size);
bool RemoveTakeList(const void* list, uint32_t size);
void ClearAllGroups();
void ClearContext(uint32_t contextId);
void RemoveGroup(uint32_t contextId, uint32_t groupId);
void RegisterSceneGroups();
void UpdateReferenceHeight();
float HeightOffset(const Vector4& point);
} // namespace TAK
