#pragma once
// Reads XML in place, on zero-terminated text, without building a tree. An element is named by a
// pointer to its '<'; a path finds one ("root.item", ".child" among the children of an element,
// a trailing '.' for the position of its content, "%*" for any run of characters in a name);
// the getters copy or convert an element's content or an attribute's value. Nothing is
// allocated, and every function takes a null element (giving its "not found" value or the
// caller's default). Declarations and comments are passed over.
#include <cstdint>

// The element's '<', or with a trailing '.' in the path the start of its content; null when none.
const char* XmlFindElement(const char* text, const char* path);
// The next element (scanning forward among the following siblings) with the same tag name.
const char* XmlNextElement(const char* element);
// The first non-blank character after the element, declaration or comment; null at the end.
const char* XmlSkipElement(const char* element);

// The content (entities decoded, CDATA raw, blanks trimmed) into buffer: its length. The default
// when the element is missing or empty; -1 with no buffer, a size below 1, or nothing to copy.
int32_t XmlContentText(const char* element, char* buffer, int32_t size, const char* defaultText);
// Signed decimal content; the default when missing or empty.
int32_t XmlContentInteger(const char* element, int32_t defaultValue);
// The first word's last four characters packed into 32 bits over spaces ("ab" is 0x20206162);
// 0x20202020 for blank content; the default when missing.
uint32_t XmlContentToken(const char* element, uint32_t defaultValue);
// A date and time ("2024-05-01T12:30:00") as seconds since 1970; the default when missing or
// out of range.
uint32_t XmlContentDate(const char* element, uint32_t defaultValue);
// A dotted IPv4 address, most significant part first; the default when not four parts.
uint32_t XmlContentAddress(const char* element, uint32_t defaultValue);
// Bytes from hexadecimal pairs: their count (with a null buffer, the count the text holds); 0 when
// missing, -1 for a negative size.
int32_t XmlContentBytes(const char* element, uint8_t* buffer, int32_t size);

// The attribute's value (quotes removed, entities decoded); names match exactly.
int32_t XmlAttribText(const char* element, const char* name, char* buffer, int32_t size, const char* defaultText);
// Signed decimal, or "true" 1 and "false" 0 in any letter case.
int32_t XmlAttribInteger(const char* element, const char* name, int32_t defaultValue);
uint32_t XmlAttribToken(const char* element, const char* name, uint32_t defaultValue);
uint32_t XmlAttribDate(const char* element, const char* name, uint32_t defaultValue);

// Seconds since 1970 broken into UTC fields (each output optional; month 1 to 12); 0, or -1 when
// the time cannot be converted.
int32_t XmlDateFields(uint32_t seconds, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                      int32_t* minute, int32_t* second);
