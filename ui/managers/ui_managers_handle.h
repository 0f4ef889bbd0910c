#pragma once
// The published word through which the other modules reach the UI managers block: the block's
// address, which the game-logic module sets when it publishes its state. The queries are defined
// with the block (ui_managers.h); a module that only carries the word needs nothing else.
#include <cstdint>

#include "resource/loader/resource_handle.h"

class UIManagers;
class UIConfigManager;
class UIDrawableInstance;
struct FontStyle;
struct RenderCamera;
struct UIEnvironment;

class UIManagersHandle
{
public:
    void Set(UIManagers* block) { m_block = block; }
    UIManagers* Get() const { return m_block; }
    bool IsLoadingScreenRequested() const;
    bool IsReserved() const { return false; }
    bool HasTransitionMessage() const;
    bool HasVantixMessage() const;
    bool IsColourCubeActive() const;
    DovResource::THandle GetColourCubeTexture() const;
    uint64_t GetColourCubeRecordId() const;
    const uint8_t* FindFeedbackGroupEntry(uint32_t key) const;
    bool KeepsUISoundGroup() const;
    const RenderCamera* GetMainCamera() const;
    bool IsMainCameraReshaped() const;
    float GetCameraFovScale() const;
    const RenderCamera* GetDefaultCamera() const;
    const RenderCamera* GetActiveCamera() const;
    const UIConfigManager* GetUIConfig() const;
    uint32_t GetFontStyleCount() const;
    bool GetFontStyle(uint32_t index, FontStyle& out, const UIEnvironment& env) const;
    uint32_t GetColourCount() const;
    const uint32_t* GetColourTable() const;
    UIDrawableInstance* GetDrawableElement(uint32_t index) const;
    bool GetActiveScreenFlag() const;
    bool IsLoadingLayoutShown() const;

private:
    bool HasMessage(const char* queue) const;
    UIManagers* m_block = nullptr;
};
