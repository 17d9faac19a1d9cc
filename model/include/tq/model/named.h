#pragma once
// The named elements of a project: TNamedObject (classes, variables, functions, instances, links,
// nodes, transitions, equations) and TVisNamedObject, a named element with a point in a diagram.
#include <cstdint>
#include <string>
#include <string_view>

#include <tq/base/memos.h>
#include <tq/base/values.h>
#include <tq/model/schema_object.h>

namespace tq {

class TNamedObject : public TSchemaObject {
  TQ_SCHEMA_CLASS(TNamedObject, TSchemaObject)
  TQ_SCHEMA_PART(d_String, Name)
  // The attribute word: the model and editor classes set and test its bits.
  TQ_SCHEMA_NUM(std::int32_t, Attribute)
  // For a class its superclass; for an element that redefines an inherited one, that element.
  TQ_SCHEMA_REF(Reference)
  TQ_SCHEMA_PART(d_SMemo, Comment)

 public:
  static constexpr std::size_t MaxKindCode = 7;
  // The element's kind letters (at most 7; a longer text is cut).
  std::string KindCode() const { return KindCodeAt(TQ_SCHEMA_SLOT(KindCode)); }
  void SetKindCode(std::string_view text) { SetKindCodeAt(TQ_SCHEMA_SLOT(KindCode), text); }
  // Letter position (1 to 7) of the code, blank outside.
  char Letter(int position) const { return LetterAt(TQ_SCHEMA_SLOT(KindCode), position); }
  // Puts a letter at position 1 to 7 without changing the code's length, as a short string does:
  // a letter beyond the length is kept in memory only and is gone after the next load.
  void SetLetter(int position, char letter) { SetLetterAt(TQ_SCHEMA_SLOT(KindCode), position, letter); }
  // The name text (the Name part's value).
  const std::string& NameText() const { return Name()->Value(); }
  void SetNameText(std::string_view text) { Name()->SetValue(text); }
};

class TVisNamedObject : public TNamedObject {
  TQ_SCHEMA_CLASS(TVisNamedObject, TNamedObject)
  TQ_SCHEMA_NUM(std::int16_t, X)
  TQ_SCHEMA_NUM(std::int16_t, Y)
};

}  // namespace tq
