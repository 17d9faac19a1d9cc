// The expression parser: reading into postfix order, building the operator nodes, the token table.
// Operands that are more than one token (names, calls, literals in brackets, conditionals) are read
// in exp_processor_operands.cpp.
#include "exp_processor_internal.h"

#include <algorithm>
#include <string>

#include <tq/lang/derivative.h>
#include <tq/lang/literal.h>
#include <tq/lang/op_result.h>
#include <tq/lang/varprocessor.h>

#include "parse_text.h"

namespace tq {

namespace {

// The most of the remaining text the element vectors are sized for at once.
constexpr std::size_t kReserveTextBytes = 64;

bool IsBinaryOperator(int kind) { return (kind >= op::Mul && kind <= op::Or) || kind == op::IntDiv || kind == op::Mod; }

// Nested parses under way, over every parser (a derivative's d-form is read by a parser of its own,
// which must count the nesting it sits in).
int g_nesting = 0;
struct NestingGuard {
  NestingGuard() { ++g_nesting; }
  ~NestingGuard() { --g_nesting; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
};

// The element vectors of the outermost parse under way on this thread, kept with their capacity
// from one parse to the next: a body gives each statement's expression a parser of its own, and
// three heap blocks for each cost about as much as reading its operands. Vectors a long formula
// grew are given back rather than kept.
struct SpareStacks {
  static constexpr std::size_t kKeep = 256;
  std::vector<TExpProcessor::Elem> out, ops, work;
  bool inUse = false;

  void Done() {
    for (std::vector<TExpProcessor::Elem>* v : {&out, &ops, &work}) {
      v->clear();
      if (v->capacity() > kKeep) std::vector<TExpProcessor::Elem>().swap(*v);
    }
    inUse = false;
  }
};
thread_local SpareStacks t_spare;

}  // namespace

TExpProcessor::TExpProcessor(d_Database* db) : db_(db) {}

TExpProcessor::~TExpProcessor() = default;

TVarProcessor* TExpProcessor::Context() const { return TExpression::CurrentVarProcessor(); }

void TExpProcessor::LookUpKeywords() {
  // A keyword set's words are fixed by its name, and every expression of a body is parsed under the
  // same set: the indices are looked up again only when the set in force is another one.
  struct Known {
    std::string set;
    bool valid = false;
    std::int32_t index[12] = {};
  };
  thread_local Known known;
  const std::string& set = TScaner::CurrentKeywordSet();
  if (!known.valid || known.set != set) {
    static constexpr const char* kWords[12] = {"AND",   "OR", "NOT",  "DIV",  "MOD", "TRUE",
                                               "FALSE", "IF", "THEN", "ELSE", "FOR", "IN"};
    for (int i = 0; i < 12; ++i) known.index[i] = TScaner::KeywordIndex(kWords[i]);
    known.set = set;
    known.valid = true;
  }
  const std::int32_t* k = known.index;
  kwAnd_ = k[0];
  kwOr_ = k[1];
  kwNot_ = k[2];
  kwDiv_ = k[3];
  kwMod_ = k[4];
  kwTrue_ = k[5];
  kwFalse_ = k[6];
  kwIf_ = k[7];
  kwThen_ = k[8];
  kwElse_ = k[9];
  kwFor_ = k[10];
  kwIn_ = k[11];
}

TExpression* TExpProcessor::Parse(TScaner& scanner, std::uint32_t flags) {
  LookUpKeywords();
  message_.clear();
  resultType_ = nullET;
  try {
    Result r = ParseRaw(scanner, flags);
    scanner_ = nullptr;
    resultType_ = r.type;
    return r.node.release();
  } catch (const TunknIdException& e) {
    message_ = e.Message();
  } catch (const TExpError& e) {
    message_ = e.what();
  } catch (...) {
    scanner_ = nullptr;
    throw;
  }
  scanner_ = nullptr;
  return nullptr;
}

TExpProcessor::Result TExpProcessor::ParseNested(std::uint32_t flags) {
  if (depth_ >= MaxNesting || g_nesting >= MaxNesting) Error(expmsg::Invalid);
  NestingGuard nested;
  TExpProcessor inner(db_);
  inner.depth_ = depth_ + 1;
  // The same keyword set is in force: its indices come from the look-up the outer parse made.
  inner.LookUpKeywords();
  return inner.ParseRaw(*scanner_, flags);
}

TExpProcessor::Result TExpProcessor::ParseRaw(TScaner& scanner, std::uint32_t flags) {
  scanner_ = &scanner;
  flags_ = flags;
  level_ = 0;
  sinceParen_ = 0;
  read_ = 0;
  std::vector<Elem> out, ops;
  SpareStacks& spare = t_spare;
  const bool useSpare = depth_ == 0 && g_nesting == 0 && !spare.inUse;
  if (depth_ == 0 && g_nesting == 0) {
    // About one element in two bytes of a dense text ("1*x+2*y"), but no more than a long statement
    // needs: the rest of the text may be a whole function body of many statements, each parsed on
    // its own, and a longer formula grows the vectors as it goes.
    const std::size_t n = std::min<std::size_t>(scanner.RemainingLength(), kReserveTextBytes);
    std::vector<Elem>& o = useSpare ? spare.out : out;
    std::vector<Elem>& p = useSpare ? spare.ops : ops;
    o.reserve(n / 2 + 4);
    p.reserve(n / 4 + 4);
  }
  spare.inUse = spare.inUse || useSpare;
  out_ = useSpare ? &spare.out : &out;
  ops_ = useSpare ? &spare.ops : &ops;
  struct Unbind {
    TExpProcessor* p;
    SpareStacks* spare;
    ~Unbind() {
      p->out_ = nullptr;
      p->ops_ = nullptr;
      if (spare != nullptr) spare->Done();
    }
  } unbind{this, useSpare ? &spare : nullptr};
  ReadPostfix();
  return Build();
}

// --- Reading into postfix order --------------------------------------------------------------------

void TExpProcessor::ReadPostfix() {
  std::vector<Elem>& out = *out_;
  std::vector<Elem>& ops = *ops_;
  bool afterConditional = false, afterIteration = false;
  int previous = 0;
  for (;;) {
    Elem e = ReadElement();
    if (afterConditional && e.kind != ek::RParen && e.kind != ek::End) Error(expmsg::NoConditionalHere);
    if (afterIteration && e.kind != ek::End) Error(expmsg::NoIterationHere);
    afterConditional = e.conditional;
    afterIteration = e.iteration;
    if (IsBinaryOperator(e.kind) && (sinceParen_ == 0 || op::IsComparison(previous))) {
      // A sign that stands first or after a comparison reads as unary: its left operand is empty.
      if (e.kind != op::Add && e.kind != op::Sub) Error(expmsg::Invalid);
      out.push_back(Elem::Empty());
    } else if (e.kind == op::Not) {
      out.push_back(Elem::Empty());
    }
    previous = e.kind;
    ++sinceParen_;
    if (e.kind == ek::End) {
      if (level_ != 0 && !(level_ == -1 && (flags_ & epf::RParenEnds) != 0)) Error(expmsg::Parentheses);
      while (!ops.empty()) {
        out.push_back(std::move(ops.back()));
        ops.pop_back();
      }
      return;
    }
    if (!e.conditional) scanner_->ClearLexem();
    if (e.kind == ek::Operand) {
      out.push_back(std::move(e));
      continue;
    }
    if (e.kind == ek::LParen) {
      ops.push_back(std::move(e));
      sinceParen_ = 0;
      continue;
    }
    // ")" and operators.
    if (e.kind == ek::RParen && ops.empty()) Error(expmsg::Invalid);
    const int priority = OperatorPriority(e.kind);
    for (;;) {
      if (ops.empty()) {
        ops.push_back(std::move(e));
        break;
      }
      if (e.kind == ek::RParen && ops.back().kind == ek::LParen) {
        ops.pop_back();
        break;
      }
      const int top = OperatorPriority(ops.back().kind);
      if (top < priority) {
        ops.push_back(std::move(e));
        break;
      }
      out.push_back(std::move(ops.back()));
      ops.pop_back();
      if (top == priority) {
        ops.push_back(std::move(e));
        break;
      }
    }
  }
}

TExpProcessor::Elem TExpProcessor::ReadElement() {
  const TLexem& t = scanner_->GetLexem();
  Elem e;
  switch (t.kind) {
    case lkKeyword:
      if (t.keyIndex == kwAnd_) {
        e = Elem::Of(op::And);
      } else if (t.keyIndex == kwOr_) {
        e = Elem::Of(op::Or);
      } else if (t.keyIndex == kwNot_) {
        e = Elem::Of(op::Not);
      } else if (t.keyIndex == kwDiv_) {
        e = Elem::Of(op::IntDiv);
      } else if (t.keyIndex == kwMod_) {
        e = Elem::Of(op::Mod);
      } else if (t.keyIndex == kwTrue_ || t.keyIndex == kwFalse_) {
        Owned<TLiteral> lit = MakeOwned<TLiteral>(db_);
        lit->SetLiteral(booleanET, t.text);
        e = Elem::Operand(std::move(lit), booleanET);
      } else if (t.keyIndex == kwIf_) {
        e = ReadConditional();
      } else {
        scanner_->PutBack();
        return Elem::Of(ek::End);
      }
      break;
    case lkIdent: e = ReadIdentifier(); break;
    case lkIdentBracket: e = ReadIndexed(); break;
    case lkIdentDot: e = ReadCompound(); break;
    case lkReal: {
      Owned<TLiteral> lit = MakeOwned<TLiteral>(db_);
      lit->SetLiteral(realET, t.text);
      e = Elem::Operand(std::move(lit), realET);
      break;
    }
    case lkInteger: {
      TExpType type = TLiteral::ClassifyInteger(t.text);
      if (type == nullET) Error(expmsg::IntegerTooLarge);
      Owned<TLiteral> lit = MakeOwned<TLiteral>(db_);
      lit->SetLiteral(type, t.text);
      e = Elem::Operand(std::move(lit), type);
      break;
    }
    case lkString:
    case lkDate:
    case lkDateTime: {
      TExpType type = t.kind == lkString ? stringET : t.kind == lkDate ? dateET : datetimeET;
      Owned<TLiteral> lit = MakeOwned<TLiteral>(db_);
      lit->SetLiteral(type, t.text);
      e = Elem::Operand(std::move(lit), type);
      break;
    }
    case lkLParen: ++level_; return Elem::Of(ek::LParen);
    case lkRParen:
      --level_;
      if (level_ < 0) {
        if (level_ == -1 && (flags_ & epf::RParenEnds) != 0) return Elem::Of(ek::End);
        Error(expmsg::Parentheses);
      }
      e = Elem::Of(ek::RParen);
      break;
    case lkLBracket: e = ReadMatrix(); break;
    case lkStar: e = Elem::Of(op::Mul); break;
    case lkPlus: e = Elem::Of(op::Add); break;
    case lkMinus: e = Elem::Of(op::Sub); break;
    case lkSlash: e = Elem::Of(op::Div); break;
    case lkPower: e = Elem::Of(op::Pow); break;
    case lkLess: e = Elem::Of(op::Less); break;
    case lkGreater: e = Elem::Of(op::Greater); break;
    case lkNotEqual: e = Elem::Of(op::NotEqual); break;
    case lkGreaterEqual: e = Elem::Of(op::GreaterEq); break;
    case lkLessEqual: e = Elem::Of(op::LessEq); break;
    case lkEqual:
      if ((flags_ & epf::EqualEnds) != 0) return Elem::Of(ek::End);
      e = Elem::Of(op::Equal);
      break;
    case lkAssign:
      if ((flags_ & epf::AssignEnds) != 0) return Elem::Of(ek::End);
      Error(expmsg::BadToken);
    case lkRBracket:
    case lkComma:
    case lkSemicolon:
    case lkExclamation:
    case lkArrow:
    case lkRange:
    case lkBar:
    case lkEnd: return Elem::Of(ek::End);
    default: Error(expmsg::BadToken);
  }
  ++read_;
  return e;
}

// --- Building the tree -------------------------------------------------------------------------------

TExpProcessor::Result TExpProcessor::Build() {
  std::vector<Elem>& out = *out_;
  std::vector<Elem> own;
  std::vector<Elem>& work = out_ == &t_spare.out ? t_spare.work : own;
  work.reserve(out.size());
  // The output pops in reading order: walk it from the front.
  for (Elem& e : out) {
    if (e.kind == ek::Operand) {
      work.push_back(std::move(e));
      continue;
    }
    if (work.empty()) Error(expmsg::Invalid);
    Elem right = std::move(work.back());
    work.pop_back();
    Elem left;
    if (e.kind == op::Not) {
      if (work.empty() || !work.back().empty) Error(expmsg::Invalid);
      work.pop_back();
      left = Elem::Empty();
    } else {
      if (work.empty()) Error(expmsg::Invalid);
      left = std::move(work.back());
      work.pop_back();
    }
    if (right.empty) Error(expmsg::IncompatibleTypes);
    Owned<TOpResult> node = MakeOwned<TOpResult>(db_);
    TOperand l{left.node.get(), left.type, left.def.get()};
    TOperand r{right.node.get(), right.type, right.def.get()};
    node->SetParts(static_cast<std::uint8_t>(e.kind), left.node.release(), right.node.release());
    // Scalars need only their type; a definition is made for compound results (sizes, members).
    TExpType type = node->InferExpType(l, r);
    TypeDefPtr def;
    if (CompoundTypes.Contains(type)) {
      def = node->InferType(l, r);
      type = def ? def->GetExpType() : errorET;
    }
    if (type == errorET || type == nullET) Error(expmsg::IncompatibleTypes);
    work.push_back(Elem::Operand(std::move(node), type, std::move(def)));
  }
  if (work.size() != 1 || work.back().empty || !work.back().node) Error(expmsg::Invalid);
  Result result;
  result.node = std::move(work.back().node);
  result.type = work.back().type;
  result.def = std::move(work.back().def);
  return result;
}

// --- Errors ------------------------------------------------------------------------------------------

void TExpProcessor::Error(int n) {
  std::string text(ExpMessage(n));
  if (!text.empty() && text.back() == '>' && scanner_ != nullptr) {
    const TLexem& t = scanner_->Lexem();
    text += t.kind == lkComment ? std::string(" \"--\"") : " \"" + t.text + "\"";
  }
  throw TExpError(text);
}

void TExpProcessor::ErrorText(const std::string& text) { throw TExpError(text); }

// --- The d-form of derivatives for the derivative node -------------------------------------------------

struct ParseAccess {
  // The current token is a derivative operator name ("d", "dN"). A derivative with "dt" current, or
  // nullptr with the name current again.
  static TDerivative* DForm(TScaner& scanner, d_Database* db) {
    if (g_nesting >= TExpProcessor::MaxNesting) throw TExpError(std::string(ExpMessage(expmsg::Invalid)));
    NestingGuard nested;
    TExpProcessor parser(db);
    parser.LookUpKeywords();
    parser.scanner_ = &scanner;
    Owned<TExpression> d = Own(parser.ReadDForm());
    return static_cast<TDerivative*>(d.release());
  }
  // Raises the failure of the last parse again, an undefined name as such.
  [[noreturn]] static void Raise(const TExpProcessor& parser) {
    const std::string& m = parser.Message();
    const std::size_t zero = m.find('\0');
    if (zero != std::string::npos && !m.empty() && m.back() == '|')
      throw TunknIdException(m.substr(0, zero), m.substr(zero + 1, m.size() - zero - 2));
    throw TExpError(m);
  }
};

TExpression* ParseOneExpression(TScaner& scanner, d_Database* db) {
  TExpProcessor parser(db);
  TExpression* root = parser.Parse(scanner, 0);
  if (root == nullptr) ParseAccess::Raise(parser);
  return root;
}

TDerivative* ParseDForm(TScaner& scanner, d_Database* db) { return ParseAccess::DForm(scanner, db); }

}  // namespace tq
