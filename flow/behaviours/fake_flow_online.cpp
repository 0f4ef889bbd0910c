#include "flow/behaviours/fake_flow_online.h"

#include <cstring>

namespace
{
FakeFlowOnline* g_online = nullptr;

FakeFlowOnline& O()
{
    return *g_online;
}

std::string OnlineText(uint32_t v)
{
    return std::to_string(v);
}

void OnlineRecord(const std::string& call)
{
    O().game.Record(call);
}

FakeFlowOnline::Control* FindControl(const char* name)
{
    auto it = O().controls.find(name != nullptr ? name : "");
    return it != O().controls.end() ? &it->second : nullptr;
}

void OnlineCopyOut(const std::string& text, char* out, uint32_t capacity)
{
    if (capacity == 0)
        return;
    const size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    memcpy(out, text.data(), n);
    out[n] = '\0';
}

void InstallLinks(FlowOnlineLinks& l)
{
    l = FlowOnlineLinks{};
    l.setCarSelectPreload = [](bool on) {
        O().preload = on;
        OnlineRecord(std::string("preload(") + (on ? "1" : "0") + ")");
    };
    l.isCarSelectPreloadSet = [] { return O().preload; };
    l.getCarSelectLoadingA = [] { return O().loadingA; };
    l.getCarSelectLoadingB = [] { return O().loadingB; };
    l.getCarSelectScreenState = [] { return O().screenState; };
    l.hasCurrentCar = [] { return O().currentCar; };
    l.beginCarSelect = [](uint32_t challenge, uint32_t data) {
        OnlineRecord("beginCarSelect(" + OnlineText(challenge) + "," + OnlineText(data) + ")");
    };
    l.selectDefaultVehicle = [](uint32_t tier, uint32_t data) {
        OnlineRecord("selectDefaultVehicle(" + OnlineText(tier) + "," + OnlineText(data) + ")");
    };
    l.beginCarUnlockSelect = [](const uint32_t* ids, uint32_t count, uint32_t data) {
        O().unlockList.assign(ids, ids + count);
        O().screenState = 1;
        OnlineRecord("beginCarUnlockSelect(" + OnlineText(count) + "," + OnlineText(data) + ")");
    };
    l.showCarSelect = [](bool showLoading) {
        if (showLoading)
            OnlineRecord("loadingScreen(15)");
        O().screenState = 2;
        OnlineRecord(std::string("showCarSelect(") + (showLoading ? "1" : "0") + ")");
    };
    l.hideCarSelect = [](bool showLoading) {
        if (showLoading)
            OnlineRecord("loadingScreen(15)");
        O().screenState = 1;
        OnlineRecord(std::string("hideCarSelect(") + (showLoading ? "1" : "0") + ")");
    };
    l.refreshCarSelectList = [] { ++O().listRefreshes; };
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
    l.getCarChoiceSeconds = [](uint32_t challenge, bool pub, uint32_t& seconds) {
        auto it = O().choiceSeconds.find({challenge, pub});
        if (it == O().choiceSeconds.end())
            return false;
        seconds = it->second;
        return true;
    };
    l.getLobbyCountdown = [] { return O().countdown; };
    l.setLobbyCountdown = [](float s) { O().countdown = s; };
    l.setLobbyChoiceFlag = [](bool on) { O().lobbyChoiceFlag = on; };
    l.setGameLogicChoiceFlag = [](bool on) { O().gameLogicChoiceFlag = on; };
    l.setChoosingCar = [](bool on) { O().choosingCar = on; };

    l.setSignInScreen = [](const char* screen) { O().screens.push_back(screen != nullptr ? screen : ""); };
    l.endSignInScreen = [](const char* screen, bool showLoading) {
        O().endedScreens.push_back({screen != nullptr ? screen : "", showLoading});
    };
    l.isControlVisible = [](const char* name) {
        FakeFlowOnline::Control* c = FindControl(name);
        return c != nullptr && c->visible;
    };
    l.isControlActive = [](const char* name) {
        FakeFlowOnline::Control* c = FindControl(name);
        return c != nullptr && c->active;
    };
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
    l.getDateMenuData = [](void*& day, void*& month, void*& year) {
        day = O().dateSources[0];
        month = O().dateSources[1];
        year = O().dateSources[2];
    };
    l.setMenuDataSource = [](const char* menu, void* source) { O().menuSources[menu != nullptr ? menu : ""] = source; };
    l.clearMenuDataSource = [](const char* menu) { O().menuSources.erase(menu != nullptr ? menu : ""); };
    l.releaseMenuData = [](void* source) { O().released.push_back(source); };
    l.endListSelection = [](bool accepted) { O().listEnds.push_back(accepted); };
    l.endDateSelection = [](bool accepted) { O().dateEnds.push_back(accepted); };

    l.wasInviteSent = [] { return O().inviteSent; };
    l.getInviteTarget = [] { return O().inviteTarget; };
    l.setInviteTarget = [](uint64_t id) {
        O().inviteTarget = id;
        OnlineRecord("setInviteTarget(" + std::to_string(id) + ")");
    };
    l.setBrowserJoin = [](uint32_t state, uint64_t id) {
        O().browserJoinState = state;
        O().browserJoinId = id;
        OnlineRecord("setBrowserJoin(" + OnlineText(state) + "," + std::to_string(id) + ")");
    };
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
    l.getEventCopSide = [](uint32_t event) {
        auto it = O().eventCopSides.find(event);
        return it != O().eventCopSides.end() ? it->second : 0u;
    };
    l.setLocalCompetitorCop = [](bool cop) {
        O().game.localCop = cop;
        OnlineRecord(std::string("setLocalCop(") + (cop ? "1" : "0") + ")");
    };

    l.showKeyboard = [](const char* text, const char* title, const char* description, uint32_t maxLength,
                        uint32_t mode) {
        O().keyboards.push_back({text, title, description, maxLength, mode});
        OnlineRecord("showKeyboard");
    };
    l.isKeyboardClosed = [] { return O().keyboardClosed; };
    l.getKeyboardResult = [](char* text, uint32_t capacity) {
        OnlineCopyOut(O().keyboardText, text, capacity);
        return O().keyboardState;
    };
    l.dismissKeyboard = [] {
        ++O().dismissals;
        OnlineRecord("dismissKeyboard");
    };
}
} // namespace

FakeFlowOnline::FakeFlowOnline(FakeFlowGame& g) : game(g)
{
    m_saved = GetFlowOnlineLinks();
    g_online = this;
    InstallLinks(GetFlowOnlineLinks());
}

FakeFlowOnline::~FakeFlowOnline()
{
    GetFlowOnlineLinks() = m_saved;
    g_online = nullptr;
}
