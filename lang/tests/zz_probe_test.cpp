/*
 * Builds an expression text of a chosen shape and depth, parses it and runs one operation on the
 * resulting tree. Environment variables pick depth, shape and operation, so one binary covers
 * every combination. Nothing is asserted; the outcome is read from stderr.
 */
#include <cstdlib>
#include "parser_helper.h"
#include <tq/lang/op_result.h>
namespace tq::testing {
namespace {
TEST_F(ParserTest, Probe) {
  const char* d = std::getenv("PROBE_DEPTH");
  if (!d) GTEST_SKIP();
  int depth = std::atoi(d);
  std::string shape = std::getenv("PROBE_SHAPE");
  std::string op = std::getenv("PROBE_OP");
  std::string text;
  // Depth 2 gives x+x+x, x+(x+(x)), ((x+1)+1) or abs(abs(x)), by shape.
  if (shape == "left") { text = "x"; for (int i = 0; i < depth; ++i) text += "+x"; }
  else if (shape == "right") { for (int i = 0; i < depth; ++i) text += "x+("; text += "x"; text += std::string(depth, ')'); }
  else if (shape == "parens") { text = std::string(depth, '(') + "x"; for (int i = 0; i < depth; ++i) text += "+1)"; }
  else if (shape == "calls") { for (int i = 0; i < depth; ++i) text += "abs("; text += "x"; text += std::string(depth, ')'); }
  Parsed p = Parse(text);
  fprintf(stderr, "parsed: %s\n", p.message.c_str());
  // A text that yields no tree ends the test without a failure; only the message printed above
  // tells.
  if (!p.root) return;
  if (op == "eval") { auto v = p.root->Evaluate(); fprintf(stderr, "ok %d\n", v != nullptr); }
  if (op == "check") { fprintf(stderr, "ok %d\n", p.root->Check()); }
  if (op == "text") { fprintf(stderr, "ok %zu\n", p.root->AsText().size()); }
  if (op == "clone") { Owned<TExpression> c = Own(p.root->CloneStored()); fprintf(stderr, "ok\n"); }
  if (op == "insert") { p.root->Insert(); fprintf(stderr, "ok\n"); }
  if (op == "load") { p.root->Insert(); auto l = TExpression::LoadOwned(&db, p.root->Oid()); fprintf(stderr, "ok %d\n", l != nullptr); }
  if (op == "copy") { p.root->Insert(); auto id = TExpression::CopyStored(&db, p.root->Oid()); fprintf(stderr, "ok %d\n", (int)id); }
  // The id is taken before the reset, which gives up the tree in memory; the deletion then works
  // from the id alone.
  if (op == "delete") { p.root->Insert(); TOID id = p.root->Oid(); p.root.reset(); TExpression::DeleteStored(&db, id); fprintf(stderr, "ok\n"); }
  if (op == "type") { fprintf(stderr, "ok %d\n", (int)p.root->GetExpType()); }
  if (op == "release") { p.root.reset(); fprintf(stderr, "ok\n"); }
}
}
}
