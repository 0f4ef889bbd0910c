#pragma once
// The records of a sign-in error list as its list bundle holds them: a game-data table whose
// records are data-definition records with the fields "ErrorEnum", "DefaultError", "Title",
// "Description", "Prompts", "Icon", "Button1", "Button2" and "DefaultButton". The list comes
// from a bundle on disk: every read stays inside its resource, and a record that cannot be read
// is no record.
#include <cstdint>

#include "flow/behaviours/flow_online_links.h"
#include "resource/loader/resource_handle.h"

namespace FlowSignIn
{
// The records the list's table names and can be walked; 0 for a list that is no table.
uint32_t ErrorRecordCount(const DovResource::THandle& list);
// Record `index`, its fields absent from its definition read as 0; false, `out` untouched, when
// there is no such record or it has no "ErrorEnum". The button exit points are not part of these
// records: the buttons leave through "CONTINUE" and "CANCEL".
bool ReadErrorRecord(const DovResource::THandle& list, uint32_t index, FlowSignInErrorRecord& out);
} // namespace FlowSignIn
