#pragma once
// What the parts of the class writer share: leaving out an element that cannot be written, the
// stored class of an id, and the kind of a port.
#include <string>
#include <string_view>
#include <vector>

#include <tq/base/textops.h>

#include <tq/base/database.h>
#include <tq/model/variables.h>
#include <tq/translate/class_writer.h>

namespace tq::class_writer {

// The element is named in a warning item when the context has a list, else the export fails with
// TClassWriterError. why is the reason, when there is one.
void LeaveOut(const ClassWriterContext& context, std::string_view what, const std::string& name, TOID id,
              const std::string& why);

// The name, or the id in its text form when there is none.
std::string NameOrId(const std::string& name, TOID id);

// True when the object stored at id is of the class or a descendant; false for the null id and for
// an id that names nothing.
bool StoredAs(d_Database* db, TOID id, const ClassInfo& cls);

// An input: a class's input, or a port of an instance that stands for one.
bool IsInputPort(TVariable& port);
bool IsOutputPort(TVariable& port);

}  // namespace tq::class_writer

namespace tq {
// The points of the polyline stored at id (none for the null id); the base's errors pass on.
std::vector<TPoint> PolylinePoints(d_Database* db, TOID polyline);
// The line pragma of the points; nothing without a writer or without points.
void WriteLinePoints(std::string_view kind, std::string_view name, const std::vector<TPoint>& points,
                     TTextWriter* writer);
}  // namespace tq
