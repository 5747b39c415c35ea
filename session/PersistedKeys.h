#pragma once
// Every key the client keeps in its preference stores.

namespace poromina::keys {

// Masked store.
inline constexpr const char* kUpdateVersion11Flag = "update_version11_flag";
inline constexpr const char* kLap = "lap";
inline constexpr const char* kGauge = "gauge";
inline constexpr const char* kGuid = "guid";
// Kills made but not yet reported when the game scene was left (the link
// down, the window replaced or quit): the next game scene reports them.
inline constexpr const char* kUnreportedKills = "unreported_kills";

// Plain store. "lap", "gauge" and "guid" there are the legacy encrypted values.
inline constexpr const char* kName = "name";
inline constexpr const char* kPrefecture = "prefecture";
inline constexpr const char* kCountry = "country";
inline constexpr const char* kTutorial1 = "tutorial1";
inline constexpr const char* kTutorial8 = "tutorial8";
inline constexpr const char* kTutorial9 = "tutorial9";

}  // namespace poromina::keys
