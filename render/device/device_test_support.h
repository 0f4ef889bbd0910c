/*
 * Gives device tests a common start and end around process-wide state. SetUp restores the
 * defaults, makes a device unless createDevice is false, and sets the mark; TearDown shuts the
 * device down, fails the test if an object is still alive, and restores the defaults for the next
 * test. In between, tests read the adapter's call log from the mark onwards.
 */
#pragma once
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/software_graphics.h"
#include "platform/video_memory.h"
#include "render/device/capabilities.h"
#include "render/device/device.h"
#include "render/device/device_constants.h"
#include "render/device_layer.h"
#include "render/device/render_target_set.h"

using Calls = std::vector<std::string>;

// A device made from preset 4 over a freshly configured software adapter; everything it hands
// out must be given back by the end of the test.
class DeviceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        platform::ResetSoftwareGraphicsConfig();
        platform::ResetVideoMemoryConfig();
        platform::ClearGraphicsCallLog();
        ResetGpuCapabilities();
        GetGraphicsStateCache() = GraphicsStateCache{};
        InvalidateStateBlockShadows();
        InitPresentSettings(&settings, 4);
        // A derived fixture must have cleared this flag by now, which in practice means in its
        // constructor.
        if (createDevice)
        {
            ASSERT_TRUE(InitDeviceLayer());
            ASSERT_TRUE(CreateDevice(&settings));
        }
        Mark();
    }
    void TearDown() override
    {
        ShutdownDevice();
        // Checked after the shutdown but before the log and configuration are reset; comparing
        // labels instead of a number names the leaked objects in the failure text.
        EXPECT_EQ(platform::LiveGraphicsObjectLabels(), Calls{}) << "device objects left behind";
        ResetGpuCapabilities();
        GetGraphicsStateCache() = GraphicsStateCache{};
        GetDeviceResetPolicy() = DeviceResetPolicy{};
        SetExtraDeviceLostHandler(nullptr, nullptr);
        SetExtraDeviceResetHandler(nullptr, nullptr);
        platform::ResetSoftwareGraphicsConfig();
        platform::ResetVideoMemoryConfig();
        platform::ClearGraphicsCallLog();
    }

    void Mark() { mark = platform::GraphicsCallLog().size(); }
    // With no names given, calls of every kind are returned in log order.
    Calls Since(std::initializer_list<const char*> names = {}) const
    {
        return platform::GraphicsCallsSince(mark, names);
    }
    size_t Count(const char* name) const { return Since({name}).size(); }
    platform::GraphicsDevice& Device() { return *GetGraphicsDevice(); }
    static std::string Label(const platform::GraphicsObject* object)
    {
        return platform::GraphicsLabel(object);
    }
    static platform::SoftwareGraphicsConfig& Config() { return platform::GetSoftwareGraphicsConfig(); }

    PresentSettings settings{};
    bool createDevice = true;
    size_t mark = 0;
};

// A cube target of side x side texels a face and the given mip levels, one 32-bit colour target.
inline RenderTargetSetDescription CubeTargetDescription(uint32_t side, uint32_t levels = 1)
{
    RenderTargetSetDescription d{};
    d.width = side;
    d.height = side;
    d.levels = levels;
    d.layout = kTargetCube;
    // A cube has six faces, and each of them is side x side.
    d.faces = 6;
    d.colour[0] = {1, 1, kFormatA8R8G8B8};
    return d;
}
