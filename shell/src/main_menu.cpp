// The main window's menu bar and tool bar with their Russian captions, hints and shortcuts, the
// menus of recent projects and of class libraries, and the few commands of the window's own life.
#include <tq/shell/main_window.h>

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolButton>

#include <tq/base/files.h>
#include <tq/base/text.h>
#include <tq/editor/named_icons.h>
#include <tq/platform/install_layout.h>
#include <tq/shell/wall_panel.h>

namespace tq {

namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }

// The menus of the bar, in order.
struct MenuDef {
  // Given to both the menu and its action, so Menu and Action each find it; the rows of Items
  // refer to it in their menu field.
  const char* name;
  const char* caption;
};
constexpr MenuDef Menus[] = {
    {"cmProject", "&Проект"}, {"cmEditM", "Редактировать"}, {"cmTools", "Сервис"}, {"cmView", "Вид"},
    {"cmModel", "Модель"},    {"Window1", "Окна"},          {"Help1", "Помощь"},
};

// The items of the menus, in order; a submenu is an item whose name is in Submenus.
struct ItemDef {
  // Must name a menu that exists by the time this row is reached, because BuildMenus uses the
  // result of the lookup without a test.
  const char* menu;
  // Becomes the action's object name, by which Action finds it; a changed name must be changed in
  // those calls too.
  const char* name;
  const char* caption;
  // Serves as both the status tip and the tool tip.
  const char* hint;
  // Empty for none; otherwise a text that QKeySequence can read.
  const char* shortcut;
  // The state at start; BuildReopenMenu and BuildLibrariesMenu set it anew for the two submenus.
  bool enabled;
  bool separatorAfter;
};
// Rows are added one by one, so the order here is the order within each menu.
constexpr ItemDef Items[] = {
    {"cmProject", "cmProjectNew", "&Новый ...", "Создать новый файл проекта", "", true, false},
    {"cmProject", "cmProjectOpen", "&Открыть ...", "Открыть существующий файл проекта", "Ctrl+O", true, false},
    {"cmProject", "cmProjectSave", "&Сохранить", "Сохранить текущий проект", "Ctrl+S", false, false},
    {"cmProject", "cmProjectSaveAs", "Сохранить &как...", "Сохранить текущий проект в другой файл", "", false, false},
    {"cmProject", "cmReopen", "Открыть &заново", "", "", true, false},
    {"cmProject", "cmCloseProject", "&Закрыть", "Закрыть текущий проект", "", false, false},
    {"cmProject", "cmRenameProject", "Переименовать", "", "", false, true},
    {"cmProject", "cmOptions", "&Установки ...", "Редактировать установки текущего проекта", "", false, true},
    {"cmProject", "cmCheck", "&Проверить", "Проверить корректность текущего проекта", "", true, false},
    {"cmProject", "cmExportTQL", "&Экспорт в TQL ...",
     "Экпортировать текущий проект в текстовое представление на языке TQL", "", false, false},
    {"cmProject", "cmImportTQL", "&Импорт из TQL ...",
     "Импортировать текущий проект из текстового представления на языке TQL", "", false, true},
    {"cmProject", "cmProjectExit", "&Выход", "Выход из программы", "Alt+X", true, false},
    {"cmEditM", "cmUndo", "&Отменить изменения", "Отменить действия, выполненные в выделенном окне", "Alt+Backspace",
     false, true},
    {"cmEditM", "cmAlign", "Вы&ровнять ...", "Выровнять выделенные элементы", "Ctrl+G", false, true},
    {"cmEditM", "cmCut", "Вы&резать в буфер обмена", "Вырезать элемент в буфер обмена", "", false, false},
    {"cmEditM", "cmCopy", "&Копировать в буфер обмена", "Копировать элемент в буфер обмена", "", false, false},
    {"cmEditM", "cmPaste", "&Вставить из буфера обмена", "&Вставить элемени из буфера обмена", "", false, false},
    {"cmEditM", "cmEditBuff", "Редактировать &буфер обмена ...", "Редактировать содержимое буфера обмена", "F5", true,
     false},
    {"cmTools", "cmIDEOpt", "&Настройки ...", "Редактирование настроек интегрированной среды", "", true, true},
    {"cmTools", "cmCalulator", "&Калькулятор ...", "Вызов встроенного калькулятора", "", true, false},
    {"cmTools", "cmOptimization", "&Оптимизация ...", "Вызов подсистемы оптимизации", "", false, false},
    {"cmView", "cmProjectMan", "Менеджер проекта", "", "", true, false},
    {"cmModel", "cmBuild", "&Создать...", "Создать выполняемую модель системы, собранной в окне TestBench", "Ctrl+F9",
     true, false},
    {"cmModel", "cmRun", "&Запустить...", "Запустить модель", "F9", false, false},
    {"cmModel", "cmStop", "&Стоп", "Остановить модель", "Ctrl+F2", false, false},
    {"cmModel", "cmSaveModel", "Сохранить &как ...", "Сохранить выпоняемую модель как независимый модуль", "", false,
     true},
    {"cmModel", "cmModelToClass", "Преобразовать описание модели в класс", "", "", true, false},
    {"cmModel", "cmModelFromClass", "Копировать класс в описание модели", "", "", false, false},
    {"cmModel", "cmClearModel", "Очистить описание модели", "", "", true, false},
    {"cmModel", "cmModelParams", "Действительные значения параметров и переменных модели", "", "", true, false},
    {"Window1", "WindowCascadeItem", "&Каскад", "Упорядочить окна каскадом", "", true, false},
    {"Window1", "WindowTileItem", "&Мозаика", "Упорядочить окна мозаикой", "", true, false},
    {"Window1", "WindowMinimizeItem", "&Минимизировать все", "Минимизировать все окна", "", true, true},
    {"Window1", "cmPrint", "&Печать", "Печать содержимого выделенного окна", "", true, false},
    {"Help1", "cmHelpTQW", "Справка по TqWendor", "", "", true, false},
    {"Help1", "cmStandard", "&Стандартные классы", "", "", true, false},
    {"Help1", "cmClassLib", "&Библиотеки классов", "", "", false, false},
    {"Help1", "cmHelpEM", "Спрравка по визуальной модели", "", "", true, false},
    {"Help1", "cmHelpOpt", "Справка по оптимизатору", "", "", true, true},
    {"Help1", "HelpAboutItem", "&О программе", "Сведения о программе", "", true, false},
};
// These rows get an empty menu in place of a plain action. BuildReopenMenu and BuildLibrariesMenu
// fill them and enable them when there is something to show.
constexpr const char* Submenus[] = {"cmReopen", "cmClassLib"};

// The tool bar's buttons: left edge, hint, picture (a named icon, or a standard one of the style),
// enabled at start.
struct ButtonDef {
  const char* name;
  // Pixels from the left edge of the tool bar; no layout moves the buttons.
  int left;
  const char* hint;
  // When this is empty the picture comes from standard; otherwise standard is not read.
  const char* icon;
  QStyle::StandardPixmap standard;
  bool enabled;
};
// Fills the standard field of buttons that have a named icon, and is never passed to the style.
constexpr auto NoStandard = QStyle::SP_CustomBase;
// Buttons are 25 wide, so a step of 25 puts them side by side and a longer one parts the groups:
// btPrjManShow ends at 104 + 25 = 129 and btUndo starts at 142, which leaves 13 pixels.
constexpr ButtonDef Buttons[] = {
    {"btNew", 3, "Новый проект", "", QStyle::SP_FileIcon, true},
    {"btOpen", 29, "Открыть проект", "", QStyle::SP_DirOpenIcon, true},
    {"btSave", 54, "Сохранить проект", "", QStyle::SP_DialogSaveButton, false},
    {"btOptions", 79, "Установки проекта", "OPTICO", NoStandard, false},
    {"btPrjManShow", 104, "Показать менеджер проекта", "TREEICO", NoStandard, true},
    {"btUndo", 142, "Отменить изменения", "", QStyle::SP_ArrowBack, false},
    {"btModelToClass", 176, "Преобразовать описание модели в класс", "UMLCLASS", NoStandard, true},
    {"btModelFromClass", 201, "Копировать класс в описание модели", "MODELICO", NoStandard, false},
    {"btClearModel", 226, "Очистить описание модели", "", QStyle::SP_DialogResetButton, true},
    {"btModelParams", 251, "Действительные значения параметров и переменных модели", "PARICO", NoStandard, true},
    {"btCheck", 286, "Проверить корректность проекта", "CHECKICO", NoStandard, false},
    {"btBuild", 311, "Создать выполняемую модель", "BUILDICO", NoStandard, false},
    {"btRun", 336, "Запустить выполняемую модель", "", QStyle::SP_MediaPlay, false},
    {"btStop", 361, "Остановить модель", "", QStyle::SP_MediaStop, false},
    {"btCalculator", 404, "Формульный калькулятор", "CALCICO", NoStandard, true},
    {"btUp", 468, "Переместить вверх", "", QStyle::SP_ArrowUp, true},
    {"btDown", 491, "Переместить вниз", "", QStyle::SP_ArrowDown, true},
    {"btLeft", 516, "Переместить влево", "", QStyle::SP_ArrowLeft, true},
    {"btRight", 541, "Переместить вправо", "", QStyle::SP_ArrowRight, true},
};
constexpr int ToolBarHeight = 32;
constexpr int ButtonSize = 25;
// From left to right, as PlaceMoveButtons lays them out.
constexpr const char* MoveButtons[] = {"btUp", "btDown", "btLeft", "btRight"};

// The library bases of the installation that are no class libraries.
constexpr const char* NoLibraries[] = {"DUVUVO", "NEW", "TQP4"};

}  // namespace

// Makes the menus first and then their items, since each item looks up its menu by name. The
// cached menu pointers and the connections come last, when the rows they need exist.
void TwMainTQW4::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenu");
  for (const MenuDef& m : Menus) {
    QMenu* menu = bar->addMenu(Q(m.caption));
    menu->setObjectName(m.name);
    menu->menuAction()->setObjectName(m.name);
  }
  for (const ItemDef& item : Items) {
    QMenu* menu = Menu(item.menu);
    QAction* action = nullptr;
    // Compares the text of the names, as equal literals need not share an address.
    if (std::find_if(std::begin(Submenus), std::end(Submenus),
                     [&](const char* s) { return std::string_view(s) == item.name; }) != std::end(Submenus)) {
      QMenu* sub = menu->addMenu(Q(item.caption));
      sub->setObjectName(item.name);
      action = sub->menuAction();
    } else {
      action = menu->addAction(Q(item.caption));
    }
    action->setObjectName(item.name);
    action->setStatusTip(Q(item.hint));
    action->setToolTip(Q(item.hint));
    if (*item.shortcut != '\0') action->setShortcut(QKeySequence(Q(item.shortcut)));
    action->setEnabled(item.enabled);
    if (std::string_view(item.menu) == "Help1") action->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    if (item.separatorAfter) menu->addSeparator();
  }
  reopen_ = Menu("cmReopen");
  classLib_ = Menu("cmClassLib");
  help_ = Menu("Help1");
  QAction* projectMan = Action("cmProjectMan");
  projectMan->setCheckable(true);
  projectMan->setChecked(true);
  // The triggered signal comes from the user's choice and not from setChecked, so the tick set
  // above does not call ShowProjectManager.
  connect(projectMan, &QAction::triggered, this, [this](bool on) { ShowProjectManager(on); });
  connect(Action("cmProjectExit"), &QAction::triggered, this, [this] {
    // Asked before anything is changed, so a refusal leaves the window as it was.
    if (!CanCloseProject()) return;
    // Set ahead of close(), so that it already holds when the close events are handled.
    if (prjMan_) prjMan_->closeRequested = true;
    close();
  });
}

void TwMainTQW4::BuildToolBar() {
  toolBar_ = new TWallPanel(this);
  toolBar_->setObjectName("MainPanel");
  toolBar_->setFixedHeight(ToolBarHeight);
  toolBar_->setColorFrom(QColor(255, 251, 240));
  toolBar_->setColorTo(palette().color(QPalette::Dark));
  toolBar_->setGradVert(true);
  for (const ButtonDef& b : Buttons) {
    auto* button = new QToolButton(toolBar_);
    button->setObjectName(b.name);
    button->setAutoRaise(true);
    // The buttons are centred in the height of the bar: (32 - 25) / 2 gives 3 in whole numbers.
    button->setGeometry(b.left, (ToolBarHeight - ButtonSize) / 2, ButtonSize, ButtonSize);
    button->setToolTip(Q(b.hint));
    button->setStatusTip(Q(b.hint));
    button->setIcon(*b.icon != '\0' ? NamedIcon(b.icon) : style()->standardIcon(b.standard));
    button->setEnabled(b.enabled);
  }
  // The button can only show the project manager, while the menu item passes its tick and so also
  // hides it.
  connect(Button("btPrjManShow"), &QToolButton::clicked, this, [this] { ShowProjectManager(true); });
}

QWidget* TwMainTQW4::ToolBarPanel() const { return toolBar_; }

// Searches the whole tree of children, so actions inside submenus are found as well. The result is
// null when no action has the name.
QAction* TwMainTQW4::Action(const std::string& name) const {
  for (QAction* a : findChildren<QAction*>(QString::fromStdString(name)))
    if (a->objectName() == QString::fromStdString(name)) return a;
  return nullptr;
}

// Gives null before BuildToolBar has run as well as for an unknown name.
QToolButton* TwMainTQW4::Button(const std::string& name) const {
  return toolBar_ != nullptr ? toolBar_->findChild<QToolButton*>(QString::fromStdString(name)) : nullptr;
}

// Submenus are found too, since the search goes down through the children. The menu's action has
// the same name, but the type keeps it out.
QMenu* TwMainTQW4::Menu(const std::string& name) const { return findChild<QMenu*>(QString::fromStdString(name)); }

void TwMainTQW4::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (!versionMode_) PlaceMoveButtons();
}

// Puts the four move buttons at the right end of the bar. The 102 pixels are four buttons of 25
// and a margin of 2: in a bar 600 wide they start at 498, 523, 548 and 573 and end at 598.
void TwMainTQW4::PlaceMoveButtons() {
  const int width = toolBar_->width();
  const QToolButton* stop = Button("btStop");
  // Qt's right() is the last pixel inside, hence the + 1; the 2 is a gap. With btStop at 361 this
  // makes 388, so in a bar 490 wide or less the buttons stay where they are.
  if (stop->geometry().right() + 1 + 2 >= width - 102) return;
  int left = width - 102;
  for (const char* name : MoveButtons) {
    QToolButton* button = Button(name);
    button->move(left, button->y());
    left += ButtonSize;
  }
}

void TwMainTQW4::BuildReopenMenu() {
  // Deletes the old entries together with their connections.
  reopen_->clear();
  // Without a configuration the list is empty, and the menu ends up disabled below.
  const TStrings history = config_ ? config_->History : TStrings();
  for (std::size_t i = 0; i < history.size(); ++i) {
    const std::string caption = std::to_string(i + 1) + ": " + history[i];
    QAction* item = reopen_->addAction(QString::fromStdString(caption));
    // The caption is captured by value, because the loop's string is gone when the click comes.
    connect(item, &QAction::triggered, this, [this, caption] { ReopenClick(caption); });
  }
  reopen_->menuAction()->setEnabled(!history.empty());
}

void TwMainTQW4::ReopenClick(const std::string& caption) {
  // Asked first, so that a refusal leaves both the open project and the configuration alone.
  if (!CanCloseProject()) return;
  // The path is what follows the first ":" and the one character after it.
  const std::size_t colon = caption.find(':');
  // In "2: C:\work\a" the first colon is at 1, so the path starts at 3 and its own colon is left
  // in place. The min matters for a caption that ends at the colon: "2:" would start at 3, past
  // its length of 2, and substr would throw.
  const std::string path = colon == std::string::npos ? caption : caption.substr(std::min(colon + 2, caption.size()));
  if (!CloseProject()) return;
  // Lets events still waiting after the closing be handled before another project is opened.
  ui_.pump.ProcessEvents();
  // Entries exist only if config_ was set when the menu was built, so it is used here without a
  // test. The call to OpenProject passes no path, so it is set here first.
  config_->ProjectFile = path;
  OpenProject();
}

// Lists the libraries from two kinds of files in the Lib folder, first the *.tqb bases and then
// those *.inf files whose name no base has. libraryList_ receives just the bases that got an
// entry, in capitals.
void TwMainTQW4::BuildLibrariesMenu() {
  classLib_->clear();
  libraryList_.clear();
  if (!config_) return;
  const std::string lib = InstallLayout(config_->InstallDir).Folder(InstallFolder::Lib);
  // Holds the names of the bases left out of the menu too, so that an .inf file beside such a base
  // does not bring it back in.
  TStrings names;
  auto addItem = [this, &lib](const std::string& caption) {
    QAction* item = classLib_->addAction(QString::fromStdString(caption));
    // lib and caption are copied into the handler, as both locals are gone by the time of a click.
    connect(item, &QAction::triggered, this, [this, lib, caption] {
      // Looked up at the click, not when the menu is built: for "Motor" it searches the folder
      // Motor_HELP in Lib for Motor.*. When nothing is found the click does nothing.
      const std::string page = FindFileByMask(JoinPath(lib, caption + "_HELP"), caption + ".*");
      if (!page.empty()) ui_.opener.Open(page);
    });
  };
  for (const std::string& file : ListFilesByMask(lib, "*.tqb")) {
    const std::string name = FileBaseName(file);
    names.push_back(name);
    const std::string upper = AsciiUpper(name);
    if (std::find(std::begin(NoLibraries), std::end(NoLibraries), upper) != std::end(NoLibraries)) continue;
    addItem(name);
    libraryList_.push_back(upper);
  }
  for (const std::string& file : ListFilesByMask(lib, "*.inf")) {
    const std::string name = FileBaseName(file);
    const bool known =
        std::any_of(names.begin(), names.end(), [&](const std::string& n) { return AsciiEqualNoCase(n, name); });
    // These captions are put in capitals, while those of the bases keep the case of the file name.
    if (!known) addItem(AsciiUpper(name));
  }
  // Replaces the state given in Items: the submenu can be opened once it has at least one entry.
  classLib_->menuAction()->setEnabled(!classLib_->actions().isEmpty());
}

}  // namespace tq
