#pragma once
#include "core/filesystem/device.h"
#include "core/filesystem/request.h"
#include "core/threads/mutex.h"

#include <cstdint>

class LinearArena;

// A device of the engine core's file system that keeps many small files inside one scratch
// file, "%sCACHE.BIN", in fixed-size blocks. Its tables live only in memory: the cache holds
// data for one run. Files are named by the CRC-32 of their path; each is written once from its
// start and read from its start.
struct DiskCacheDeviceConfig
{
    const char* folder = ""; // with its trailing separator, e.g. "C:/cache/"
    uint32_t blockSize = 0;
    uint32_t dataSize = 0; // block count = data size / block size
    uint32_t maxFiles = 0;
};

class DiskCacheDevice final : public ko::core::filesystem::Device
{
public:
    static constexpr uint32_t DataStart = 0x80000;
    static constexpr uint32_t MaxOpenFiles = 8;
    static constexpr uint16_t EndOfChain = 0xFFFF;

    struct FileEntry
    {
        uint32_t nameHash;
        uint32_t size;
        uint16_t firstBlock;
        uint16_t state; // bits 0-6 readers, 7-13 writers, 14-15 both set while in use
    };
    struct BlockEntry
    {
        uint32_t written;
        uint16_t flags; // low 12 bits the owning file, bit 12 in use
        uint16_t next;
    };
    static_assert(sizeof(FileEntry) == 12 && sizeof(BlockEntry) == 8);

    // The tables come from the arena, 16-byte aligned. An unusable configuration (no blocks,
    // more than 0xFFFF blocks or 4096 files, or an arena too small) leaves the device unusable:
    // Mount fails.
    DiskCacheDevice(const DiskCacheDeviceConfig& config, LinearArena* arena);
    ~DiskCacheDevice() override;

    bool Mount() override;
    void Unmount() override;
    void* Open(const char* path, uint32_t mode, ko::core::filesystem::FileHandle** owner) override;
    void Close(void* file) override;
    uint32_t Read(void* file, void* buffer, uint32_t size, Device* ownerDevice, void* ownerFile) override;
    uint32_t Write(void* file, const void* buffer, uint32_t size, Device* ownerDevice,
                   void* ownerFile) override;
    uint64_t Seek(void* file, uint64_t position, uint32_t origin, Device* ownerDevice,
                  void* ownerFile) override;
    uint64_t GetSize(void* file) override;

    // The name hash a path gets (the part after the first separator, see Open).
    uint32_t HashPath(const char* path) const;
    bool IsInitialised() const { return m_initialised; }
    uint32_t BlockCount() const { return m_blockCount; }
    uint32_t FreeBlockCount() const;
    // The blocks of a file's chain, or 0 when there is no such file.
    uint32_t ChainLength(const char* path) const;
    const char* CachePath() const { return m_cachePath; }

private:
    struct OpenRecord
    {
        DiskCacheDevice* device;
        uint32_t fileIndex;
        uint8_t write;
        uint32_t position;
        uint16_t currentBlock;
        uint8_t number;
    };

    int32_t FindFile(uint32_t hash) const;
    uint16_t AllocateBlock(uint32_t owner);
    void FreeChainAfter(uint16_t first);
    bool WriteBlock(uint16_t block, const void* data, Device* ownerDevice, void* ownerFile);
    bool ReadBlock(uint16_t block, void* data, Device* ownerDevice, void* ownerFile);

    DiskCacheDeviceConfig m_config;
    char m_cachePath[260] = {};
    bool m_usable = false;
    uint32_t m_blockCount = 0;
    FileEntry* m_files = nullptr;
    BlockEntry* m_blocks = nullptr;
    uint8_t* m_blockBuffer = nullptr;
    OpenRecord m_records[MaxOpenFiles] = {};
    uint8_t m_freeRecords[MaxOpenFiles] = {};
    uint32_t m_freeRecordCount = 0;
    ko::core::filesystem::FileHandle* m_cacheFile = nullptr;
    ko::core::filesystem::Request m_request;
    bool m_initialised = false;
    bool m_mountedOnce = false;
    bool m_zeroFilled = false;
    uint32_t m_searchStart = 0;
    uint32_t m_openCount = 0;
    mutable Mutex m_lock;
};
