#pragma once
// The empty project base that new projects are copied from: a base whose version record is the
// schema signature, with the header (version 4.0, model building on), the six empty root lists
// under their root names, and the schema records that describe the project's classes and roots
// (schema_records_writer.h). The system never writes a version record into a base it opens as a
// project; this is the one place that makes one.
#include <string>

namespace tq {

// Writes the template base at path (a file already there is replaced). Raises an Exception naming
// the path when the base cannot be made.
void WriteProjectTemplate(const std::string& path);

}  // namespace tq
