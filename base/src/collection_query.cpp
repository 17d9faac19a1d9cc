// The condition selections of collections and the installed query processor behind them and behind
// the database's OQL statements.
#include <tq/base/collection.h>
#include <tq/base/database.h>
#include <tq/base/kinds.h>
#include <tq/base/oql_query.h>

namespace tq {

namespace {

// Hands out a reference to the one pointer, so that reading and installing share it. It is null
// until a processor is installed, whatever the order of static initialization. The processor is
// not owned here.
OqlQuery*& InstalledOql() {
  static OqlQuery* query = nullptr;
  return query;
}

// The initializer runs for its effect, registering the switch class during static initialization;
// the constant's value is not read here.
const bool g_oqlRegistered = RegisterClassSwitch<OqlQuerySwitch>();

OqlQuery& Processor() {
  OqlQuery* q = CurrentOqlQuery();
  if (q == nullptr) throw NotAvailable("The OQL query processor");
  return *q;
}

// A stable iterator over a result collection that keeps the collection alive as long as it lives.
class HoldingIterator : public IIterator {
 public:
  explicit HoldingIterator(Owned<d_Collection> result) : result_(std::move(result)) {
    inner_ = result_->CreateIterator(true);
    Sync();
  }
  ~HoldingIterator() override {
    // The iterator goes before the collection it walks.
    inner_.reset();
  }
  bool is_stable() const override { return inner_->is_stable(); }
  bool at_end() const override { return inner_->at_end(); }
  void reset() override {
    inner_->reset();
    Sync();
  }
  Owned<d_Object> get_element() override { return inner_->get_element(); }
  void next_position() override {
    inner_->next_position();
    Sync();
  }
  void replace_element(d_Object* object) override { inner_->replace_element(object); }
  bool at_beginning() const override { return inner_->at_beginning(); }
  void previous_position() override {
    inner_->previous_position();
    Sync();
  }

 private:
  // position_ is a copy of the inner iterator's position, so the constructor and each move must
  // call this, or it would go stale.
  void Sync() { position_ = inner_->Position(); }
  Owned<d_Collection> result_;
  IteratorPtr inner_;
};

}  // namespace

OqlQuery* CurrentOqlQuery() { return InstalledOql(); }
void SetOqlQuery(OqlQuery* query) { InstalledOql() = query; }

bool d_Collection::Query(const std::string& condition, Owned<d_Collection>& result) {
  result = Processor().Query(*this, condition);
  // False covers both no collection and an empty one; result tells them apart.
  return result && result->Cardinality() > 0;
}

Owned<d_Object> d_Collection::SelectElement(const std::string& condition) {
  return Processor().SelectElement(*this, condition);
}

IteratorPtr d_Collection::Select(const std::string& condition) {
  Owned<d_Collection> result;
  // The returned flag is not used: an empty collection still gets an iterator, one with nothing to
  // walk, and null comes back only when there is no collection.
  Query(condition, result);
  if (!result) return nullptr;
  return std::make_unique<HoldingIterator>(std::move(result));
}

bool d_Collection::ExistsElement(const std::string& condition) {
  Owned<d_Collection> result;
  return Query(condition, result);
}

// Ownership leaves with release(): the caller gets a raw pointer and has to release the object.
// The null argument means that no object accompanies the statement.
d_Object* d_Database::ExecOQL(const std::string& query) { return Processor().Execute(*this, nullptr, query).release(); }

d_Object* d_Database::ExecObjectOQL(d_Object* object, const std::string& query) {
  return Processor().Execute(*this, object, query).release();
}

}  // namespace tq
