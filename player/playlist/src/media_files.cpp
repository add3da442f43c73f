/*
 * Sorts paths into music and movie files by extension and builds the filter string for the
 * open-file dialog. OpenDialogFilters joins the caller's labels with the same two pattern lists
 * that IsMusicFile and IsMovieFile search. MediaExtensionOf takes the lowercased text after the
 * last dot of the last '/' part of a path, and ListHolds looks it up in a list. EntryText trims a
 * path to its file name for display.
 */
#include "playlist/media_files.h"

namespace playlist {

const char16_t* const kMusicPatterns =
    u"*.mp3;*.wma;*.wav;*.mid;*.rmi;*.aac;*.ac3;*.aiff;*.amr;*.m4a;*.mka;*.mp2;*.ogg;*.ra;*.au;*.flac;";
const char16_t* const kMoviePatterns =
    u"*.rm;*.rmvb;*.flv;*.f4v;*.avi;*.3gp;*.mp4;*.wmv;*.mpeg;*.mpga;*.asf;*.dat;*.mov;*.dv;*.mkv;*.mpg;*.trp;*.ts;"
    u"*.vob;*.xv;*.m4v;*.dpg;";

// Each label is followed by a fixed hint and its "|"-separated patterns, e.g. movies +
// "(*.rmvb,*.mpeg,etc)|" + the movie list; the closing "||" ends the whole filter.
std::u16string OpenDialogFilters(std::u16string_view movies, std::u16string_view music, std::u16string_view all) {
  std::u16string filters(movies);
  filters += u"(*.rmvb,*.mpeg,etc)|";
  filters += kMoviePatterns;
  filters += u"|";
  filters += music;
  filters += u"(*.mp3,*.wma,etc)|";
  filters += kMusicPatterns;
  filters += u"|";
  filters += all;
  filters += u"(*.*)|*.*||";
  return filters;
}

namespace {

// "*.ext;" occurs in the list: the whole extension, not a part of another.
bool ListHolds(std::u16string_view list, std::u16string_view extension) {
  if (extension.empty()) return false;
  // The semicolon makes the match whole: "mp" does not match inside "*.mp3;". Every pattern, the
  // last one included, ends with ';'.
  const std::u16string needle = u"*." + std::u16string(extension) + u";";
  return list.find(needle) != std::u16string_view::npos;
}

}  // namespace

std::u16string MediaExtensionOf(std::u16string_view path) {
  const size_t slash = path.find_last_of(u'/');
  const std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  // The dot is searched only after the last '/', so "a/b.c/file" has no extension and "x/Song.MP3"
  // gives "mp3".
  const size_t dot = name.find_last_of(u'.');
  if (dot == std::u16string_view::npos) return {};
  std::u16string extension(name.substr(dot + 1));
  for (char16_t& c : extension) {
    // Only ASCII capitals are lowered; any other character is kept as it is.
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return extension;
}

bool IsMusicFile(std::u16string_view path) { return ListHolds(kMusicPatterns, MediaExtensionOf(path)); }
bool IsMovieFile(std::u16string_view path) { return ListHolds(kMoviePatterns, MediaExtensionOf(path)); }
bool IsMediaFile(std::u16string_view path) { return IsMusicFile(path) || IsMovieFile(path); }

std::u16string EntryText(std::u16string_view path) {
  constexpr size_t kMaxNamePart = 255;
  const size_t slash = path.find_last_of(u'/');
  const std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of(u'.');
  // Without a dot, substr(0, npos) keeps the whole name and ext stays empty; ext keeps its dot.
  // Each part is cut to 255 units, so a 300-unit base with ".mp4" gives 255 units plus ".mp4".
  const std::u16string_view base = name.substr(0, dot);
  const std::u16string_view ext = dot == std::u16string_view::npos ? std::u16string_view() : name.substr(dot);
  return std::u16string(base.substr(0, kMaxNamePart)) + std::u16string(ext.substr(0, kMaxNamePart));
}

}  // namespace playlist
