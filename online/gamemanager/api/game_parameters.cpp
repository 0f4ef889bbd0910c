#include "online/gamemanager/api/game_parameters.h"

namespace Fenra::GMAPI
{
namespace
{
constexpr uint32_t kPersistedGameIdSetting = 0x400u;

bool CopySlotCapacities(const uint16_t (&capacities)[2], GameManager::UInt16List& list)
{
    if (!list.initVector(2))
        return false;
    list[0] = capacities[0];
    list[1] = capacities[1];
    return true;
}

bool CopyTeamCapacities(const TeamCapacityList& source, TeamCapacityList& destination)
{
    destination.clearVector();
    return destination.copyFrom(source);
}

bool CopyText(const TdfString& source, TdfString& destination)
{
    return destination.set(source.c_str(), source.length());
}
} // namespace

bool mergeStringMap(TdfStringMap& destination, const TdfStringMap& source)
{
    bool ok = true;
    for (uint32_t i = 0; i < source.mapSize(); ++i)
    {
        const TdfStringMap::Entry* entry = source.entryAt(i);
        TdfString* value = destination.insert(entry->key);
        ok = value != nullptr && CopyText(entry->value, *value) && ok;
    }
    return ok;
}

const char* findStringValue(const TdfStringMap& map, const char* name)
{
    if (name == nullptr)
        return nullptr;
    TdfString key(kTemporaryMemoryGroup);
    key.set(name);
    const TdfString* value = map.find(key);
    return value != nullptr ? value->c_str() : nullptr;
}

uint32_t resolveJoiningTeam(uint16_t teamIndex, uint16_t teamId, const TeamCapacityList& teamCapacities,
                            uint16_t* indexOut)
{
    const uint32_t teams = teamCapacities.vectorSize();
    uint16_t index = teamIndex;
    if (index == 0xFFFF && teamId != 0xFFFF)
    {
        for (uint32_t i = 0; i < teams; ++i)
            if (teamCapacities.at(i)->getTeamId() == teamId)
            {
                index = uint16_t(i);
                break;
            }
    }
    if (index == 0xFFFF ? teams != 0 : index >= teams)
        return kTeamNotAllowed;
    if (indexOut != nullptr)
        *indexOut = index;
    return 0;
}

CreateGameParams::CreateGameParams(MemoryGroup group)
    : mGameName(group), mGameAttributes(group), mMeshAttributes(group), mTeamCapacities(group),
      mEntryCriteria(group), mText1(kTemporaryMemoryGroup), mText2(kTemporaryMemoryGroup),
      mPersistedGameId(kTemporaryMemoryGroup), mPersistedGameIdSecret(kTemporaryMemoryGroup),
      mSecondaryName(kTemporaryMemoryGroup)
{
    mGameSettings.setBits(0x7u);
}

ResetGameParams::ResetGameParams(MemoryGroup group)
    : mGameName(group), mGameAttributes(group), mTeamCapacities(group), mEntryCriteria(group),
      mPersistedGameId(kTemporaryMemoryGroup), mPersistedGameIdSecret(kTemporaryMemoryGroup)
{
    mGameSettings.setBits(0x7u);
}

GameCreationData::GameCreationData(MemoryGroup group)
    : mGameName(group), mGameAttributes(group), mMeshAttributes(group)
{
    mGameSettings.setBits(0x407u);
}

MatchmakingParameters::MatchmakingParameters(MemoryGroup group)
    : mCriteriaData(group), mPlayerAttributes(group), mGameCreationData(group)
{
}

GameBrowserListParameters::GameBrowserListParameters(MemoryGroup group)
    : mListConfigName(group, "default"), mListCriteria(group)
{
}

uint16_t gameListCommand(const GameBrowserListParameters& parameters)
{
    return parameters.mListType == 1 ? 101 : 100;
}

bool fillCreateGameRequest(const CreateGameParams& parameters, GameManager::CreateGameRequest& request)
{
    bool ok = CopyText(parameters.mGameName, request.getGameName());
    request.setGameSettings(parameters.mGameSettings.getBits());
    request.setNetworkTopology(parameters.mNetworkTopology);
    request.setVoipNetwork(parameters.mVoipTopology);
    ok = mergeStringMap(request.getGameAttribs(), parameters.mGameAttributes) && ok;
    ok = mergeStringMap(request.getMeshAttribs(), parameters.mMeshAttributes) && ok;
    request.setMaxPlayerCapacity(parameters.mMaxPlayerCapacity);
    ok = CopySlotCapacities(parameters.mSlotCapacities, request.getSlotCapacities()) && ok;
    ok = CopyTeamCapacities(parameters.mTeamCapacities, request.getTeamCapacities()) && ok;
    request.setQueueCapacity(parameters.mQueueCapacity);
    request.setSlotType(parameters.mSlotType);
    request.setTeamId(parameters.mTeamId);
    ok = mergeStringMap(request.getEntryCriteria(), parameters.mEntryCriteria) && ok;
    request.setOptionFlag(parameters.mOptionFlag != 0);
    ok = CopyText(parameters.mText1, request.getText1()) && ok;
    ok = CopyText(parameters.mText2, request.getText2()) && ok;
    if ((parameters.mGameSettings.getBits() & kPersistedGameIdSetting) != 0)
    {
        ok = CopyText(parameters.mPersistedGameId, request.getPersistedGameId()) && ok;
        ok = request.setPersistedGameIdSecret(parameters.mPersistedGameIdSecret.getData(),
                                              parameters.mPersistedGameIdSecret.getSize()) &&
             ok;
    }
    request.setValue1(parameters.mValue1);
    ok = CopyText(parameters.mSecondaryName, request.getSecondaryName()) && ok;
    return ok;
}

bool fillResetGameRequest(const ResetGameParams& parameters, GameManager::CreateGameRequest& request)
{
    bool ok = CopyText(parameters.mGameName, request.getGameName());
    request.setGameSettings(parameters.mGameSettings.getBits());
    request.setNetworkTopology(parameters.mNetworkTopology);
    ok = mergeStringMap(request.getGameAttribs(), parameters.mGameAttributes) && ok;
    ok = CopySlotCapacities(parameters.mSlotCapacities, request.getSlotCapacities()) && ok;
    ok = CopyTeamCapacities(parameters.mTeamCapacities, request.getTeamCapacities()) && ok;
    request.setQueueCapacity(parameters.mQueueCapacity);
    request.setSlotType(parameters.mSlotType);
    request.setTeamId(parameters.mTeamId);
    ok = mergeStringMap(request.getEntryCriteria(), parameters.mEntryCriteria) && ok;
    request.setOptionFlag(parameters.mOptionFlag != 0);
    if ((parameters.mGameSettings.getBits() & kPersistedGameIdSetting) != 0)
    {
        ok = CopyText(parameters.mPersistedGameId, request.getPersistedGameId()) && ok;
        ok = request.setPersistedGameIdSecret(parameters.mPersistedGameIdSecret.getData(),
                                              parameters.mPersistedGameIdSecret.getSize()) &&
             ok;
    }
    return ok;
}

bool fillStartMatchmakingRequest(const MatchmakingParameters& parameters,
                                 GameManager::StartMatchmakingRequest& request)
{
    request.getSessionMode().setBits(parameters.mSessionMode.getBits());
    request.setSessionDuration(parameters.mSessionDuration);
    bool ok = Tdf::copyInto(request.getCriteriaData(), parameters.mCriteriaData);
    ok = mergeStringMap(request.getPlayerAttribs(), parameters.mPlayerAttributes) && ok;
    const GameCreationData& game = parameters.mGameCreationData;
    ok = CopyText(game.mGameName, request.getGameName()) && ok;
    request.setNetworkTopology(game.mNetworkTopology);
    request.setVoipNetwork(game.mVoipTopology);
    request.setGameSettings(game.mGameSettings.getBits());
    ok = mergeStringMap(request.getGameAttribs(), game.mGameAttributes) && ok;
    request.setQueueCapacity(game.mQueueCapacity);
    ok = mergeStringMap(request.getMeshAttribs(), game.mMeshAttributes) && ok;
    request.setOptionFlag(game.mOptionFlag != 0);
    request.setMaxPlayerCapacity(game.mMaxPlayerCapacity);
    return ok;
}

bool fillGameListRequest(const GameBrowserListParameters& parameters, GameManager::GetGameListRequest& request)
{
    request.setListCapacity(parameters.mListCapacity);
    bool ok = CopyText(parameters.mListConfigName, request.getListConfigName());
    ok = Tdf::copyInto(request.getListCriteria(), parameters.mListCriteria) && ok;
    request.setOptionFlag(parameters.mOptionFlag != 0);
    request.setListFlag(parameters.mListFlag != 0);
    return ok;
}
} // namespace Fenra::GMAPI
