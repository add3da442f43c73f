/*
 * Shows message boxes as modal GTK message dialogs. The low four bits of the flags pick the button
 * set and the next four bits pick the icon, and the result is the id of the button chosen. When
 * KESTRA_MESSAGEBOX is "stderr", or no display can be opened, it writes one line to stderr instead
 * and returns the default button's id at once. The UTF-16 entry point converts its text and
 * forwards to the UTF-8 one.
 */
#include "platform/ui/message_box.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/win_types.h"
#include "window_internal.h"

namespace platform::ui {
namespace {

struct ButtonChoice {
  const char* label;
  int id;
};

// Only the low four bits are read. MB_OK and any value not listed give a single OK button.
std::vector<ButtonChoice> ButtonsOf(uint32_t flags) {
  switch (flags & 0x0F) {
    case MB_OKCANCEL: return {{"_OK", IDOK}, {"_Cancel", IDCANCEL}};
    case MB_ABORTRETRYIGNORE: return {{"_Abort", IDABORT}, {"_Retry", IDRETRY}, {"_Ignore", IDIGNORE}};
    case MB_YESNOCANCEL: return {{"_Yes", IDYES}, {"_No", IDNO}, {"_Cancel", IDCANCEL}};
    case MB_YESNO: return {{"_Yes", IDYES}, {"_No", IDNO}};
    case MB_RETRYCANCEL: return {{"_Retry", IDRETRY}, {"_Cancel", IDCANCEL}};
    default: return {{"_OK", IDOK}};
  }
}

// MB_DEFBUTTON3 wins when both bits are set. An index past the set falls back to the first button,
// so MB_YESNO|MB_DEFBUTTON3 answers Yes.
size_t DefaultIndex(uint32_t flags, size_t count) {
  size_t index = 0;
  if (flags & MB_DEFBUTTON2) index = 1;
  if (flags & MB_DEFBUTTON3) index = 2;
  return index < count ? index : 0;
}

// Bits 4 to 7 pick the icon; any other value shows the dialog without one.
GtkMessageType TypeOf(uint32_t flags) {
  switch (flags & 0xF0) {
    case MB_ICONERROR: return GTK_MESSAGE_ERROR;
    case MB_ICONQUESTION: return GTK_MESSAGE_QUESTION;
    case MB_ICONWARNING: return GTK_MESSAGE_WARNING;
    case MB_ICONINFORMATION: return GTK_MESSAGE_INFO;
    default: return GTK_MESSAGE_OTHER;
  }
}

bool PrintInstead() {
  const char* mode = std::getenv("KESTRA_MESSAGEBOX");
  // The environment check comes first, so stderr mode never initialises GTK.
  return (mode && std::strcmp(mode, "stderr") == 0) || !InitUiThread();
}

// Closing the box (Escape, the window manager) answers cancel where there
// is one, else the last button (OK or No).
int AnswerForClosing(const std::vector<ButtonChoice>& buttons) {
  for (const ButtonChoice& choice : buttons) {
    if (choice.id == IDCANCEL) return IDCANCEL;
  }
  // ButtonsOf always returns at least one button, so back() is valid.
  return buttons.back().id;
}

}  // namespace

// The same answer the printing path returns, so scripted runs and tests agree with the dialog's
// Enter key.
int DefaultMessageBoxAnswer(uint32_t flags) {
  const std::vector<ButtonChoice> buttons = ButtonsOf(flags);
  return buttons[DefaultIndex(flags, buttons.size())].id;
}

int MessageBoxA(HWND owner, std::string_view text, std::string_view caption, uint32_t flags) {
  const std::vector<ButtonChoice> buttons = ButtonsOf(flags);
  if (PrintInstead()) {
    const std::string line = "MessageBox: " + std::string(caption) + ": " + std::string(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return DefaultMessageBoxAnswer(flags);
  }
  // Paths in the text may hold bytes that are not UTF-8.
  const std::string message = platform::DisplayUtf8(text);
  // Passing the text through "%s" keeps any '%' in it literal.
  GtkWidget* dialog = gtk_message_dialog_new(detail::GtkWindowOf(owner), GTK_DIALOG_MODAL, TypeOf(flags),
                                             GTK_BUTTONS_NONE, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), platform::DisplayUtf8(caption).c_str());
  for (const ButtonChoice& choice : buttons) gtk_dialog_add_button(GTK_DIALOG(dialog), choice.label, choice.id);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), buttons[DefaultIndex(flags, buttons.size())].id);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
  const int response = detail::RunDialog(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // All button ids are positive and GTK's own responses for closing or cancelling are negative, so
  // Escape, the window manager or CancelRunningDialogs map to Cancel or the last button.
  return response > 0 ? response : AnswerForClosing(buttons);
}

int MessageBoxW(HWND owner, std::u16string_view text, std::u16string_view caption, uint32_t flags) {
  return MessageBoxA(owner, platform::Utf16ToUtf8(text), platform::Utf16ToUtf8(caption), flags);
}

}  // namespace platform::ui
