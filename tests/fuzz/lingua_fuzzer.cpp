// The language plug-in (UTF-16 build) over a damaged ".osd" file: loading
// it and fetching every text, around the ends of the list too. A second
// load of a missing file must keep what the first one read.

#include <cstddef>
#include <cstdint>
#include <string>

#include "lingua/language_interface.h"
#include "scratch_file.h"

extern "C" void* GetInterface(const char* ignored);

namespace {

// Texts past this number are all the empty text: the lists of the real
// files hold a few hundred.
constexpr int32_t kTextsFetched = 512;

void FetchAllTexts(const lingua::LanguageInterfaceW& language) {
  for (const int32_t number : {-1, INT32_MIN, INT32_MAX}) {
    if (language.GetText(number)[0] != 0) __builtin_trap();  // out of range must be empty
  }
  for (int32_t number = 0; number < kTextsFetched; ++number) {
    const char16_t* text = language.GetText(number);
    if (!text) __builtin_trap();
    while (*text) ++text;  // the whole text must be readable
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::ScratchFile file(".osd");
  const auto& language = *static_cast<lingua::LanguageInterfaceW*>(GetInterface(""));
  const std::string& path = file.Write(data, size);
  language.LoadLanguageFile(std::u16string(path.begin(), path.end()).c_str());
  FetchAllTexts(language);
  language.LoadLanguageFile(u"/nonexistent/kestra-fuzz.osd");
  FetchAllTexts(language);
  return 0;
}
