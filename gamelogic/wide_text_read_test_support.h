#pragma once
// Tests: a bound wide text read as a screen reads it, through the wide-text binding reader.
#include <string>

#include "core/text/fixed_wide_string.h"
#include "resource/binding/binding_manager.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/typed_binding_readers.h"

namespace wide_text_read_test
{
// The text at the path, or "<none>" when the reader gives no text.
inline std::u16string ReadWideText(DovBinding::BindingManager& manager, const char* field)
{
    DovBinding::BindingPath path;
    path.Parse(field, &manager);
    const FixedWideString* text = nullptr;
    DovBinding::WideTextBindingReader reader(&path, &manager);
    reader.Read(&text);
    return text != nullptr && text->GetText() != nullptr ? std::u16string(text->GetText()) : u"<none>";
}
} // namespace wide_text_read_test
