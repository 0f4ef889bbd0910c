#include "app/application/ui_links.h"

#include "app/memory/allocator_table.h"
#include "core/memory/default_allocator.h"

namespace
{
// The UI bank's element allocator.
constexpr uint32_t kUIElementArenaId = 44;
// The UI bank's element property heap: the elements' text blocks.
constexpr uint32_t kUIElementHeapId = 46;
// Any non-zero word: the store only asks that it is set.
constexpr uint32_t kUIArenaToken = 1;
// The stream records the buffers go out with; the resource module keeps no stream table yet.
constexpr uint32_t kStreamRecord = 1;
constexpr uint32_t kSpeechRecord = 2;
constexpr uint32_t kMusicRecord = 3;

alignas(16) uint8_t g_streamBuffer[UIAudioBuffers::kStreamBytes];
alignas(16) uint8_t g_speechBuffer[UIAudioBuffers::kVoiceStreamBytes];
alignas(16) uint8_t g_musicBuffer[UIAudioBuffers::kVoiceStreamBytes];
UIRenderContext g_renderContext;

const UIModule* UIOf(const void* ui)
{
    return static_cast<const UIModule*>(ui);
}
} // namespace

void InstallUILinks(UIFrameLinks& links, const UIModule* ui)
{
    links = UIFrameLinks();
    links.ui = ui;
    links.hasPagePostFx = [](const void* module) { return UIOf(module)->HasPagePostFx(); };
    links.getPagePostFxParameters = [](const void* module) { return UIOf(module)->GetPagePostFxParameters(); };
    links.getUICamera = [](const void* module, uint32_t index, KoMathVPU::Matrix44& view,
                           KoMathVPU::Matrix44& projection) {
        return UIOf(module)->GetUICamera(index, view, projection);
    };
}

UIResourceSupply MakeUIResourceSupply()
{
    UIResourceSupply supply;
    supply.elementArena = GetAllocatorTable().GetLinearArena(kUIElementArenaId);
    supply.token = kUIArenaToken;
    supply.elementHeap = GetAllocatorTable().GetHeap(kUIElementHeapId);
    supply.audioBuffers.stream = g_streamBuffer;
    supply.audioBuffers.streamRecord = kStreamRecord;
    supply.audioBuffers.speech = g_speechBuffer;
    supply.audioBuffers.speechRecord = kSpeechRecord;
    supply.audioBuffers.music = g_musicBuffer;
    supply.audioBuffers.musicRecord = kMusicRecord;
    // The movie player's memory: the game's runtime heap, low like every arena, as its planes'
    // texture records are handed to the renderer in 32-bit words.
    supply.movieAllocator = ko::core::GetDefaultAllocator();
    return supply;
}

UIRenderContext& GetUIRenderContext()
{
    return g_renderContext;
}
