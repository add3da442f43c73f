// The profile (INI) reader: the bytes as a file of any encoding (UTF-8,
// UTF-8 or UTF-16LE with a byte-order mark), every lookup the programs
// make, writes back into it, and the public functions with buffers too
// small for what they return.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/profile.h"
#include "profile_document.h"
#include "scratch_file.h"

namespace {

using platform::detail::ProfileDocument;

// Lookups cost a pass over the lines each; a few sections show the rules.
constexpr size_t kSectionsVisited = 8;

void WalkDocument(std::string_view bytes) {
  ProfileDocument document = ProfileDocument::FromBytes(bytes);
  const auto sections = document.SectionNames();
  for (size_t i = 0; i < sections.size() && i < kSectionsVisited; ++i) {
    for (const std::string& key : document.KeyNames(sections[i])) document.FindEntry(sections[i], key);
    document.SectionLines(sections[i]);
  }
  document.SetValue("Option", "Option", "31748");
  if (!sections.empty()) {
    document.SetValue(sections.front(), "added", " value with blanks ");
    document.RemoveKey(sections.front(), "added");
    document.RemoveSection(sections.back());
  }
  // What was written must read back as a file of the same encoding.
  ProfileDocument::FromBytes(document.Serialize()).SectionNames();
}

void CallPublicFunctions(const std::string& path) {
  const std::u16string widePath(path.begin(), path.end());
  char narrow[7];
  char16_t wide[7];
  platform::GetPrivateProfileIntA("Option", "Option", -1, path.c_str());
  platform::GetPrivateProfileIntW(u"play_param", u"mode", -1, widePath.c_str());
  platform::GetPrivateProfileStringA(nullptr, nullptr, "", narrow, sizeof(narrow), path.c_str());
  platform::GetPrivateProfileStringW(u"Option", nullptr, u"", wide, 7, widePath.c_str());
  platform::GetPrivateProfileStringW(u"Option", u"9", u"default", wide, 7, widePath.c_str());
  platform::GetPrivateProfileSectionA("Option", narrow, sizeof(narrow), path.c_str());
  platform::GetPrivateProfileSectionW(u"English", wide, 2, widePath.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::ScratchFile file(".ini");
  WalkDocument({reinterpret_cast<const char*>(data), size});
  CallPublicFunctions(file.Write(data, size));
  return 0;
}
