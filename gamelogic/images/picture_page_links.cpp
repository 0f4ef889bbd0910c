/*
 * Forwards each page request to one of three bound objects, holding no state beyond their
 * pointers. Until Bind supplies a pointer, calls that need it do nothing or return false or 0.
 */
#include "gamelogic/images/picture_page_links.h"

#include "gamelogic/images/image_manager.h"
#include "gamelogic/images/profile_pic_manager.h"
#include "player/save/save_game_block.h"

void PicturePageLinks::Bind(ImageManager* images, ProfilePicManager* pictures, SaveGameBlock* saveGame)
{
    // These are borrowed pointers that nothing here deletes, so each object must outlive its use
    // here or be replaced by another Bind.
    m_images = images;
    m_pictures = pictures;
    m_saveGame = saveGame;
}

bool PicturePageLinks::IsWebcamAvailable() const
{
    // False can mean either no image manager or no webcam.
    return m_images != nullptr && m_images->IsWebcamAvailable();
}

bool PicturePageLinks::StartWebcamStream()
{
    return m_images != nullptr && m_images->TryStartWebcamStream();
}

bool PicturePageLinks::PauseWebcamStream()
{
    return m_images != nullptr && m_images->TryPauseWebcamStream();
}

void PicturePageLinks::CancelWebcamStream()
{
    if (m_images != nullptr)
        m_images->CancelWebcamStream();
}

bool PicturePageLinks::RequestProfilePicSave()
{
    return m_images != nullptr && m_images->SaveProfilePicToVantix();
}

uint32_t PicturePageLinks::GetProfilePicUploadState() const
{
    // An unbound manager reads the same as a captureState of 0.
    return m_images != nullptr ? m_images->captureState : 0;
}

void PicturePageLinks::ClearLocalProfilePicture()
{
    if (m_pictures != nullptr)
        m_pictures->RefreshLocalProfilePicture();
}

void PicturePageLinks::RequestSave()
{
    // Without a save game the request is dropped, and the void return gives the caller no sign of
    // it.
    if (m_saveGame != nullptr)
        m_saveGame->RequestSave();
}
