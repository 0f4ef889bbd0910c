#pragma once
// The vocabulary of page definitions and of the page runner's binding paths: one name hash per
// key, root and property text. They are worked out by the compiler, so the page runner can compare
// them from the first instruction on. Case matters: "controls" (a definition key) and "Controls"
// (a path root) are two identifiers.
#include <cstdint>

#include "core/text/string_crc_constant.h"

namespace DovUI::PageKeys
{
// Top-level keys of a page definition.
inline constexpr uint32_t kControls = DovCore::StringCrc32Constant("controls");
inline constexpr uint32_t kLayoutgroup = DovCore::StringCrc32Constant("layoutgroup");
inline constexpr uint32_t kLayoutset = DovCore::StringCrc32Constant("layoutset");
inline constexpr uint32_t kViewmodels = DovCore::StringCrc32Constant("viewmodels");
inline constexpr uint32_t kLocalViewmodels = DovCore::StringCrc32Constant("localViewmodels");
inline constexpr uint32_t kDeferredViewmodels = DovCore::StringCrc32Constant("deferredViewmodels");
inline constexpr uint32_t kScripts = DovCore::StringCrc32Constant("scripts");
inline constexpr uint32_t kTimers = DovCore::StringCrc32Constant("timers");
inline constexpr uint32_t kAdapters = DovCore::StringCrc32Constant("adapters");
inline constexpr uint32_t kTraining = DovCore::StringCrc32Constant("training");
inline constexpr uint32_t kPostfx = DovCore::StringCrc32Constant("postfx");
inline constexpr uint32_t kBackgroundmovie = DovCore::StringCrc32Constant("backgroundmovie");
inline constexpr uint32_t kTransitions = DovCore::StringCrc32Constant("transitions");
inline constexpr uint32_t kRenderBlackBackground = DovCore::StringCrc32Constant("renderBlackBackground");
inline constexpr uint32_t kShowSubtitles = DovCore::StringCrc32Constant("showSubtitles");
// Training entry keys.
inline constexpr uint32_t kTrainingSequenceId = DovCore::StringCrc32Constant("sequence_id");
inline constexpr uint32_t kTrainingPredicate = DovCore::StringCrc32Constant("predicate");
inline constexpr uint32_t kTrainingPauseScreen = DovCore::StringCrc32Constant("pause_screen");
inline constexpr uint32_t kTrainingOnUnload = DovCore::StringCrc32Constant("on_unload");
// Download entry keys.
inline constexpr uint32_t kDownloadUrl = DovCore::StringCrc32Constant("url");
inline constexpr uint32_t kDownloadIsDelta = DovCore::StringCrc32Constant("isDelta");
inline constexpr uint32_t kDownloadMd5 = DovCore::StringCrc32Constant("md5");
// View-model and adapter definition keys.
inline constexpr uint32_t kGetComponent = DovCore::StringCrc32Constant("getComponent");
inline constexpr uint32_t kAction = DovCore::StringCrc32Constant("action");
inline constexpr uint32_t kSavesToSession = DovCore::StringCrc32Constant("savesToSession");
inline constexpr uint32_t kScript = DovCore::StringCrc32Constant("script");
inline constexpr uint32_t kPerspective = DovCore::StringCrc32Constant("perspective");
inline constexpr uint32_t kRequestId = DovCore::StringCrc32Constant("requestId");
inline constexpr uint32_t kLocationId = DovCore::StringCrc32Constant("locationId");
// Career names.
inline constexpr uint32_t kCareerRacer = DovCore::StringCrc32Constant("Racer");
inline constexpr uint32_t kCareerCop = DovCore::StringCrc32Constant("Cop");
// Root names of page binding paths.
inline constexpr uint32_t kRootPage = DovCore::StringCrc32Constant("Page");
inline constexpr uint32_t kRootSession = DovCore::StringCrc32Constant("Session");
inline constexpr uint32_t kRootTimer = DovCore::StringCrc32Constant("Timer");
inline constexpr uint32_t kRootControls = DovCore::StringCrc32Constant("Controls");
inline constexpr uint32_t kRootAdapter = DovCore::StringCrc32Constant("Adapter");
inline constexpr uint32_t kRootImage = DovCore::StringCrc32Constant("Image");
inline constexpr uint32_t kRootServer = DovCore::StringCrc32Constant("Server");
// Page properties.
inline constexpr uint32_t kIsConnected = DovCore::StringCrc32Constant("IsConnected");
inline constexpr uint32_t kJustDisconnected = DovCore::StringCrc32Constant("JustDisconnected");
inline constexpr uint32_t kIsDownloading = DovCore::StringCrc32Constant("IsDownloading");
inline constexpr uint32_t kPageLoaded = DovCore::StringCrc32Constant("PageLoaded");
inline constexpr uint32_t kIsTrainingPlaying = DovCore::StringCrc32Constant("IsTrainingPlaying");
inline constexpr uint32_t kAboutToAdvancePage = DovCore::StringCrc32Constant("AboutToAdvancePage");
inline constexpr uint32_t kAboutToGoBackPage = DovCore::StringCrc32Constant("AboutToGoBackPage");
inline constexpr uint32_t kAboutToChangePage = DovCore::StringCrc32Constant("AboutToChangePage");
inline constexpr uint32_t kJustAdvancedPage = DovCore::StringCrc32Constant("JustAdvancedPage");
inline constexpr uint32_t kJustGoneBackPage = DovCore::StringCrc32Constant("JustGoneBackPage");
inline constexpr uint32_t kJustChangedPage = DovCore::StringCrc32Constant("JustChangedPage");
// Image download property.
inline constexpr uint32_t kPageHasFailedDownloads = DovCore::StringCrc32Constant("PageHasFailedDownloads");
// List adapter properties.
inline constexpr uint32_t kSelectedItem = DovCore::StringCrc32Constant("SelectedItem");
inline constexpr uint32_t kItems = DovCore::StringCrc32Constant("Items");
inline constexpr uint32_t kIsSelected = DovCore::StringCrc32Constant("IsSelected");
inline constexpr uint32_t kSelected = DovCore::StringCrc32Constant("Selected");
// An adapter's condition text: the same hash as the training entries' "predicate".
inline constexpr uint32_t kAdapterPredicate = kTrainingPredicate;

// Texts the page runner and its adapters compare by name, not by hash.
inline constexpr const char* kBundlesText = "bundles";
inline constexpr const char* kDelayText = "delay";
inline constexpr const char* kPeriodBindingText = "periodBinding";
inline constexpr const char* kMovieNameText = "Name";
inline constexpr const char* kMoviesText = "Movies";
inline constexpr const char* kStopText = "stop";
inline constexpr const char* kContinueText = "continue";
inline constexpr const char* kConstructText = "Construct";
inline constexpr const char* kSetConfigurationItemText = "SetConfigurationItem";
inline constexpr const char* kPerspectiveCopText = "cop";
inline constexpr const char* kPerspectiveRacerText = "racer";
inline constexpr const char* kPerspectiveBothText = "both";
} // namespace DovUI::PageKeys
