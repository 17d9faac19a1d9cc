// Arbitrary bytes as a stored expression node: the first byte chooses the node kind, the rest is the
// record. The base holds a few nodes, strings and a type definition for the record's ids to hit
// (the node's own id included). Loading a damaged node gives no node or a node that checks, evaluates
// and prints without crashing or reading outside its record.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include <tq/base/database.h>
#include <tq/base/kernel.h>
#include <tq/base/kinds.h>
#include <tq/base/values.h>
#include <tq/lang/lang.h>
#include <tq/testing/fresh_base.h>

#include "start.h"

namespace {

tq::d_Database* Base() {
  // Open for the whole run, its files already gone.
  static tq::d_Database* db = [] {
    tq::d_Database* d = tq::testing::OpenDetachedBase("tq-fuzz-nodes").release();
    // Ids 1.. : strings (one an independent variable), literals of several types, a matrix literal.
    for (const char* text : {"i", "x$IV"}) {
      auto s = tq::MakeOwned<tq::d_String>(d);
      s->SetValue(text);
      s->Insert();
    }
    for (auto [type, text] :
         {std::pair{tq::byteET, "2"}, std::pair{tq::doubleET, "1.5"}, std::pair{tq::stringET, "ab"}}) {
      auto l = tq::MakeOwned<tq::TLiteral>(d);
      l->SetLiteral(type, text);
      l->Insert();
    }
    auto m = tq::MakeOwned<tq::TMatrix>(d);
    auto one = tq::MakeOwned<tq::TLiteral>(d);
    one->SetLiteral(tq::byteET, "1");
    m->SetElements(1, 1, {{one.release()}});
    m->Insert();
    return d;
  }();
  return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 4096) return 0;
  tq::d_Database* db = Base();
  std::uint8_t kind = static_cast<std::uint8_t>(data[0] % 12);
  tq::TOID id = db->CreateRecord(nullptr, tq::NullOid, data + 1, tq::kinds::Expression, kind,
                                 static_cast<std::uint32_t>(size - 1));
  try {
    tq::Owned<tq::TExpression> node = tq::TExpression::LoadOwned(db, id);
    if (node) {
      std::string message;
      tq::TExpression::Validate(node.get(), message);
      try {
        node->AsText();
        node->Evaluate();
        node->GetExpType();
        tq::TtqExpList vars;
        node->CollectVars(vars);
      } catch (const tq::Exception&) {}
    }
  } catch (const tq::NotAvailable&) {
    // Node kinds not part of this build.
  }
  db->DeleteRecord(nullptr, id, tq::kinds::Expression, kind);
  return 0;
}
