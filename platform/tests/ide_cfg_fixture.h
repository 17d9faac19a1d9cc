/*
 * Supplies what a TIDEcfg needs to run without a real registry, screen or user. Setups point to
 * the fixture's own registry and prompter, so configurations made one after another share what is
 * stored: one writes its settings when it is destroyed, and the next reads them. WriteFullTree
 * prepares the state before a configuration is made, and ChangeEverySetting alters one that
 * exists.
 */
#pragma once
// A configuration over an in-memory registry, made for a program in a fake installation, with the
// box it shows recorded.
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include <gtest/gtest.h>

#include <tq/platform/ide_cfg.h>
#include <tq/platform/memory_registry.h>
#include <tq/testing/temp_dir.h>
#include <tq/testing/ui_fakes.h>

namespace tq::testing {

// The members are public because the test tables change the fixture through functions that are not
// its members.
class IdeCfgTest : public ::testing::Test {
 public:
  static constexpr const char* Main = TIDEcfg::MainKey;
  static constexpr const char* Size = TIDEcfg::SizeKey;
  static constexpr const char* History = TIDEcfg::HistoryKey;
  static constexpr const char* Colors = TIDEcfg::ColorsKey;
  static constexpr const char* Tql = TIDEcfg::TqlKey;
  static constexpr const char* EqEditor = TIDEcfg::EqEditorKey;

  // The installation the program of every configuration lives in.
  std::string Install() const { return "/opt/tq inst"; }
  std::string Program() const { return Install() + "/bin/tqide"; }

  // The setup holds pointers to the registry and the prompter, so a configuration has to be gone
  // before the fixture is. A test that wants another screen sets it before calling this.
  TIDEcfg::Setup MakeSetup() {
    TIDEcfg::Setup s;
    s.programPath = Program();
    s.registry = &registry;
    s.screen = screen;
    s.prompter = &prompter;
    s.windowsDir = "/tmp";
    return s;
  }
  std::unique_ptr<TIDEcfg> Make() { return std::make_unique<TIDEcfg>(MakeSetup()); }

  // A registry as a complete earlier run left it, but for the value named (key and name), if any.
  void WriteFullTree(std::string_view skipKey = "", std::string_view skipName = "") {
    struct Entry {
      const char* key;
      const char* name;
      std::variant<const char*, std::int32_t> value;
    };
    // The values are chosen to differ from the defaults, as UNDOMAX 25 against 10, so that a value
    // read can be told from one left alone. VERSION is not among them; reading the main key writes
    // it.
    const Entry entries[] = {
        {Main, "SYS", "/opt/tq inst"},
        {Main, "PRJ", "/p/A.tqb"},
        {Main, "MARKINH", 0},
        {Main, "UNDOMAX", 25},
        {Main, "ENVOPTPAGE", 2},
        {Main, "FONT", "Arial,255,-13,1,96,10,bold"},
        {Main, "EDFONT", "Mono,0,-16,2,96,12,italic"},
        {Main, "SHOWLOCCOMPNAME", 1},
        {Main, "SHOWFOOTNOTES", 0},
        {Main, "SHOWGRID", 0},
        {Main, "USEEQEDITOR", 0},
        {Main, "AutoPosForExtVars", 0},
        {Main, "rectLineStyle", 0},
        {Main, "ModelKind", 3},
        {Size, "MLEFT", 11},
        {Size, "MTOP", 12},
        {Size, "MHEIGHT", 613},
        {Size, "MWIDTH", 814},
        {Size, "MAXIMIZED", 0},
        {History, "NUMBER", 2},
        {History, "P0", "/p/B.tqb"},
        {History, "P1", "/p/C.tqb"},
        {Colors, "OWN", 255},
        {Colors, "INHERITED", 65280},
        {Colors, "OVERRIDED", 16711680},
        {Tql, "IconsAsText", 0},
        {EqEditor, "Top", 120},
        {EqEditor, "Left", 130},
        {EqEditor, "Width", 640},
        {EqEditor, "Height", 480},
        {EqEditor, "Maximized", 1},
    };
    for (const Entry& e : entries) {
      if (skipKey == e.key && skipName == e.name) continue;
      // The type held decides whether a text or a number is stored, and reading a value as the
      // other type fails.
      if (const auto* text = std::get_if<const char*>(&e.value))
        registry.Set(e.key, e.name, *text);
      else
        registry.Set(e.key, e.name, std::get<std::int32_t>(e.value));
    }
  }

  // Every stored setting away from its default and from what WriteFullTree stores.
  static void ChangeEverySetting(TIDEcfg& cfg) {
    // Blank, comma and letters beyond ASCII show that the path is stored unaltered; the history
    // below adds a semicolon.
    cfg.ProjectFile = "/w/Проект, 1.tqb";
    cfg.MarkInherited = false;
    cfg.UndoMax = 33;
    cfg.EnvOptPage = 3;
    cfg.WindowFont.name = "Liberation Sans";
    cfg.WindowFont.italic = true;
    cfg.EditorFont.SetSize(14);
    cfg.ShowLocCompName = true;
    cfg.ShowFootnotes = false;
    cfg.ShowGrid = false;
    cfg.UseEqEditor = false;
    cfg.AutoPosForExtVars = false;
    cfg.RectLineStyle = false;
    cfg.History = {"/w/a.tqb", "/w/b c.tqb", "/w/d;e.tqb"};
    cfg.MainLeft = -4;
    cfg.MainTop = 7;
    cfg.MainHeight = 555;
    cfg.MainWidth = 777;
    cfg.MainMaximized = false;
    cfg.ColorOwn = 0x0000FF;
    cfg.ColorInherited = 0x808080;
    cfg.ColorOverridden = 0x00FF00;
    cfg.IconsAsText = false;
    // This box lies within the limits for the 1024x768 screen (top 50 to 384, left 50 to 512), so
    // reading it back does not move it.
    cfg.EqEditorTop = 60;
    cfg.EqEditorLeft = 70;
    cfg.EqEditorWidth = 300;
    cfg.EqEditorHeight = 200;
    cfg.EqEditorMaximized = true;
  }

  MemoryRegistry registry;
  ScreenInfo screen{1024, 768, 96};
  RecordingUiPrompter prompter;
};

}  // namespace tq::testing
