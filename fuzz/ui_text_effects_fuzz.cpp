// Effect lists come from the layout definitions of UI bundles: parse any text into tracks.
#include "fuzz/fuzz_harness.h"
#include "ui/managers/ui_layout_manager.h"

#include <memory>
#include <string>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    size_t length = 0;
    const std::unique_ptr<char[]> text = dovfuzz::ExactText(data, size, &length);
    AnimationTrackList list;
    ParseTextEffects(text.get(), list);
    // The count is checked first because the loop below indexes the records with it.
    DOV_FUZZ_CHECK(list.count <= AnimationTrackList::kCapacity);
    for (uint32_t i = 0; i < list.count; ++i)
        DOV_FUZZ_CHECK(list.records[i].parameters.GetLength() <= 63);
}

std::vector<std::string> Seeds()
{
    // The seeds go from well-formed lists to an empty argument between commas, numbers of 1e30,
    // bare brackets and an effect whose bracket never closes.
    return {"FADE(0,500,IN)",
            "FADE(0,500,IN), MOVE(100, 250, 10, 20, EASEIN), SCALE(1.5,2,,NOISERANDOM)",
            "ROTATE(0,1000,90,EASEINOUT,NOISEOUT),TINT(5,5,HUD_RED)",
            "FADE(1e30,-1e30,x,EASE,NOISE)",
            "((((,,,))))",
            "FADE(1,2"};
}
} // namespace

DOV_FUZZ_HARNESS(ui_text_effects, Run, Seeds)
