#pragma once
// Text records of name=value fields, one after another with a divider between them (newline by
// default). Each typed writer replaces a field of the same name, appends the new one at the end
// and keeps the record terminated within its buffer; each reader decodes a value found by
// TagFieldFind and gives a default when the field is absent. Names compare without regard to
// letter case and start a record or follow a character at or below space; a value ends at the
// first character below '!' except between double quotes. '%' and two hex digits stand for a
// byte, "%%" for '%'.
#include <cstdint>

// Sets the module-wide divider and gives the old one.
char TagFieldDivider(char divider);

// Writers: the new record length, or -1 when the field does not fit (the record is left as it
// was). A null name writes the value alone.
int32_t TagFieldSetRaw(char* record, int32_t size, const char* name, const char* value);
int32_t TagFieldSetString(char* record, int32_t size, const char* name, const char* value);
int32_t TagFieldSetNumber(char* record, int32_t size, const char* name, int32_t value);
int32_t TagFieldSetNumber64(char* record, int32_t size, const char* name, int64_t value);
int32_t TagFieldSetFlags(char* record, int32_t size, const char* name, uint32_t flags);
int32_t TagFieldSetAddress(char* record, int32_t size, const char* name, uint32_t address);
int32_t TagFieldSetToken(char* record, int32_t size, const char* name, uint32_t token);
int32_t TagFieldSetBinary(char* record, int32_t size, const char* name, const uint8_t* data, int32_t length);
int32_t TagFieldSetBinary7(char* record, int32_t size, const char* name, const uint8_t* data, int32_t length);
int32_t TagFieldSetFloat(char* record, int32_t size, const char* name, float value);
// seconds since 1970, 0 meaning now.
int32_t TagFieldSetDate(char* record, int32_t size, const char* name, uint32_t seconds);
int32_t TagFieldSetDateParts(char* record, int32_t size, const char* name, int32_t year, int32_t month, int32_t day,
                             int32_t hour, int32_t minute, int32_t second, int32_t minusSeconds);
int32_t TagFieldSetStructure(char* record, int32_t size, const char* name, const char* format, const void* data,
                             int32_t dataSize);

// Record operations. Find gives the value after "name=" or null.
const char* TagFieldFind(const char* record, const char* name);
const char* TagFieldFind2(const char* record, const char* prefix, const char* name);
const char* TagFieldFindIdx(const char* record, const char* name, int32_t index);
// The value of the first field at or after text, its name copied into name (size bytes, may be
// null); null when there is none. Pass the value given to move on.
const char* TagFieldFindNext(const char* text, char* name, int32_t size);
// 1 when a field was removed, else 0.
int32_t TagFieldDelete(char* record, const char* name);
// 1 when renamed, 0 when there is no such field, -1 when the new name does not fit.
int32_t TagFieldRename(char* record, int32_t size, const char* oldName, const char* newName);
// Removes every field named in names (separated by commas or blanks): the number removed.
int32_t TagFieldDeleteList(char* record, const char* names);
// Every run of control characters becomes one divider; the length.
int32_t TagFieldNormalize(char* record, char divider);
// Several fields in one call ('~' appends, ',' continues the last field, '#' a decimal, %s %d %t
// %a %f %e %i %x %r values, a blank a divider): the characters written.
int32_t TagFieldFormat(char* record, int32_t size, const char* format, ...);

// Readers take the value TagFieldFind gave (null when absent).
int32_t TagFieldGetRaw(const char* value, char* buffer, int32_t size, const char* defaultText);
// The decoded length; with a null buffer only the length.
int32_t TagFieldGetString(const char* value, char* buffer, int32_t size, const char* defaultText);
int32_t TagFieldGetNumber(const char* value, int32_t defaultValue);
uint32_t TagFieldGetFlags(const char* value, uint32_t defaultValue);
uint32_t TagFieldGetAddress(const char* value, uint32_t defaultValue);
uint32_t TagFieldGetToken(const char* value, uint32_t defaultValue);
// Bytes written (with a null buffer the byte count); 0 when absent or not binary.
int32_t TagFieldGetBinary(const char* value, uint8_t* buffer, int32_t size);
float TagFieldGetFloat(const char* value, float defaultValue);
// Seconds since 1970; a default of 0 means now.
uint32_t TagFieldGetDate(const char* value, uint32_t defaultValue);
// 0, or -1 when the value gives no time.
int32_t TagFieldGetDateParts(const char* value, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                             int32_t* minute, int32_t* second, int32_t plusSeconds);
// Zero-fills the structure and reads the items the format names: the items read.
int32_t TagFieldGetStructure(const char* value, const char* format, void* data, int32_t dataSize);
// The index-th item (from 0) of a value whose items are separated by delimiter; its length.
int32_t TagFieldGetDelim(const char* value, char* buffer, int32_t size, int32_t index, char delimiter,
                         const char* defaultText);
