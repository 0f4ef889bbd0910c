#pragma once
// The game's text formatter behind SignInServices::format: numbers as number parameters (with
// the integer mark), text ids as string parameters. Inline, so that it stays out of the unity
// batches whose least feedback queues name the same parameter classes.
#include <algorithm>
#include <cstdint>

#include "ui/managers/localised_text_formatter.h"
#include "ui/viewmodels/sign_in_params_view_model.h"

namespace DovViewModels
{
inline void FormatSignInText(const LocalisedTextFormatter& formatter, FixedWideString& out, uint32_t formatId,
                      const SignInFormatValue* values, uint32_t count)
{
    constexpr uint32_t kMaxValues = 3;
    NumberMessageParameter numbers[kMaxValues];
    StringIdMessageParameter ids[kMaxValues];
    UIMessageParameter* parameters[kMaxValues] = {};
    count = std::min(count, kMaxValues);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (values[i].isText != 0)
        {
            ids[i].Set(values[i].name, values[i].textId);
            parameters[i] = &ids[i];
            continue;
        }
        numbers[i].Set(values[i].name, float(values[i].number), 0);
        numbers[i].integer = values[i].integerMark;
        parameters[i] = &numbers[i];
    }
    formatter.Format(out, formatId, parameters, count);
}
} // namespace DovViewModels
