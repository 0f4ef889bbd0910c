#pragma once
#include <cstdint>

// A sink for diagnostic text: the derived writer receives plain 8-bit texts; numbers and 16-bit
// texts are converted here first.
class TextWriter
{
public:
    enum Mode : uint32_t
    {
        ModeDecimal = 0,
        ModeHex = 1,
        ModeHexOnce = 2, // hexadecimal for the next number, then decimal
        // 3 and 4 are written as decimal.
    };
    static constexpr uint32_t kPrintCharacters = 1024;

    TextWriter() = default;
    virtual ~TextWriter() = default;

    // Sets the mode back to decimal; a buffered writer also empties its buffer and returns it.
    virtual char* Reset();
    virtual void Write(const char* text) = 0;

    // Formats one 32-bit argument into 1024 characters and writes the result.
    void Print(const char* format, uint32_t argument);
    // Up to 1023 units; codes above 127 become '?'.
    void WriteWide(const char16_t* text);
    void WriteSigned(int32_t value);
    void WriteUnsigned(uint32_t value);

    uint32_t mode = ModeDecimal;

private:
    // The format for a number in the current mode; a one-shot hex mode falls back afterwards.
    const char* NumberFormat(const char* decimal);
};

// Appends into a caller's buffer, always leaving it terminated.
class BufferTextWriter : public TextWriter
{
public:
    // Empties the buffer.
    BufferTextWriter(char* buffer, uint32_t capacity);

    char* Reset() override;
    void Write(const char* text) override;

    char* GetBuffer() const { return m_buffer; }
    uint32_t GetCapacity() const { return m_capacity; }

private:
    char* m_buffer;
    uint32_t m_capacity;
};

// The program's writer over a fixed 1024-character buffer, made before start-up.
BufferTextWriter& GetGlobalTextWriter();

// False for an empty text.
bool TextContainsChar(const char* text, char c);
