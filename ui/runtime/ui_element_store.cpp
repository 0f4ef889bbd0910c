/*
 * Keeps one UI element per described slot in step with the descriptions and draws them.
 * TakeEntityIds and Prepare supply ids and storage first; Synchronise then creates, replaces,
 * updates or destroys the element of each slot and leaves a sorted draw list, cameras and stage
 * rectangles, which Render reads. CompactArena moves elements, so the draw list and the entity
 * table hold old addresses until the next Synchronise rewrites them, and Render must not come in
 * between. Shutdown hands the storage back.
 */
#include "ui/runtime/ui_element_store.h"

#include "ui/runtime/elements/glyph_mesh_pool.h"

#include <algorithm>
#include <cstring>

#include "app/modules/entity_table.h"
#include "core/memory/linear_arena.h"
#include "gamelogic/game_logic_managers.h"
#include "render/packets/render_camera.h"
#include "ui/pages/ui_element_description.h"
#include "ui/runtime/ui_render_context.h"

namespace
{
// Both tables are indexed by layer. Layers 2, 3 and 5 share a stage in the two modes; the others
// sit three stages lower in post mode, as 24 and 21 for layer 0.
constexpr uint32_t kNormalStages[UIElementStore::kLayers] = {24, 25, 28, 27, 25, 27, 25};
constexpr uint32_t kPostStages[UIElementStore::kLayers] = {21, 22, 28, 27, 22, 27, 22};
// Where a layer-0 element drawn after the marker goes, and the layer that sets the marker.
constexpr uint32_t kNormalMarkerLayer = 1;
constexpr uint32_t kNormalMarkedStage = 26;
constexpr uint32_t kPostMarkerLayer = 4;
constexpr uint32_t kPostMarkedStage = 23;
// The two stages the first element with a screen rectangle sets.
constexpr uint32_t kRectStageA = 22;
constexpr uint32_t kRectStageB = 25;

// Stands in for a camera's matrix when there is none, so positions pass through unchanged.
const KoMathVPU::Matrix44 kIdentityView = {
    {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};

void ViewProjectionOf(const RenderCamera* camera, KoMathVPU::Matrix44& out)
{
    if (camera != nullptr)
        camera->GetViewProjectionMatrix(out);
    else
        out = kIdentityView;
}

// Linked slots come from descriptions and may be negative. The sign is tested before the casts,
// because -1 as unsigned would be a huge number. A valid slot can still be empty.
bool IsValidSlot(int32_t slot)
{
    return slot >= 0 && uint32_t(slot) != UIElementStore::kNoSlot && uint32_t(slot) < UIElementStore::kSlots;
}
} // namespace

UIElementStore::UIElementStore()
{
    for (uint32_t i = 0; i < kSlots; ++i)
    {
        slots[i] = nullptr;
        entityIds[i] = 0;
        drawList[i] = {nullptr, 0};
    }
    for (uint32_t i = 0; i < kStageRects; ++i)
    {
        // Size 1 and origin 0 stand until an element provides a rectangle.
        stageRectSize[i] = {1.0f, 1.0f, 1.0f, 1.0f};
        stageRectOrigin[i] = {0.0f, 0.0f, 0.0f, 0.0f};
    }
    materialRequests.Reset();
    GetGlyphMeshPool().Reset();
}

bool UIElementStore::TakeEntityIds()
{
    EntityTable& table = GetEntityTable();
    idBlock = table.TakeIdBlock(kSlots);
    if (idBlock == nullptr)
        return false;
    // The null writes are bracketed by BeginRegistration and EndRegistration, as are the writes in
    // Synchronise.
    table.BeginRegistration(idBlock);
    for (uint32_t i = 0; i < kSlots; ++i)
    {
        entityIds[i] = idBlock->firstId + i;
        table.entities[entityIds[i]] = nullptr;
    }
    table.EndRegistration();
    return true;
}

void UIElementStore::RequestMaterials()
{
    materialRequests.AddResourceByNumber(kGenericMaterialNumber, kMaterialType, &genericMaterial, 0, 0);
    materialRequests.AddResourceByNumber(kGenericMaterial3DNumber, kMaterialType, &genericMaterial3D, 0, 0);
    materialRequests.Submit();
}

bool UIElementStore::Prepare(LinearArena* source, uint32_t token)
{
    // Both conditions count: Shutdown clears arenaSource and Release clears arenaToken, and either
    // one lets a later call go through the whole preparation again.
    if (arenaSource != nullptr && arenaToken != 0)
        return true;
    if (source != nullptr)
    {
        const uint32_t free = source->GetFreeSize();
        auto* block = static_cast<uint8_t*>(source->Allocate(free));
        if (block != nullptr)
        {
            // The arena's blocks and headers need 16-byte alignment.
            const uint32_t skip = uint32_t((16 - (reinterpret_cast<uintptr_t>(block) & 15)) & 15);
            const uint32_t size = free > skip ? (free - skip) & ~15u : 0;
            std::memset(block, 0, free);
            arena.Initialise(block + skip, size);
            arenaSource = source;
        }
    }
    arenaToken = token;
    RequestMaterials();
    return true;
}

void UIElementStore::CompactArena()
{
    // Compact rewrites the slot pointers in place as it moves elements. When it returns false
    // nothing has moved, so the pool and the elements are left alone.
    if (!arena.Compact(reinterpret_cast<void**>(slots), kSlots))
        return;
    // Pool entries name their owner by address, which is out of date after a move.
    GetGlyphMeshPool().Reset();
    for (UIElement* e : slots)
        if (e != nullptr)
            e->OnArenaCompacted();
}

UIElement* UIElementStore::Create(uint32_t slot, const UIElementDescription& description)
{
    const uint32_t kind = description.GetKind();
    // A kind outside the factory table, or one without a constructor, leaves the slot empty and is
    // not counted in failedCreations.
    if (factories == nullptr || kind >= UIElementDescription::kKinds || factories[kind].construct == nullptr)
        return nullptr;
    // No storage to construct into: the slot stays empty until a compaction makes room.
    if (!arena.CanAllocate(factories[kind].size))
    {
        ++failedCreations;
        return nullptr;
    }
    // The slot number goes along with the block, matching the slot array that CompactArena passes
    // to the arena.
    void* storage = arena.Allocate(factories[kind].size, slot);
    if (storage == nullptr)
        return nullptr;
    UIElement* element = factories[kind].construct(storage);
    slots[slot] = element;
    // The id belongs to the slot, not to the element, so a replacement takes over the id of its
    // predecessor.
    element->Initialise(entityIds[slot], description.parameterWord, &allocatorContext);
    return element;
}

void UIElementStore::Destroy(uint32_t slot, UIModule& module)
{
    // Synchronise calls this for each slot without a description, so an empty slot is the ordinary
    // case.
    UIElement* e = slots[slot];
    if (e == nullptr)
        return;
    // Release and Deactivate need the live object, so they come before its block is freed.
    e->Release(module);
    e->Deactivate();
    arena.Free(e);
    slots[slot] = nullptr;
}

void UIElementStore::Synchronise(UIModule& module, const GameUISystem* ui, int64_t gameTimeUs)
{
    // The current camera wins and the default one is the fallback. Without a UI system both
    // cameras are null and Render uses the identity.
    screenCamera = ui != nullptr ? (ui->GetCurrentCamera() != nullptr ? ui->GetCurrentCamera() : ui->GetDefaultCamera())
                                 : nullptr;
    sceneCamera = ui != nullptr ? ui->GetSceneCamera() : nullptr;
    drawCount = 0;

    // Asks again when either handle is still null, but not while a request is pending, since Reset
    // would drop the running one.
    if ((genericMaterial.IsNull() || genericMaterial3D.IsNull()) && !Contract::IsPending(materialRequests.state))
    {
        materialRequests.Reset();
        RequestMaterials();
    }

    EntityTable& table = GetEntityTable();
    table.BeginRegistration(idBlock);
    // Makes the first delta 0 instead of a difference from INT64_MIN. Calls at 1000 and 1250 give
    // deltas 0 and 250; time must not run backwards, as the difference is made unsigned.
    if (lastGameTime == kUnsetTime)
        lastGameTime = gameTimeUs;
    const uint64_t delta = uint64_t(gameTimeUs - lastGameTime);
    lastGameTime = gameTimeUs;
    uint32_t first = kNoSlot;

    for (uint32_t slot = 0; slot < kSlots; ++slot)
    {
        const UIElementDescription* description = ui != nullptr ? ui->GetElementDescription(slot) : nullptr;
        if (description != nullptr)
        {
            if (slots[slot] == nullptr)
                Create(slot, *description);
            else if (!slots[slot]->Matches(*description))
            {
                // A new element of the new kind in the same slot, under the same entity id.
                Destroy(slot, module);
                if (UIElement* e = Create(slot, *description))
                    e->Rebind(*description);
            }
            if (UIElement* e = slots[slot])
            {
                // A newly created element is updated in the same pass, so it can be drawn at once.
                e->Update(*description, module, delta);
                if (description->visibility > 1)
                    drawList[drawCount++] = {e, description->sortKey};
                // The lowest slot wins, whatever its sort key or visibility.
                if (first == kNoSlot && e->ProvidesScreenRect())
                    first = slot;
            }
        }
        else
            Destroy(slot, module);
        // Rewritten on each pass because compaction may have moved the element. Without an id
        // block all ids are 0 and the writes would land on one entry.
        if (idBlock != nullptr)
            table.entities[entityIds[slot]] = slots[slot];
    }
    table.EndRegistration();

    // std::sort is not stable, so elements with equal keys have no guaranteed order among
    // themselves.
    std::sort(drawList, drawList + drawCount,
              [](const DrawEntry& a, const DrawEntry& b) { return a.sortKey < b.sortKey; });

    screenRectFlag = 0;
    if (first != kNoSlot)
    {
        KoMathVPU::Vector4 size, origin;
        slots[first]->GetScreenRect(size, origin, screenCamera);
        for (uint32_t stage : {kRectStageA, kRectStageB})
        {
            // Stages 22 and 25 become indices 1 and 4. When no element provides a rectangle, the
            // previous values stay.
            stageRectSize[stage - kFirstStage] = size;
            stageRectOrigin[stage - kFirstStage] = origin;
        }
    }
    // Eight bits wide: 255 is followed by 0.
    ++frameCounter;
}

uint32_t UIElementStore::StageOfLayer(uint32_t layer, bool post)
{
    // Layers above 6 draw as layer 0.
    const uint32_t l = layer < kLayers ? layer : 0;
    return post ? kPostStages[l] : kNormalStages[l];
}

void UIElementStore::Render(UIRenderContext& context, const UIFrameData& frame, bool post, uint32_t hideCount)
{
    context.ResetElementState();
    context.geometryMaterial =
        genericMaterial.IsNull() ? nullptr : reinterpret_cast<const Material*>(genericMaterial.GetData());
    KoMathVPU::Matrix44 screenMatrix, sceneMatrix;
    ViewProjectionOf(screenCamera, screenMatrix);
    ViewProjectionOf(sceneCamera, sceneMatrix);
    const UISceneMaterials materials = {genericMaterial, genericMaterial3D};
    bool marker = false;
    const uint32_t markerLayer = post ? kPostMarkerLayer : kNormalMarkerLayer;
    const uint32_t markedStage = post ? kPostMarkedStage : kNormalMarkedStage;

    for (uint32_t i = 0; i < drawCount; ++i)
    {
        UIElement* e = drawList[i].element;
        if (e == nullptr)
            continue;
        const uint32_t layer = e->GetLayer();
        uint32_t stage = StageOfLayer(layer, post);
        // The marker affects later entries of the draw list, so sort order decides which layer-0
        // elements move. The raw layer is compared: layer 9 maps to stage 24 but is not moved to
        // 26.
        if (layer == markerLayer)
            marker = true;
        else if (layer == 0 && marker)
            stage = markedStage;
        if (hideCount > 0)
            continue;
        // Stages 27 and 28 take the frame matrix, 22 and 25 the scene matrix, and 21, 23, 24 and
        // 26 the screen matrix.
        const KoMathVPU::Matrix44& matrix =
            stage > 26 ? frame.frameMatrix : (stage == kRectStageA || stage == kRectStageB ? sceneMatrix : screenMatrix);
        const uint32_t path = e->GetRenderPath();
        if (path == UIElement::kScenePath)
        {
            e->RenderScene(context, materials, stage);
            // Replaces the local scene matrix, so later elements in stages 22 and 25 follow this
            // element's view. The next Render starts from the camera again.
            e->GetViewMatrix(sceneMatrix);
        }
        else if (path == UIElement::kOverlayPath)
        {
            const int32_t a = e->GetLinkedSlot(0);
            if (IsValidSlot(a))
            {
                const int32_t b = e->GetLinkedSlot(1);
                // Either linked element may be null: the first when its slot is empty, the second
                // also when its number is invalid.
                e->RenderLinked(context, matrix, stage, slots[a], IsValidSlot(b) ? slots[b] : nullptr);
            }
            else
                e->RenderOverlay(context, matrix, stage);
        }
    }
}

bool UIElementStore::Shutdown(UIModule& module)
{
    if (arenaSource == nullptr)
        return true;
    // Elements get Release but neither Deactivate nor a single free, because the arena is cleared
    // as a whole below.
    for (UIElement* e : slots)
        if (e != nullptr)
            e->Release(module);
    // The arena goes back whole: no slot, draw entry or entity-table entry may still name an
    // element in it.
    for (uint32_t slot = 0; slot < kSlots; ++slot)
    {
        slots[slot] = nullptr;
        if (idBlock != nullptr)
            GetEntityTable().entities[entityIds[slot]] = nullptr;
    }
    drawCount = 0;
    arena.Clear();
    arenaSource->Reset();
    arenaSource = nullptr;
    return true;
}

void UIElementStore::Release()
{
    arenaToken = 0;
    screenRectFlag = 0;
    frameCounter = 0;
}

bool UIElementStore::GetStageScreenRect(uint32_t stage, KoMathVPU::Vector4& size, KoMathVPU::Vector4& origin) const
{
    // Stage 28 is drawn into but has no rectangle. On false the outputs are left untouched.
    if (stage < kFirstStage || stage >= kFirstStage + kStageRects)
        return false;
    size = stageRectSize[stage - kFirstStage];
    origin = stageRectOrigin[stage - kFirstStage];
    return true;
}
