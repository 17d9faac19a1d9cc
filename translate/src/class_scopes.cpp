#include <tq/translate/class_scopes.h>

#include <tq/lang/varref.h>
#include <tq/model/instances.h>
#include <tq/model/schema_database.h>
#include <tq/model/variables.h>

namespace tq {

bool TSectionClassVarProc::IsInstanceInput(TQuaVar* name) {
  return name != nullptr && dynamic_cast<TActiveDynObject*>(name->Owner()) != nullptr &&
         dynamic_cast<TInput*>(name->Member()) != nullptr;
}

std::unique_ptr<TVarProcessor> TideClassScopes::MakeScope(TActiveDynObjectClass& cls) {
  Owned<TtqADOClass> model = FetchSchemaAs<TtqADOClass>(cls.Database(), cls.Oid());
  if (!model) throw TideException("Некорректный класс");
  return std::make_unique<TSectionClassVarProc>(std::move(model));
}

}  // namespace tq
