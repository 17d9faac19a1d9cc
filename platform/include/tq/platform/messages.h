#pragma once
// The numbers of the messages that the environment's windows, its project base and the programs it
// starts send each other. They keep the values of the desktop platform's window messages, so that
// the texts, logs and command lines that carry them stay as they were. The two that the editor
// windows' base posts, MsgRefresh (1025) and MsgApplyCommandStates (1033), and its window commands
// come from <tq/project/editor_services.h>.
#include <cstdint>

#include <tq/project/editor_services.h>

namespace tq {

inline constexpr std::int32_t WmUser = 1024;

enum TqMessage : std::int32_t {
  MsgSysCommand = 274,    // the system's window command; wParam the command
  MsgDdeInitiate = 992,   // the equation-editor conversation (wParam: the sender's window)
  MsgDdeTerminate = 993,  // 0x3E1: also the end message of the model program (wParam 1) and the
                          // optimiser (wParam 2)
  MsgDdeAdvise = 994,
  MsgDdeUnadvise = 995,
  MsgDdeAck = 996,
  MsgDdeData = 997,
  MsgDdeRequest = 998,
  MsgDdePoke = 999,
  MsgDdeExecute = 1000,
  MsgEndNameEdit = WmUser + 3,      // 1027: end the in-place name edit (wParam 1 apply, 0 cancel)
  MsgEditElement = WmUser + 4,      // 1028: edit the selected structure element
  MsgShowElement = WmUser + 5,      // 1029: open the element chosen in the errors window
  MsgEditTreeNode = WmUser + 6,     // 1030: edit a tree node again after a refused edit
  MsgReplaceProject = WmUser + 7,   // 1031: replace the project by a recompiled base
  MsgBaseChanged = WmUser + 8,      // 1032: the project base's changed state flipped
  MsgUnused = WmUser + 10,          // 1034: nothing sends it; it changes nothing
  MsgRebuildProject = WmUser + 11,  // 1035: rebuild the project through its text (wParam 1: ask not)
  MsgOpenEqEditor = WmUser + 12,    // 1036: open an equation editor (its caller as payload)
  MsgRefreshEditors = WmUser + 13,  // 1037: rebuild every editor window
  MsgModelToClass = WmUser + 14,    // 1038: turn the model description into a class
  MsgProjectChanged = WmUser + 15,  // 1039: rebuild the project tree
};

// The end messages of outside programs carry these in wParam.
inline constexpr std::int64_t EndOfModel = 1;
inline constexpr std::int64_t EndOfOptimizer = 2;

// The close command of MsgSysCommand.
inline constexpr std::int64_t ScClose = 0xF060;

}  // namespace tq
