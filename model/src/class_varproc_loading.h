#pragma once
// Loading for the class and chart scopes: what a scope loads from a damaged or half-built base is
// none rather than an error, so the scope answers for what is sound.
#include <vector>

#include <tq/base/object.h>
#include <tq/model/model_class.h>
#include <tq/model/variables.h>

namespace tq::scope_loading {

// The object at id by its stored class; none for the null id or when it does not load.
Owned<d_Object> LoadQuietly(d_Database* db, TOID id);
// The class a reference stored in db names (an external reference is followed into its base),
// loaded as a model class; none when it names no stored class.
Owned<TtqADOClass> LoadModelClass(d_Database* db, TOID ref);
// The parameters of a signal variable's stored type, loaded in list order; none for another
// variable, a signal without a type or a type record that does not read.
std::vector<Owned<TSParam>> LoadSignalParams(const TVariable& signal);

}  // namespace tq::scope_loading
