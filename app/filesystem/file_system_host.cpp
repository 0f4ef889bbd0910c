/*
 * Brings up the file system first, then the patch table and the disk device that is mounted on it,
 * and takes the file system down once however often release is asked for.
 */
#include "app/filesystem/file_system_host.h"

#include <cstring>

namespace
{
constexpr char FileDeviceName[] = "p_hdd";
} // namespace

bool FileSystemHost::IgnoreError(uint32_t operation)
{
    (void)operation;
    return false;
}

bool FileSystemHost::Initialise(IAllocator* allocator, const char* root)
{
    // Set before any step can fail, so Release still shuts the file system down after a false
    // result.
    m_initialised = true;
    m_fileSystem.Initialise(root);
    m_patchMan.Initialise(allocator);
    m_fileDevice.InitialisePool();

    // Opens stay under the root's folder: the text after "p_hdd:".
    const char* rootText = m_fileSystem.Root();
    const char* colon = std::strchr(rootText, ':');
    const bool rootSet = colon && m_fileDevice.SetDataRoot(colon + 1);

    const bool mounted = m_fileSystem.MountDevice(&m_fileDevice, FileDeviceName, &IgnoreError) != 0;
    return rootSet && mounted;
}

void FileSystemHost::Release()
{
    if (!m_initialised)
        return;
    m_initialised = false;
    m_fileSystem.Shutdown();
    m_fileSystem.Release();
}
