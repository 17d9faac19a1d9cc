#pragma once
// The node objects of the element trees on Qt: a node of a QTreeWidget bound to one stored class,
// variable or algorithmic function, its text and picture kept in step with the element, the node
// gone when the element is deleted. A node object is the data of its node (SetNodeObject) and is
// freed with it.
#include <cstdint>
#include <memory>
#include <string>

#include <QIcon>
#include <QTreeWidgetItem>

#include <tq/base/oid.h>
#include <tq/translate/tree_obj.h>

class QTreeWidget;

namespace tq {

class TActiveDynObjectClass;
class TBehav;
class TFunction;
class TideADOClass;
class TideVarProc;
class TVariable;
class UiPrompter;
class d_Database;

// The index of the node's picture in its tree's table of pictures, kept in the node's data so that
// the picture a node shows can be told without comparing pixels.
inline constexpr int TreeImageRole = Qt::UserRole + 2;
// The index of a class's own picture (not in any table), and of no picture at all.
inline constexpr int OwnIconImage = -1;
inline constexpr int NoImage = -2;
void SetNodeImage(QTreeWidgetItem& node, int index, const QIcon& icon);
int NodeImage(const QTreeWidgetItem& node);

// A node of a QTreeWidget as its node object sees it.
class QtTreeNode : public TreeNodeRef {
 public:
  explicit QtTreeNode(QTreeWidgetItem* item) : item_(item) {}
  QTreeWidgetItem* Item() const { return item_; }
  // The node objects of the node and of every node below it are freed (the one this belongs to
  // among them), then the node is deleted.
  void remove() override;
  void setText(const std::string& text) override;

 private:
  QTreeWidgetItem* item_;
};

// The part every node object on Qt shares: its node, and the removal of the node once its element
// was deleted, as soon as the deletion notice has returned.
class TQtTreeObj : public TideTreeObj {
 public:
  void ObjectDeleted(d_Object* object) override;
  QTreeWidgetItem* Item() const { return qtNode_.Item(); }

 protected:
  explicit TQtTreeObj(QTreeWidgetItem* item) : TideTreeObj(&qtNode_), qtNode_(item) {}

 private:
  QtTreeNode qtNode_;
};

// A class node.
class TDevClassTreeObj : public TQtTreeObj {
 public:
  // The node object of the class id of base, or nullptr (no Dependence, no class there); the node
  // shows the class's own icon when it has one, else defaultIcon under defaultImage.
  static std::unique_ptr<TDevClassTreeObj> Create(QTreeWidgetItem* node, int defaultImage, const QIcon& defaultIcon,
                                                  TOID id, d_Database* db);
  // The node's text := the class's name; its picture as at creation.
  void ObjectChanged(d_Object* object) override;

  TideADOClass* GetClass() const;
  // A class of an imported package, which the tree shows but does not open.
  bool LibraryClass = false;
  // The class's comment, its lines joined by line breaks ("" when none).
  std::string CommentText() const;

 private:
  TDevClassTreeObj(QTreeWidgetItem* node, int defaultImage, QIcon defaultIcon)
      : TQtTreeObj(node), defaultImage_(defaultImage), defaultIcon_(std::move(defaultIcon)) {}
  void ShowPicture();

  int defaultImage_;
  QIcon defaultIcon_;
};

// A variable node: a project constant, or a variable of a class.
class TPVarTreeObj : public TQtTreeObj {
 public:
  // The node object of the variable id of base, or nullptr; the node's text is the variable's
  // display text, in the scope given (a tree filling many nodes makes one for all), else in the
  // project's.
  static std::unique_ptr<TPVarTreeObj> Create(QTreeWidgetItem* node, std::uint8_t inherited, TOID id, d_Database* db,
                                              TideVarProc* scope = nullptr);
  // The class the variable belongs to (none for a project constant, borrowed) and the boxes the
  // node object speaks through.
  void SetOwner(TideADOClass* ownerClass, UiPrompter* prompter);
  // The node's text := the variable's display text in its owner's scope; failures pass silently.
  void ObjectChanged(d_Object* object) override;
  // The variable dialog opens here once it exists; until then nothing is changed.
  bool Edit() override { return false; }
  void GetTextLines(TStrings& lines) override;

  // Applies a declaration edited in place ("c : double := 2;") to the variable, in the scope given
  // as the current name context, inside a temporary level: with the project's full checking on,
  // the owner class alone is checked again when that is enough, else the whole project. Refused
  // ("Это определение не согласуется с другими элементами проекта" for a failed check): the level
  // dropped, the variable read again as stored, the message shown in an error box captioned with
  // the typed text; false.
  bool SetDeclaration(const std::string& text, TideVarProc* scope);

  TVariable* GetVariable() const;
  bool NewElement = false;

 private:
  explicit TPVarTreeObj(QTreeWidgetItem* node) : TQtTreeObj(node) {}
  std::string DisplayText();

  TideADOClass* owner_ = nullptr;
  UiPrompter* prompter_ = nullptr;
};

// A function node: a project procedure or function, or one of a class.
class TFunTreeObj : public TQtTreeObj {
 public:
  // As for a variable.
  static std::unique_ptr<TFunTreeObj> Create(QTreeWidgetItem* node, std::uint8_t inherited, TOID id, d_Database* db,
                                             TideVarProc* scope = nullptr);
  // The class (none for a project function) and behaviour element it belongs to, and the window the
  // editor is owned by (all borrowed).
  void SetOwner(TActiveDynObjectClass* ownerClass, TBehav* behaviour, std::int64_t ownerWindow);
  // The node's text := the function's display text; failures pass silently.
  void ObjectChanged(d_Object* object) override;
  // The function editor over the environment's text editor; true when the function changed.
  bool Edit() override;

  TFunction* GetFunction() const;

 private:
  explicit TFunTreeObj(QTreeWidgetItem* node) : TQtTreeObj(node) {}
  std::string DisplayText();

  TActiveDynObjectClass* owner_ = nullptr;
  TBehav* behaviour_ = nullptr;
  std::int64_t ownerWindow_ = 0;
};

// The node object a node carries, of any of the kinds above; nullptr when none.
TQtTreeObj* NodeTreeObj(const QTreeWidgetItem& node);

}  // namespace tq
