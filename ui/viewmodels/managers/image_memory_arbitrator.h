#pragma once
// The one block of picture memory the page runner owns, shared by the rivalry feature's friend
// pictures and the photo and screenshot requests. Every frame the block goes to the client that
// wants it most; the holder is asked to let go first and keeps it until it agrees. The
// game-logic module holds it by value and fills its link table. Main thread only.
#include <cstdint>

#include "resource/binding/priority_selector.h"

class ImageMemoryArbitrator final : public PrioritySelector
{
public:
    // What the clients need of their owners. A missing rebuild does nothing, a missing empty
    // answers true, a missing photo state reads idle and a missing lend or return does nothing.
    struct Links
    {
        void* context = nullptr;
        // The page runner: rebuild the rivalry picture cache inside the block; empty it (true
        // once it is empty, the first call starting the emptying).
        void (*rebuildPictures)(void* context) = nullptr;
        bool (*emptyPictures)(void* context) = nullptr;
        // The photo request manager: its state (1 idle) and the block lent to it or taken back.
        uint32_t (*photoState)(void* context) = nullptr;
        void (*lendToPhotos)(void* context, bool lent) = nullptr;
    };
    static constexpr uint32_t kPhotoIdle = 1;

    // One user of the block.
    class Client : public IPriorityCandidate
    {
    public:
        virtual const char* GetName() const = 0;
        const ImageMemoryArbitrator* owner = nullptr;

    protected:
        ~Client() = default;
    };

    class PictureClient final : public Client
    {
    public:
        int32_t GetPriority() override { return 1; }
        void Activate() override
        {
            if (owner->links.rebuildPictures != nullptr)
                owner->links.rebuildPictures(owner->links.context);
        }
        bool TryToLeave() override
        {
            return owner->links.emptyPictures == nullptr || owner->links.emptyPictures(owner->links.context);
        }
        const char* GetName() const override { return "VantixImageMemoryArbitratorInterface"; }
    };

    class ScreenshotClient final : public Client
    {
    public:
        int32_t GetPriority() override
        {
            const uint32_t state =
                owner->links.photoState != nullptr ? owner->links.photoState(owner->links.context) : kPhotoIdle;
            return state != kPhotoIdle ? 2 : 0;
        }
        void Activate() override
        {
            if (owner->links.lendToPhotos != nullptr)
                owner->links.lendToPhotos(owner->links.context, true);
        }
        bool TryToLeave() override
        {
            if (owner->links.lendToPhotos != nullptr)
                owner->links.lendToPhotos(owner->links.context, false);
            return true;
        }
        const char* GetName() const override { return "ScreenshotMemoryArbitratorInterface"; }
    };

    ImageMemoryArbitrator()
    {
        m_pictures.owner = this;
        m_screenshots.owner = this;
    }
    ImageMemoryArbitrator(const ImageMemoryArbitrator&) = delete;
    ImageMemoryArbitrator& operator=(const ImageMemoryArbitrator&) = delete;

    Links links;

    IPriorityCandidate* GetCandidate(uint32_t index) override
    {
        return index == 0 ? static_cast<IPriorityCandidate*>(&m_pictures)
                          : index == 1 ? static_cast<IPriorityCandidate*>(&m_screenshots) : nullptr;
    }
    uint32_t GetCandidateCount() override { return 2; }

    // The holder's name; null before the first hand-out.
    const char* GetHolderName() const
    {
        const IPriorityCandidate* active = GetActive();
        return active == &m_pictures ? m_pictures.GetName()
                                     : active == &m_screenshots ? m_screenshots.GetName() : nullptr;
    }
    Client& Pictures() { return m_pictures; }
    Client& Screenshots() { return m_screenshots; }

private:
    PictureClient m_pictures;
    ScreenshotClient m_screenshots;
};
