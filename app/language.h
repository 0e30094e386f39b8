// The language table: LanguageID indexes it. Three entries carry a leading
// blank (" hr", " lv", " th"), so devices reporting those codes never match
// them and fall back to English.
#pragma once

#include <array>
#include <string_view>

namespace game {

inline constexpr int kLanguageCount = 55;
inline constexpr int kFallbackLanguageID = 13;  // "en"
extern const std::array<std::string_view, kLanguageCount> kLanguageCodes;

// Index of the first entry equal to `code`, or 13 when none is.
int languageIndexOf(std::string_view code);
// The device language (asked of the host) as an index into the table.
int getCurrentLanguageID();

}  // namespace game
