// The ODMG operations of the list (indexes from 0) and its stable and live iterators.
#include <gtest/gtest.h>

#include <tq/base/list_iterators.h>

#include "list_fixture.h"

namespace tq::listtest {
namespace {

using Texts_ = std::vector<std::string>;

class ListOdmg : public ListTest {
 protected:
  Owned<d_List> Abc(bool named = false) {
    Owned<d_List> list = NewList(named);
    Fill(*list, {"a", "b", "c"});
    return list;
  }
  std::string TextOfObject(const Owned<d_Object>& o) { return o ? static_cast<TestItem*>(o.get())->text : "<none>"; }
};

TEST_F(ListOdmg, IndexesCountFromZero) {
  Owned<d_List> list = Abc();
  EXPECT_EQ(TextOfObject(list->RetrieveElementAt(0)), "a");
  EXPECT_EQ(TextOfObject(list->RetrieveElementAt(2)), "c");
  list->InsertElementAfter(Item("d").get(), 2);  // after the last: appended
  // The list is now a, b, c, d. Going in after index 0 gives a, x, b, c, d, and the next insertion
  // puts y before a.
  list->InsertElementAfter(Item("x").get(), 0);
  list->InsertElementBefore(Item("y").get(), 0);
  EXPECT_EQ(Texts(list->Oid()), (Texts_{"y", "a", "x", "b", "c", "d"}));
  // Index 1 is a, which becomes z. Index 2 is then x, which goes, leaving y, z, b, c, d before the
  // two ends are added.
  list->ReplaceElementAt(Item("z").get(), 1);
  list->RemoveElementAt(2);
  list->InsertElementFirst(Item("first").get());
  list->InsertElementLast(Item("last").get());
  EXPECT_EQ(Texts(list->Oid()), (Texts_{"first", "y", "z", "b", "c", "d", "last"}));
  EXPECT_EQ(TextOfObject(list->RetrieveFirstElement()), "first");
  EXPECT_EQ(TextOfObject(list->RetrieveLastElement()), "last");
  list->RemoveFirstElement();
  list->RemoveLastElement();
  EXPECT_EQ(Texts(list->Oid()), (Texts_{"y", "z", "b", "c", "d"}));
}

TEST_F(ListOdmg, IndexesOutOfRangeRaiseInvalidIndexWithTheIndex) {
  Owned<d_List> list = Abc();
  Owned<TestItem> x = Item("x");
  // With three elements, 3 is the lowest index out of range. The two large values would turn into
  // 0 after adding one in 32 bits, or into a negative number when read as signed, so they show
  // that the range test works on the index as given. The message must be that index as an unsigned
  // decimal.
  struct Case {
    std::uint32_t index;
    const char* text;
  } cases[] = {{3, "3"}, {4, "4"}, {0xFFFFFFFFu, "4294967295"}, {0x80000000u, "2147483648"}};
  for (const Case& c : cases) {
    // Returning without an exception is recorded as a failure together with the operation and
    // index; an exception of another type leaves the lambda and fails the test.
    auto expect = [&](auto&& op, const char* what) {
      try {
        op();
        ADD_FAILURE() << what << " " << c.text;
      } catch (const InvalidIndex& e) {
        EXPECT_EQ(std::string(e.what()), c.text) << what;
      }
    };
    expect([&] { list->InsertElementAfter(x.get(), c.index); }, "InsertElementAfter");
    expect([&] { list->InsertElementBefore(x.get(), c.index); }, "InsertElementBefore");
    expect([&] { list->RemoveElementAt(c.index); }, "RemoveElementAt");
    expect([&] { list->RetrieveElementAt(c.index); }, "RetrieveElementAt");
    expect([&] { list->ReplaceElementAt(x.get(), c.index); }, "ReplaceElementAt");
  }
  // None of the refused calls may have changed the chain, not even the insertions at index 3,
  // right behind the last element.
  EXPECT_EQ(Texts(list->Oid()), (Texts_{"a", "b", "c"}));
  EXPECT_THROW(list->ReplaceElementAt(nullptr, 0), tqb_Error);  // no null element in a chain
}

TEST_F(ListOdmg, EmptyListHasNoFirstOrLast) {
  Owned<d_List> list = NewList();
  EXPECT_THROW(list->RemoveFirstElement(), ElementNotFound);
  EXPECT_THROW(list->RemoveLastElement(), ElementNotFound);
  EXPECT_THROW(list->RetrieveFirstElement(), ElementNotFound);
  EXPECT_THROW(list->RetrieveLastElement(), ElementNotFound);
  // Even index 0 is out of range here, because there is no element to insert after.
  EXPECT_THROW(list->InsertElementAfter(Item("x").get(), 0), InvalidIndex);
  // Catching the base class shows that ElementNotFound is a CollectionError, and that unlike
  // InvalidIndex it carries no text.
  try {
    list->RemoveFirstElement();
  } catch (const CollectionError& e) {
    EXPECT_STREQ(e.what(), "");
  }
}

TEST_F(ListOdmg, StableIteratorWritesBackOnRelease) {
  for (bool named : {false, true}) {
    Owned<d_List> list = Abc(named);
    {
      // The inner block exists for its closing brace: releasing the iterator there is what writes
      // the pending changes back.
      IteratorPtr it = list->NewIterator(true);
      EXPECT_TRUE(it->is_stable());
      // The removed element keeps its place in the snapshot, so two steps from position 1 still
      // reach the original position 3. On release a goes and c becomes d, which leaves b, d.
      it->replace_element(nullptr);  // position 1: removed
      it->next_position();
      it->next_position();
      it->replace_element(Item("d").get());  // position 3
      EXPECT_EQ(Texts(list->Oid()), (Texts_{"a", "b", "c"})) << "nothing before the release";
      // The iterator shows its own pending replacement although the stored list still has c.
      EXPECT_EQ(TextOfObject(it->get_element()), "d");
    }
    EXPECT_EQ(Texts(list->Oid()), (Texts_{"b", "d"})) << named;
    EXPECT_EQ(list->Count(), 2);
  }
}

TEST_F(ListOdmg, StableIteratorRemovesNodesMarkedBefore) {
  Owned<d_List> list = Abc();
  // This mark on c is set through the list, before the iterator exists. Closing removes the marked
  // nodes together with the iterator's own removal of b, so just a remains.
  list->Seek(3);
  list->MarkCurrent();
  IteratorPtr it = list->CreateIterator(true);
  it->next_position();
  it->replace_element(nullptr);
  it->Close();
  EXPECT_EQ(Texts(list->Oid()), Texts_{"a"});
  it->Close();  // nothing left to write
  EXPECT_EQ(Texts(list->Oid()), Texts_{"a"});
}

TEST_F(ListOdmg, StableIteratorBounds) {
  Owned<d_List> list = Abc();
  IteratorPtr it = list->NewIterator(true);
  EXPECT_TRUE(it->at_beginning());
  EXPECT_THROW(it->previous_position(), NotMoreElements);
  std::vector<std::string> seen;
  for (it->reset(); !it->at_end(); it->next_position()) seen.push_back(TextOfObject(it->get_element()));
  EXPECT_EQ(seen, (Texts_{"a", "b", "c"}));
  EXPECT_THROW(it->get_element(), NotMoreElements);
  EXPECT_THROW(it->next_position(), NotMoreElements);
  EXPECT_THROW(it->replace_element(nullptr), NotMoreElements);
  // From behind the last element one step back lands on c, so a walk that ran off the end can turn
  // round.
  it->previous_position();
  EXPECT_EQ(TextOfObject(it->get_element()), "c");
  EXPECT_EQ(list->Position(), 3);  // the snapshot walk left the cursor at the end
}

TEST_F(ListOdmg, UnstableIteratorWorksOnTheLiveList) {
  Owned<d_List> list = Abc();
  IteratorPtr it = list->NewIterator(false);
  EXPECT_FALSE(it->is_stable());
  // A live iterator starts on the first element, but its beginning is position 0, in front of that
  // element. The stable one already reports the beginning on the first element.
  EXPECT_FALSE(it->at_beginning());
  it->previous_position();  // to 0
  EXPECT_TRUE(it->at_beginning());
  EXPECT_THROW(it->get_element(), NotMoreElements);
  EXPECT_THROW(it->replace_element(Item("x").get()), NotMoreElements);
  EXPECT_THROW(it->previous_position(), NotMoreElements);
  it->reset();
  it->replace_element(nullptr);  // removed at once
  EXPECT_EQ(list->Count(), 2);
  // After the removal the iterator stands on the element that moved up into position 1, so no step
  // is needed to reach b.
  EXPECT_EQ(TextOfObject(it->get_element()), "b");
  it->next_position();
  it->replace_element(Item("z").get());
  EXPECT_EQ(Texts(list->Oid()), (Texts_{"b", "z"}));
  it->next_position();
  EXPECT_TRUE(it->at_end());
  EXPECT_THROW(it->next_position(), NotMoreElements);
  // The iterator waits at position 3 behind two elements. The append fills that position, so the
  // same iterator is no longer at the end.
  list->Append(Item("late").get());
  EXPECT_FALSE(it->at_end());  // it sees the live count
  EXPECT_EQ(TextOfObject(it->get_element()), "late");
}

TEST_F(ListOdmg, WriteBackOnAShorterListRaises74) {
  Owned<d_List> list = Abc();
  IteratorPtr it = list->NewIterator(true);
  it->next_position();
  it->next_position();
  // The replacement is held for position 3 and stays pending while the list shrinks below it.
  it->replace_element(Item("x").get());
  // Removing from the back keeps the lower number valid: 3 is c, then 2 is b. One element is left,
  // so writing to position 3 raises 74.
  list->RemoveAt(3);
  list->RemoveAt(2);
  EXPECT_TQB_ERROR(it->Close(), 74);
  it.reset();  // nothing left to write: the destructor is quiet
  EXPECT_EQ(Texts(list->Oid()), Texts_{"a"});
  // An iterator never closed: the destructor swallows the error.
  IteratorPtr late = list->NewIterator(true);
  // The change waits for position 1, and the next line empties the list, so the write-back in the
  // destructor has nowhere to go.
  late->replace_element(Item("y").get());
  list->RemoveAt(1);
  EXPECT_NO_THROW(late.reset());
}

TEST_F(ListOdmg, IteratorsOutlivingTheirListAreDetached) {
  Owned<d_List> list = Abc();
  IteratorPtr stable = list->NewIterator(true);
  IteratorPtr live = list->NewIterator(false);
  // Leaves a change pending on purpose, so that closing after the list is gone has something to
  // drop.
  stable->replace_element(nullptr);
  list.reset();
  EXPECT_TRUE(static_cast<d_ListIteratorBase*>(stable.get())->IsDetached());
  EXPECT_NO_THROW(stable->Close());  // the write-back is dropped
  EXPECT_THROW(stable->get_element(), CollectionError);
  // A detached live iterator reports the end, so a loop that tests at_end stops instead of
  // reaching the throwing get_element.
  EXPECT_TRUE(live->at_end());
  EXPECT_THROW(live->get_element(), CollectionError);
  // Both destructors run after the list is destroyed and must not touch it.
  stable.reset();
  live.reset();
}

TEST_F(ListOdmg, ConcatMakesANewStoredList) {
  Owned<d_List> ab = NewList();
  Fill(*ab, {"a", "b"});
  Owned<d_List> c = NewList();
  Fill(*c, {"c"});
  const std::vector<TOID> abIds = Stored(ab->Oid()).elements;
  Owned<d_List> all = ab->Concat(*c);
  ASSERT_TRUE(OidIsAssigned(all->Oid()));
  EXPECT_NE(all->Oid(), ab->Oid());
  EXPECT_EQ(Texts(all->Oid()), (Texts_{"a", "b", "c"}));
  EXPECT_EQ(Stored(all->Oid()).elements[0], abIds[0]);  // the same elements, not copies
  EXPECT_EQ(Texts(ab->Oid()), (Texts_{"a", "b"}));
  EXPECT_EQ(Texts(c->Oid()), Texts_{"c"});
  // Concat walks both sources with their own cursors, which therefore end on the last element of
  // each.
  EXPECT_EQ(ab->Position(), ab->Count());
  EXPECT_EQ(c->Position(), c->Count());
  ab->AppendAll(*ab);  // its own snapshot: no endless append
  EXPECT_EQ(Texts(ab->Oid()), (Texts_{"a", "b", "a", "b"}));
}

}  // namespace
}  // namespace tq::listtest
