#include "tools/world_data/global_render_data.h"

#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/ui_data.h"

#include <array>
#include <cmath>
#include <cstring>

namespace WorldData
{
namespace
{
constexpr uint32_t kRenderPlainType = 0x80;
constexpr uint32_t kTextureFormat = 21; // A8R8G8B8
constexpr uint32_t kColourCubeType = 0x52;

PassStates Screen()
{
    PassStates s;
    s.depthTest = false;
    s.depthWrite = false;
    return s;
}
PassStates Blended(PassBlend blend, bool depthTest)
{
    PassStates s;
    s.blend = blend;
    s.depthTest = depthTest;
    s.depthWrite = false;
    return s;
}
PassStates Tested()
{
    PassStates s;
    s.depthWrite = false;
    return s;
}

// The quads and strips the renderer draws at once take technique 0 ("Default"); the G-buffer
// clear is drawn at technique 13 ("GBuffer").
PassSource Quad(const char* pixel, PassStates states = Screen())
{
    return {"Default", "screen_quad.vsa", pixel, {0}, states};
}
PassSource Text(const char* pixel, PassBlend blend)
{
    return {"Default", "text.vsa", pixel, {0}, Blended(blend, false)};
}
// A local light's shader: its volume at "Default" (techniques 0 and 25, with and without
// specular), its full-screen quad at "FullScreen" (23 and 24). A volume holds one light, so it
// takes the one-light program of its kind, which finds each pixel's point from its clip position
// as the quads' programs do.
GlobalShaderSource LocalLight(const char* prefix, const char* name, const char* volumePixel,
                              const char* fullScreenPixel)
{
    return {prefix,
            name,
            {{"Default", "light_volume.vsa", volumePixel, {0, 25}, Blended(PassBlend::Additive, true)},
             {"FullScreen", "light_quad.vsa", fullScreenPixel, {23, 24}, Blended(PassBlend::Additive, true)}},
            VertexFormat::Screen};
}
GlobalShaderSource PointLight(const char* prefix, const char* name, const char* fullScreenPixel)
{
    return LocalLight(prefix, name, "light_quad_point1.psa", fullScreenPixel);
}
GlobalShaderSource SpotLight(const char* prefix, const char* name, const char* fullScreenPixel)
{
    return LocalLight(prefix, name, "light_quad_spot1.psa", fullScreenPixel);
}
} // namespace

const std::vector<GlobalShaderSource>& GlobalShaders()
{
    static const std::vector<GlobalShaderSource> shaders = {
        {"GLOBAL_BLIT", "Global_Blit2D", {Quad("blit.psa")}, VertexFormat::Screen},
        {"GLOBAL_BLIT_GAMMA", "Global_Blit2D_GammaCorrection", {Quad("blit_gamma.psa")}, VertexFormat::Screen},
        {"GLOBAL_BLIT_ALPHA", "Global_Blit2D_AlphaAsColour", {Quad("blit_alpha.psa")}, VertexFormat::Screen},
        {"GLOBAL_BLIT_EXPOSURE",
         "Global_Blit2D_ExposureMeter",
         {Quad("blit_luminance.psa"),
          {"ResampleAvgLum", "screen_quad.vsa", "luminance_average.psa", {39}, Screen()},
          {"ResampleFinalPass", "screen_quad.vsa", "luminance_adapt.psa", {40}, Screen()},
          {"GenerateToneMapConstants", "screen_quad.vsa", "luminance_constants.psa", {41}, Screen()}},
         VertexFormat::Screen},
        {"GLOBAL_CLEAR_GBUFFER",
         "Global_ClearGBuffer",
         {{"GBuffer", "screen_far.vsa", "gbuffer_clear.psa", {13}, Tested()}},
         VertexFormat::Screen},
        {"GLOBAL_COMPOSITE", "Global_GBufferComposite", {Quad("composite.psa")}, VertexFormat::Screen},
        {"GLOBAL_COMPOSITE_NOFOG", "Global_GBufferCompositeNoFog", {Quad("composite_nofog.psa")}, VertexFormat::Screen},
        {"GLOBAL_COMPOSITE_DEPTHWRITE",
         "Global_GBufferCompositeDepthWrite",
         {Quad("composite.psa", PassStates{})},
         VertexFormat::Screen},
        // The key light's quad comes in clip space, with no texture coordinate of its own; the
        // shadowed key lights place each pixel in the world from its clip position.
        {"GLOBAL_KEY_LIGHT",
         "Global_LightBuffer_KeyLight",
         {{"Default", "light_quad.vsa", "key_light.psa", {0}, Screen()}},
         VertexFormat::Screen},
        {"GLOBAL_KEY_LIGHT_SHADOW",
         "Global_LightBuffer_KeyLightShadow",
         {{"Default", "light_quad.vsa", "key_light_shadow.psa", {0}, Screen()}},
         VertexFormat::Screen},
        {"GLOBAL_KEY_LIGHT_SINGLE",
         "Global_LightBuffer_KeyLightSingleShadow",
         {{"Default", "light_quad.vsa", "key_light_single.psa", {0}, Screen()}},
         VertexFormat::Screen},
        // The headlight beams: the projector frustum's box, or the quad when the camera stands in
        // the beam, both through the one beam program.
        LocalLight("GLOBAL_LIGHT_VOLUME", "Global_LightBuffer_Volume", "light_headlight.psa", "light_headlight.psa"),
        // The point, cop and spot lights: a light's volume mesh, and the full-screen quad of the
        // lights that hold the camera, one to four at once (a shader for each count), whose
        // corners come in clip space as the key light's do. The volume's vertex program hands
        // on the clip position as the quad's does.
        PointLight("GLOBAL_LIGHT_POINT1", "Global_LightBuffer_Point", "light_quad_point1.psa"),
        PointLight("GLOBAL_LIGHT_POINT2", "Global_LightBuffer_Point2", "light_quad_point2.psa"),
        PointLight("GLOBAL_LIGHT_POINT3", "Global_LightBuffer_Point3", "light_quad_point3.psa"),
        PointLight("GLOBAL_LIGHT_POINT4", "Global_LightBuffer_Point4", "light_quad_point4.psa"),
        SpotLight("GLOBAL_LIGHT_SPOT1", "Global_LightBuffer_Cone", "light_quad_spot1.psa"),
        SpotLight("GLOBAL_LIGHT_SPOT2", "Global_LightBuffer_Cone2", "light_quad_spot2.psa"),
        SpotLight("GLOBAL_LIGHT_SPOT3", "Global_LightBuffer_Cone3", "light_quad_spot3.psa"),
        SpotLight("GLOBAL_LIGHT_SPOT4", "Global_LightBuffer_Cone4", "light_quad_spot4.psa"),
        {"GLOBAL_BLUR", "Global_SeparableGaussian", {Quad("gaussian_blur.psa")}, VertexFormat::Screen},
        {"GLOBAL_BLOB_SHADOW",
         "Global_BlobbyCarShadow",
         {{"Default", "world_uv.vsa", "blob_shadow.psa", {0}, Blended(PassBlend::Alpha, true)}},
         VertexFormat::Screen},
        {"GLOBAL_SKY", "Global_Sky", {{"Default", "sky.vsa", "sky.psa", {0}, Tested()}}, VertexFormat::Sky},
        {"GLOBAL_TEXT", "Global_Text", {Text("text.psa", PassBlend::Alpha)}, VertexFormat::Glyph},
        {"GLOBAL_TEXT_EFFECT", "Global_Text_Effect", {Text("text_effect.psa", PassBlend::Alpha)}, VertexFormat::Glyph},
        {"GLOBAL_TEXT_ADDITIVE", "Global_Text_Additive", {Text("text.psa", PassBlend::Additive)}, VertexFormat::Glyph},
        // The UI's materials, at the UI's plain and masked techniques; a video draws the movie's
        // frame at technique 12.
        {"GLOBAL_UI",
         "Plisk_Generic",
         {{"Default", "text.vsa", "ui_generic.psa", {10, 11}, Blended(PassBlend::Alpha, false)},
          {"Video", "text.vsa", "ui_video.psa", {12}, Blended(PassBlend::Alpha, false)}},
         VertexFormat::Glyph},
    };
    return shaders;
}

const char* const kGlobalTextureNames[3] = {
    "gamedb://vornex/Sandlot/GlobalTextures/wetroad_puddle_map.tga?ID=669000",
    "gamedb://vornex/Sandlot/GlobalTextures/cloud1density.tga?ID=7665",
    "gamedb://vornex/Sandlot/GlobalTextures/ReferenceImage.tga?ID=234008",
};

const std::vector<GlobalMaterialSource>& GlobalMaterials()
{
    static const std::vector<GlobalMaterialSource> materials = {
        {"gamedb://vornex/GlobalMaterials/BlobbyCarShadow.Material?ID=5094", "GLOBAL_BLOB_SHADOW"},
        {"gamedb://vornex/GlobalMaterials/Blit2D?ID=263003", "GLOBAL_BLIT"},
        {"gamedb://vornex/GlobalMaterials/Blit2D_GammaCorrection?ID=263026", "GLOBAL_BLIT_GAMMA"},
        {"gamedb://vornex/GlobalMaterials/Blit2D_AlphaAsColour?ID=263029", "GLOBAL_BLIT_ALPHA"},
        {"gamedb://vornex/GlobalMaterials/Blit2D_AutomaticExposureMeter?ID=226045", "GLOBAL_BLIT_EXPOSURE"},
        {"gamedb://vornex/GlobalMaterials/DebugIrradianceIn2d.Material?ID=5095", "GLOBAL_BLIT"},
        {"gamedb://vornex/GlobalMaterials/LightBuffer_Point?ID=225001", "GLOBAL_LIGHT_POINT1"},
        {"gamedb://vornex/GlobalMaterials/LightBuffer_Point2?ID=628018", "GLOBAL_LIGHT_POINT2"},
        {"gamedb://vornex/GlobalMaterials/LightBuffer_Point3?ID=628019", "GLOBAL_LIGHT_POINT3"},
        {"gamedb://vornex/GlobalMaterials/LightBuffer_Point4?ID=628005", "GLOBAL_LIGHT_POINT4"},
        {"gamedb://vornex/GlobalMaterials/LightBuffer_Cone?ID=225000", "GLOBAL_LIGHT_SPOT1"},
        {"gamedb://vornex/GlobalMaterials/LightBuffer_Cone2?ID=628007", "GLOBAL_LIGHT_SPOT2"},
        {"gamedb://vornex/GlobalMaterials/LightBuffer_Cone3?ID=628017", "GLOBAL_LIGHT_SPOT3"},
        {"gamedb://vornex/GlobalMaterials/LightBuffer_Cone4?ID=628004", "GLOBAL_LIGHT_SPOT4"},
        {"gamedb://vornex/GlobalMaterials/LightBuffer_Cop?ID=628030", "GLOBAL_LIGHT_POINT1"},
        {"gamedb://vornex/GlobalMaterials/LightBuffer_Cop2?ID=628031", "GLOBAL_LIGHT_POINT2"},
        {"gamedb://vornex/GlobalMaterials/LightBuffer_Cop3?ID=628032", "GLOBAL_LIGHT_POINT3"},
        {"gamedb://vornex/GlobalMaterials/LightBuffer_Cop4?ID=628033", "GLOBAL_LIGHT_POINT4"},
        {"gamedb://vornex/GlobalMaterials/LightBuffer_KeylightAndAmbient?ID=225002", "GLOBAL_KEY_LIGHT_SHADOW"},
        {"gamedb://vornex/GlobalMaterials/LightBuffer_KeyLightAndAmbient_NoSpecular?ID=263043",
         "GLOBAL_KEY_LIGHT_SHADOW"},
        {"gamedb://vornex/GlobalMaterials/LightBuffer_KeylightAndAmbient_NoShadow?ID=263016", "GLOBAL_KEY_LIGHT"},
        {"gamedb://vornex/GlobalMaterials/LightBuffer_KeyLightAndAmbient_SingleCSM?ID=263032",
         "GLOBAL_KEY_LIGHT_SINGLE"},
        {"gamedb://vornex/GlobalMaterials/LightBuffer_KeyLightAndAmbient_SingleCSM_NoSpecular?ID=263044",
         "GLOBAL_KEY_LIGHT_SINGLE"},
        {"gamedb://vornex/GlobalMaterials/LightBuffer_KeylightAndAmbient_ProjectedShadowTexture?ID=226085",
         "GLOBAL_KEY_LIGHT"},
        {"gamedb://vornex/GlobalMaterials/LightBuffer_KeylightAndAmbient_ProjectedShadowTexture_LowQuality?ID=226135",
         "GLOBAL_KEY_LIGHT"},
        {"gamedb://vornex/GlobalMaterials/LightBuffer_Headlight_LowBeam?ID=225016", "GLOBAL_LIGHT_VOLUME"},
        {"gamedb://vornex/GlobalMaterials/LightBuffer_Headlight_HighBeam?ID=225017", "GLOBAL_LIGHT_VOLUME"},
        {"gamedb://vornex/GlobalMaterials/SeparableGaussian_2d?ID=263013", "GLOBAL_BLUR"},
        {"gamedb://vornex/GlobalMaterials/GBufferComposite?ID=287047", "GLOBAL_COMPOSITE"},
        {"gamedb://vornex/GlobalMaterials/GBufferCompositeNoFog?ID=263038", "GLOBAL_COMPOSITE_NOFOG"},
        {"gamedb://vornex/GlobalMaterials/GBufferCompositeDepthWrite?ID=263048", "GLOBAL_COMPOSITE_DEPTHWRITE"},
        {"gamedb://vornex/GlobalMaterials/GBufferCompositeRearViewMirror?ID=226110", "GLOBAL_COMPOSITE"},
        {"gamedb://vornex/GlobalMaterials/Blit2D_ClearGBuffer?ID=263035", "GLOBAL_CLEAR_GBUFFER"},
        {"gamedb://vornex/GlobalMaterials/New_Sky?ID=562018", "GLOBAL_SKY"},
        {"gamedb://vornex/GlobalMaterials/BlitBilateralUpsample?ID=234309", "GLOBAL_BLIT"},
        {"gamedb://vornex/GlobalMaterials/Text?ID=298010", "GLOBAL_TEXT"},
        {"gamedb://vornex/GlobalMaterials/Text_Bold?ID=298014", "GLOBAL_TEXT"},
        {"gamedb://vornex/GlobalMaterials/Text_DropShadow?ID=298017", "GLOBAL_TEXT_EFFECT"},
        {"gamedb://vornex/GlobalMaterials/Text_Bold_DropShadow?ID=298022", "GLOBAL_TEXT_EFFECT"},
        {"gamedb://vornex/GlobalMaterials/Text_Outline?ID=298025", "GLOBAL_TEXT_EFFECT"},
        {"gamedb://vornex/GlobalMaterials/Text_Glow?ID=232315", "GLOBAL_TEXT_EFFECT"},
        {"gamedb://vornex/GlobalMaterials/Text_Additive?ID=232578", "GLOBAL_TEXT_ADDITIVE"},
    };
    return materials;
}

GeneratedTexture GlobalTexture(uint32_t index)
{
    const uint32_t sizes[3] = {32, 64, 16};
    const uint32_t n = sizes[index < 3 ? index : 0];
    GeneratedTexture t{n, n, std::vector<uint32_t>(size_t(n) * n, 0)};
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x)
        {
            const float u = float(x) / float(n), v = float(y) / float(n);
            float value = 0;
            if (index == 0)
                // Puddles: round patches where two waves meet above a level.
                value = std::fmax(0.0f, std::sin(6.2831853f * 2 * u) * std::sin(6.2831853f * 2 * v));
            else if (index == 1)
                // Clouds: three waves of different lengths crossing.
                value = 0.5f + 0.25f * std::sin(6.2831853f * (3 * u + v)) + 0.25f * std::sin(6.2831853f * (u - 2 * v)) *
                                    std::cos(6.2831853f * 5 * u);
            else
                // The reference image: grey steps across, lighter down.
                value = (std::floor(u * 8) / 7.0f) * 0.5f + v * 0.5f;
            const uint32_t g = uint32_t(std::lround(std::fmin(1.0f, std::fmax(0.0f, value)) * 255.0f));
            t.texels[size_t(y) * n + x] = 0xFF000000u | g << 16 | g << 8 | g;
        }
    return t;
}

namespace
{
Bundle TextureDictionary()
{
    Bundle b{kGlobalTextureDictionaryPath, true, {}};
    for (uint32_t i = 0; i < 3; ++i)
    {
        const GeneratedTexture t = GlobalTexture(i);
        b.resources.push_back(RasterRecord(kGlobalTextureNames[i], t.width, t.height, kTextureFormat, t.texels));
    }
    return b;
}

// The materials alone: their table has room for no programs, and finds their shaders in the
// shader bundle's table.
Bundle MaterialDictionary()
{
    Bundle b{kGlobalMaterialDictionaryPath, true, {}};
    for (const GlobalMaterialSource& m : GlobalMaterials())
        b.resources.push_back(MaterialRecord(m.name, std::string(m.shader) + "_MESH_SHADER"));
    for (Resource& r : UIMaterialRecords())
        b.resources.push_back(std::move(r));
    return b;
}

// A record of the post-processing bundle: a 32-byte head, then its fields.
Resource PostFxRecord(const std::string& name, uint32_t bytes)
{
    Resource r{name, kRenderPlainType, 0, {}, {}, {}, {}};
    r.main.assign(bytes, 0);
    return r;
}

} // namespace

Resource ColourCubeRecord(const std::string& name, const ColourCubeTexel& texel)
{
    // The edge, the texels' offset (made their address by the load), eight bytes not read; then
    // the texels, x fastest, then y, then z.
    Resource cube{name, kColourCubeType, 0, {}, {}, {}, {}};
    cube.main.assign(16 + 3 * kColourCubeEdge * kColourCubeEdge * kColourCubeEdge, 0);
    Put32(cube.main, 0, kColourCubeEdge);
    Put32(cube.main, 4, 16);
    uint32_t at = 16;
    for (uint32_t z = 0; z < kColourCubeEdge; ++z)
        for (uint32_t y = 0; y < kColourCubeEdge; ++y)
            for (uint32_t x = 0; x < kColourCubeEdge; ++x)
            {
                const std::array<uint8_t, 3> rgb = texel(x, y, z);
                for (const uint8_t c : rgb)
                    cube.main[at++] = c;
            }
    return cube;
}

std::array<uint8_t, 3> NeutralCubeTexel(uint32_t x, uint32_t y, uint32_t z)
{
    // Grid step i holds i / 15 of full, so a colour looks itself up.
    return {uint8_t(x * 17), uint8_t(y * 17), uint8_t(z * 17)};
}

namespace
{
Bundle PostFxBundle()
{
    // The root: the array of definition handles at 48 (its address at 32), one of them.
    Resource root = PostFxRecord("POSTFX_ROOT", 56);
    root.id = NumberedIdOf(kPostFxRootNumber);
    Put32(root.main, 32, 48);
    Put32(root.main, 36, 1);
    root.references = {32};
    root.imports = {{"POSTFX_NEUTRAL", 48, true}};

    // The definition: no condition, blend factor or weight target (texts pointing at the empty
    // text at 208), its settings, one shaping record of mode 0 (at 120) for every block, a first
    // colour-cube record (at 160) naming the neutral cube and no second one, an initial weight
    // of 1, immediate.
    constexpr uint32_t kShapingAt = 120, kCubeAt = 160, kEmptyTextAt = 208;
    Resource definition = PostFxRecord("POSTFX_NEUTRAL", kEmptyTextAt + 16);
    for (const uint32_t text : {32u, 56u, 64u})
        Put32(definition.main, text, kEmptyTextAt - text);
    for (const uint32_t shaping : {72u, 80u, 92u, 96u, 108u})
        Put32(definition.main, shaping, kShapingAt);
    Put32(definition.main, 84, kCubeAt);
    const uint64_t cubeId = ResourceIdOf(kNeutralColourCubeName);
    Put32(definition.main, kCubeAt + 32, uint32_t(cubeId));
    Put32(definition.main, kCubeAt + 36, uint32_t(cubeId >> 32));
    PutF32(definition.main, 104, 1.0f);
    definition.main[112] = 1; // bloom
    definition.main[113] = 1; // depth of field
    definition.main[114] = 1; // motion blur
    // The lens too: the frame's vignette multiplies by the blended inner colour, which an entry
    // that leaves the lens alone keeps at 0.
    definition.main[115] = 1;
    definition.references = {72, 80, 84, 92, 96, 108};
    definition.imports = {{"POSTFX_NEUTRAL_SETTINGS", 40, true}};

    // The settings: bloom at 64, depth of field at 160, motion blur at 208, lens at 272.
    constexpr uint32_t kBloomAt = 64, kFocusAt = 160, kMotionAt = 208, kLensAt = 272;
    Resource settings = PostFxRecord("POSTFX_NEUTRAL_SETTINGS", kLensAt + 128);
    Put32(settings.main, 32, kBloomAt);
    Put32(settings.main, 36, kFocusAt);
    Put32(settings.main, 40, kMotionAt);
    Put32(settings.main, 48, kLensAt);
    settings.references = {32, 36, 40, 48};
    // Bloom on the bright: a white bloom colour, no darkening (floor 1), a luminance key of 1, a
    // threshold of 0.6 (squared: 0.36 of full luminance, which the noon sky passes a little and
    // white passes whole) and higher ones for the two smaller levels, and level weights falling
    // from the sharpest to the widest.
    for (const uint32_t colour : {32u, 36u, 40u})
        PutF32(settings.main, kBloomAt + colour, 1.0f);
    PutF32(settings.main, kBloomAt + 48, 1.0f);
    PutF32(settings.main, kBloomAt + 52, 1.0f);
    PutF32(settings.main, kBloomAt + 76, 0.6f);
    PutF32(settings.main, kBloomAt + 84, 0.7f);
    PutF32(settings.main, kBloomAt + 80, 0.8f);
    PutF32(settings.main, kBloomAt + 72, 1.0f);
    PutF32(settings.main, kBloomAt + 64, 0.8f);
    PutF32(settings.main, kBloomAt + 56, 0.6f);
    // Depth of field on: an amount above 0, focused 40 m ahead through a 35 mm lens.
    PutF32(settings.main, kFocusAt + 32, 0.5f);
    PutF32(settings.main, kFocusAt + 36, 40.0f);
    PutF32(settings.main, kFocusAt + 40, 35.0f);
    // Motion blur's amounts (1, 1, 0, 0): the composite smears each pixel along its whole motion
    // over the last frame. The block's switch stays off, so the game's blur is the one that
    // shimmers with the heat haze; the plain blur is left to the photo mode. A lens without
    // vignette (white inside and out), its last values (0, 1, 2, 0).
    PutF32(settings.main, kMotionAt + 48, 1.0f);
    PutF32(settings.main, kMotionAt + 44, 1.0f);
    for (const uint32_t white : {48u, 52u, 56u, 64u, 68u, 72u})
        PutF32(settings.main, kLensAt + white, 1.0f);
    PutF32(settings.main, kLensAt + 32, 0.5f);
    PutF32(settings.main, kLensAt + 36, 0.5f);
    PutF32(settings.main, kLensAt + 80, 1.0f);
    PutF32(settings.main, kLensAt + 84, 1.0f);
    PutF32(settings.main, kLensAt + 104, 1.0f);
    PutF32(settings.main, kLensAt + 100, 2.0f);
    return {kPostFxBundlePath, true,
            {ColourCubeRecord(kNeutralColourCubeName, NeutralCubeTexel), settings, definition, root}};
}
} // namespace

std::vector<Resource> GlobalShaderRecords()
{
    std::vector<Resource> out;
    for (const GlobalShaderSource& s : GlobalShaders())
        for (Resource& r : ShaderRecords(s.prefix, s.name, s.passes, s.format))
            out.push_back(std::move(r));
    return out;
}

std::vector<Bundle> BuildGlobalRenderDataSet()
{
    return {TextureDictionary(), MaterialDictionary(), PostFxBundle()};
}

bool WriteGlobalRenderData(const std::string& folder, std::string* error)
{
    return CheckShaderSources(error) && WriteBundles(folder, BuildGlobalRenderDataSet(), error);
}
} // namespace WorldData
