#pragma once
// Every setting of a configuration that the registry keeps, as one comparable value, for checks
// that settings come back from the registry as they went in.
#include <tuple>

#include <tq/platform/ide_cfg.h>

namespace tq::testing {

inline auto IdeCfgFields(const TIDEcfg& c) {
  return std::tuple(c.InstallDir, c.ProjectFile, c.MarkInherited, c.UndoMax, c.EnvOptPage, FontToText(c.WindowFont),
                    FontToText(c.EditorFont), c.ShowLocCompName, c.ShowFootnotes, c.ShowGrid, c.UseEqEditor,
                    c.AutoPosForExtVars, c.RectLineStyle, c.ModelKind, c.History, c.MainLeft, c.MainTop, c.MainHeight,
                    c.MainWidth, c.MainMaximized, c.ColorOwn, c.ColorInherited, c.ColorOverridden, c.IconsAsText,
                    c.EqEditorTop, c.EqEditorLeft, c.EqEditorWidth, c.EqEditorHeight, c.EqEditorMaximized);
}
// Where the project file and the history stand in it.
inline constexpr std::size_t IdeCfgProjectField = 1, IdeCfgHistoryField = 14;

}  // namespace tq::testing
