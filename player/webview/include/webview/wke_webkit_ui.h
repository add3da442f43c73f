#pragma once
// CWkeWebkitUI: the skin control ("WkeWebkitUI") that shows a web page in
// the main window, and CWkeWebkitWnd, the native child window that hosts
// the engine's view and hands it size, focus and input.

#include <string>

#include "dui/control.h"
#include "dui/window.h"
#include "webview/wke_api.h"

namespace webview {

using dui::HWND;
using dui::LPARAM;
using dui::LRESULT;
using dui::RECT;
using dui::UINT;
using dui::WPARAM;

class CWkeWebkitUI;

class CWkeWebkitWnd : public dui::CWindowWnd {
 public:
  explicit CWkeWebkitWnd(CWkeWebkitUI* owner) : m_owner(owner) {}
  ~CWkeWebkitWnd() override;

  wkeWebView view() const { return m_view; }
  // The owner is going away first: forget it.
  void DetachOwner() { m_owner = nullptr; }
  // Invalidates an area of the view, in view coordinates.
  void InvalidateArea(int x, int y, int width, int height);

 protected:
  const char16_t* GetWindowClassName() const override { return u"WkeWebkit"; }
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND window) override;

 private:
  LRESULT OnCreate();
  LRESULT OnMouse(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnKey(UINT message, WPARAM wParam, LPARAM lParam);
  void DestroyView();

  CWkeWebkitUI* m_owner;
  wkeWebView m_view = nullptr;
};

class CWkeWebkitUI : public dui::CControlUI {
 public:
  CWkeWebkitUI() = default;
  ~CWkeWebkitUI() override;

  const char16_t* GetClass() const override { return u"WbkWebkitUI"; }
  void* GetInterface(const char16_t* name) override;
  void SetPos(RECT rc, bool needInvalidate = true) override;
  void SetVisible(bool visible = true) override;
  void SetInternVisible(bool visible = true) override;
  void DoInit() override;
  void DoEvent(dui::TEventUI& event) override;

  // The page operations of the player.
  void Load(const std::u16string& address);
  // Runs a script and returns its result as text; empty without a view.
  std::u16string RunScript(const std::u16string& script);
  // 0 loaded, 1 failed, 2 still loading (also without a view: never loaded).
  int PageState() const;

  wkeWebView GetView() const { return m_pWindow ? m_pWindow->view() : nullptr; }
  HWND GetHostWindow() const { return m_pWindow ? m_pWindow->GetHWND() : nullptr; }

 private:
  friend class CWkeWebkitWnd;
  void SyncWindow();

  CWkeWebkitWnd* m_pWindow = nullptr;  // owned through its final message
};

}  // namespace webview
