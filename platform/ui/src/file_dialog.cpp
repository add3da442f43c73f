/*
 * Turns filter strings into named pattern lists and shows GTK file choosers for opening and
 * saving. Both public dialogs go through RunChooser. It first checks for a scripted answer in
 * KESTRA_FILEDIALOG; when there is one, it logs the request to stderr and returns the listed paths
 * without showing anything. When no display can be opened it returns no paths. Otherwise it builds
 * the chooser from the options and runs it through detail::RunDialog, which registers the dialog
 * so that CancelRunningDialogs can answer it with Cancel. The open dialog can then drop paths that
 * are not regular files, and the save dialog keeps only the first path.
 */
#include "platform/ui/file_dialog.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/find_files.h"
#include "platform/text.h"
#include "platform/ui/message_loop.h"
#include "window_internal.h"

namespace platform::ui {
namespace {

// Cuts text at each separator, keeping views into the caller's buffer. An empty token stops the
// scan, so both a doubled separator and a leading one end the list. For example,
// "Images|*.png||junk" gives "Images" and "*.png". A single trailing separator ends the loop
// because start then equals the size.
std::vector<std::u16string_view> SplitTokens(std::u16string_view text, char16_t separator) {
  std::vector<std::u16string_view> tokens;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find(separator, start);
    const std::u16string_view token = text.substr(start, end == std::u16string_view::npos ? end : end - start);
    if (token.empty()) break;  // a doubled separator ends the list
    tokens.push_back(token);
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  return tokens;
}

// The loop runs while start <= size, so the piece after the last ';' is always read. Empty pieces
// are dropped after trimming, so " *.png ; *.JPG;" gives "*.png" and "*.JPG".
std::vector<std::u16string> SplitPatterns(std::u16string_view list) {
  std::vector<std::u16string> patterns;
  size_t start = 0;
  while (start <= list.size()) {
    const size_t end = std::min(list.find(u';', start), list.size());
    std::string trimmed(TrimBlanks(Utf16ToUtf8(list.substr(start, end - start))));
    if (trimmed == "*.*") trimmed = "*";  // matches names without a dot too, as designed
    if (!trimmed.empty()) patterns.push_back(Utf8ToUtf16(trimmed));
    start = end + 1;
  }
  return patterns;
}

// GTK patterns match case-sensitively; "*.mp4" becomes "*.[mM][pP]4".
std::string CaseInsensitivePattern(const std::string& pattern) {
  std::string out;
  for (char c : pattern) {
    const char lower = ToLowerAscii(c);
    // Only characters whose lower and upper forms differ become a bracket pair. Digits and
    // characters such as '.', '*' and '?' are copied as they are.
    const char upper = ToUpperAscii(std::string(1, c))[0];
    if (lower != upper) {
      out += '[';
      out += lower;
      out += upper;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

// filterIndex counts from 1, so 2 selects the second filter added. A value of 0 or one past the
// end selects none, and the chooser keeps its own choice.
void AddFilters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters, int filterIndex) {
  for (size_t i = 0; i < filters.size(); ++i) {
    GtkFileFilter* gtkFilter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtkFilter, Utf16ToUtf8(filters[i].name).c_str());
    for (const std::u16string& pattern : filters[i].patterns) {
      gtk_file_filter_add_pattern(gtkFilter, CaseInsensitivePattern(Utf16ToUtf8(pattern)).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtkFilter);
    if (static_cast<int>(i) + 1 == filterIndex) gtk_file_chooser_set_filter(chooser, gtkFilter);
  }
}

// The scripted answer of KESTRA_FILEDIALOG, when set.
bool ScriptedAnswer(const FileDialogOptions& options, std::vector<std::u16string>* paths) {
  const char* answer = std::getenv("KESTRA_FILEDIALOG");
  if (!answer) return false;
  // Names the title and every parsed filter name, so the output shows which dialog was requested
  // even though none is shown.
  std::string line = "FileDialog: " + Utf16ToUtf8(options.title) + ":";
  for (const FileFilter& filter : ParseFilterString(options.filter)) line += " [" + Utf16ToUtf8(filter.name) + "]";
  line += "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::string value(answer);
  size_t start = 0;
  // The variable holds one path per line; empty lines, such as those from a trailing newline, add
  // nothing.
  while (start < value.size()) {
    const size_t end = std::min(value.find('\n', start), value.size());
    if (end > start) paths->push_back(Utf8ToUtf16(value.substr(start, end - start)));
    start = end + 1;
  }
  // A single-selection dialog keeps only the first scripted path.
  if (!options.multiSelect && paths->size() > 1) paths->resize(1);
  return true;
}

std::vector<std::u16string> RunChooser(const FileDialogOptions& options, GtkFileChooserAction action) {
  std::vector<std::u16string> paths;
  // A scripted answer wins over the real dialog and is checked before GTK is initialised, so it
  // also works without a display.
  if (ScriptedAnswer(options, &paths) || !InitUiThread()) return paths;
  const bool save = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  std::string title = Utf16ToUtf8(options.title);
  if (title.empty()) title = save ? "Save" : "Open";
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), detail::GtkWindowOf(options.owner), action, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open",
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // Multiple selection is only offered when opening, and overwrite confirmation only when saving.
  gtk_file_chooser_set_select_multiple(chooser, !save && options.multiSelect);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, save && options.overwritePrompt);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (!options.initialFolder.empty()) {
    gtk_file_chooser_set_current_folder(chooser, Utf16ToUtf8(options.initialFolder).c_str());
  }
  if (save && !options.defaultName.empty()) {
    // A name the user edits: UTF-8 text, not file-name bytes.
    gtk_file_chooser_set_current_name(chooser, Utf16ToDisplayUtf8(options.defaultName).c_str());
  }
  AddFilters(chooser, ParseFilterString(options.filter), options.filterIndex);
  // Any response other than Accept (Cancel, Escape, closing the window, or a Cancel sent by
  // CloseModalWindows) leaves the list empty.
  if (detail::RunDialog(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    // The file names are copied into UTF-16 and each one is freed. This must happen before the
    // dialog is destroyed below.
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* item = files; item; item = item->next) {
      paths.push_back(Utf8ToUtf16(static_cast<const char*>(item->data)));
      g_free(item->data);
    }
    g_slist_free(files);
  }
  gtk_widget_destroy(dialog);
  return paths;
}

}  // namespace

// NUL separators are used when the string contains one, otherwise '|'. Tokens are read in
// name/patterns pairs, and a final name without patterns is dropped. For example,
// "Text|*.txt;*.log|All|*.*" gives Text with *.txt and *.log, and All with *.
std::vector<FileFilter> ParseFilterString(std::u16string_view filter) {
  const char16_t separator = filter.find(u'\0') != std::u16string_view::npos ? u'\0' : u'|';
  const std::vector<std::u16string_view> tokens = SplitTokens(filter, separator);
  std::vector<FileFilter> filters;
  for (size_t i = 0; i + 1 < tokens.size(); i += 2) {
    filters.push_back({std::u16string(tokens[i]), SplitPatterns(tokens[i + 1])});
  }
  return filters;
}

// True on the first pattern that matches the UTF-8 name; a filter with no patterns matches
// nothing.
bool FilterMatches(const FileFilter& filter, std::u16string_view fileName) {
  const std::string name = Utf16ToUtf8(fileName);
  for (const std::u16string& pattern : filter.patterns) {
    if (WildcardMatch(Utf16ToUtf8(pattern), name)) return true;
  }
  return false;
}

std::vector<std::u16string> ShowOpenFileDialog(const FileDialogOptions& options) {
  std::vector<std::u16string> paths = RunChooser(options, GTK_FILE_CHOOSER_ACTION_OPEN);
  // Scripted paths pass through this check as well. Directories and paths that do not exist are
  // removed, which can leave the list empty.
  if (options.mustExist) {
    std::erase_if(paths, [](const std::u16string& path) {
      return !g_file_test(Utf16ToUtf8(path).c_str(), G_FILE_TEST_IS_REGULAR);
    });
  }
  return paths;
}

std::u16string ShowSaveFileDialog(const FileDialogOptions& options) {
  std::vector<std::u16string> paths = RunChooser(options, GTK_FILE_CHOOSER_ACTION_SAVE);
  // An empty string means the dialog was cancelled or returned no path.
  return paths.empty() ? std::u16string() : paths.front();
}

}  // namespace platform::ui
