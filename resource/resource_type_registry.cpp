/*
 * Builds the resource manager's type table from one constant list of rows, in row order.
 * RegisterResourceTypes creates a handler for each row from the caller's allocator. Plain handlers
 * go straight into the table through AddType, while handlers of the older family pass through
 * RegisterType, which first wraps them in one of the registry's own descriptors. Both paths move
 * the counts that Reset clears, and lookups by type id scan only the entries below the type count.
 * The compile-time assertions tie the rows and handler classes to the sizes and counts that the
 * header declares.
 */
#include "resource/sound_resource_types.h"
#include "resource/resource_type_registry.h"

#include <new>

#include "resource/poly_soup_list_resource_type.h"
#include "resource/animation_resource_types.h"
#include "core/memory/allocator.h"
#include "resource/convex_hull_resource_type.h"
#include "resource/render_resource_types.h"
#include "resource/font_resource_type.h"
#include "resource/plisk_file_type.h"
#include "resource/localised_text_type.h"
#include "resource/small_resource_types.h"
#include "resource/vastrel_definition.h"
#include "resource/world_paint_map_type.h"
#include "resource/zone_list_type.h"
#include "resource/world_payload_types.h"

namespace
{
// The handlers' allocator holds 8,192 bytes in the stored budget (before the 64-bit scale); the
// handlers must fit it even there.
constexpr size_t HandlerAllocatorStoredBytes = 8192;
static_assert(ResourceTypeRegistry::HandlerBytes <= HandlerAllocatorStoredBytes,
              "the resource-type handlers no longer fit their allocator");
static_assert(sizeof(ZoneListResourceType) <= sizeof(StubWrappedResourceType));
static_assert(sizeof(FontResourceType) <= sizeof(StubWrappedResourceType));
static_assert(sizeof(PliskFileResourceType) <= sizeof(StubWrappedResourceType));
static_assert(sizeof(WorldListResourceType) <= sizeof(StubWrappedResourceType));
// The 48 plain handlers are counted at sizeof(ResourceType) each, so a data member that makes one
// of these classes larger has to be matched by a change to HandlerBytes.
static_assert(sizeof(TextFileResourceType) == sizeof(ResourceType) &&
              sizeof(AllocatorInPoolResourceType) == sizeof(ResourceType) &&
              sizeof(QuonEffectResourceType) == sizeof(ResourceType) &&
              sizeof(QuonGlobalParametersResourceType) == sizeof(ResourceType) &&
              sizeof(WorldPaintMapResourceType) == sizeof(ResourceType) &&
              sizeof(LocalisedTextResourceType) == sizeof(ResourceType) &&
              sizeof(PolySoupListResourceType) == sizeof(ResourceType) &&
              sizeof(VastrelDefinitionResourceType) == sizeof(ResourceType) &&
              sizeof(VastrelInstanceResourceType) == sizeof(ResourceType) &&
              sizeof(RenderResourceType) == sizeof(ResourceType));
static_assert(sizeof(WorldPayloadResourceType) == sizeof(ResourceType),
              "a zone payload handler is a plain handler and its format");
static_assert(sizeof(WrappedRenderResourceType) <= sizeof(StubWrappedResourceType));

// Picks the handler class for a row. The older-family makers each have a branch in
// RegisterResourceTypes and are listed in CountNamed; the others are resolved in CreatePlain. A
// new maker has to be added on the matching side.
enum class Maker : uint8_t
{
    // Has no case in CreatePlain and takes its default branch. As the first value it is also what
    // a zero-filled row would hold, if the table had fewer rows than TypeCapacity.
    Plain, // a stand-in plain handler
    Tavri, // engine recordings
    Wave,  // sound entries
    Named, // a stand-in of the older family, registered under its full name
    Font,  // the fonts' own handler of the older family
    AllocatorInPool,
    TextFile,
    QuonEffect,
    QuonGlobalParameters,
    WorldPaintMap,
    ConvexHull,
    PolySoupList,
    VastrelDefinition,
    VastrelInstance,
    Render,        // a render type's handler
    WrappedRender, // a render type of the older family
    ZoneList, // of the older family, like Named
    WorldPayload, // a world or game-data payload's handler; the format is looked up by type id
    WorldList,    // the vehicle and wheel lists, of the older family
    AnimationList,
    PathAnimation,
    Skeleton,
    LocalisedText,
    PliskFile, // the UI movies' handler, of the older family
};

struct Registration
{
    Maker maker;
    // For the older family this is the name given to the wrapping descriptor, not to the handler.
    const char* name;
    uint32_t typeId;
    uint8_t flags;
    uint32_t memoryCategory;
};

// In table order: the index is the manager's name for the type.
constexpr Registration Registrations[ResourceTypeRegistry::TypeCapacity] = {
    {Maker::AllocatorInPool, "AllocatorInPool", 0x78, 0, 7},
    {Maker::Render, "KoRaster", 0x1, 1, 4},
    {Maker::Render, "Material", 0x2, 1, 1},
    {Maker::Render, "VertexDescriptor", 0x3, 1, 1},
    {Maker::Render, "VertexProgramState", 0x4, 1, 1},
    {Maker::Render, "ShaderProgramBuffer", 0x8, 1, 1},
    {Maker::Render, "SamplerState", 0x7, 1, 1},
    {Maker::Render, "MaterialState", 0x6, 1, 1},
    {Maker::Render, "Shader", 0x53, 1, 1},
    {Maker::WrappedRender, "KoRenderableResourceType", 0x5, 1, 2},
    {Maker::Font, "FontResourceType", FontTypeId, 1, 7},
    {Maker::TextFile, "TextFile", 0x70, 1, 8},
    {Maker::Named, "IdListResourceType", 0x62, 1, 7},
    {Maker::Tavri, "Tavri", 0x80, 0, 5},
    {Maker::Wave, "Wave", 0x81, 0, 5},
    {Maker::ZoneList, "ZoneListResourceType", 0x90, 1, 0},
    {Maker::WorldPaintMap, "WorldPaintMap", 0x91, 0, 7},
    {Maker::Render, "InstanceList", 0x50, 1, 3},
    {Maker::VastrelDefinition, "VastrelDefinition", 0x12, 1, 7},
    {Maker::VastrelInstance, "VastrelInstance", 0x13, 1, 7},
    {Maker::Render, "Model", 0x51, 1, 2},
    {Maker::WrappedRender, "KoColourCubeResourceType", 0x52, 1, 7},
    {Maker::AnimationList, "AnimationList", AnimationListTypeId, 0, 7},
    {Maker::PathAnimation, "PathAnimation", PathAnimationTypeId, 0, 7},
    {Maker::Skeleton, "Skeleton", SkeletonTypeId, 0, 7},
    {Maker::WorldList, "VehicleListResourceType", 0x105, 1, 7},
    {Maker::WorldPayload, "CharacterList", 0x20A, 0, 7},
    {Maker::WorldList, "WheelListResourceType", 0x109, 1, 7},
    {Maker::WorldPayload, "VehicleGraphicsSpec", 0x106, 1, 4},
    {Maker::WorldPayload, "CharacterSpec", 0x209, 0, 7},
    {Maker::PliskFile, "PliskFileResourceType", PliskFileTypeId, 1, 7},
    {Maker::PolySoupList, "PolySoupList", 0x60, 1, 0},
    {Maker::LocalisedText, "LocalisedText", LocalisedTextTypeId, 1, 7},
    {Maker::WorldPayload, "AIData", 0x200, 1, 8},
    {Maker::WorldPayload, "TriggerData", 0x202, 1, 8},
    {Maker::WorldPayload, "HSMData", 0x501, 1, 7},
    {Maker::WorldPayload, "RoadData", 0x203, 1, 8},
    {Maker::WorldPayload, "RoadData", 0x208, 1, 8},
    {Maker::WorldPayload, "CutsceneData", 0x211, 0, 7},
    {Maker::WorldPayload, "CutsecneList", 0x212, 0, 7},
    {Maker::WorldPayload, "DynamicInstanceList", 0x204, 1, 3},
    {Maker::WorldPayload, "LightInstanceList", 0x213, 1, 3},
    {Maker::WorldPayload, "GroundcoverCollection", 0x20F, 1, 2},
    {Maker::WorldPayload, "GroundcoverInstances", 0x214, 1, 2},
    {Maker::WorldPayload, "WorldObject", 0x205, 1, 7},
    {Maker::WorldPayload, "ZoneHeader", 0x206, 1, 7},
    {Maker::WorldPayload, "VehicleSound", 0x207, 0, 5},
    {Maker::WorldPayload, "SurfaceSounds", 0x20B, 0, 5},
    {Maker::WorldPayload, "ReverbRoadData", 0x20C, 1, 5},
    {Maker::QuonEffect, "QuonEffect", 0x301, 1, 4},
    {Maker::QuonGlobalParameters, "QuonGlobalParameters", 0x302, 1, 4},
    {Maker::WorldPayload, "TrafficLaneData", 0x701, 1, 7},
    {Maker::WorldPayload, "CameraTake", 0x20D, 0, 7},
    {Maker::WorldPayload, "CameraTakeList", 0x20E, 0, 7},
    {Maker::WorldPayload, "ControlMesh", 0x210, 0, 7},
    {Maker::ConvexHull, "ConvexHull", 0x303, 1, 7},
};

// Counts the rows that need a descriptor of the registry's own: two WrappedRender, two WorldList
// and one each of Named, ZoneList, Font and PliskFile, which makes 8. The makers tested here must
// be the same ones that RegisterResourceTypes passes to RegisterType.
constexpr uint32_t CountNamed()
{
    uint32_t n = 0;
    for (const Registration& r : Registrations)
        n += r.maker == Maker::Named || r.maker == Maker::WrappedRender || r.maker == Maker::ZoneList ||
                     r.maker == Maker::Font || r.maker == Maker::WorldList ||
                     r.maker == Maker::PliskFile
                 ? 1
                 : 0;
    return n;
}
// With 56 rows in total this also fixes the plain rows at 48. One more older-family row means
// raising NamedTypeCount, TypeCapacity and OwnedCapacity together, since RegisterType refuses a
// handler once the owned descriptors run out.
static_assert(CountNamed() == ResourceTypeRegistry::NamedTypeCount);

constexpr char HandlerTag[] = "ResourceTypeRegistry";

// Chooses the format by id because names are not unique: two rows are both called "RoadData" and
// need different formats.
WorldPayload::Format WorldPayloadFormatOf(uint32_t typeId)
{
    switch (typeId)
    {
    case ZoneHeaderTypeId:
        return WorldPayload::Format::ZoneHeader;
    case DynamicInstanceListTypeId:
        return WorldPayload::Format::DynamicInstanceList;
    case LightInstanceListTypeId:
        return WorldPayload::Format::LightInstanceList;
    case WorldObjectTypeId:
        return WorldPayload::Format::WorldObject;
    case GroundcoverCollectionTypeId:
        return WorldPayload::Format::GroundcoverCollection;
    case SurfaceSoundsTypeId:
        return WorldPayload::Format::SurfaceSounds;
    case AIDataTypeId:
        return WorldPayload::Format::AIData;
    case TriggerDataTypeId:
        return WorldPayload::Format::TriggerData;
    case VehicleSoundTypeId:
        return WorldPayload::Format::VehicleSound;
    case CharacterSpecTypeId:
        return WorldPayload::Format::CharacterSpec;
    case CharacterListTypeId:
        return WorldPayload::Format::CharacterList;
    case CameraTakeTypeId:
        return WorldPayload::Format::CameraTake;
    case CameraTakeListTypeId:
        return WorldPayload::Format::CameraTakeList;
    case ControlMeshTypeId:
        return WorldPayload::Format::ControlMesh;
    case CutsceneDataTypeId:
        return WorldPayload::Format::CutsceneData;
    case CutsceneListTypeId:
        return WorldPayload::Format::CutsceneList;
    case RoadNetworkDataTypeId:
        return WorldPayload::Format::RoadNetworkData;
    case RoadMapDataTypeId:
        return WorldPayload::Format::RoadMapData;
    case ReverbRoadDataTypeId:
        return WorldPayload::Format::ReverbRoadData;
    case TrafficLaneDataTypeId:
        return WorldPayload::Format::TrafficLaneData;
    case VehicleGraphicsSpecTypeId:
        return WorldPayload::Format::VehicleGraphicsSpec;
    case HSMDataTypeId:
        return WorldPayload::Format::HSMData;
    // The table's GroundcoverInstances row has no case of its own and arrives here. So would any
    // id not listed above, which means a new WorldPayload row needs its own case to get its own
    // format.
    default:
        return WorldPayload::Format::GroundcoverInstances;
    }
}

// Allocates and constructs one handler, or returns null when the allocator has no room. Arguments
// are taken by value, so a name is passed on as a pointer to the table's string literal.
template <typename T, typename... Args> T* Create(IAllocator* allocator, Args... args)
{
    // Our handlers carry 8-byte table pointers, so they take their own alignment, not 4.
    void* memory = allocator->Allocate(uint32_t(sizeof(T)), HandlerTag, 0, uint32_t(alignof(T)), 0);
    // The check comes before the placement new, which must not construct on a null address.
    // Nothing in the registry destroys the object later; its memory stays with the allocator.
    return memory != nullptr ? new (memory) T(args...) : nullptr;
}

ResourceType* CreatePlain(IAllocator* allocator, const Registration& r)
{
    switch (r.maker)
    {
    case Maker::AllocatorInPool:
        return Create<AllocatorInPoolResourceType>(allocator);
    case Maker::Tavri:
        return Create<TavriResourceType>(allocator);
    case Maker::Wave:
        return Create<WaveResourceType>(allocator);
    case Maker::AnimationList:
        return Create<AnimationListResourceType>(allocator);
    case Maker::PathAnimation:
        return Create<PathAnimationResourceType>(allocator);
    case Maker::Skeleton:
        return Create<AnimSkelResourceType>(allocator);
    case Maker::TextFile:
        return Create<TextFileResourceType>(allocator);
    case Maker::QuonEffect:
        return Create<QuonEffectResourceType>(allocator);
    case Maker::QuonGlobalParameters:
        return Create<QuonGlobalParametersResourceType>(allocator);
    case Maker::LocalisedText:
        return Create<LocalisedTextResourceType>(allocator);
    case Maker::WorldPaintMap:
        return Create<WorldPaintMapResourceType>(allocator);
    case Maker::ConvexHull:
        return Create<ConvexHullResourceType>(allocator);
    case Maker::PolySoupList:
        return Create<PolySoupListResourceType>(allocator);
    case Maker::VastrelDefinition:
        return Create<VastrelDefinitionResourceType>(allocator);
    case Maker::VastrelInstance:
        return Create<VastrelInstanceResourceType>(allocator);
    case Maker::Render:
        return Create<RenderResourceType>(allocator, r.typeId, r.name, r.memoryCategory);
    case Maker::WorldPayload:
        return Create<WorldPayloadResourceType>(allocator, WorldPayloadFormatOf(r.typeId), r.typeId, r.flags, r.name,
                                               r.memoryCategory);
    default:
        return Create<StubResourceType>(allocator, r.typeId, r.flags, r.name, r.memoryCategory);
    }
}
} // namespace

void StubWrappedResourceType::GetMemoryRequirements(ko::core::MemoryRequirements* out,
                                                    const void* record) const
{
    (void)record;
    for (ko::core::MemoryRequirements::Pair& kind : out->kinds)
        kind = {0, 1};
}

// Only the counts change. Handlers are neither destroyed nor freed, and old pointers remain in
// m_types, so readers have to stop at m_typeCount.
void ResourceTypeRegistry::Reset()
{
    m_typeCount = 0;
    m_ownedCount = 0;
}

bool ResourceTypeRegistry::RegisterType(WrappedResourceType* handler, const char* name)
{
    // Both limits are tested before a slot is taken, so a refusal leaves the two counts as they
    // were.
    if (handler == nullptr || m_ownedCount >= OwnedCapacity || m_typeCount >= TypeCapacity)
        return false;
    // The table entry will point into this registry's own m_owned array, so the registry has to
    // stay at its address while the table is in use. After a Reset the same slots are wrapped
    // anew.
    ResourceTypeAdapter& descriptor = m_owned[m_ownedCount++];
    descriptor.Wrap(handler, name);
    m_types[m_typeCount++] = &descriptor;
    return true;
}

// Stores the pointer without taking ownership; the descriptor must outlive its use in the table.
// Ids are not compared with those already present.
int32_t ResourceTypeRegistry::AddType(ResourceType* descriptor)
{
    // Refusing null keeps every entry below m_typeCount usable, which IndexOfTypeId relies on when
    // it dereferences them.
    if (descriptor == nullptr || m_typeCount >= TypeCapacity)
        return -1;
    m_types[m_typeCount] = descriptor;
    return int32_t(m_typeCount++);
}

// Stops at the first failure, leaving the count equal to the index of the row that failed.
bool ResourceTypeRegistry::RegisterResourceTypes(IAllocator* allocator)
{
    // Runs before the allocator is checked, so a call with null also empties a table built
    // earlier.
    Reset();
    if (allocator == nullptr)
        return false;
    for (const Registration& r : Registrations)
    {
        // Older-family handlers are WrappedResourceType objects and cannot enter the table
        // directly. Each branch ends in continue so that the row adds exactly one entry and
        // indexes stay equal to row numbers.
        if (r.maker == Maker::WrappedRender)
        {
            WrappedRenderResourceType* handler =
                Create<WrappedRenderResourceType>(allocator, r.typeId, r.memoryCategory);
            if (handler == nullptr || !RegisterType(handler, r.name))
                return false;
            continue;
        }
        if (r.maker == Maker::ZoneList)
        {
            ZoneListResourceType* handler = Create<ZoneListResourceType>(allocator);
            if (handler == nullptr || !RegisterType(handler, r.name))
                return false;
            continue;
        }
        if (r.maker == Maker::WorldList)
        {
            WorldListResourceType* handler = Create<WorldListResourceType>(allocator, r.typeId, r.memoryCategory);
            if (handler == nullptr || !RegisterType(handler, r.name))
                return false;
            continue;
        }
        if (r.maker == Maker::Font)
        {
            FontResourceType* handler = Create<FontResourceType>(allocator);
            if (handler == nullptr || !RegisterType(handler, r.name))
                return false;
            continue;
        }
        if (r.maker == Maker::PliskFile)
        {
            PliskFileResourceType* handler = Create<PliskFileResourceType>(allocator);
            if (handler == nullptr || !RegisterType(handler, r.name))
                return false;
            continue;
        }
        if (r.maker == Maker::Named)
        {
            StubWrappedResourceType* handler =
                Create<StubWrappedResourceType>(allocator, r.typeId, r.memoryCategory);
            if (handler == nullptr || !RegisterType(handler, r.name))
                return false;
            continue;
        }
        ResourceType* handler = CreatePlain(allocator, r);
        if (handler == nullptr || AddType(handler) < 0)
            return false;
    }
    return true;
}

ResourceType* ResourceTypeRegistry::FindByTypeId(uint32_t typeId) const
{
    const int32_t index = IndexOfTypeId(typeId);
    return index < 0 ? nullptr : m_types[index];
}

// Linear scan that returns the first match, so if two descriptors were added with one id, the
// later one would not be found.
int32_t ResourceTypeRegistry::IndexOfTypeId(uint32_t typeId) const
{
    for (uint32_t i = 0; i < m_typeCount; ++i)
        if (m_types[i]->GetTypeId() == typeId)
            return int32_t(i);
    return -1;
}
