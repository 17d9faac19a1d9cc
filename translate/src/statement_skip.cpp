// The syntax-only pass over a statement list: the function compiler's first reading of a body.
#include <tq/lang/expression.h>
#include <tq/translate/alg_stm_proc.h>

#include "statement_util.h"

namespace tq {

// Reads through a statement list by its tokens alone, checking that compound statements are
// properly closed without building any tree. SkipStatements installs the scanner and loads the
// keywords, then Skip recurses into each inner list. Skip returns with the token that ended the
// list still current, and its caller inspects that token to decide what may follow.
void TAlgStmProc::SkipToKeyword(TScaner& s, std::int32_t keyword, int message) {
  for (;;) {
    const TLexem& t = s.NextLexem();
    if (t.kind == lkEnd) RaiseError(message);
    if (IsKeyword(t, keyword)) return;
  }
}

void TAlgStmProc::SkipStatements(TScaner& scanner) {
  TScaner* previous = scanner_;
  scanner_ = &scanner;
  struct Restore {
    TAlgStmProc* p;
    TScaner* s;
    int depth;
    // Runs also when Skip raises an error, so an outer parse gets its own scanner and nesting
    // count back.
    ~Restore() {
      p->scanner_ = s;
      p->depth_ = depth;
    }
  } restore{this, previous, depth_};
  // Has to come before Skip, which compares token indexes with the values in kw_.
  LoadKeywords(scanner);
  depth_ = 0;
  Skip(scanner, 0);
}

void TAlgStmProc::Skip(TScaner& s, int depth) {
  if (depth >= MaxStatementNesting) throw TAlgException(kAlgTooDeep);
  for (;;) {
    const TLexem& t = s.NextLexem();
    if (t.kind == lkRBrace || t.kind == lkEnd) return;
    if (t.kind == lkKeyword) {
      const std::int32_t k = t.keyIndex;
      // These keywords end the list without being judged here; whether the one found fits is for
      // the enclosing statement to check.
      if (k == kw_.End || k == kw_.Elsif || k == kw_.Else || k == kw_.When) return;
      if (k == kw_.If) {
        SkipToKeyword(s, kw_.Then, 7);
        for (;;) {
          Skip(s, depth + 1);
          // Each round reads one branch. For "if a then .. elsif b then .. end if;" the second
          // round stops at "end" and leaves the loop.
          if (!IsKeyword(s.GetLexem(), kw_.Elsif)) break;
          SkipToKeyword(s, kw_.Then, 7);
        }
        if (IsKeyword(s.GetLexem(), kw_.Else)) Skip(s, depth + 1);
        // The order of the tests matters: "end" is already current, while each NextLexem call
        // moves on by one token.
        if (!IsKeyword(s.GetLexem(), kw_.End) || !IsKeyword(s.NextLexem(), kw_.If) || s.NextLexem().kind != lkSemicolon)
          RaiseError(7);
      } else if (k == kw_.For || k == kw_.While || k == kw_.Loop) {
        if (k != kw_.Loop) SkipToKeyword(s, kw_.Loop, 9);
        Skip(s, depth + 1);
        if (!IsKeyword(s.GetLexem(), kw_.End) || !IsKeyword(s.NextLexem(), kw_.Loop) ||
            s.NextLexem().kind != lkSemicolon)
          RaiseError(9);
      } else if (k == kw_.Case) {
        SkipToKeyword(s, kw_.Of, 20);
        // Steps past "of", since the loop tests the current token; afterwards each Skip leaves the
        // next "when" or the "end" there.
        s.NextLexem();
        while (IsKeyword(s.GetLexem(), kw_.When)) {
          if (!s.SkipTo({lkArrow})) RaiseError(20);
          Skip(s, depth + 1);
        }
        if (!IsKeyword(s.GetLexem(), kw_.End) || !IsKeyword(s.NextLexem(), kw_.Case) ||
            s.NextLexem().kind != lkSemicolon)
          RaiseError(20);
      } else if (k == kw_.Exit || k == kw_.Return || k == kw_.Send) {
        TExpression::SkipOutsideBrackets(s, {lkSemicolon});
      } else {
        RaiseError(1);
      }
      continue;
    }
    switch (t.kind) {
      case lkIdent:
      case lkIdentBracket: TExpression::SkipOutsideBrackets(s, {lkSemicolon}); break;
      case lkComment: break;
      case lkCaret:
        if (!s.SkipTo({lkSemicolon})) RaiseError(1);
        break;
      default: RaiseError(1);
    }
  }
}

}  // namespace tq
