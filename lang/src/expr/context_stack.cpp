// The process-wide stack of name contexts. The plain context at its bottom is made on first use and
// lives for the whole run. Single thread only.
#include <algorithm>
#include <cassert>
#include <thread>

#include <tq/base/switches.h>
#include <tq/lang/expression.h>
#include <tq/lang/varprocessor.h>

namespace tq {

namespace {

// The top entry is held apart in current, so the depth is below.size() and is 0 while only the
// default context is there.
struct ContextStack {
  TVarProcessor* current = nullptr;
  std::vector<TVarProcessor*> below;
#ifndef NDEBUG
  std::thread::id owner = std::this_thread::get_id();
#endif
};

TVarProcessor* MakeDefault() {
  // Never freed: it must outlive every static that might still pop or evaluate at exit.
  return new TVarProcessor;
}

ContextStack& Stack() {
  static ContextStack s = [] {
    ContextStack st;
    st.current = TExpression::DefaultVarProcessor();
    return st;
  }();
  assert(s.owner == std::this_thread::get_id() && "expressions are used from one thread only");
  return s;
}

const bool g_registered = RegisterClassSwitch<ContextStackSwitch>();

}  // namespace

TVarProcessor* TExpression::DefaultVarProcessor() {
  // The default context enters the stack as its first current without a push, so its onStack_ flag
  // is set here.
  static TVarProcessor* d = [] {
    TVarProcessor* p = MakeDefault();
    p->onStack_ = true;
    return p;
  }();
  return d;
}

// A null context may be pushed too: it hides those below until it is popped, and
// CurrentVarProcessor then gives nullptr.
void TExpression::PushVarProcessor(TVarProcessor* context) {
  ContextStack& s = Stack();
  s.below.push_back(s.current);
  s.current = context;
  if (context != nullptr) context->onStack_ = true;
}

// Returns the context that is current afterwards, not the one taken off. With nothing below, that
// is nullptr.
TVarProcessor* TExpression::PopVarProcessor() {
  ContextStack& s = Stack();
  TVarProcessor* old = s.current;
  s.current = nullptr;
  if (!s.below.empty()) {
    s.current = s.below.back();
    s.below.pop_back();
  }
  // One context can be on the stack several times; its flag falls only when the last entry is
  // gone.
  if (old != nullptr && old != s.current && std::find(s.below.begin(), s.below.end(), old) == s.below.end())
    old->onStack_ = false;
  return s.current;
}

TVarProcessor* TExpression::CurrentVarProcessor() { return Stack().current; }

std::size_t TExpression::ContextStackDepth() { return Stack().below.size(); }

// Takes out every entry of the context, wherever it lies, and keeps the others in their order.
void TExpression::RemoveVarProcessor(TVarProcessor* context) {
  if (context == nullptr) return;
  ContextStack& s = Stack();
  while (s.current == context) PopVarProcessor();
  s.below.erase(std::remove(s.below.begin(), s.below.end(), context), s.below.end());
  context->onStack_ = false;
}

// Gives nullptr both for the default context and for none, so callers see only a context that was
// pushed.
TVarProcessor* TExpression::ClientVarProcessor() {
  TVarProcessor* c = Stack().current;
  return c != nullptr && c != DefaultVarProcessor() ? c : nullptr;
}

void ContextStackSwitch::Push(TVarProcessor* context) { TExpression::PushVarProcessor(context); }

void ContextStackSwitch::Pop(TVarProcessor* pushed) noexcept {
  if (TExpression::CurrentVarProcessor() == pushed)
    TExpression::PopVarProcessor();
  else if (pushed != nullptr)
    // Someone took it off already (its destructor, a RemoveVarProcessor): nothing of ours is left.
    TExpression::RemoveVarProcessor(pushed);
}

std::size_t ContextStackSwitch::Depth() { return TExpression::ContextStackDepth(); }

// Only takes entries off: a stack already at or under the given depth stays as it is.
void ContextStackSwitch::Unwind(std::size_t depth) {
  while (TExpression::ContextStackDepth() > depth) TExpression::PopVarProcessor();
}

// For example "0:default" at the start and "1:client" after one push.
std::string ContextStackSwitch::Describe() {
  ContextStack& s = Stack();
  std::string text = std::to_string(s.below.size()) + ":";
  text += s.current == TExpression::DefaultVarProcessor() ? "default" : (s.current ? "client" : "none");
  return text;
}

LocalNameScope::LocalNameScope(TVarProcessor* context, d_Object* object) : context_(context), object_(object) {
  if (context_ != nullptr && object_ != nullptr) context_->AddLocal(object_);
}

LocalNameScope::~LocalNameScope() {
  // Keep takes the name out of the context first, so the context no longer lists the object when
  // it is released.
  d_Object* o = Keep();
  if (o != nullptr) {
    try {
      d_Object::Release(o);
    } catch (...) {  // a destructor: nothing may leave it
    }
  }
}

// Ends the local name early and hands the object to the caller. Since object_ is cleared, the
// destructor then releases nothing, and a second call gives nullptr.
d_Object* LocalNameScope::Keep() {
  d_Object* o = object_;
  object_ = nullptr;
  if (context_ != nullptr && o != nullptr) context_->RemoveLocal(o);
  return o;
}

}  // namespace tq
