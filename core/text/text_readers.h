#pragma once
#include <cstdint>

// Appends source to the end of destination while fewer than capacity - 1 characters are in it,
// fewer than limit have been copied and the source has not ended; always terminates. A null
// destination does nothing; a null source appends "<null>". Returns the new end.
char* BoundedAppend(char* destination, const char* source, uint32_t limit, uint32_t capacity);

// Copies a terminated string.
void CopyString(const char* source, char* destination);

// Builds a text in a caller's buffer; the text is always terminated within the capacity.
class StringBuilder
{
public:
    StringBuilder(char* buffer, uint32_t capacity);

    void Append(const char* text);
    void AppendN(const char* text, uint32_t count);

    const char* GetText() const { return m_buffer; }

private:
    char* m_buffer;
    uint32_t m_capacity;
};

// Walks the lines of a text in memory, skipping empty lines and lines that begin with "//".
// Lines end at their first CR or LF and are not terminated in place.
class TextLineReader
{
public:
    // size: characters of the text before its terminator.
    TextLineReader(const char* text, uint32_t size);

    void Rewind() { m_cursor = m_start; }
    // Start of the next line with content; at the end, a pointer at the terminator.
    const char* NextLine();
    // Start of the first token of text (after leading delimiters); next receives the start of
    // the token after it, or the end of the text. The text is not changed.
    static const char* SplitToken(const char* text, const char** next, const char* delimiters);

private:
    const char* m_start;
    const char* m_cursor;
    uint32_t m_size;
};

// Key and value reader of small settings texts such as the SKU file ("SKU = value").
class TokenReader
{
public:
    TokenReader() { Init(1); }

    // Clears every field and sets whether " \t\r" is dropped.
    void Init(uint8_t dropWhitespace);
    // Separators "=\n"; dropped " \t\r" when whitespace is dropped, else none.
    void SetText(const char* text);
    // Explicit sets; dropping whitespace replaces the dropped set with " \t\r".
    void SetText(const char* text, const char* separators, const char* dropped);

    // Reads the next token into out (at most size - 1 characters, terminated); dropped
    // characters are skipped wherever they occur and the separator after the token is consumed.
    // True when text remains after the token.
    bool ReadToken(char* out, uint32_t size);
    // True at the first token that starts with key. A token that ends the text is never
    // compared, so a key with no value after it is not found.
    bool FindKey(const char* key);
    // The token after key, cut to size - 1 characters and terminated.
    bool GetValue(const char* key, char* out, uint32_t size);

    bool IsSeparator(char c) const;
    bool IsDropped(char c) const;
    void Rewind() { m_cursor = m_text; }
    // Forgets the text; the whitespace choice stays.
    void Clear();
    bool IsValid() const { return m_text != nullptr; }

private:
    const char* m_text = nullptr;
    const char* m_separators = nullptr;
    uint8_t m_separatorCount = 0;
    const char* m_dropped = nullptr;
    uint8_t m_droppedCount = 0;
    const char* m_cursor = nullptr;
    uint8_t m_dropWhitespace = 1;
};
