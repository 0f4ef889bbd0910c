#pragma once
#include <cstdint>

class IAllocator;

// A small baseline JPEG decoder for downloaded JFIF pictures: Huffman-coded 8-bit frames of one
// (grey) or three (Y, Cb, Cr) components, written as 32-bit pixels with bytes FF, R, G, B.
// One decoder per loader, reused.
class JpegDecoder
{
public:
    enum Error : int32_t
    {
        NoStartOfImage = -1,
        TooShort = -2,
        NoHeader = -4,
        JfifVersion = -6,
        SegmentPastEnd = -7,
        QuantisationTable = -8,
        HuffmanTable = -9,
        FrameHeader = -10,
        Precision = -11,
        ScanFailed = -12,
        // No baseline frame before the scan, or one this decoder cannot place: component ids
        // above 3 or repeated, other than one or three components, zero dimensions, sampling
        // factors that do not divide the largest, a scan that names a component the frame has
        // not, or an image that ends before every component had its scan.
        UnsupportedFrame = -13,
    };

    // Made with the loader's heap; it decodes in its own tables and into the caller's output.
    explicit JpegDecoder(IAllocator*) {}

    static bool IsJpeg(const uint8_t* data, uint32_t size);
    // Parses the segments up to the start of scan. 0 (width and height then known) or an Error.
    int32_t ReadHeader(const uint8_t* data, uint32_t size);
    // Writes width * height pixels; parts of the image outside them are skipped.
    int32_t Decode(uint8_t* output, uint32_t width, uint32_t height);

    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    uint16_t GetJfifVersion() const { return m_jfifVersion; }
    uint8_t GetDensityUnit() const { return m_densityUnit; }
    uint16_t GetDensityX() const { return m_densityX; }
    uint16_t GetDensityY() const { return m_densityY; }

    struct HuffmanCode
    {
        uint8_t symbols[256];
        int32_t maxCode[18]; // per length; -1 when no code has that length
        int32_t valueOffset[17];
        bool defined;
    };
    struct Component
    {
        bool present;
        uint8_t h, v;   // sampling factors
        uint8_t uh, uv; // up-sampling: Hmax / h, Vmax / v
        uint8_t quant;
        uint8_t dcTable, acTable;
        uint8_t lane; // place in the frame: 0 Y, 1 Cb, 2 Cr
        int32_t predictor;
        uint8_t plane[32 * 32]; // one MCU of samples, 8h x 8v
    };

private:
    int32_t Parse(uint32_t from, bool decode);
    int32_t ParseFrame(const uint8_t* p, uint32_t length);
    int32_t ParseHuffman(const uint8_t* p, uint32_t length);
    int32_t ParseQuantisation(const uint8_t* p, uint32_t length);
    int32_t ParseScan(const uint8_t* p, uint32_t length, uint32_t dataStart);
    // The bit reader at the start of a scan's entropy-coded data.
    void StartEntropyData(uint32_t dataStart);
    int32_t DecodeScan(uint32_t dataStart);
    // A scan of some of the frame's components (one alone, block by block over its own extent,
    // or several interleaved): their samples go into their bytes of the output pixels.
    int32_t DecodeScanIntoPixels(uint32_t dataStart);
    void PlaceBlock(const Component& c, const uint8_t samples[64], uint32_t blockX, uint32_t blockY);
    // Once every component had its scan: each pixel's Y, Cb, Cr bytes become FF, R, G, B.
    void ConvertPixels();
    bool DecodeBlock(Component& c, int32_t coefficients[64]);
    bool DecodeHuffman(const HuffmanCode& table, int32_t* symbol);
    uint32_t GetBits(uint32_t count);
    void FillBits();
    bool AtRestartMarker() const;
    void TakeRestartMarker();
    void WriteMcu(uint32_t mcuX, uint32_t mcuY);

    bool m_headerRead = false;
    int32_t m_result = 0;
    const uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
    uint32_t m_scanPosition = 0; // the start-of-scan marker

    uint16_t m_jfifVersion = 0;
    uint8_t m_densityUnit = 0;
    uint16_t m_densityX = 0;
    uint16_t m_densityY = 0;

    bool m_frameSeen = false;
    uint16_t m_width = 0;
    uint16_t m_height = 0;
    uint8_t m_hMax = 1, m_vMax = 1;
    uint32_t m_mcuColumns = 0, m_mcuRows = 0;
    uint8_t m_frameComponentCount = 0;
    uint8_t m_frameOrder[3] = {}; // component ids in frame order: Y, Cb, Cr
    uint8_t m_scanCount = 0;
    uint8_t m_scanOrder[3] = {};  // component ids of the current scan, in its order
    uint8_t m_scannedLanes = 0;   // the frame places that had a scan of their own
    Component m_components[4] = {};
    uint16_t m_quant[16][64] = {};
    HuffmanCode m_dc[4] = {};
    HuffmanCode m_ac[4] = {};

    uint32_t m_bitBuffer = 0;
    uint32_t m_bitCount = 0;
    uint32_t m_fillBits = 0; // zero bits at the buffer's end, fed past a marker or the data
    uint32_t m_position = 0;
    bool m_markerHit = false;

    uint8_t* m_output = nullptr;
    uint32_t m_outputWidth = 0;
    uint32_t m_outputHeight = 0;
};
