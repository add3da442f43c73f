#pragma once
// The two skinned windows of the calibration tool, built from the tool's
// embedded skin archive: the title buttons ("titlebar.xml") and the control
// panel ("ctrlPanel.xml"). Both are child windows of the dialog; their
// clicks go to the dialog.

#include <functional>
#include <string>

#include "dui/dui.h"
#include "language.h"

namespace kalibro {

// Resource id of the skin archive the tool carries.
constexpr int kSkinResource = 138;
// Resource id of the window icon that comes with the skin.
constexpr int kIconResource = 128;

// A window built from one skin XML file, as every skinned window of the
// suite ("XMLWnd", empty skin folder).
class CXMLWnd : public dui::WindowImplBase {
 public:
  explicit CXMLWnd(std::u16string skinFile) : m_skinFile(std::move(skinFile)) {}

 protected:
  const char16_t* GetWindowClassName() const override { return u"XMLWnd"; }
  dui::CDuiString GetSkinFolder() override { return u""; }
  dui::CDuiString GetSkinFile() override { return m_skinFile.c_str(); }

 private:
  std::u16string m_skinFile;
};

class CDuiFrameWnd : public CXMLWnd {
 public:
  using ClickHandler = std::function<void(const dui::CDuiString& controlName)>;
  CDuiFrameWnd(std::u16string skinFile, const KalibroTexts& texts, ClickHandler onClick)
      : CXMLWnd(std::move(skinFile)), m_texts(texts), m_onClick(std::move(onClick)) {}

  dui::CControlUI* Find(const char16_t* name) { return m_PaintManager.FindControl(name); }
  // Sets a control's text; nothing when the skin lacks it.
  void SetControlText(const char16_t* name, const std::u16string& text);
  std::u16string ControlText(const char16_t* name);

 protected:
  dui::UILIB_RESOURCETYPE GetResourceType() const override { return dui::UILIB_ZIPRESOURCE; }
  int GetResourceID() const override { return kSkinResource; }
  // Texts of the controls this window has, from the language file, the
  // skin's own where a text is missing.
  void InitWindow() override;
  void OnClick(dui::TNotifyUI& msg) override;

 private:
  void ApplyText(const char16_t* name, int number);
  void ApplyToolTip(const char16_t* name, int number);

  const KalibroTexts& m_texts;
  ClickHandler m_onClick;
};

}  // namespace kalibro
