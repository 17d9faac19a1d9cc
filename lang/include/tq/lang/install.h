#pragma once
// Plugs the expression language into the object base: the class, loader and deletion of stored
// expression trees (kind 18), the loader of stored type definitions, the expression parser, the
// factory of the schema records of a base (kinds 10 to 14) and of its schema model.
// Every program that opens bases holding expressions calls it once at start, before any base is
// used (the program's main, the tests' main, benchmarks and fuzz targets); calling it again does
// no harm.
namespace tq {

void InstallLanguage();

}  // namespace tq
