/*
 * Adds the online, sign-in, lobby and profile side to a FakeFlowGame by filling a second link
 * table. The links answer from plain fields and maps that the test sets, and keep what the
 * behaviours pass in, either as the last value or as a history. Many also add a text to the
 * FakeFlowGame's call list, so the order of calls across both tables can be checked in one place.
 * Nothing finishes by itself: the test changes a field or writes a kept completion word to move a
 * behaviour on. The FakeFlowGame must exist first and outlive this object.
 */
#include "flow/behaviours/fake_flow_online.h"

#include <algorithm>
#include <cstring>

namespace
{
// Gives the capture-free link functions their instance. It is set for the lifetime of one
// FakeFlowOnline, so only one can be in use at a time.
FakeFlowOnline* g_online = nullptr;

FakeFlowOnline& O()
{
    return *g_online;
}

// Takes 32 bits only. Links with 64-bit ids call std::to_string directly, since this would cut off
// the upper half.
std::string OnlineText(uint32_t v)
{
    return std::to_string(v);
}

// Writes to the FakeFlowGame's list, so tests search it with that object's Called, Count and
// CallsStartingWith.
void OnlineRecord(const std::string& call)
{
    O().game.Record(call);
}

// Uses find rather than the index operator, so asking for an unknown control doesn't create one. A
// null name is looked up as an empty one, as a std::string can't be made from null.
FakeFlowOnline::Control* FindControl(const char* name)
{
    auto it = O().controls.find(name != nullptr ? name : "");
    return it != O().controls.end() ? &it->second : nullptr;
}

// Cuts the text to fit and ends it with a zero: "hello" with a capacity of 4 becomes "hel". The
// check for 0 must come first, because capacity - 1 would wrap to a huge number and the copy would
// run past the buffer.
void OnlineCopyOut(const std::string& text, char* out, uint32_t capacity)
{
    if (capacity == 0)
        return;
    const size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    memcpy(out, text.data(), n);
    out[n] = '\0';
}

// Fills the fields that the control kinds share. The add links set the rest, and what a kind
// doesn't use keeps its default.
FakeFlowOnline::AddedControl Added(uint32_t kind, const FlowSignInControl& c)
{
    FakeFlowOnline::AddedControl a;
    a.kind = kind;
    a.name = c.name;
    a.visible = c.visible;
    a.active = c.active;
    a.title = c.title;
    a.help = c.help;
    return a;
}

// Resets the table before filling it, so a link left out below has its FlowOnlineLinks default and
// not an earlier function.
void InstallLinks(FlowOnlineLinks& l)
{
    l = FlowOnlineLinks{};
    // The recorded texts are written by hand and can differ from the link's name, as "preload(1)"
    // does here. Take the text for a check from the link's body.
    l.setCarSelectPreload = [](bool on) {
        O().preload = on;
        OnlineRecord(std::string("preload(") + (on ? "1" : "0") + ")");
    };
    l.isCarSelectPreloadSet = [] { return O().preload; };
    l.getCarSelectLoadingA = [] { return O().loadingA; };
    l.getCarSelectLoadingB = [] { return O().loadingB; };
    l.getCarSelectScreenState = [] { return O().screenState; };
    l.hasCurrentCar = [] { return O().currentCar; };
    // Only records. The screen state stays as it was, unlike with beginCarUnlockSelect below.
    l.beginCarSelect = [](uint32_t challenge, uint32_t data) {
        OnlineRecord("beginCarSelect(" + OnlineText(challenge) + "," + OnlineText(data) + ")");
    };
    l.selectDefaultVehicle = [](uint32_t tier, uint32_t data) {
        OnlineRecord("selectDefaultVehicle(" + OnlineText(tier) + "," + OnlineText(data) + ")");
    };
    // The record holds the count but not the ids; those are copied to unlockList. The screen state
    // becomes 1, and showCarSelect then takes it to 2.
    l.beginCarUnlockSelect = [](const uint32_t* ids, uint32_t count, uint32_t data) {
        O().unlockList.assign(ids, ids + count);
        O().screenState = 1;
        OnlineRecord("beginCarUnlockSelect(" + OnlineText(count) + "," + OnlineText(data) + ")");
    };
    // With loading on, two texts are recorded in this order: "loadingScreen(15)" and
    // "showCarSelect(1)". The FakeFlowGame's loading mask is not touched.
    l.showCarSelect = [](bool showLoading) {
        if (showLoading)
            OnlineRecord("loadingScreen(15)");
        O().screenState = 2;
        OnlineRecord(std::string("showCarSelect(") + (showLoading ? "1" : "0") + ")");
    };
    // Takes the screen state back to 1, the value it has after beginCarUnlockSelect.
    l.hideCarSelect = [](bool showLoading) {
        if (showLoading)
            OnlineRecord("loadingScreen(15)");
        O().screenState = 1;
        OnlineRecord(std::string("hideCarSelect(") + (showLoading ? "1" : "0") + ")");
    };
    l.refreshCarSelectList = [] { ++O().listRefreshes; };
    // Returns the full number of cars even if fewer fit. With five cars and a capacity of 3 it
    // writes three ids and returns 5, so a caller must limit its own loop to its capacity.
    l.getUnlockedCars = [](uint32_t* ids, uint32_t capacity) {
        const uint32_t n = uint32_t(O().unlockedCars.size());
        for (uint32_t i = 0; i < n && i < capacity; ++i)
            ids[i] = O().unlockedCars[i];
        return n;
    };
    l.setUnlockNoticeCar = [](uint32_t car) {
        O().noticeCar = car;
        OnlineRecord("noticeCar(" + OnlineText(car) + ")");
    };
    l.getOnlineEventId = [] { return O().onlineEventId; };
    l.isPublicGame = [] { return O().publicGame; };
    // The key is the challenge together with the public flag, so a time set for public games
    // doesn't answer for private ones. If there is no entry, seconds keeps the caller's value.
    l.getCarChoiceSeconds = [](uint32_t challenge, bool pub, uint32_t& seconds) {
        auto it = O().choiceSeconds.find({challenge, pub});
        if (it == O().choiceSeconds.end())
            return false;
        seconds = it->second;
        return true;
    };
    // Reads the same field that setLobbyCountdown writes. It doesn't run down by itself, so a test
    // lowers it by hand.
    l.getLobbyCountdown = [] { return O().countdown; };
    l.setLobbyCountdown = [](float s) { O().countdown = s; };
    l.setLobbyChoiceFlag = [](bool on) { O().lobbyChoiceFlag = on; };
    l.setGameLogicChoiceFlag = [](bool on) { O().gameLogicChoiceFlag = on; };
    l.setChoosingCar = [](bool on) { O().choosingCar = on; };

    // Keeps the full sequence of screens, so a test can check the order as well as the last one.
    l.setSignInScreen = [](const char* screen) { O().screens.push_back(screen != nullptr ? screen : ""); };
    l.endSignInScreen = [](const char* screen, bool showLoading) {
        O().endedScreens.push_back({screen != nullptr ? screen : "", showLoading});
    };
    // A control the test hasn't added counts as neither visible nor active.
    l.isControlVisible = [](const char* name) {
        FakeFlowOnline::Control* c = FindControl(name);
        return c != nullptr && c->visible;
    };
    l.isControlActive = [](const char* name) {
        FakeFlowOnline::Control* c = FindControl(name);
        return c != nullptr && c->active;
    };
    // The record is made even if the control doesn't exist. The toggle and scroll links below
    // ignore an unknown control without a trace.
    l.setControlFocus = [](const char* name, bool focused) {
        if (FakeFlowOnline::Control* c = FindControl(name))
            c->focused = focused;
        OnlineRecord(std::string("focus(") + (name != nullptr ? name : "") + "," + (focused ? "1" : "0") + ")");
    };
    l.toggleBoolean = [](const char* name) {
        if (FakeFlowOnline::Control* c = FindControl(name))
            c->value = !c->value;
    };
    l.scrollControl = [](const char* name, bool up) {
        if (FakeFlowOnline::Control* c = FindControl(name))
            c->scrolls.push_back(up);
    };
    // False means there is no such control, and the buffer is then left as it was. A control with
    // no text gives true and an empty string.
    l.getEditText = [](const char* name, char* out, uint32_t capacity) {
        FakeFlowOnline::Control* c = FindControl(name);
        if (c == nullptr)
            return false;
        OnlineCopyOut(c->text, out, capacity);
        return true;
    };
    l.setEditTextError = [](const char* name, bool error) {
        if (FakeFlowOnline::Control* c = FindControl(name))
            c->error = error;
    };
    // Each text is cut to its own capacity. For an unknown control none of the outputs is written.
    l.getEditKeyboard = [](const char* name, char* title, uint32_t titleCapacity, char* description,
                           uint32_t descriptionCapacity, uint32_t& maxLength) {
        FakeFlowOnline::Control* c = FindControl(name);
        if (c == nullptr)
            return false;
        OnlineCopyOut(c->keyboardTitle, title, titleCapacity);
        OnlineCopyOut(c->keyboardDescription, description, descriptionCapacity);
        maxLength = c->maxLength;
        return true;
    };
    // Takes over the text whatever the state says. The state and text go into keyboardResults,
    // while the recorded call names only the control.
    l.setEditTextFromKeyboard = [](const char* name, uint32_t state, const char* text) {
        O().keyboardResults.push_back({state, text != nullptr ? text : ""});
        if (FakeFlowOnline::Control* c = FindControl(name))
            c->text = text != nullptr ? text : "";
        OnlineRecord(std::string("keyboardResult(") + (name != nullptr ? name : "") + ")");
    };
    l.getSignInSuccessLevel = [] { return O().successLevel; };
    l.getSignInFailureLevel = [] { return O().failureLevel; };
    l.setSignInSuccessLevel = [](uint32_t v) { O().successLevel = v; };
    l.setSignInFailureLevel = [](uint32_t v) { O().failureLevel = v; };

    l.getListMenuData = [] { return O().listSource; };
    // The three sources are stored in the order day, month, year.
    l.getDateMenuData = [](void*& day, void*& month, void*& year) {
        day = O().dateSources[0];
        month = O().dateSources[1];
        year = O().dateSources[2];
    };
    // Setting a null source leaves an entry in the map and clearing removes it, so a test can tell
    // the two apart.
    l.setMenuDataSource = [](const char* menu, void* source) { O().menuSources[menu != nullptr ? menu : ""] = source; };
    l.clearMenuDataSource = [](const char* menu) { O().menuSources.erase(menu != nullptr ? menu : ""); };
    // Only notes the pointer and frees nothing; whoever made the source still owns it.
    l.releaseMenuData = [](void* source) { O().released.push_back(source); };
    l.endListSelection = [](bool accepted) { O().listEnds.push_back(accepted); };
    l.endDateSelection = [](bool accepted) { O().dateEnds.push_back(accepted); };

    l.wasInviteSent = [] { return O().inviteSent; };
    l.getInviteTarget = [] { return O().inviteTarget; };
    // The new target is what getInviteTarget returns from then on.
    l.setInviteTarget = [](uint64_t id) {
        O().inviteTarget = id;
        OnlineRecord("setInviteTarget(" + std::to_string(id) + ")");
    };
    l.setBrowserJoin = [](uint32_t state, uint64_t id) {
        O().browserJoinState = state;
        O().browserJoinId = id;
        OnlineRecord("setBrowserJoin(" + OnlineText(state) + "," + std::to_string(id) + ")");
    };
    // Reading does not use the command up: it stays pending, and is returned again, until
    // clearBrowserCommand is called.
    l.getBrowserCommand = [](char* out, uint32_t capacity, bool& fromGamePage) {
        if (!O().browserPending)
            return false;
        OnlineCopyOut(O().browserCommand, out, capacity);
        fromGamePage = O().browserFromGamePage;
        return true;
    };
    l.clearBrowserCommand = [] {
        O().browserPending = false;
        O().browserCommand.clear();
        OnlineRecord("clearBrowserCommand()");
    };
    l.setSelectedEvent = [](uint32_t event, bool cop, bool online) {
        OnlineRecord("setSelectedEvent(" + OnlineText(event) + "," + (cop ? "1" : "0") + "," + (online ? "1" : "0") +
                     ")");
    };
    // An event that isn't in the map gives 0.
    l.getEventCopSide = [](uint32_t event) {
        auto it = O().eventCopSides.find(event);
        return it != O().eventCopSides.end() ? it->second : 0u;
    };
    // Writes the FakeFlowGame's field, so its isLocalCompetitorCop link sees the change at once.
    // The recorded text is the shorter "setLocalCop(1)".
    l.setLocalCompetitorCop = [](bool cop) {
        O().game.localCop = cop;
        OnlineRecord(std::string("setLocalCop(") + (cop ? "1" : "0") + ")");
    };

    // The slots count 16-bit units and include the closing zero, so a text of six units read with
    // four slots gives three units and the zero. Zero slots must be refused first, or slots - 1
    // would wrap.
    l.getSignInWide = [](uint32_t field, char16_t* out, uint32_t slots) {
        if (field >= 5 || slots == 0)
            return false;
        const std::u16string& t = O().wide[field];
        const size_t n = t.size() < slots - 1 ? t.size() : slots - 1;
        std::copy(t.begin(), t.begin() + long(n), out);
        out[n] = 0;
        return true;
    };
    // The record names the field but not the text. A field of 5 or more is recorded without being
    // stored.
    l.setSignInWide = [](uint32_t field, const char16_t* text) {
        if (field < 5)
            O().wide[field] = text != nullptr ? text : u"";
        OnlineRecord("setSignInWide(" + OnlineText(field) + ")");
    };
    l.getSignInNarrow = [](uint32_t field, char* out, uint32_t capacity) {
        if (field >= 2)
            return false;
        OnlineCopyOut(O().narrow[field], out, capacity);
        return true;
    };
    // There are eleven values; a field beyond them reads as 0, and the setter ignores it.
    l.getSignInValue = [](uint32_t field) { return field < 11 ? O().values[field] : 0; };
    l.setSignInValue = [](uint32_t field, int32_t v) {
        if (field < 11)
            O().values[field] = v;
    };
    // Keeps the last pair for getSignInErrorCode and also a history, so a repeated error can be
    // counted.
    l.setSignInError = [](int32_t code, int32_t detail) {
        O().errorCode = code;
        O().errorDetail = detail;
        O().errors.push_back({code, detail});
    };
    // An error the test hasn't mapped becomes display code 1.
    l.errorToDisplayCode = [](uint32_t error) {
        auto it = O().displayCodes.find(error);
        return it != O().displayCodes.end() ? it->second : 1;
    };
    l.setTermsReferences = [](uint32_t terms, uint32_t privacy) { O().termsReferences.push_back({terms, privacy}); };
    // Setting termsBufferRefused lets a test play out a failed allocation; bytes is then not
    // written. The buffer is filled with zeros and belongs to the fake, and a second request for
    // the same kind may move it. The return type is spelled out because nullptr and char* would
    // not deduce to one type.
    l.allocTermsBuffer = [](uint32_t kind, uint32_t& bytes) -> char* {
        if (kind >= 2 || O().termsBufferRefused)
            return nullptr;
        O().termsBuffers[kind].assign(O().termsBufferBytes, 0);
        bytes = O().termsBufferBytes;
        return O().termsBuffers[kind].data();
    };
    l.setTermsText = [](uint32_t kind, const char* text) {
        if (kind < 2)
            O().termsTextsSet[kind].push_back(text);
    };
    // Only counts. The buffer's contents stay, so a test can still look at them after the release.
    l.releaseTermsBuffer = [](uint32_t kind) {
        if (kind < 2)
            ++O().termsReleases[kind];
    };
    l.getTermsTexts = [](char*& terms, char*& privacy, char*& base) {
        terms = O().termsPaths[0];
        privacy = O().termsPaths[1];
        base = O().termsPaths[2];
        return true;
    };
    l.shouldRememberAccount = [] { return O().rememberAccount; };
    // Copies as many bytes as remembered holds, so the caller's block must have room for them.
    // After setRememberedAccount that is kLoginBlockBytes.
    l.getRememberedAccount = [](uint8_t* block) {
        if (!O().hasRemembered)
            return false;
        std::copy(O().remembered.begin(), O().remembered.end(), block);
        return true;
    };
    l.setRememberedAccount = [](const uint8_t* block) {
        O().remembered.assign(block, block + FlowSignInParams::kLoginBlockBytes);
        O().hasRemembered = true;
    };
    // Counts the request but keeps the stored block, so getRememberedAccount still answers until
    // the test clears hasRemembered.
    l.forgetRememberedAccount = [] { ++O().forgets; };
    // Reads exactly seven values from the pointer and copies them, so the caller's array may go
    // afterwards.
    l.setAccountDefaults = [](const uint32_t* v) { O().accountDefaultsSet.push_back(std::vector<uint32_t>(v, v + 7)); };
    l.getFirstUseFlagA = [](int32_t) { return O().firstUseA; };
    l.getFirstUseFlagB = [](int32_t) { return O().firstUseB; };
    l.getAccountEMail = [](char16_t* out, uint32_t slots) {
        if (!O().hasAccountEMail || slots == 0)
            return false;
        const std::u16string& t = O().accountEMail;
        const size_t n = t.size() < slots - 1 ? t.size() : slots - 1;
        std::copy(t.begin(), t.begin() + long(n), out);
        out[n] = 0;
        return true;
    };
    // Writes three bytes, or none when the result is false.
    l.getAccountOptions = [](uint8_t* options) {
        if (!O().hasAccountOptions)
            return false;
        std::copy(O().accountOptions, O().accountOptions + 3, options);
        return true;
    };
    l.getLoginParameters = [](uint8_t* block) {
        if (!O().hasLoginParameters)
            return false;
        std::copy(O().loginParameters.begin(), O().loginParameters.end(), block);
        return true;
    };
    // Returns nothing, so the caller can't tell whether defaults were supplied. Without
    // serviceDefaults its seven values simply stay, and they should be set beforehand.
    l.getAccountDefaults = [](uint32_t* v) {
        if (O().serviceDefaults)
            std::copy(O().defaults, O().defaults + 7, v);
    };
    l.emailHasAccount = [](int32_t) { return O().emailHasAccount; };
    l.getLocalPlayerIndex = [] { return O().localPlayer; };

    l.isSaveGameReady = [] { return O().saveGameReady; };
    // Logs the request and loads nothing. The test sets the profile fields that the links below
    // report.
    l.requestProfileLoad = [](uint32_t bytes, uint32_t type) { O().loadRequests.push_back({bytes, type}); };
    l.isProfilePresent = [] { return O().profilePresent; };
    l.isProfileNew = [] { return O().profileNew; };
    // Writes the same array that the FakeFlowGame's getSetting reads, so a setting made here can
    // be read back there. Its elements are single bytes, so sizeof equals the number of entries,
    // 32.
    l.setSetting = [](uint32_t setting, uint8_t value) {
        if (setting < sizeof O().game.settings)
            O().game.settings[setting] = value;
        OnlineRecord("setSetting(" + OnlineText(setting) + "," + OnlineText(value) + ")");
    };
    // Stored as the section and the id joined by a slash.
    l.setProfileDateStatistic = [](const char* section, const char* id) {
        O().dateStatistics.push_back(std::string(section) + "/" + id);
    };
    // The range check comes first, so a flag number of 2 or more gives false without reading past
    // the array.
    l.getUIConfigFlag = [](uint32_t flag) { return flag < 2 && O().uiFlags[flag]; };
    l.setUIConfigFlag = [](uint32_t flag, bool on) {
        if (flag < 2)
            O().uiFlags[flag] = on;
    };
    l.setGameLogicUIFlagB = [](bool on) { O().gameLogicFlagB = on; };
    l.setSongVolume = [](float v) { O().songVolume = v; };
    l.setMusicOn = [](bool on) { O().musicOn = on; };
    l.getSongCount = [] { return O().songCount; };
    l.setSongStartTrack = [](uint32_t track, bool on) {
        O().startTrack = track;
        O().startTrackOn = on;
    };
    l.setSongShuffle = [](bool on) { O().shuffle = on; };
    l.setSongMode = [](uint32_t mode) { O().songMode = mode; };
    l.setRumbleSecondSwitch = [](bool on) { O().rumbleSecondSwitch = on; };
    // A simple linear rule for the test: setting 0 gives 0.5 and setting 10 gives 1.0.
    l.brightnessFromSetting = [](uint8_t v) { return 0.5f + float(v) * 0.05f; };
    l.setPaletteBrightness = [](float f) { O().paletteBrightness = f; };
    l.isProfileSynced = [] { return O().profileSynced; };
    // Takes effect at once, so the next isProfileSynced returns true.
    l.setProfileSynced = [] {
        O().profileSynced = true;
        OnlineRecord("setProfileSynced()");
    };
    // Each call uses up one batch. With batches of three records and one record and a capacity of
    // 2, the calls return 2, then 1, then 0. Records that don't fit are dropped with their batch
    // and don't come back in the next call.
    l.getPendingSyncRecords = [](FlowSyncRecord* out, uint32_t capacity) {
        OnlineRecord("getPendingSyncRecords(" + OnlineText(capacity) + ")");
        if (O().syncBatches.empty())
            return 0u;
        // Copied by value, because the erase on the next line destroys the front element.
        std::vector<FlowSyncRecord> batch = O().syncBatches.front();
        O().syncBatches.erase(O().syncBatches.begin());
        const uint32_t n = uint32_t(batch.size()) < capacity ? uint32_t(batch.size()) : capacity;
        std::copy(batch.begin(), batch.begin() + n, out);
        return n;
    };
    // Together with the next link this leads from an event to its challenge and on to the mode. A
    // missing entry in either map gives 0.
    l.findEventChallenge = [](uint32_t event) {
        auto it = O().eventChallenges.find(event);
        return it != O().eventChallenges.end() ? it->second : 0u;
    };
    l.getChallengeModeDefinition = [](uint32_t challenge) {
        auto it = O().challengeModes.find(challenge);
        return it != O().challengeModes.end() ? it->second : 0u;
    };
    l.isRivalryEvent = [](uint32_t event) {
        return std::find(O().rivalryEvents.begin(), O().rivalryEvents.end(), event) != O().rivalryEvents.end();
    };
    // Challenge 7 gives "board7c" for the cop side and "board7r" otherwise, so the sides have
    // separate boards.
    l.getSyncBoardKey = [](uint32_t challenge, bool cop, char* out, uint32_t capacity) {
        OnlineCopyOut("board" + OnlineText(challenge) + (cop ? "c" : "r"), out, capacity);
    };
    // Tells the sides apart by the last digit: challenge 7 gives 71 for cop and 70 otherwise.
    l.getSyncBoardId = [](uint32_t challenge, bool cop) { return challenge * 10 + (cop ? 1u : 0u); };
    // Ignores the side, so one stored result answers for both. Nothing is written when the event
    // has no result.
    l.readEventResult = [](uint32_t event, bool, uint64_t& result, uint32_t& value, uint32_t& flags) {
        auto it = O().eventResults.find(event);
        if (it == O().eventResults.end())
            return false;
        result = it->second.result;
        value = it->second.value;
        flags = 0;
        return true;
    };
    // Writes 24 bytes that count up from 0xC0 to 0xD7, a pattern that is easy to recognise in a
    // sent request. The first byte is then set again to show the side, 0xC1 for cop. The caller's
    // block needs room for all 24.
    l.fillProgressInfo = [](uint8_t* block, bool cop) {
        for (uint32_t i = 0; i < 24; ++i)
            block[i] = uint8_t(0xC0 + i);
        block[0] = cop ? 0xC1 : 0xC0;
    };
    l.getEventFirstVehicle = [](uint32_t challenge) {
        auto it = O().firstVehicles.find(challenge);
        return it != O().firstVehicles.end() ? it->second : 0u;
    };
    // Only records; the batches that getPendingSyncRecords hands out are not changed by it.
    l.writeSyncState = [](uint32_t event, bool cop, bool synced) {
        OnlineRecord("writeSyncState(" + OnlineText(event) + "," + (cop ? "1" : "0") + "," + (synced ? "1" : "0") +
                     ")");
    };
    // Sets the state back to 0, where it stays until the test changes it.
    l.resetOnlineStats = [] {
        O().statsState = 0;
        OnlineRecord("resetOnlineStats()");
    };
    l.getOnlineStatsState = [] { return O().statsState; };
    l.startPictureSync = [] { OnlineRecord("startPictureSync()"); };
    l.getLocalPersona = [](char* out, uint32_t capacity) { OnlineCopyOut(O().persona, out, capacity); };
    l.getLocalControllerIndex = [] { return O().controller; };
    // The pointer leads into the fake's own string, so it is good only while that string is
    // unchanged.
    l.getPlatformName = [] { return O().platform.c_str(); };

    // Without an entry for the event it returns false and leaves out as it was.
    l.getEventModeLimits = [](uint32_t event, FlowLobbyMode& out) {
        auto it = O().eventModes.find(event);
        if (it == O().eventModes.end())
            return false;
        out = it->second;
        return true;
    };
    l.getSelectedEventId = [] { return O().selectedEvent; };
    // Only records: getSelectedEventId keeps returning the test's value afterwards.
    l.resetSelectedEvent = [] { OnlineRecord("resetSelectedEvent()"); };
    l.setSelectedCarTier = [](uint32_t tier) { OnlineRecord("setSelectedCarTier(" + OnlineText(tier) + ")"); };
    // Collects the announced codes in order. They don't feed getHostLobbyState, which the test
    // sets separately.
    l.setLobbyState = [](uint32_t code) { O().announcedStates.push_back(code); };
    l.getHostLobbyState = [] { return O().hostLobbyState; };
    l.isChooseCarFlagSet = [] { return O().chooseCarFlag; };
    l.areTeamCountsValid = [] { return O().teamCountsValid; };
    l.areTeamsApplied = [] { return O().teamsApplied; };
    // Notes the requested move without carrying it out, so getPlayerSide still reports the side
    // the test gave the player.
    l.setPlayerTeam = [](uint32_t slot, bool cop) { O().teamMoves.push_back({slot, cop}); };
    l.getPendingPlaylistId = [] { return O().pendingPlaylist; };
    // Keeps the current value for isLobbyLocked and a history of the changes for the test.
    l.setLobbyLockFlag = [](bool on) {
        O().lobbyLockFlag = on;
        O().lockFlags.push_back(on);
    };
    // Either condition is enough. Clearing the flag therefore doesn't unlock the lobby while the
    // visibility is 1.
    l.isLobbyLocked = [] { return O().lobbyLockFlag || O().visibility == 1; };
    l.enterLobby = [] { OnlineRecord("enterLobby()"); };
    l.leaveLobby = [] { OnlineRecord("leaveLobby()"); };
    l.publishLobby = [](const FlowLobbyOffer& offer) { O().offers.push_back(offer); };
    l.getLobbyPercentComplete = [] { return O().percentComplete; };
    l.setLobbyCanChangeTeams = [](bool on) { O().canChangeTeamsByte = on; };
    l.setAutobalanceComplete = [] { O().autobalanceComplete = true; };
    l.hasGameChanged = [] { return O().gameChanged; };
    l.hasPeerConnectionFailed = [] { return O().peerFailed; };
    l.getGameVisibility = [] { return O().visibility; };
    l.getGameMaxPlayers = [] { return O().gameMaxPlayers; };
    l.isGamePostGame = [] { return O().postGame; };
    // Null means the attribute isn't set. Otherwise the pointer leads into the map's string and
    // lasts only as long as that entry is unchanged.
    l.getLocalPlayerAttribute = [](const char* name) -> const char* {
        auto it = O().localPlayerAttributes.find(name);
        return it != O().localPlayerAttributes.end() ? it->second.c_str() : nullptr;
    };
    // There are eight competitor slots. The range check stands before the array access here and in
    // the slot links below.
    l.isCompetitorActive = [](uint32_t slot) { return slot < 8 && O().competitors[slot].active; };
    l.isCompetitorReady = [](uint32_t slot) { return slot < 8 && O().competitors[slot].ready; };
    // The press is counted even when it has no effect. Only an active local competitor in slots 0
    // to 7 becomes ready, so a test can check the press and its result separately.
    l.setLocalReady = []
    {
        ++O().readyKeyPresses;
        if (O().localCompetitor < 8 && O().competitors[O().localCompetitor].active)
            O().competitors[O().localCompetitor].ready = true;
    };
    // A slot out of range gives -1 here, but 0 for the player id below.
    l.getCompetitorPlayerIndex = [](uint32_t slot) { return slot < 8 ? O().competitors[slot].playerIndex : -1; };
    l.getCompetitorPlayerId = [](uint32_t slot) { return slot < 8 ? O().competitors[slot].playerId : 0u; };
    l.hasSelectedVehicle = [] { return O().selectedVehicle; };
    // False means the player has no competitor or the slot is out of range; cop is then left
    // untouched.
    l.getPlayerSide = [](uint32_t slot, bool& cop) {
        if (slot >= 8 || !O().players[slot].hasCompetitor)
            return false;
        cop = O().players[slot].cop;
        return true;
    };
    // Each player has one level for each side, and the flag picks between them.
    l.getPlayerLevel = [](uint32_t slot, bool copSide) {
        return slot < 8 ? (copSide ? O().players[slot].copLevel : O().players[slot].racerLevel) : 0;
    };
    // A flag can be taken once: it is removed after being read, so a second call returns false.
    // The return value says whether the flag was there and value what it held, so a flag stored as
    // false gives true with value false. The value is read before the erase, which makes the
    // iterator invalid.
    l.takeSessionFlag = [](const char* name, bool& value) {
        auto it = O().sessionFlags.find(name);
        if (it == O().sessionFlags.end())
            return false;
        value = it->second;
        O().sessionFlags.erase(it);
        return true;
    };
    l.getGameClockWord = [] { return O().clockWord; };
    l.enterLobbyMode = [] { OnlineRecord("enterLobbyMode()"); };
    l.setReturnToLobby = [] { OnlineRecord("setReturnToLobby()"); };
    l.passCurrentRouteSection = [] { OnlineRecord("passCurrentRouteSection()"); };
    l.getRouteSectionProgress = [](uint32_t& index, uint32_t& count) {
        index = O().routeIndex;
        count = O().routeCount;
        return true;
    };

    // The record is the bare word, without brackets or arguments, so search for exactly
    // "showKeyboard". The arguments are in keyboards.
    l.showKeyboard = [](const char* text, const char* title, const char* description, uint32_t maxLength,
                        uint32_t mode) {
        O().keyboards.push_back({text, title, description, maxLength, mode});
        OnlineRecord("showKeyboard");
    };
    // Showing or dismissing the keyboard doesn't change this; the test sets it when the keyboard
    // should count as closed.
    l.isKeyboardClosed = [] { return O().keyboardClosed; };
    // The title and description passed here belong to the keyboard. The control's own title and
    // help come from c through Added.
    l.addEditText = [](const FlowSignInControl& c, const char* text, uint32_t title, uint32_t description,
                       uint32_t maxCharacters) {
        FakeFlowOnline::AddedControl a = Added(FlowSignInControls::kEditText, c);
        a.text = text;
        a.keyboardTitle = title;
        a.keyboardDescription = description;
        a.maxCharacters = maxCharacters;
        O().added.push_back(a);
    };
    l.addBoolean = [](const FlowSignInControl& c, const char* path) {
        FakeFlowOnline::AddedControl a = Added(FlowSignInControls::kBoolean, c);
        a.text = path;
        O().added.push_back(a);
    };
    // The only add link that also goes into the call list. The others just append to added, where
    // the order among controls can be checked.
    l.addCommand = [](const FlowSignInControl& c) {
        O().added.push_back(Added(FlowSignInControls::kCommand, c));
        OnlineRecord(std::string("addCommand(") + c.name + ")");
    };
    // Keeps the address of the items and not a copy, so a test can compare it with the list it
    // supplied.
    l.addList = [](const FlowSignInControl& c, const void* items, bool sort, int32_t index) {
        FakeFlowOnline::AddedControl a = Added(FlowSignInControls::kList, c);
        a.list = items;
        a.sort = sort;
        a.index = index;
        O().added.push_back(a);
    };
    // The months list goes into the same field that addList uses for its items.
    l.addDate = [](const FlowSignInControl& c, uint32_t format, const void* months, uint32_t day, uint32_t month,
                   uint32_t year) {
        FakeFlowOnline::AddedControl a = Added(FlowSignInControls::kDate, c);
        a.format = format;
        a.list = months;
        a.day = day;
        a.month = month;
        a.year = year;
        O().added.push_back(a);
    };
    // Gets no FlowSignInControl, so it sets the shared fields itself. Those it doesn't name keep
    // their defaults.
    l.addLongMessage = [](const char* name, uint32_t title, uint32_t prompts, const char* text, uint32_t lines) {
        FakeFlowOnline::AddedControl a;
        a.kind = FlowSignInControls::kLongMessage;
        a.name = name;
        a.title = title;
        a.prompts = prompts;
        a.text = text;
        a.lineCount = lines;
        O().added.push_back(a);
    };
    // Notes the removal only. The entries in added and controls stay, so a test compares added
    // with removed to see what is left.
    l.removeSignInControl = [](uint32_t kind, const char* name) {
        O().removed.push_back({kind, name});
        OnlineRecord("remove(" + OnlineText(kind) + "," + name + ")");
    };
    // Reads four entries from steps, so the array must have at least that many.
    l.setSignInBackground = [](uint32_t title, uint32_t subtitle, uint32_t description, uint32_t prompts,
                               const uint32_t* steps, uint32_t step) {
        O().backgrounds.push_back({title, subtitle, description, prompts, steps[0], steps[1], steps[2], steps[3], step});
    };
    l.setSignInErrorBackground = [](uint32_t title, uint32_t description, uint32_t prompts, uint32_t icon) {
        O().errorBackgrounds.push_back({title, description, prompts, icon});
    };
    l.getSignInErrorCode = [] { return O().errorCode; };
    // Sets the completion word to 2 and keeps its address. The test later writes the outcome
    // through that address, so the word must stay alive until then. The return value only says
    // that the load was started.
    l.loadListBundle = [](const char* name, uint32_t flags, uint32_t* completion) {
        *completion = 2;
        O().bundleLoads.push_back({name, flags, completion});
        OnlineRecord(std::string("loadListBundle(") + name + "," + OnlineText(flags) + ")");
        return true;
    };
    // Fills in the lists right away, while the completion word is still the test's to finish. Only
    // the address from the latest call is kept.
    l.acquireLists = [](const uint32_t* numbers, const void** lists, uint32_t count, uint32_t* completion) {
        *completion = 2;
        O().acquires.emplace_back(numbers, numbers + count);
        O().acquireCompletion = completion;
        for (uint32_t i = 0; i < count; ++i)
            lists[i] = O().ListOf(numbers[i]);
        OnlineRecord("acquireLists(" + OnlineText(count) + ")");
        return true;
    };
    // Works like the load: the address is kept so that the test can finish the unload. The flags
    // field is 0, as an unload has none.
    l.unloadListBundle = [](const char* name, uint32_t* completion) {
        *completion = 2;
        O().bundleUnloads.push_back({name, 0, completion});
        OnlineRecord(std::string("unloadListBundle(") + name + ")");
        return true;
    };
    // The untyped list must really be a vector of FlowSignInErrorRecord, because the cast can't
    // check it. The test has to supply lists of that type.
    l.getErrorRecordCount = [](const void* list) {
        return uint32_t(static_cast<const std::vector<FlowSignInErrorRecord>*>(list)->size());
    };
    // An index at or past the end returns false and leaves record unchanged.
    l.getErrorRecord = [](const void* list, uint32_t index, FlowSignInErrorRecord& record) {
        const auto& records = *static_cast<const std::vector<FlowSignInErrorRecord>*>(list);
        if (index >= records.size())
            return false;
        record = records[index];
        return true;
    };
    // Copies the text whatever the state is, so the caller must look at the returned state before
    // using it.
    l.getKeyboardResult = [](char* text, uint32_t capacity) {
        OnlineCopyOut(O().keyboardText, text, capacity);
        return O().keyboardState;
    };
    // Counts and records, but leaves keyboardState and keyboardClosed for the test to change.
    l.dismissKeyboard = [] {
        ++O().dismissals;
        OnlineRecord("dismissKeyboard");
    };
}
} // namespace

// The reference to the game is bound before the links go in, since the recording links write
// through it.
FakeFlowOnline::FakeFlowOnline(FakeFlowGame& g) : game(g)
{
    // Must come before InstallLinks, which overwrites the table that is saved here.
    m_saved = GetFlowOnlineLinks();
    g_online = this;
    InstallLinks(GetFlowOnlineLinks());
}

// Puts the former links back before clearing the pointer, so the table doesn't hold functions that
// lead to a null instance.
FakeFlowOnline::~FakeFlowOnline()
{
    GetFlowOnlineLinks() = m_saved;
    g_online = nullptr;
}
