#pragma once
#include "app/filesystem/dov_file_device.h"
#include "app/filesystem/dov_file_system.h"
#include "app/filesystem/dov_prefix_device.h"
#include "app/filesystem/patch_man.h"

class IAllocator;

// The Resource module's file-system member: the file system, the patch table, the disk device
// ("p_hdd", the only one mounted) and a prefix device kept for layering.
class FileSystemHost
{
public:
    FileSystemHost() = default;
    // The device threads must stop before the devices they call are destroyed.
    ~FileSystemHost() { Release(); }
    FileSystemHost(const FileSystemHost&) = delete;
    FileSystemHost& operator=(const FileSystemHost&) = delete;

    // allocator: the "FileSystem Overhead Allocator" of the memory budget. root: the file-system
    // root the game window built ("p_hdd:/home/a/game/"). False when the root is not a device
    // path or the device cannot be mounted.
    bool Initialise(IAllocator* allocator, const char* root);
    // Stops the device threads and withdraws the published file system; once per Initialise.
    void Release();

    DovFileSystem& FileSystem() { return m_fileSystem; }
    DovFileDevice& FileDevice() { return m_fileDevice; }
    DovPrefixDevice& PrefixDevice() { return m_prefixDevice; }
    PatchMan& Patches() { return m_patchMan; }

private:
    static bool IgnoreError(uint32_t operation);

    DovFileSystem m_fileSystem;
    PatchMan m_patchMan;
    DovFileDevice m_fileDevice;
    DovPrefixDevice m_prefixDevice;
    bool m_initialised = false;
};
