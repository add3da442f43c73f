/*
 * Turns a profile file's bytes into classified lines, answers lookups over them, edits them and
 * writes them back. FromBytes picks the encoding from a byte-order mark, and Parse takes the
 * line-end style from the first line. Serialize writes each line's stored text with that one line
 * end and puts the same mark back. Lookups trim names and compare them ASCII-case-insensitively,
 * taking the first matching section and the first matching key in it. Edits replace, insert or
 * erase whole lines, so every line they do not touch keeps its text.
 */
#include "profile_document.h"

#include "platform/file_io.h"
#include "platform/text.h"

namespace platform::detail {
namespace {

std::string DecodeUtf16Le(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  // Bytes pair as little-endian units; an odd final byte is dropped.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
  }
  return Utf16ToUtf8(units);
}

std::string EncodeUtf16Le(std::string_view utf8) {
  // The FF FE mark goes first, so FromBytes reads the saved file as UTF-16LE again.
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : Utf8ToUtf16(utf8)) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

}  // namespace

ProfileLine ClassifyLine(std::string text) {
  ProfileLine line;
  line.text = std::move(text);
  // The line is classified from its trimmed form, while text keeps the original spacing for
  // Serialize.
  const std::string_view trimmed = TrimBlanks(line.text);
  if (trimmed.empty()) {
    line.kind = LineKind::kBlank;
  } else if (trimmed.front() == '[') {
    line.kind = LineKind::kSection;
    const std::string_view inner = trimmed.substr(1);
    // The name runs from '[' to the first ']', or to the end when there is none: "[ Video ] ;x"
    // gives "Video".
    line.name = std::string(TrimBlanks(inner.substr(0, inner.find(']'))));
  } else {
    // Every other non-blank line is an entry, including one that starts with ';'.
    line.kind = LineKind::kEntry;
    const size_t equals = trimmed.find('=');
    // Without '=' the whole line is the name and the value stays empty. With several, the first
    // '=' splits: "a = b = c" gives name "a" and value "b = c".
    line.name = std::string(TrimBlanks(trimmed.substr(0, equals)));
    if (equals != std::string_view::npos) line.value = std::string(TrimBlanks(trimmed.substr(equals + 1)));
  }
  return line;
}

ProfileDocument ProfileDocument::Load(const std::string& path) {
  std::string bytes;
  // A file that cannot be read loads as an empty UTF-8 document with "\n" line ends, so a later
  // write creates the file.
  if (!ReadFileBytes(path, &bytes)) return {};
  return FromBytes(bytes);
}

ProfileDocument ProfileDocument::FromBytes(std::string_view bytes) {
  // UTF-16 content is decoded to UTF-8 before parsing, so every lookup and edit works on UTF-8.
  if (bytes.starts_with("\xFF\xFE")) return Parse(DecodeUtf16Le(bytes.substr(2)), FileEncoding::kUtf16Le);
  if (bytes.starts_with("\xEF\xBB\xBF")) return Parse(bytes.substr(3), FileEncoding::kUtf8Bom);
  return Parse(bytes, FileEncoding::kUtf8);
}

ProfileDocument ProfileDocument::Parse(std::string_view content, FileEncoding encoding) {
  ProfileDocument doc;
  doc.encoding_ = encoding;
  const size_t firstEnd = content.find('\n');
  // Only the first line decides the style, and a file that starts with "\n" keeps "\n". Serialize
  // then uses that one end for every line.
  if (firstEnd != std::string_view::npos && firstEnd > 0 && content[firstEnd - 1] == '\r') doc.lineEnd_ = "\r\n";

  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    std::string_view text = content.substr(start, end - start);
    // A stray CR is removed from every line, whatever the file's style.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    doc.lines_.push_back(ClassifyLine(std::string(text)));
    // A final newline adds no empty line: "a\n" gives one line and "a\n\n" gives two, the second
    // blank.
    start = end + 1;
  }
  return doc;
}

std::optional<ProfileDocument::Range> ProfileDocument::FindSection(std::string_view name) const {
  const std::string_view wanted = TrimBlanks(name);
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind != LineKind::kSection || !EqualsIgnoreCase(lines_[i].name, wanted)) continue;
    // A section runs to the next header, so blank lines before that header belong to it. Range
    // starts after the header line, so begin is at least 1.
    size_t end = i + 1;
    while (end < lines_.size() && lines_[end].kind != LineKind::kSection) ++end;
    // Only the first section with this name is returned, so later duplicates are never seen by
    // lookups or SetValue.
    return Range{i + 1, end};
  }
  return std::nullopt;
}

const ProfileLine* ProfileDocument::FindEntry(std::string_view section, std::string_view key) const {
  const auto range = FindSection(section);
  if (!range) return nullptr;
  const std::string_view wanted = TrimBlanks(key);
  for (size_t i = range->begin; i < range->end; ++i) {
    if (lines_[i].kind == LineKind::kEntry && EqualsIgnoreCase(lines_[i].name, wanted)) return &lines_[i];
  }
  return nullptr;
}

std::vector<std::string> ProfileDocument::SectionNames() const {
  std::vector<std::string> names;
  for (const ProfileLine& line : lines_) {
    if (line.kind == LineKind::kSection) names.push_back(line.name);
  }
  return names;
}

std::vector<std::string> ProfileDocument::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  if (const auto range = FindSection(section)) {
    for (size_t i = range->begin; i < range->end; ++i) {
      if (lines_[i].kind == LineKind::kEntry) names.push_back(lines_[i].name);
    }
  }
  return names;
}

std::vector<std::string> ProfileDocument::SectionLines(std::string_view section) const {
  std::vector<std::string> texts;
  if (const auto range = FindSection(section)) {
    for (size_t i = range->begin; i < range->end; ++i) {
      // "  k = v " is returned as "k = v", the inner spacing kept.
      if (lines_[i].kind == LineKind::kEntry) texts.emplace_back(TrimBlanks(lines_[i].text));
    }
  }
  return texts;
}

size_t ProfileDocument::LastEntryLine(const Range& range) const {
  // The default begin - 1 is the header line, which is why an entry added to an empty section
  // lands directly under its header.
  size_t last = range.begin - 1;  // the header itself when the section is empty
  for (size_t i = range.begin; i < range.end; ++i) {
    if (lines_[i].kind == LineKind::kEntry) last = i;
  }
  return last;
}

void ProfileDocument::SetValue(std::string_view section, std::string_view key, std::string_view value) {
  const std::string keyName(TrimBlanks(key));
  const auto range = FindSection(section);
  if (!range) {
    // A blank line separates the new section unless the document is empty or already ends with a
    // blank line.
    if (!lines_.empty() && lines_.back().kind != LineKind::kBlank) lines_.push_back(ClassifyLine(""));
    lines_.push_back(ClassifyLine("[" + std::string(TrimBlanks(section)) + "]"));
    lines_.push_back(ClassifyLine(keyName + "=" + std::string(value)));
    return;
  }
  for (size_t i = range->begin; i < range->end; ++i) {
    if (lines_[i].kind == LineKind::kEntry && EqualsIgnoreCase(lines_[i].name, keyName)) {
      // The line is rebuilt as name=value, so the value's spacing and quotes as written are
      // replaced.
      lines_[i] = ClassifyLine(lines_[i].name + "=" + std::string(value));  // keeps the key's own spelling
      return;
    }
  }
  const size_t after = LastEntryLine(*range);
  // The new entry follows the last entry. Example: header at 3, entries at 4 and 5, a blank line
  // at 6: the entry goes in at 6, and the blank line moves to 7.
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(after + 1), ClassifyLine(keyName + "=" + std::string(value)));
}

void ProfileDocument::RemoveKey(std::string_view section, std::string_view key) {
  const auto range = FindSection(section);
  if (!range) return;
  for (size_t i = range->begin; i < range->end; ++i) {
    // Only the first matching line is erased; a duplicate key stays and becomes the one found.
    if (lines_[i].kind == LineKind::kEntry && EqualsIgnoreCase(lines_[i].name, TrimBlanks(key))) {
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

void ProfileDocument::RemoveSection(std::string_view section) {
  // The loop repeats until no section of that name remains, so every duplicate goes, each from its
  // header through the line before the next header, blank lines included.
  while (const auto range = FindSection(section)) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(range->begin - 1),
                 lines_.begin() + static_cast<std::ptrdiff_t>(range->end));
  }
}

std::string ProfileDocument::Serialize() const {
  std::string text;
  for (const ProfileLine& line : lines_) {
    text += line.text;
    // Every line gets the line end, the last one included, so a saved file always ends with one.
    text += lineEnd_;
  }
  switch (encoding_) {
    case FileEncoding::kUtf16Le: return EncodeUtf16Le(text);
    case FileEncoding::kUtf8Bom: return "\xEF\xBB\xBF" + text;
    case FileEncoding::kUtf8: break;
  }
  return text;
}

}  // namespace platform::detail
