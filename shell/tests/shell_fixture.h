#pragma once
// The main window under test: made over fakes of the services (boxes answered from a script,
// programs recorded), an in-memory registry and a recording trace log, in the development
// installation of the build, with private port and temporary folders; project bases made from the
// template through the model; and a class window that keeps the desktop keys the project manager
// relies on.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <tq/base/kinds.h>
#include <tq/editor/ide_window.h>
#include <tq/model/project.h>
#include <tq/platform/ini_file.h>
#include <tq/platform/memory_registry.h>
#include <tq/platform/prj_opt.h>
#include <tq/platform/trace_log.h>
#include <tq/project/ide_class.h>
#include <tq/project/tide_base.h>
#include <tq/shell/main_window.h>
#include <tq/testing/temp_dir.h>
#include <tq/testing/ui_fakes.h>

namespace tq::testing {

class RecordingLog : public TraceLog {
 public:
  void Open() override { open = true; }
  void Close() override { open = false; }
  void Log(const std::string& text) override {
    if (open) lines.push_back(text);
  }
  bool Has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
  bool open = false;
  std::vector<std::string> lines;
};

// A class window as the project manager sees one: it writes and reads its type, class, whether it
// was on top, and its bounds, and shows the elements it is asked to.
class TestClassWindow : public TideWindow {
 public:
  TestClassWindow(EditorDesk& desk, std::string type) : TideWindow(desk), type_(std::move(type)) {}
  std::string DesktopType() const override { return type_; }
  void AddElement() override {}
  bool InsertElement() override { return false; }
  bool DeleteElement(bool) override { return false; }
  bool EditElement(int) override { return false; }
  bool RenameElement() override { return false; }
  void ShowElement(TOID element) override { shown.push_back(element); }
  void SaveDesktop(IniFile& ini, const std::string& section) override {
    if (!IsMaximised()) SaveBounds();
    ini.WriteString(section, "Type", type_);
    ini.WriteString(section, "Class", EditedClass() != nullptr && !IsModelWindow() ? EditedClass()->GetFullName() : "");
    ini.WriteBool(section, "ONTOP", onTop != 0);
    ini.WriteInteger(section, "LEFT", SavedBounds().left);
    ini.WriteInteger(section, "TOP", SavedBounds().top);
    ini.WriteInteger(section, "HEIGHT", SavedBounds().height);
    ini.WriteInteger(section, "WIDTH", SavedBounds().width);
  }
  void LoadDesktop(IniFile& ini, const std::string& section) override {
    Bounds b{ini.ReadInteger(section, "LEFT", 0), ini.ReadInteger(section, "TOP", 0),
             ini.ReadInteger(section, "HEIGHT", 180), ini.ReadInteger(section, "WIDTH", 200)};
    onTop = ini.ReadBool(section, "ONTOP", false) ? 1 : 0;
    const std::string name = IsModelWindow() ? "Model" : ini.ReadString(section, "Class", "");
    if (name == "raise") throw Exception("a desktop that cannot be read");
    auto* base = dynamic_cast<TideBase*>(Base());
    const TOID id = base != nullptr && PrjOpt() != nullptr ? PrjOpt()->FindObjectId(*base, name) : NullOid;
    Owned<TideADOClass> cls = OidIsAssigned(id) ? base->FetchOwnedAs<TideADOClass>(id) : nullptr;
    if (!cls) {
      CloseController();
      return;
    }
    OpenClassObject(std::move(cls));
    SetFormBounds(b);
    SaveBounds();
  }
  std::vector<TOID> shown;

 private:
  std::string type_;
};

// A project base at path: the template with the classes named (in CL), and a model class named
// "Model" made the header's model class when model is set.
inline void WriteProject(const std::string& path, const std::vector<std::string>& classes, bool model = true) {
  std::filesystem::copy_file(TQ_TEMPLATE_BASE, path, std::filesystem::copy_options::overwrite_existing);
  TideBase db;
  db.Open(path);
  OwnElementsScope own(true);
  for (const std::string& name : classes) {
    Owned<TideADOClass> cls = TideADOClass::NewClass(&db);
    cls->SetNameText(name);
    cls->Update();
    db.CL()->Append(cls.get());
  }
  if (model) {
    Owned<TideADOClass> cls = TideADOClass::NewClassWithChart(&db, true);
    cls->SetNameText("Model");
    cls->Update();
    db.PrjH()->ModelClass()->SetTarget(cls->Oid());
    db.PrjH()->Update();
  }
  db.CloseBase(true);
}

// Adds count records to the project at path and deletes them again, so that its base holds that
// many more deleted objects.
inline void AddDeletedObjects(const std::string& path, int count) {
  TideBase db;
  db.Open(path);
  std::vector<TOID> ids;
  const char byte = 0;
  for (int i = 0; i < count; ++i) ids.push_back(db.CreateRecord(nullptr, NullOid, &byte, kinds::ShortString, 0, 1));
  db.Save();
  for (TOID id : ids) db.DeleteRecord(nullptr, id, kinds::ShortString, 0);
  db.CloseBase(true);
}

// Adds a local class named name to the class owner of the project at path.
inline void AddLocalClass(const std::string& path, const std::string& owner, const std::string& name) {
  TideBase db;
  db.Open(path);
  OwnElementsScope own(true);
  Owned<TideADOClass> cls = db.FetchOwnedAs<TideADOClass>(db.FindClassOid(owner));
  Owned<TideADOClass> local = TideADOClass::NewClass(&db);
  local->SetNameText(name);
  local->SetKindCode("CELI");
  local->Owner()->SetTarget(cls->Oid());
  local->Update();
  cls->LocalClasses()->Append(local.get());
  cls->Update();
  db.CloseBase(true);
}

// The messages a window receives, in order, as "<number> <wParam>".
class MessageSpy : public QObject {
 public:
  explicit MessageSpy(QObject& window) { window.installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == MsgEvent::EventType()) {
      auto* m = static_cast<MsgEvent*>(e);
      seen.push_back(std::to_string(m->Msg()) + " " + std::to_string(m->WParam()));
    }
    return false;
  }
  bool Saw(const std::string& message) const { return std::find(seen.begin(), seen.end(), message) != seen.end(); }
  std::vector<std::string> seen;
};

// Sets an environment variable for the test's life.
class EnvScope {
 public:
  EnvScope(const char* name, const std::string& value) : name_(name) {
    const char* before = std::getenv(name);
    had_ = before != nullptr;
    if (had_) kept_ = before;
    setenv(name, value.c_str(), 1);
  }
  ~EnvScope() {
    if (had_)
      setenv(name_, kept_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string kept_;
};

inline void Deliver() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

inline bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
  for (int waited = 0; waited < ms && !done(); waited += 10) QTest::qWait(10);
  return done();
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(ports);
    ::chmod(ports.c_str(), 0700);
  }
  void TearDown() override {
    main.reset();
    Deliver();
  }

  TIDEcfg::Setup ConfigSetup() {
    TIDEcfg::Setup s;
    s.programPath = install + "/bin/tqide";
    s.registry = &registry;
    s.prompter = &fakes.prompter;
    s.log = &log;
    return s;
  }
  // The main window made with that command line after the program, and shown.
  TwMainTQW4& Make(TStrings args = {}) {
    args.insert(args.begin(), std::string(TQ_STAGE_DIR) + "/bin/tqide");
    UiServices services{
        fakes.prompter, fakes.dialogs, fakes.help, fakes.opener, runner != nullptr ? *runner : fakes.processes,
        fakes.clock,    fakes.sleeper, fakes.pump};
    main = std::make_unique<TwMainTQW4>(TwMainTQW4::Setup{
        services, ConfigSetup(), args, ports, temp,
        [this](const std::string& type, EditorDesk& desk) { return MakeWindow(type, desk); }, writePackage});
    main->resize(900, 600);
    return *main;
  }
  TwMainTQW4& Start(TStrings args = {}) {
    Make(std::move(args)).show();
    Deliver();
    return *main;
  }
  // A project of the test's folder, made with those classes.
  std::string Project(const std::string& name, const std::vector<std::string>& classes = {"Alpha", "Beta"},
                      bool model = true) {
    const std::string path = dir / (name + ".tqb");
    WriteProject(path, classes, model);
    return path;
  }
  TideWindow* MakeWindow(const std::string& type, EditorDesk& desk) {
    if (type != TideWindow::ClassWindowType && type != TideWindow::ModelWindowType) return nullptr;
    auto* w = new TestClassWindow(desk, type);
    made.push_back(w);
    return w;
  }
  // A class window opened on the class of that name, as the person would open one.
  TestClassWindow* OpenClassWindow(const std::string& name) {
    TideBase& base = main->Base();
    auto* w = static_cast<TestClassWindow*>(main->CreateDesktopWindow(TideWindow::ClassWindowType));
    w->OpenClassObject(base.FetchOwnedAs<TideADOClass>(base.FindClassOid(name)));
    return w;
  }
  // The texts of the boxes shown so far, "caption|text" each.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const MessageBoxRequest& b : fakes.prompter.boxes) out.push_back(b.caption + "|" + b.text);
    return out;
  }

  TempDir dir{"tq-shell"};
  std::string ports = dir / "ports";
  std::string temp = dir / "temp";
  FakeUiServices fakes;
  MemoryRegistry registry;
  RecordingLog log;
  std::vector<QPointer<TestClassWindow>> made;
  TwMainTQW4::PackageTextWriter writePackage;  // the project text of a rebuild; none: not written
  std::string install = TQ_STAGE_DIR;          // the installation the window finds from its program
  ProcessRunner* runner = nullptr;             // the programs' runner; none: the recording fake
  std::unique_ptr<TwMainTQW4> main;
};

}  // namespace tq::testing
