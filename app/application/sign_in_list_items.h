#pragma once
// The items of a sign-in screen's list as its list bundle holds them: a game-data table whose
// records are data-definition records with the fields "Value" (a text) and "DisplayString" (a
// text id), as the screen's list and date controls show them. The list comes from a bundle on
// disk: every read stays inside its resource, and an item that cannot be read is left out.
#include <cstdint>

#include "resource/loader/resource_handle.h"
#include "ui/viewmodels/sign_in_controls.h"

namespace FlowSignIn
{
class SignInListTable final : public DovViewModels::SignInListItems
{
public:
    static constexpr uint32_t kMaxItems = DovViewModels::SignInListSource::kMaxItems;
    // The longest value kept, in bytes without its terminator.
    static constexpr uint32_t kValueBytes = 31;

    // Takes the items of the table (the first kMaxItems readable ones); an empty list for a
    // resource that is no table. The list's bytes are copied: the table may go afterwards.
    void Read(const DovResource::THandle& list);
    void Clear() { m_count = 0; }

    uint32_t Count() const override { return m_count; }
    const char* Value(uint32_t i) const override { return i < m_count ? m_values[i] : nullptr; }
    uint32_t DisplayId(uint32_t i) const override { return i < m_count ? m_ids[i] : 0; }

private:
    char m_values[kMaxItems][kValueBytes + 1] = {};
    uint32_t m_ids[kMaxItems] = {};
    uint32_t m_count = 0;
};
} // namespace FlowSignIn
