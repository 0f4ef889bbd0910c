// The terms of service and privacy texts the online service sends, split into display chunks:
// the input is the text as it arrives in the receive buffer (which it may fill without an end),
// then as an ordinary text, with a buffer size from the server's setting.
#include "core/memory/memory_heap.h"
#include "fuzz/fuzz_harness.h"
#include "ui/viewmodels/sign_in_params_view_model.h"

#include <cstring>
#include <memory>

namespace
{
using DovViewModels::SignInParamsViewModel;
using DovViewModels::SignInServices;
using DovViewModels::SignInTextLines;

constexpr uint32_t kHeapBytes = 6 * 1024 * 1024;

void CheckLines(const SignInTextLines& lines, uint32_t textLength)
{
    DOV_FUZZ_CHECK(lines.count >= 0 && lines.count <= lines.capacity);
    uint64_t total = 0;
    for (int32_t i = 0; i < lines.count; ++i)
    {
        const FixedWideString* line = lines.Get(uint32_t(i));
        DOV_FUZZ_CHECK(line != nullptr && line->GetText() != nullptr);
        const uint32_t length = line->GetLength();
        DOV_FUZZ_CHECK(length + 1 == line->GetCapacity());
        for (uint32_t c = 0; c < length; ++c)
            DOV_FUZZ_CHECK(line->GetText()[c] != 0x00AE && line->GetText()[c] != 0x00A9);
        total += length;
    }
    DOV_FUZZ_CHECK(total <= textLength);
    DOV_FUZZ_CHECK(lines.Get(uint32_t(lines.count)) == nullptr);
}

void Run(const uint8_t* data, size_t size)
{
    static std::unique_ptr<uint8_t[]> block(new uint8_t[kHeapBytes]);
    MemoryHeap heap;
    DOV_FUZZ_CHECK(heap.Init(block.get(), kHeapBytes));
    const uint32_t fresh = heap.GetLargestFreeBlock(1);
    dovfuzz::Input in(data, size);
    const int32_t setting = int32_t(in.U32());
    const bool useSetting = in.Bool();
    SignInServices services;
    services.serverSetting = [setting, useSetting](const char*, int32_t* value) {
        *value = setting;
        return useSetting;
    };
    {
        SignInParamsViewModel params;
        params.Init(&services);
        params.TextHeap = &heap;
        const uint32_t bufferBytes = params.TermsBufferSize();
        DOV_FUZZ_CHECK(bufferBytes >= SignInParamsViewModel::kMinTermsBufferSize &&
                       bufferBytes <= SignInParamsViewModel::kMaxTermsBufferSize);
        const std::string rest = in.Rest();

        // As received: the bytes copied into the receive buffer, as many as fit.
        params.AllocateTofSBuffer();
        DOV_FUZZ_CHECK(params.TofSBuffer != nullptr);
        std::memcpy(params.TofSBuffer, rest.data(), rest.size() < bufferBytes ? rest.size() : bufferBytes);
        params.SetTofSText(reinterpret_cast<const char*>(params.TofSBuffer));
        CheckLines(params.TofSLines, bufferBytes - 1);
        params.FreeTofSBuffer();

        // As a text of its own, twice, so the second split replaces the first.
        size_t length = 0;
        const std::unique_ptr<char[]> text = dovfuzz::ExactText(rest.data(), rest.size(), &length);
        params.SetPrivacyText(text.get());
        params.SetPrivacyText(text.get());
        CheckLines(params.PrivacyLines, uint32_t(length < bufferBytes ? length : bufferBytes - 1));
        params.OnPageEntered("ReviewT&C");
        DOV_FUZZ_CHECK(params.TofSLines.count == 0 && params.PrivacyLines.count == 0);
    }
    // Everything went back to the heap (the fast bins merged first).
    DOV_FUZZ_CHECK(heap.GetLargestFreeBlock(1) == fresh);
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    const auto seed = [&seeds](uint32_t setting, bool use, const std::string& text) {
        std::string s;
        dovfuzz::PutU32(s, setting);
        dovfuzz::PutU8(s, use ? 1 : 0);
        seeds.push_back(s + text);
    };
    seed(0, false, "Terms\nof\nservice. \xAE and \xA9\n" + std::string(150, 'a') + "\n" + std::string(60, 'b'));
    seed(5000, true, std::string(2100, 'c') + ". tail");
    seed(4096, true, std::string(50, 'd') + "\n" + std::string(500, 'e') + "\n\n\n");
    seed(0xFFFFFFFF, true, std::string(6000, 'f'));
    seed(140000, true, "x");
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(sign_in_terms, Run, Seeds)
