#pragma once
// How the graphics module reads the UI module it sits below, what the resource side lends the UI,
// and the UI's render pass of the frame. Filled in by the application.
#include "graphics/device_frame_passes.h"
#include "ui/runtime/ui_module.h"

// The frame's links to the UI: its page post-processing and its cameras.
void InstallUILinks(UIFrameLinks& links, const UIModule* ui);
// The element arena (the UI bank's "UI_Element_Alloc"), the token and the stream buffers.
UIResourceSupply MakeUIResourceSupply();
// The UI's draws of the current frame, made just before the graphics module renders it.
UIRenderContext& GetUIRenderContext();
