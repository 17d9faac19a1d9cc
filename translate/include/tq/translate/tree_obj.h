#pragma once
// The node objects of the element trees: each binds one node of a tree view to a stored element,
// follows it through the object space as its viewer and removes its node when the element is
// deleted. The tree view itself stays behind TreeNodeRef, so this layer knows no window system.
//
// The node removal is deferred: the node owns its node object, so removing it inside the deletion
// notice would free the viewer while the object space is still telling the element's viewers.
// ObjectDeleted only unregisters and queues the node; RemoveDeletedNodes, called once the notice
// has returned (the shell does it when it is idle), removes the queued nodes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <tq/base/object.h>
#include <tq/base/strings_buffer.h>
#include <tq/base/viewer.h>

namespace tq {

class d_Database;

// One node of a tree view, as the node object sees it.
class TreeNodeRef {
 public:
  virtual ~TreeNodeRef() = default;
  // Deletes the node from its tree view; the node object bound to it goes with it.
  virtual void remove() = 0;
  virtual void setText(const std::string& text) = 0;
};

class TideTreeObj : public TtqbViewer {
 public:
  // The node object for the element id of base, fetched as cls, kept by node: only when the base
  // is in Dependence mode and the element fetches as cls; nullptr otherwise. T is TideTreeObj or a
  // subclass whose constructor takes the node first, then args.
  template <class T = TideTreeObj, class... Args>
  static std::unique_ptr<T> Create(TreeNodeRef* node, const ClassInfo& cls, TOID id, d_Database* db, Args&&... args) {
    std::unique_ptr<T> made(new T(node, std::forward<Args>(args)...));
    if (!made->Bind(cls, id, db)) return nullptr;
    return made;
  }

  TideTreeObj(const TideTreeObj&) = delete;
  TideTreeObj& operator=(const TideTreeObj&) = delete;
  // Unregisters and releases the bound object; errors are swallowed.
  ~TideTreeObj() override;

  void ObjectChanged(d_Object* object) override;
  // Unregisters and queues the node's removal.
  void ObjectDeleted(d_Object* object) override;
  // The object has left the space: the node object forgets it and gives up its hold.
  void ObjectDetached(d_Object* object) override;

  // Opens the element's editor; true when the element changed. None here.
  virtual bool Edit() { return false; }
  // The element's text lines; none here.
  virtual void GetTextLines(TStrings& lines) { lines.clear(); }

  // The bound object (borrowed); nullptr once deleted or detached.
  d_Object* GetObject() const { return object_; }
  TreeNodeRef* Node() const { return node_; }
  // 1 for an element inherited from a superclass (set by the subclasses), 0 otherwise.
  std::uint8_t Inherited() const { return inherited_; }
  void SetInherited(std::uint8_t marker) { inherited_ = marker; }
  // The node is queued for removal.
  bool RemovalPending() const { return pending_; }

  // Removes the nodes queued since the last call, one after the other (a removal may free other
  // queued node objects, which then leave the queue); how many were removed.
  static std::size_t RemoveDeletedNodes();
  static std::size_t PendingRemovals();

 protected:
  explicit TideTreeObj(TreeNodeRef* node) : node_(node) {}
  // Fetches the element id of base as cls and follows it: only when the base is in Dependence mode
  // and the element fetches as cls; false otherwise. For the subclasses' own factories.
  bool Bind(const ClassInfo& cls, TOID id, d_Database* db);

 private:
  // Unregisters from and releases the object; never raises.
  void Unbind() noexcept;
  void Dequeue() noexcept;

  TreeNodeRef* node_ = nullptr;
  d_Object* object_ = nullptr;
  std::uint8_t inherited_ = 0;
  bool pending_ = false;
};

}  // namespace tq
