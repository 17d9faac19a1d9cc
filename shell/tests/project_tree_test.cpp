// The project tree of the main window: its fill from a project and its packages, the question about
// newer package libraries, the command states and popups of a selection, the tree following the
// base, the in-place edit of a constant, the drag, the hint, connecting a package, and its picture.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

#include <tq/base/files.h>
#include <tq/editor/tree_nodes.h>
#include <tq/editor/window_routines.h>
#include <tq/model/element_ids.h>
#include <tq/model/ide_var.h>
#include <tq/model/ide_varproc.h>
#include <tq/model/var_def_proc.h>
#include <tq/model/variables.h>
#include <tq/platform/ini_file.h>
#include <tq/platform/messages.h>
#include <tq/project/dragged_object.h>
#include <tq/shell/gate.h>
#include <tq/testing/screenshot.h>
#include <tq/translate/alg_function.h>
#include <tq/translate/fun_compiler.h>

#include "shell_fixture.h"

namespace tq::testing {
namespace {

// Writes elements into a project or package base at path; saved when it goes.
class BaseWriter {
 public:
  // The members are made in the order declared below, before this body runs: the keywords, the
  // base object, then the ownership scope. They go in reverse order after the destructor has
  // closed the base, so the keywords are in force for as long as the base is open.
  explicit BaseWriter(const std::string& path) { db.Open(path); }
  // Saving happens here, so a writer has to end before the window opens the file. Used as a
  // temporary, as in BaseWriter(lib).Constant(...), it saves at the end of that statement.
  ~BaseWriter() { db.CloseBase(true); }

  // Project constants; a private one gets the seventh letter 'R'.
  void Constant(const std::string& declaration, bool isPrivate = false) {
    TideVarProc scope(&db);
    for (TVariable* c : TVarDefProc::ParseDeclarations(scope, TConstant::StaticClass(), {declaration})) {
      // Two letters and four blanks put the R in seventh place. The code is set before Update, so
      // the constant is stored as private from the start.
      if (isPrivate) c->SetKindCode("GN    R");
      db.CNL()->Append(c);
      c->Update();
    }
  }
  void Function(const std::string& name, const TStrings& text, bool isPrivate = false) {
    Owned<TideAlgFunction> f = MakeOwned<TideAlgFunction>(&db);
    f->SetNameText(name);
    // The function is marked as not compiled, inserted and put into the function list before the
    // compiler is given it.
    f->SetAttribute(static_cast<std::int32_t>(TFunction::NotCompiledMark));
    f->Insert();
    db.FPL()->Append(f.get());
    TFunCompiler compiler(nullptr, f.get());
    TStrings lines = text;
    std::string message;
    // The value -1 means the text compiled; anything else fails with the compiler's message. The
    // assertion leaves only this method, so the calling test goes on after such a failure.
    ASSERT_EQ(compiler.Compile(lines, message), -1) << message;
    if (isPrivate) {
      // Fetched anew by its oid, so that the private mark goes onto the function as the
      // compilation stored it and not onto f as it was filled before.
      Owned<TideAlgFunction> stored = FetchSchemaAs<TideAlgFunction>(&db, f->Oid());
      stored->SetKindCode("G     R");
      stored->Update();
    }
  }
  // The model class made public or private.
  void ModelAccess(char letter) {
    Owned<TideADOClass> model = FetchSchemaAs<TideADOClass>(&db, db.PrjH()->ModelClass()->GetTarget());
    // Any letter other than 'P' makes the model class private.
    letter == 'P' ? model->SetPublic(true) : model->SetPrivate(true);
    model->Update();
  }
  void Comment(const std::string& cls, const TStrings& lines) {
    Owned<TideADOClass> c = FetchSchemaAs<TideADOClass>(&db, db.FindClassOid(cls));
    c->Comment()->Lines() = TtqStringList(lines);
    c->Update();
  }
  // The text is a package name, alone or followed by a bar and a file date, as in
  // "Lib1|01.01.2000". The tree lists packages in the order in which these entries were appended.
  void Entry(const std::string& text) {
    Owned<d_ChStr> entry = MakeOwned<d_ChStr>(&db);
    entry->SetValue(text);
    entry->Insert();
    db.LL()->Append(entry.get());
  }
  // An imported specification of that name, as a package import leaves one.
  void Spec(const std::string& name) {
    db.SetRootElementClass("CCL", "TNamedObject");
    Owned<TConstant> c = MakeOwned<TConstant>(&db);
    c->SetNameText(name);
    c->Insert();
    db.CCL()->Append(c.get());
  }

  // The modeling language's keywords, as the environment reads declarations.
  KeywordsScope keywords{"TQLKW"};
  TideBase db;
  OwnElementsScope own{true};
};

// Takes the direct children in tree order, so comparing the result checks the sorting along with
// the content.
std::vector<std::string> Texts(QTreeWidgetItem* node) {
  std::vector<std::string> out;
  for (int i = 0; i < node->childCount(); ++i) out.push_back(node->child(i)->text(0).toStdString());
  return out;
}

// Gives the first child with exactly this text, or nullptr when there is none. The package test
// relies on the nullptr to skip checks for packages a case does not list.
QTreeWidgetItem* Child(QTreeWidgetItem* node, const std::string& text) {
  for (int i = 0; i < node->childCount(); ++i)
    if (node->child(i)->text(0).toStdString() == text) return node->child(i);
  return nullptr;
}

// The menu's whole action list is taken, hidden entries and separators included, so an expected
// list has to account for them too.
std::vector<std::string> Captions(QMenu* menu) {
  std::vector<std::string> out;
  for (QAction* a : menu->actions()) out.push_back(a->text().toStdString());
  return out;
}

class ProjectTreeTest : public MainWindowTest {
 protected:
  // A package base in the folder "pkg" of the test: the classes named, a model class, and what
  // the writer adds.
  std::string Package(const std::string& name, const std::vector<std::string>& classes) {
    std::filesystem::create_directories(dir / "pkg");
    const std::string path = dir / ("pkg/" + name + ".tqb");
    WriteProject(path, classes);
    return path;
  }
  // The project "P" with the package folder among its search folders.
  std::string ProjectWithPackages(const std::vector<std::string>& classes = {"Alpha", "Beta"}) {
    const std::string p = Project("P", classes);
    // The search folder is written before the window starts, since packages are looked for while
    // the project opens.
    IniFile ini(dir / "P.ini");
    ini.WriteString("DIRECTORIES", "LibPath", dir / "pkg");
    return p;
  }
  TwMainTQW4& Open(const std::string& project) {
    TwMainTQW4& w = Start({project});
    // The gate windows are closed before the pending messages are delivered, so a test goes on
    // with the main window alone.
    for (QWidget* splash : w.findChildren<TGate*>()) splash->close();
    Deliver();
    return w;
  }
  QTreeWidgetItem* Root(int i) { return main->RootNode(i); }
  bool Enabled(const char* name) { return main->Action(name)->isEnabled(); }
};

TEST_F(ProjectTreeTest, ClassesConstantsAndFunctionsAreListedSortedWithTheirPictures) {
  // Classes, local classes, constants and functions are all written in reverse order, so a tree
  // that merely kept the order of the base would fail.
  const std::string p = Project("P", {"Beta", "Alpha"});
  AddLocalClass(p, "Alpha", "Zeta");
  AddLocalClass(p, "Alpha", "Eta");
  {
    BaseWriter w(p);
    w.Constant("zk : double := 2;");
    w.Constant("ak : integer := 1;");
    w.Function("g", {"procedure g is", "begin", "end g;"});
    w.Function("f", {"function f(x : double) return double is", "begin", "return x;", "end f;"});
  }
  TwMainTQW4& w = Open(p);

  const std::vector<std::string> roots = {"Классы", "Константы проекта", "Процедуры и функции проекта",
                                          "Импортируемые пакеты"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Root(i)->text(0).toStdString(), roots[i]);
  EXPECT_EQ(Texts(Root(0)), (std::vector<std::string>{"Alpha", "Beta", "Model"})) << "the model class among them";
  QTreeWidgetItem* alpha = Child(Root(0), "Alpha");
  EXPECT_EQ(Texts(alpha), (std::vector<std::string>{"Eta", "Zeta"}));
  EXPECT_EQ(NodeImage(*alpha), 0);
  EXPECT_EQ(NodeImage(*alpha->child(0)), 5) << "a continuous local class";
  EXPECT_EQ(Texts(Root(1)), (std::vector<std::string>{"ak: integer := 1;", "zk: double := 2;"}));
  EXPECT_EQ(NodeImage(*Root(1)->child(0)), 1);
  // The texts are built from the declarations and not copied from the source: "f(x : double)" was
  // written, and the node shows "f(in x: double)".
  EXPECT_EQ(Texts(Root(2)), (std::vector<std::string>{"function f(in x: double) return double;", "procedure g;"}));
  EXPECT_EQ(NodeImage(*Root(2)->child(0)), 2);
  EXPECT_NE(NodeObject<TDevClassTreeObj>(*alpha), nullptr);
  EXPECT_NE(NodeObject<TPVarTreeObj>(*Root(1)->child(0)), nullptr);
  EXPECT_NE(NodeObject<TFunTreeObj>(*Root(2)->child(0)), nullptr);
  EXPECT_TRUE(Root(1)->child(0)->flags().testFlag(Qt::ItemIsEditable)) << "only constants are edited in place";
  EXPECT_FALSE(alpha->flags().testFlag(Qt::ItemIsEditable));

  // A second fill replaces the nodes, it does not add to them.
  w.RefreshProjectTree();
  // Alpha, Beta and the model class make three; nodes left from the first fill would make six.
  EXPECT_EQ(Texts(Root(0)).size(), 3u);
  EXPECT_EQ(Texts(Root(1)).size(), 2u);
  // Closing the project empties the tree before its base goes.
  ASSERT_TRUE(w.CloseProject());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Root(i)->childCount(), 0);
}

TEST_F(ProjectTreeTest, APackageOffersItsPublicElementsAndMissingPackagesAreReportedOnce) {
  const std::string lib = Package("Lib1", {"PubClass", "CDevice"});
  {
    BaseWriter w(lib);
    w.Constant("pc : double := 1;");
    w.Constant("hidden : double := 2;", true);
    w.Function("pf", {"procedure pf is", "begin", "end pf;"});
    w.Function("hf", {"procedure hf is", "begin", "end hf;"}, true);
    // Lib1 gets a private model class and Lib2 a public one, so the cases below see it both left
    // out and shown.
    w.ModelAccess('R');
  }
  const std::string lib2 = Package("Lib2", {});
  BaseWriter(lib2).ModelAccess('P');

  struct Case {
    const char* name;
    std::vector<std::string> entries;
    std::vector<std::string> boxes;
  } cases[] = {
      {"all found", {"Lib1|01.01.2000", "Lib2"}, {}},
      {"one missing", {"Lib1", "Nope"}, {"Ошибка|Пакет Nope не найден"}},
      {"two missing", {"NoA|01.01.2000", "Lib2", "NoB"}, {"Ошибка|Пакеты NoA, NoB не найдены"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The project is written anew in each pass, so the entries of one case do not add to those of
    // the next.
    const std::string p = ProjectWithPackages();
    {
      BaseWriter w(p);
      for (const std::string& e : c.entries) w.Entry(e);
    }
    fakes.prompter.boxes.clear();
    Open(p);
    EXPECT_EQ(Boxes(), c.boxes);
    std::vector<std::string> names;
    // Cuts the date off: "Lib1|01.01.2000" gives "Lib1". Without a bar find returns npos, and
    // substr then keeps the whole name.
    for (const std::string& e : c.entries) names.push_back(e.substr(0, e.find('|')));
    EXPECT_EQ(Texts(Root(3)), names) << "in stored order, found or not";
    if (QTreeWidgetItem* one = Child(Root(3), "Lib1")) {
      EXPECT_EQ(Texts(one), (std::vector<std::string>{"pc: double := 1;", "procedure pf;", "PubClass"}))
          << "no private constant, function or model class, no CDevice";
      // A package lists its constants first, then its functions, then its classes, so the class is
      // child 2 after one constant and one procedure.
      EXPECT_TRUE(NodeObject<TDevClassTreeObj>(*one->child(2))->LibraryClass);
      EXPECT_EQ(NodeObject<TPVarTreeObj>(*one->child(0)), nullptr) << "package constants carry nothing";
      EXPECT_EQ(NodeImage(*one), 3);
    }
    if (QTreeWidgetItem* two = Child(Root(3), "Lib2")) {
      EXPECT_EQ(Texts(two), std::vector<std::string>{"Model"});
    }
    // The window has to let go of P before the next pass writes that project again.
    main.reset();
  }
}

TEST_F(ProjectTreeTest, ANewerLibraryIsOfferedForARebuildExceptOnceAfterAFailedOne) {
  Package("Lib1", {"PubClass"});
  struct Case {
    const char* name;
    const char* entry;
    bool imported;
    bool asked;
  } cases[] = {
      {"no date counts as 01.01.1900", "Lib1", true, true}, {"an older date", "Lib1|01.01.2001 10:00:00", true, true},
      {"the date the file has", nullptr, true, false},      {"a later date", "Lib1|01.01.2107 00:00:00", true, false},
      {"nothing imported from it", "Lib1", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string p = ProjectWithPackages();
    {
      BaseWriter w(p);
      // The package file was written once, before the loop, so the date read from it here is the
      // one the window finds when it compares.
      w.Entry(c.entry != nullptr ? c.entry : "Lib1|" + FileDateTimeText(dir / "pkg/Lib1.tqb"));
      // The prefix is in small letters although the package is Lib1, so the match between an
      // imported element and its package has to ignore case. "Other.x" belongs to no listed
      // package and by itself must not bring the question.
      if (c.imported) w.Spec("lib1.k");
      w.Spec("Other.x");
    }
    Make({p});
    MessageSpy spy(*main);
    main->show();
    Deliver();
    EXPECT_EQ(spy.Saw("1035 0"), c.asked);
    EXPECT_EQ(main->FindNewerLibraries(), c.asked ? TStrings{"Lib1"} : TStrings{});
    main.reset();
  }

  // A rebuild whose compiler fails reopens the project without asking again; the fill after does.
  const std::string p = ProjectWithPackages();
  {
    BaseWriter w(p);
    w.Entry("Lib1");
    w.Spec("Lib1.k");
  }
  // Stands in for the writing of the project as package text and reports success, so that the
  // rebuild gets as far as starting the compiler, which is what fails here.
  writePackage = [](TideBase&, const std::string& file) {
    std::ofstream(file) << "package P is end P;";
    return true;
  };
  fakes.prompter.answers = {BoxYes};
  fakes.processes.results = {{true, 1}};
  Make({p});
  MessageSpy spy(*main);
  main->show();
  Deliver();
  EXPECT_EQ(fakes.processes.starts.size(), 1u) << "the question answered Yes ran the rebuild";
  // The one message counted is from the first opening. A reopen that asked as well would make it
  // two, and with a failing compiler the question would keep coming back.
  EXPECT_EQ(std::count(spy.seen.begin(), spy.seen.end(), "1035 0"), 1) << "the reopen did not ask";
  // The mark of the failed rebuild is already cleared after the reopen; if it stayed, the next
  // fill would be silent too.
  EXPECT_FALSE(main->ConvertFailed());
  main->RefreshProjectTree();
  Deliver();
  EXPECT_EQ(std::count(spy.seen.begin(), spy.seen.end(), "1035 0"), 2) << "the next fill asks again";
}

TEST_F(ProjectTreeTest, TheSelectionSetsTheCommandsAndThePopupsFitTheNode) {
  const std::string p = ProjectWithPackages();
  {
    BaseWriter w(p);
    w.Constant("k : double := 1;");
    w.Entry("DuvUvo");
    // No file of this name exists in the package folder. The cases below show that a package which
    // was not found can still be edited and removed.
    w.Entry("Nope");
  }
  TwMainTQW4& w = Open(p);
  QTreeWidget* tree = w.Tree();

  struct Case {
    const char* name;
    QTreeWidgetItem* node;
    bool add, edit, remove;
  } cases[] = {
      {"nothing", nullptr, false, false, false},
      {"a root", Root(0), true, false, false},
      {"a class", Child(Root(0), "Alpha"), true, true, true},
      {"a constant", Root(1)->child(0), true, true, true},
      {"the system package", Child(Root(3), "DuvUvo"), true, true, false},
      {"another package", Child(Root(3), "Nope"), true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree->setCurrentItem(c.node);
    w.UpdateTreeCommands(c.node);
    EXPECT_EQ(w.AddVisible(), c.add);
    EXPECT_EQ(w.EditAllowed(), c.edit);
    EXPECT_EQ(w.DeleteAllowed(), c.remove);
    EXPECT_EQ(Enabled("cmAdd"), c.add);
    EXPECT_EQ(Enabled("cmEdit"), c.edit);
    EXPECT_EQ(Enabled("cmDelete"), c.remove);
    EXPECT_EQ(Enabled("cmDelLib"), c.remove);
    // True for constants alone. A root has no parent, so the comparison with Root(1) is false for
    // it as well.
    EXPECT_EQ(w.Cfg()->CanEditAsText(), c.node != nullptr && c.node->parent() == Root(1));
  }

  // Right clicks: the popup that opens, and what its items say.
  auto rightClick = [&](QTreeWidgetItem* node) {
    // Without a node the click goes 5 pixels from the left and 3 above the lower edge, which is
    // empty space as long as the rows do not reach that far down.
    const QPoint at = node != nullptr ? tree->visualItemRect(node).center() : QPoint(5, tree->viewport()->height() - 3);
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, at);
    QMenu* open = nullptr;
    for (const char* name : {"PM2", "PM3", "PMH"})
      if (w.Menu(name)->isVisible()) open = w.Menu(name);
    // The popup is hidden before the next click. Left open, it would still be visible then and
    // could be taken for the popup of another node.
    if (open != nullptr) open->hide();
    return open;
  };
  // Qt gives no usable rectangle for an item below a collapsed node, so the roots are expanded
  // before their children are clicked.
  w.RootNode(0)->setExpanded(true);
  w.RootNode(3)->setExpanded(true);
  QMenu* m = rightClick(nullptr);
  ASSERT_EQ(m, w.Menu("PM3")) << "empty space opens the new-element popup";
  EXPECT_EQ(Captions(m), (std::vector<std::string>{"Новый класс...", "Новая константа...",
                                                   "Новая алгоритмическая функция или процедура...",
                                                   "Добавить импортируемый пакет..."}));
  EXPECT_EQ(tree->currentItem(), nullptr);

  m = rightClick(Child(Root(3), "DuvUvo"));
  ASSERT_EQ(m, w.Menu("PMH"));
  EXPECT_EQ(tree->currentItem()->text(0).toStdString(), "DuvUvo");
  EXPECT_FALSE(Enabled("cmDelLib")) << "neither the selection nor the popup lets the system package go";
  m = rightClick(Child(Root(3), "Nope"));
  EXPECT_TRUE(Enabled("cmDelLib"));

  m = rightClick(Child(Root(0), "Alpha"));
  ASSERT_EQ(m, w.Menu("PM2"));
  // One cmAdd action serves all four groups and takes its text from the group of the clicked node,
  // so it is read again after each right click.
  EXPECT_EQ(w.Action("cmAdd")->text().toStdString(), "Новый класс...");
  EXPECT_TRUE(w.Action("cmExport")->isVisible());
  EXPECT_TRUE(w.Action("cmPrivate")->isVisible());
  EXPECT_EQ(w.Action("cmPrivate")->text().toStdString(), "Public");
  rightClick(Child(Root(0), "Model"));
  EXPECT_FALSE(w.Action("cmExport")->isEnabled());
  EXPECT_FALSE(w.Action("cmDelete")->isEnabled());
  w.RootNode(1)->setExpanded(true);
  rightClick(Root(1)->child(0));
  EXPECT_EQ(w.Action("cmAdd")->text().toStdString(), "Новая константа...");
  rightClick(Root(2));
  EXPECT_EQ(w.Action("cmAdd")->text().toStdString(), "Новая алгоритмическая функция или процедура...");
  EXPECT_FALSE(w.Action("cmDelete")->isVisible()) << "a root cannot be deleted";
  rightClick(Root(3));
  EXPECT_EQ(w.Action("cmAdd")->text().toStdString(), "Добавить импортируемый пакет...");
}

TEST_F(ProjectTreeTest, TheTreeFollowsChangesAndDeletionsInTheBase) {
  const std::string p = Project("P");
  {
    BaseWriter w(p);
    w.Constant("a : double := 1;");
    w.Constant("b : double := 2;");
  }
  TwMainTQW4& w = Open(p);
  TideBase& base = w.Base();
  {
    // The class is changed through an object fetched from the base, not through its node, and no
    // refresh is called: the tree has to learn of it from the base. The new name is expected at
    // once, while the deletion below is looked at after messages have been delivered.
    Owned<TideADOClass> beta = base.FetchOwnedAs<TideADOClass>(base.FindClassOid("Beta"));
    beta->SetNameText("Gamma");
    beta->Update();
  }
  EXPECT_EQ(Texts(Root(0)), (std::vector<std::string>{"Alpha", "Gamma", "Model"}));
  // The oid is taken from the node before anything is deleted, because the node goes together with
  // the constant.
  const TOID a = NodeObject<TPVarTreeObj>(*Root(1)->child(0))->GetObject()->Oid();
  // The constant leaves the list before the object itself is deleted, so the list never holds the
  // oid of an object that is gone.
  base.CNL()->RemoveOID(a);
  base.DeleteUserObject(a);
  Deliver();
  EXPECT_EQ(Texts(Root(1)), std::vector<std::string>{"b: double := 2;"});
}

TEST_F(ProjectTreeTest, AConstantIsEditedInPlaceAndARefusedDeclarationIsKept) {
  const std::string p = Project("P");
  BaseWriter(p).Constant("k : double := 1;");
  TwMainTQW4& w = Open(p);
  MessageSpy spy(w);
  QTreeWidgetItem* node = Root(1)->child(0);
  w.Tree()->setCurrentItem(node);
  // Without full checking a declaration that reads is taken.
  w.PrjMan()->Options()->FullCheck = false;

  // Setting the text and calling TreeEdited takes the place of typing into the node's editor. The
  // accepted text comes back in the stored form, without the blank before the colon.
  node->setText(0, "k : integer := 5;");
  w.TreeEdited(node);
  Deliver();
  EXPECT_EQ(node->text(0).toStdString(), "k: integer := 5;");
  EXPECT_TRUE(w.KeptTreeText().empty());
  EXPECT_EQ(TidePhaseVar::GetVarText(NodeObject<TPVarTreeObj>(*node)->GetVariable()), "k: integer := 5;");

  fakes.prompter.boxes.clear();
  // The value is missing, so this cannot be read as a constant. Full checking is still off, which
  // makes the reading itself the cause of the refusal.
  node->setText(0, "k : integer;");
  w.TreeEdited(node);
  Deliver();
  ASSERT_EQ(fakes.prompter.boxes.size(), 1u);
  EXPECT_EQ(fakes.prompter.boxes[0].caption, "k : integer;") << "captioned with the typed text";
  EXPECT_EQ(fakes.prompter.boxes[0].kind, BoxKind::Error);
  EXPECT_TRUE(spy.Saw("1030 0")) << "the node is edited again";
  // While the typed text waits in the editor, the kept text holds the stored declaration. It is
  // empty again once an edit is accepted or given up.
  EXPECT_EQ(w.KeptTreeText(), "k: integer := 5;");
  EXPECT_EQ(TidePhaseVar::GetVarText(NodeObject<TPVarTreeObj>(*node)->GetVariable()), "k: integer := 5;")
      << "the variable as stored";
  // The editor the message opened, given up with Escape, puts the stored text back.
  auto* editor = w.Tree()->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text().toStdString(), "k : integer;");
  QTest::keyClick(editor, Qt::Key_Escape);
  Deliver();
  EXPECT_EQ(node->text(0).toStdString(), "k: integer := 5;");
  EXPECT_TRUE(w.KeptTreeText().empty());

  // With full checking a project that does not pass its check refuses the change.
  w.PrjMan()->Options()->FullCheck = true;
  fakes.prompter.boxes.clear();
  // This declaration has the same form as the one accepted above, so the refusal comes from the
  // check of the project and not from reading the text.
  node->setText(0, "k : integer := 7;");
  w.TreeEdited(node);
  EXPECT_EQ(Boxes(),
            std::vector<std::string>{"k : integer := 7;|Это определение не согласуется с другими элементами проекта"});
  EXPECT_EQ(TidePhaseVar::GetVarText(NodeObject<TPVarTreeObj>(*node)->GetVariable()), "k: integer := 5;");
}

TEST_F(ProjectTreeTest, ADragCarriesClassesAndElementsAndTheHintShowsAClassComment) {
  Package("Lib1", {"PubClass"});
  BaseWriter(dir / "pkg/Lib1.tqb").Constant("pc : double := 1;");
  const std::string p = ProjectWithPackages();
  AddLocalClass(p, "Alpha", "Inner");
  {
    BaseWriter w(p);
    w.Constant("k : double := 1;");
    w.Comment("Alpha", {"The first class", "of two"});
    w.Entry("Lib1");
  }
  TwMainTQW4& w = Open(p);
  QTreeWidgetItem* alpha = Child(Root(0), "Alpha");
  QTreeWidgetItem* lib = Child(Root(3), "Lib1");
  struct Case {
    const char* name;
    QTreeWidgetItem* node;
    std::string carried;  // "" for nothing
  } cases[] = {
      {"a class", alpha, "Alpha"},
      {"a local class", alpha->child(0), "Inner"},
      {"a constant", Root(1)->child(0), "k"},
      {"a package class", Child(lib, "PubClass"), "PubClass"},
      {"a package constant", lib->child(0), ""},
      {"a package", lib, ""},
      {"a root", Root(0), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.Tree()->setCurrentItem(c.node);
    // Nodes that carry nothing come after nodes that carry something, so a drag that left the
    // previous object in place would be noticed.
    w.TreeStartDrag();
    auto* named = ClassCast<TNamedObject>(DraggedObject().get());
    EXPECT_EQ(named != nullptr ? named->NameText() : "", c.carried);
  }
  w.TreeMouseMove(alpha);
  EXPECT_EQ(w.Tree()->toolTip().toStdString(), "The first class\nof two");
  // Moving on to a node that is no class has to clear the hint; otherwise Alpha's comment would
  // stay on the tree.
  w.TreeMouseMove(Root(1)->child(0));
  EXPECT_TRUE(w.Tree()->toolTip().isEmpty());
  ASSERT_TRUE(w.CloseProject());
  EXPECT_FALSE(DraggedObject()) << "nothing of a closed base is held";
}

TEST_F(ProjectTreeTest, AConnectedPackageRecordsItsFileDateAndShowsItsElements) {
  const std::string lib = Package("Lib1", {"PubClass"});
  BaseWriter(lib).Constant("pc : double := 1;");
  // This project is made without the package folder in its ini file, so a LibPath that contains it
  // later can come only from the connecting.
  const std::string p = Project("P");
  TwMainTQW4& w = Open(p);

  QTreeWidgetItem* node = w.ConnectPackage(lib);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->text(0).toStdString(), "Lib1");
  TideBase& base = w.Base();
  ASSERT_EQ(base.LL()->Count(), 1);
  Owned<d_ChStr> entry = base.FetchOwnedAs<d_ChStr>(ElementIds(base.LL())[0]);
  // The entry takes the form that the comparison with newer files reads, name, bar and file date.
  // With the date of the file itself stored, FindNewerLibraries has nothing to report below.
  EXPECT_EQ(entry->Value(), "Lib1|" + FileDateTimeText(lib));
  EXPECT_EQ(base.CCL()->Count(), 1) << "its constant imported";
  EXPECT_NE(w.PrjMan()->Options()->LibPath.find(dir / "pkg"), std::string::npos);
  // The refresh fills the tree from the base, so what is checked next comes from the stored entry
  // and not from the node that ConnectPackage returned.
  w.RefreshProjectTree();
  EXPECT_EQ(Texts(Child(Root(3), "Lib1")), (std::vector<std::string>{"pc: double := 1;", "PubClass"}));
  EXPECT_TRUE(w.FindNewerLibraries().empty()) << "just connected";

  // A file that is no base connects nothing.
  std::ofstream(dir / "pkg/Bad.tqb") << "no base";
  // Counted before the attempt, since a failed connection has to leave both the tree and the
  // package list of the base as they were.
  const std::size_t nodes = Root(3)->childCount();
  EXPECT_EQ(w.ConnectPackage(dir / "pkg/Bad.tqb"), nullptr);
  EXPECT_EQ(base.LL()->Count(), 1);
  EXPECT_EQ(static_cast<std::size_t>(Root(3)->childCount()), nodes);
}

TEST_F(ProjectTreeTest, TheMainWindowWithTheTreeOfTheDemoProject) {
  const std::string demo = dir / "Ball_S.tqb";
  // The test works on a copy, because closing a project writes an ini file beside its base and the
  // staged example has to stay as it is.
  std::filesystem::copy_file(std::string(TQ_STAGE_DIR) + "/Examples/BallExp/Ball_S.tqb", demo);
  TwMainTQW4& w = Open(demo);
  for (int i = 0; i < 4; ++i) w.RootNode(i)->setExpanded(true);
  w.Tree()->expandAll();
  w.SetProjectManagerWidth(230);
  // A fatal check, because the next line uses child 0, which is a null pointer when the root is
  // empty.
  ASSERT_GE(Root(0)->childCount(), 1);
  EXPECT_EQ(Root(0)->child(0)->text(0).toStdString(), "Model");
  EXPECT_EQ(Texts(Root(0)->child(0)), std::vector<std::string>{"Fall"});
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(fakes.prompter.boxes.empty()) << Boxes().front();
  const std::string png = SaveScreenshot(w, "main_window_project_tree");
  EXPECT_TRUE(std::filesystem::exists(png));
}

}  // namespace
}  // namespace tq::testing
