#pragma once
// The page scripts' webcam and profile picture actions, answered by the game logic's image
// manager and profile picture manager, and the scripts' "SaveToProfile", answered by the save
// game. The game logic holds one and hands it to the page runner as its game links.
#include <cstdint>

#include "ui/pages/page_game_links.h"

class ImageManager;
class ProfilePicManager;
class SaveGameBlock;

class PicturePageLinks : public PageGameLinks
{
public:
    void Bind(ImageManager* images, ProfilePicManager* pictures, SaveGameBlock* saveGame);

    bool IsWebcamAvailable() const override;
    bool StartWebcamStream() override;
    bool PauseWebcamStream() override;
    void CancelWebcamStream() override;
    bool RequestProfilePicSave() override;
    // The capture state, which the action turns into its upload status.
    uint32_t GetProfilePicUploadState() const override;
    void ClearLocalProfilePicture() override;
    void RequestSave() override;

private:
    ImageManager* m_images = nullptr;
    ProfilePicManager* m_pictures = nullptr;
    SaveGameBlock* m_saveGame = nullptr;
};
