#pragma once
#include <cstdint>

class IAllocator;

// Decodes the PNG subset downloaded pictures use (grey at 1, 2, 4 or 8 bits, grey with alpha,
// RGB and RGBA at 8 bits, plain or Adam7) into 32-bit pixels with bytes A, R, G, B. It carries
// its own inflate and allocates nothing but its two row buffers. One decoder per loader, reused.
class PngDecoder
{
public:
    // Error codes of ReadHeader (GetHeaderResult) and Decode.
    enum Error : int32_t
    {
        Truncated = -1,
        CrcMismatch = -2,
        NotIhdrOrBadFilter = -3,
        BadColourType = -4,
        BadBitDepth = -5,
        BadCompression = -6,
        BadFilterMethod = -7,
        BadInterlace = -8,
        NoRowBuffers = -9,
        MissingChunk = -10,
        OutOfOrder = -11,
        Duplicate = -12,
        UnknownCritical = -13,
        ZlibMethod = -14,
        ZlibWindow = -15,
        ZlibCheck = -16,
        ZlibDictionary = -17,
        BlockType = -18,
        DataExhausted = -19,
        StoredLength = -20,
        TooManyCodes = -21,
        EmptyCode = -22,
        InvalidCode = -23,
        DataBeyondImage = -24,
        // A zero dimension, rows over 65,535 bytes or a pixel buffer beyond 32 bits.
        TooLarge = -25,
        // Decode without a good header, or with an output size other than the header's.
        WrongOutput = -26,
    };

    static constexpr uint32_t MaxRowBytes = 65535;

    explicit PngDecoder(IAllocator* heap) : m_heap(heap) {}
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;
    ~PngDecoder();

    static bool IsPng(const uint8_t* data, uint32_t size);
    // Checks the header and the chunk order up to IEND; the width and height are then known.
    bool ReadHeader(const uint8_t* data, const uint8_t* end);
    // Fills width * height * 4 bytes; width and height must be the header's. 0 or an Error.
    int32_t Decode(uint8_t* output, uint32_t width, uint32_t height);

    int32_t GetHeaderResult() const { return m_headerResult; }
    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    uint8_t GetBitDepth() const { return m_bitDepth; }
    uint8_t GetColourType() const { return m_colourType; }
    uint8_t GetInterlace() const { return m_interlace; }
    // Bytes Decode writes: width * height * 4.
    uint32_t GetOutputSize() const { return m_width * m_height * 4u; }

    struct Huffman
    {
        uint16_t count[16];
        uint16_t symbol[288];
    };

private:
    int32_t ReadHeaderResult(const uint8_t* data, const uint8_t* end);
    int32_t Inflate();
    int32_t Stored();
    int32_t Codes(const Huffman& lengths, const Huffman& distances);
    int32_t Dynamic();
    int32_t NeedBits(uint32_t count, uint32_t* value);
    int32_t NextByte(uint8_t* out);
    int32_t DecodeSymbol(const Huffman& h, int32_t* symbol);
    int32_t PutByte(uint8_t byte);
    void FinishRow();
    bool StartPass(uint32_t pass);
    void Expand();
    void FreeRows();

    IAllocator* m_heap;
    int32_t m_headerResult = 0;
    bool m_headerOk = false;
    const uint8_t* m_end = nullptr;
    const uint8_t* m_firstIdat = nullptr; // its length field
    const uint8_t* m_idatEnd = nullptr;
    uint32_t m_idatCount = 0;

    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint8_t m_bitDepth = 0;
    uint8_t m_colourType = 0;
    uint8_t m_compression = 0;
    uint8_t m_filter = 0;
    uint8_t m_interlace = 0;
    uint8_t m_channels = 0;

    // Bit reader over the IDAT run.
    uint32_t m_bitBuffer = 0;
    uint32_t m_bitCount = 0;
    const uint8_t* m_in = nullptr;
    uint32_t m_chunkLeft = 0;
    uint32_t m_chunksLeft = 0;

    // Inflate window.
    uint8_t m_window[32768];
    uint32_t m_windowPos = 0;
    uint32_t m_windowFill = 0;
    uint32_t m_windowSize = 0;

    // Row assembly.
    uint32_t m_passWidth[7] = {};
    uint32_t m_passHeight[7] = {};
    uint32_t m_pass = 0;
    uint32_t m_row = 0;
    uint16_t m_rowBytes = 0;
    uint32_t m_rowPos = 0;
    uint8_t m_rowFilter = 0;
    bool m_imageDone = false;
    uint8_t* m_current = nullptr;
    uint8_t* m_previous = nullptr;
    uint32_t m_rowBufferBytes = 0;
    uint8_t* m_output = nullptr;

    uint32_t m_crcTable[256] = {};
    bool m_crcReady = false;
};
