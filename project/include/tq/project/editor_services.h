#pragma once
// What the editor windows need of the shell and of the diagrams, as small interfaces that the
// shell's main window and the editor's diagram elements implement (tests pass recording fakes):
// posted window messages, the configuration's command state and the project's window option, and
// the geometry of a selected diagram element.
#include <cstdint>

namespace tq {

// A window of the environment, known by a number; an editor window's number also owns its undo
// steps in the base.
using WindowId = std::int64_t;
// Window numbers start here, so that none is 0 (no window) or one of the small numbers that outside
// programs put in the parameters of their messages.
inline constexpr WindowId FirstWindowId = 1000;
// A number no window of the program had before in this run; every window is numbered from here.
WindowId NewWindowId();

// The messages the editor windows post: to themselves, to reload what they show; to the main
// window, to apply the command states to its buttons and menu items.
inline constexpr std::int32_t MsgRefresh = 1025;
inline constexpr std::int32_t MsgApplyCommandStates = 1033;

// Window commands of the platform that act on all editor windows together.
inline constexpr std::uint32_t ScMaximize = 0xF030;
inline constexpr std::uint32_t ScRestore = 0xF120;

// Posted (not sent) messages: the receiver handles them later, never inside the call that posts.
class WindowMessageSink {
 public:
  virtual ~WindowMessageSink() = default;
  virtual void PostToWindow(WindowId window, std::int32_t message, std::int64_t wParam, std::int64_t lParam) = 0;
  virtual void PostToMain(std::int32_t message, std::int64_t wParam, std::int64_t lParam) = 0;
  // False once the main window is gone (the program is ending).
  virtual bool MainWindowExists() const = 0;
};

// The command state of the configuration and the option of the open project that the windows set.
class EditorSettings {
 public:
  virtual ~EditorSettings() = default;
  // Whether the Undo command is available (applied by the main window on message 1033).
  virtual void SetCanUndo(bool on) = 0;
  // The project's option that editor windows open maximised.
  virtual bool WinMax() const = 0;
  virtual void SetWinMax(bool on) = 0;
};

// A rectangle element of a diagram as the alignment of a selection moves and sizes it. Each setter
// makes its coordinate equal to the value (left; left + width; left + width div 2; top; ...) and
// does nothing when it already is; the element stores and saves its new geometry itself.
class RectElement {
 public:
  virtual ~RectElement() = default;
  virtual std::int32_t Left() const = 0;
  virtual std::int32_t Top() const = 0;
  virtual std::int32_t Width() const = 0;
  virtual std::int32_t Height() const = 0;
  virtual void SetLeft(std::int32_t value) = 0;
  virtual void SetRight(std::int32_t value) = 0;
  virtual void SetCenterX(std::int32_t value) = 0;
  virtual void SetWidth(std::int32_t value) = 0;
  virtual void SetTop(std::int32_t value) = 0;
  virtual void SetBottom(std::int32_t value) = 0;
  virtual void SetCenterY(std::int32_t value) = 0;
  virtual void SetHeight(std::int32_t value) = 0;
};

}  // namespace tq
