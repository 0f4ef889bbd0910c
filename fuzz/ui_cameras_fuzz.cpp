// The UI cameras as the UI configuration names them: a configuration record whose handle at 32
// names the camera list, and a record picked as the screen's camera, all in one resource as the
// loader leaves it (pointer and handle sites as the input lists them). The camera manager builds
// its cameras, follows the screen camera and blends; at most three cameras are kept and every
// camera it builds is finite where the record's numbers are.
#include "fuzz/fuzz_harness.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "core/time/game_clock.h"
#include "resource/loader/resource_manager.h"
#include "ui/managers/ui_camera_manager.h"
#include "ui/managers/ui_config_manager.h"
#include "ui/managers/ui_environment.h"

namespace
{
void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LoadedResource resource(1 << 16);
    dovfuzz::Input in(data, size);
    const uint8_t flags = in.U8();
    const uint32_t screenAt = in.U8() * 4u;
    const uint32_t hash = in.U32();
    if (!resource.Load(in))
        return;
    dovfuzz::LoaderAnswers loader;
    GameClock clock;
    clock.step = 0.05f;
    clock.scale = 1.0f;
    UIEnvironment env;
    env.gameClock = &clock;
    env.screenWidth = (flags & 1) != 0 ? 1024 : 1280;
    env.screenHeight = (flags & 2) != 0 ? 768 : 720;
    std::unique_ptr<UIConfigManager> config(new UIConfigManager());
    config->Initialise(nullptr);
    config->loadState = 1;
    config->requestStatus = 0;
    config->record = resource.Handle(0);
    DOV_FUZZ_CHECK(config->Load(10, 9, env));
    std::unique_ptr<UICameraManager> cameras(new UICameraManager());
    cameras->Initialise(config.get());
    DOV_FUZZ_CHECK(cameras->Prepare(env));
    DOV_FUZZ_CHECK(cameras->namedCount <= UICameraManager::kMaxCameras);
    cameras->SetMainCamera(hash);
    if ((flags & 4) != 0)
        cameras->SetScreenCamera(resource.Handle(screenAt), nullptr, nullptr, env);
    for (int frame = 0; frame < 4; ++frame)
    {
        cameras->SetFovScale(frame * 0.1f, env);
        cameras->Update(nullptr, env);
        env.screenWidth = 1280 + 64 * uint32_t(frame & 1);
    }
    volatile uint32_t sink = cameras->IsMainCameraReshaped() ? 1 : 0;
    (void)sink;
}

// The configuration at 0 names the list at 160 (handle at 32); the list's array at 200 holds two
// camera records at 256 and 384.
std::vector<std::string> Seeds()
{
    std::string bytes(512, '\0');
    auto put = [&bytes](uint32_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); };
    auto putFloat = [&bytes](uint32_t at, float v) { std::memcpy(&bytes[at], &v, 4); };
    put(36, 160);
    put(160 + 32, 200);
    put(160 + 36, 2);
    put(200, 256);
    put(204, 384);
    for (uint32_t record : {256u, 384u})
    {
        put(record + 16, record);
        putFloat(record + 32, 1.0f);
        putFloat(record + 48 + 8, 5.0f);
        putFloat(record + 64 + 4, 1.0f);
        putFloat(record + 80, 1.7777778f);
        putFloat(record + 84, 1000.0f);
        putFloat(record + 88, 60.0f);
        putFloat(record + 92, 0.1f);
        bytes[record + 96] = record == 384 ? 1 : 0;
    }
    std::string head;
    dovfuzz::PutU8(head, 7);
    dovfuzz::PutU8(head, 384 / 4);
    dovfuzz::PutU32(head, 256);
    return {head + dovfuzz::LoadedResourceSeed({192, 200, 204}, {32}, bytes),
            head + dovfuzz::LoadedResourceSeed({}, {32}, bytes.substr(0, 200))};
}
} // namespace

DOV_FUZZ_HARNESS(ui_cameras, Run, Seeds)
