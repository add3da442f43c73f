#pragma once
// Which files the player lists and plays, decided by the extension after the
// LAST dot of the file name, compared without regard to case, so that
// "/media/user/NO.NAME/clip.Mp4" and files under hidden folders are taken.

#include <string>
#include <string_view>

namespace playlist {

// The designed extension lists of the open dialogs and of the media check.
extern const char16_t* const kMusicPatterns;  // "*.mp3;...;"
extern const char16_t* const kMoviePatterns;  // "*.rm;...;"
// The three filters of the open dialogs, '|'-separated, ended by "||",
// with the names the user reads: "Movie Files", "Music Files" and "All
// Files" by design, each followed by its designed pattern summary.
std::u16string OpenDialogFilters(std::u16string_view movies = u"Movie Files",
                                 std::u16string_view music = u"Music Files", std::u16string_view all = u"All Files");

// Lower-case extension after the last dot of the file name; empty when the
// name has no dot.
std::u16string MediaExtensionOf(std::u16string_view path);
bool IsMusicFile(std::u16string_view path);
bool IsMovieFile(std::u16string_view path);
// Music or movie.
bool IsMediaFile(std::u16string_view path);
// What the playlist shows of a path: the file name and extension, each part
// cut to 255 characters.
std::u16string EntryText(std::u16string_view path);

}  // namespace playlist
