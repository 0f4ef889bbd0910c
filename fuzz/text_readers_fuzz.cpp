// The readers of small text files (line lists, "key = value" settings): the first byte chooses
// the separators, the rest is the text, kept in a buffer of exactly its size.
#include "core/text/text_readers.h"
#include "fuzz/fuzz_harness.h"

#include <cstring>
#include <memory>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    dovfuzz::Input input(data, size);
    // One byte serves three uses: bit 0 goes to Init, bit 1 selects the custom separators and
    // quote, and the whole value is passed to BoundedAppend.
    const uint8_t choice = input.U8();
    const std::string body = input.Rest();
    size_t length = 0; // the text ends at its first NUL
    const std::unique_ptr<char[]> text = dovfuzz::ExactText(body.data(), body.size(), &length);
    const char* end = text.get() + length;

    TextLineReader lines(text.get(), uint32_t(length));
    // The loop has no limit of its own. It ends at the end of the text, and the check on n catches
    // a reader that stops moving forward.
    for (uint32_t n = 0;; ++n)
    {
        const char* line = lines.NextLine();
        DOV_FUZZ_CHECK(line >= text.get() && line <= end);
        if (line == end || *line == 0)
            break;
        DOV_FUZZ_CHECK(n <= length);
        const char* next = nullptr;
        const char* token = TextLineReader::SplitToken(line, &next, " \t=");
        DOV_FUZZ_CHECK(token >= line && token <= end && next >= token && next <= end);
    }

    TokenReader reader;
    reader.Init(choice & 1);
    if (choice & 2)
        reader.SetText(text.get(), ",;\n", "\"");
    else
        reader.SetText(text.get());
    char token[16];
    // At most length + 2 reads, so a reader that does not advance cannot hang the run. Tokens
    // longer than 15 characters do not fit and must still end up terminated.
    for (uint32_t n = 0; n <= length + 1; ++n)
    {
        const bool more = reader.ReadToken(token, sizeof token);
        DOV_FUZZ_CHECK(std::strlen(token) < sizeof token);
        if (!more)
            break;
    }
    char value[8];
    for (const char* key : {"SKU", "", "a", "Key"})
    {
        // Each search starts from the beginning, whatever the reads before it consumed.
        reader.Rewind();
        if (reader.GetValue(key, value, sizeof value))
            DOV_FUZZ_CHECK(std::strlen(value) < sizeof value);
    }

    char buffer[24] = {};
    StringBuilder builder(buffer, sizeof buffer);
    builder.Append(text.get());
    // The second append starts from a builder that may already be full: a text of 15 characters
    // would need 31 bytes where there are 24.
    builder.AppendN(text.get(), uint32_t(length));
    DOV_FUZZ_CHECK(std::strlen(builder.GetText()) < sizeof buffer);
    char appended[20] = "ab";
    const char* newEnd = BoundedAppend(appended, text.get(), choice, sizeof appended);
    // The returned pointer must be the terminator of the joined text, also when nothing was added
    // after "ab".
    DOV_FUZZ_CHECK(std::strlen(appended) < sizeof appended && newEnd == appended + std::strlen(appended));
}

std::vector<std::string> Seeds()
{
    // The choice byte is a literal of its own because a hexadecimal escape takes in following hex
    // digits: "\x02a" would be a single character. The zero byte needs its explicit length or it
    // would be lost.
    return {std::string("\x01") + "SKU = EU1\r\n// a comment\n\nname=value\n",
            std::string("\x02") + "a,b;;c\n\"quoted\",end", std::string("\x00", 1) + "   \t\r\n//\n=\n"};
}
} // namespace

DOV_FUZZ_HARNESS(text_readers, Run, Seeds)
