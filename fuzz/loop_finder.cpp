// Arbitrary bytes as the statements of two user functions in a fresh base: every field of each
// statement names an object picked by the bytes (variables, expression trees, other statements, the
// functions, a stored string, itself), so lists hold objects of the wrong kind, bodies contain
// themselves and functions call each other. The loop finder and the collectors over initial values
// that call those functions end, and the base file is removed after each input.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <tq/base/kernel.h>
#include <tq/base/list.h>
#include <tq/base/memos.h>
#include <tq/lang/funcall.h>
#include <tq/lang/literal.h>
#include <tq/lang/varref.h>
#include <tq/model/model.h>
#include <tq/testing/temp_dir.h>
#include <tq/translate/formula_analyser.h>

#include "start.h"

namespace {

// The private folder of the run, removed at exit.
const tq::testing::TempDir& Dir() {
  static tq::testing::TempDir dir("tq-fuzz-loop");
  return dir;
}

struct Bytes {
  const std::uint8_t* data;
  std::size_t size, at = 0;
  std::uint8_t Next() { return at < size ? data[at++] : 0; }
  bool More() const { return at < size; }
};

const std::uint8_t kStatementCodes[] = {
    tq::TAssignStm::kCode, tq::TProcCall::kCode, tq::TLoopStm::kCode, tq::TIfAlt::kCode,
    tq::TIfStm::kCode,     tq::TCaseStm::kCode,  tq::TWhenAlt::kCode, tq::TExitStm::kCode,
    tq::TReturnStm::kCode, tq::TSendStm::kCode,  tq::TComment::kCode,
};

void Run(Bytes& in) {
  using namespace tq;
  const std::string path = Dir() / "f.tqb";
  std::filesystem::remove(path);
  if (!kernel::CreateTQBase(path)) std::abort();
  TSchemaDatabase db;
  db.Open(path);
  {
    OwnElementsScope own(true);
    std::vector<TOID> pool;
    std::vector<Owned<TVariable>> vars;
    for (int i = 0; i < 4; ++i) {
      Owned<TVariable> v = MakeOwned<TConstant>(&db);
      v->SetNameText("v" + std::to_string(i));
      v->Insert();
      pool.push_back(v->Oid());
      vars.push_back(std::move(v));
    }
    for (auto& v : vars) {
      Owned<TVarRef> r = MakeOwned<TVarRef>(&db);
      r->SetVar(v.get());
      r->Insert();
      pool.push_back(r->Oid());
    }
    std::vector<Owned<TFunction>> functions;
    for (int i = 0; i < 2; ++i) {
      Owned<TFunction> f = MakeOwned<TFunction>(&db);
      f->SetNameText("f" + std::to_string(i));
      f->Insert();
      pool.push_back(f->Oid());
      functions.push_back(std::move(f));
    }
    Owned<d_ChStr> text = MakeOwned<d_ChStr>(&db);
    text->SetValue("text");
    text->Insert();
    pool.push_back(text->Oid());
    auto pick = [&]() { return pool[in.Next() % pool.size()]; };

    for (int n = 0; n < 24 && in.More(); ++n) {
      const std::uint8_t code = kStatementCodes[in.Next() % sizeof(kStatementCodes)];
      Owned<TSchemaObject> s(static_cast<TSchemaObject*>(SchemaClassOf(code)->New(&db)));
      const schema::FlatClass& f = s->Fields();
      for (int i = 0; i < f.count; ++i) {
        switch (f[i].kind) {
          case schema::FieldKind::Tree:
          case schema::FieldKind::OwnedId:
          case schema::FieldKind::PlainId:
          case schema::FieldKind::LeftSide: s->SetIdAt(i, pick()); break;
          case schema::FieldKind::Ref: s->RefAt(i)->SetTarget(pick()); break;
          case schema::FieldKind::Part:
            if (auto* list = dynamic_cast<d_List*>(s->PartAt(i)))
              for (int k = in.Next() % 4; k > 0; --k)
                if (Owned<d_Object> e = Own(db.LoadObject(pick()))) list->Append(e.get());
            break;
          case schema::FieldKind::Real: break;
          case schema::FieldKind::KindCode: break;
          default: s->SetNumAt(i, in.Next()); break;
        }
      }
      s->Insert();
      // A statement may hold itself.
      if ((in.Next() & 7) == 0)
        for (int i = 0; i < f.count; ++i)
          if (f[i].kind == schema::FieldKind::Part)
            if (auto* list = dynamic_cast<d_List*>(s->PartAt(i))) list->Append(s.get());
      pool.push_back(s->Oid());
    }
    for (auto& fn : functions)
      for (int k = in.Next() % 8; k > 0; --k)
        if (Owned<d_Object> e = Own(db.LoadObject(pick()))) fn->Body()->Append(e.get());
    // Initial values: v(i) := f(i mod 2)() or a reference.
    for (std::size_t i = 0; i < vars.size(); ++i) {
      Owned<TExpression> init;
      if (in.Next() & 1) {
        Owned<TFunCall> call = MakeOwned<TFunCall>(&db);
        call->SetCall(0, db.LoadObject(functions[i % 2]->Oid()), {});
        init = std::move(call);
      } else {
        Owned<TVarRef> r = MakeOwned<TVarRef>(&db);
        r->SetVar(vars[in.Next() % vars.size()].get());
        init = std::move(r);
      }
      init->Insert();
      vars[i]->SetInitOid(init->Oid());
      vars[i]->Update();
    }

    TFormulaAnalyser an;
    for (auto& v : vars) an.AddFormula(v.get(), v->Oid(), v->InitOid());
    std::vector<d_Object*> cyclePath;
    an.Analyse(cyclePath);
    if (cyclePath.size() > vars.size() + 1) std::abort();
    for (auto& fn : functions) (void)CollectStatementVars(fn->Body());
  }
  db.CloseBase(false);
  std::filesystem::remove(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in{data, size};
  try {
    Run(in);
  } catch (const tq::Exception&) {
    // A record that does not load may raise the database error; that is a clear answer.
  }
  return 0;
}
