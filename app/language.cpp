/*
 * Turns the language code reported by the host into a table index by an exact, case-sensitive
 * search from the front, so the order of the table fixes the meaning of every stored index.
 */
#include "app/language.h"

#include "app/demo_class.h"

namespace game {

const std::array<std::string_view, kLanguageCount> kLanguageCodes = {
    "ad", "af", "ar", "be",  "bg", "bn", "bs", "ca", "cs", "da", "de", "el",  "em",  "en", "eo", "es", "et", "fa", "fi",
    "fr", "he", "hi", " hr", "hu", "id", "it", "ja", "ka", "kn", "ko", "lt",  " lv", "mk", "mr", "nl", "no", "pa", "pl",
    "pt", "px", "ro", "ru",  "sk", "sl", "sq", "sr", "sv", "ta", "te", " th", "tr",  "uk", "ur", "vi", "zh"};

int languageIndexOf(std::string_view code) {
  for (int i = 0; i < kLanguageCount; ++i)
    if (kLanguageCodes[i] == code) return i;
  // An unknown code such as "xx" gives 13, the position of "en".
  return kFallbackLanguageID;
}

int getCurrentLanguageID() { return languageIndexOf(demoClass::DeviceLanguageCode()); }

}  // namespace game
