#pragma once
// A class copied from another class object by object: plain fields are copied, while everything that
// holds names (initial values, sizes of vectors and matrices, functions, equations) is written as
// modeling-language text in the source class's name scope and read again in the copy's, so that
// the copy's references are bound to its own objects.
//
// Built so far: copies of classes of the same base, as MakeLibraryCopy makes them for the kind
// conversions: the variables, functions, equations with their unknowns and initial values, and the
// local classes. A source in another base, or one with a chart or a structure to copy, is refused
// with a TideException before anything is written; the class import over bases takes those over.
#include <cstdint>
#include <map>

#include <tq/project/ide_class.h>

namespace tq {

class TLibDevClass : public TideADOClass {
  TQ_STORED_CLASS(TLibDevClass)

 public:
  explicit TLibDevClass(d_Database* db);

  // The inherited insert; the chart, the equation system and the structure take the class as their
  // owner; the options "CEGI"; a frame layout of six zeros is stored and referred to when the class
  // has none; the class is written.
  void Insert() override;

  // Fills this copy (made and inserted by the caller) from source, inside one temporary level of
  // the base: kept on success (true); any failure drops it and passes on, the base as it was. The
  // copy takes the source's name when it has none, its superclass, attribute, options, comment,
  // frame layout and icon; readOnlyMark goes into the Imported byte. Raises TideException (or the
  // parser's message) when a text does not read back.
  bool Import(TideADOClass& source, bool readOnlyMark);

 protected:
  ~TLibDevClass() override = default;

 private:
  // The copies of the source's variables in the lists of the same kind, and their values and sizes.
  void CopyVariables(d_List* from, d_List* to);
  Owned<TVariable> CopyVariable(TVariable& source);
  void CopyValues(TideADOClass& source, d_List* from, d_List* to);
  void CopyFunctions(TideADOClass& source);
  void ImportEquations(TideADOClass& source);

  // The copy of each source element by its id (variables), for what names them by id.
  std::map<TOID, TOID> copies_;
};

}  // namespace tq
