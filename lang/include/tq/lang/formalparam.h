#pragma once
// Formal parameters of predefined and user functions: which argument types a call may pass. The
// class of a parameter tells the call check how to treat it.
#include <memory>
#include <vector>

#include <tq/lang/exptype.h>
#include <tq/lang/typeptr.h>

namespace tq {

class TFormalParam {
 public:
  TFormalParam(TExpTypes mask, TypeDefPtr typeDef = nullptr) : mask_(mask), typeDef_(std::move(typeDef)) {}
  virtual ~TFormalParam() = default;
  // The parameter of a user function or a query function declared with the given type: its mask is
  // the type's family (TypeFamily), so that any argument of a related type passes.
  static std::unique_ptr<TFormalParam> CreateForType(TExpType type, TypeDefPtr typeDef = nullptr);
  // The types an argument may have for a parameter declared with type: every numeric type for floatET
  // and doubleET, the integer kinds for integerET, byteET and shortET, both string types for charET and
  // stringET, vectors and matrices together, lists and sets together, booleanET and enumET alone;
  // nothing for any other type.
  static TExpTypes TypeFamily(TExpType type);
  TExpTypes Mask() const { return mask_; }
  TTypeDef* TypeDef() const { return typeDef_.get(); }

 private:
  TExpTypes mask_;
  TypeDefPtr typeDef_;
};

// This argument and every one after it may be omitted.
class TOptionalFormalParam : public TFormalParam {
 public:
  using TFormalParam::TFormalParam;
};
// The function's only parameter: any number of arguments, each tested against the mask.
class TFormalParamSet : public TFormalParam {
 public:
  using TFormalParam::TFormalParam;
};
// The argument names the independent variable of a numerical method.
class TIndependentPar : public TFormalParam {
 public:
  using TFormalParam::TFormalParam;
};
// The argument is an expression of that independent variable.
class TIndependentFun : public TFormalParam {
 public:
  using TFormalParam::TFormalParam;
};

using TFormalParamList = std::vector<std::unique_ptr<TFormalParam>>;

}  // namespace tq
