// The layout pragmas of the class writer: rectangles, points, icons, polylines and port positions.
#include <charconv>
#include <string>

#include <tq/base/memos.h>
#include <tq/base/text_writer.h>
#include <tq/translate/class_writer.h>

#include "class_writer_util.h"

namespace tq {
namespace {

std::string Head(std::string_view kind, std::string_view name) {
  std::string s = "pragma ";
  s.append(kind).append("(").append(name).append(") ");
  return s;
}

std::string Num(int v) { return std::to_string(v); }

}  // namespace

std::string PortSideText(int side) {
  // Sides run clockwise from the top, 1 to 4; any other number gives an empty text, not an error.
  switch (side) {
    case 1: return "Top";
    case 2: return "Right";
    case 3: return "Bottom";
    case 4: return "Left";
    default: return "";
  }
}

std::string DispText(double disp) {
  char buf[64];
  // Without a format or precision this gives the shortest text that reads back as the same double,
  // with a point whatever the locale: 0.25 gives "0.25". No terminating zero is written, so r.ptr
  // marks the end.
  auto r = std::to_chars(buf, buf + sizeof buf, disp);
  return std::string(buf, r.ptr);
}

void WriteRectPragma(std::string_view kind, std::string_view name, std::string_view part, TTextWriter* writer, int top,
                     int left, int height, int width) {
  // Only a rectangle with both sizes zero is dropped; height 0 with width 5 is still written.
  if (writer == nullptr || (height == 0 && width == 0)) return;
  std::string s = Head(kind, name);
  if (!part.empty()) s.append(part).append(" ");
  s += "rectangle Top=" + Num(top) + ",Left=" + Num(left) + ",Height=" + Num(height) + ",Width=" + Num(width) + ";";
  writer->WriteLn(s);
}

void WritePointPragma(std::string_view kind, std::string_view name, std::string_view part, TTextWriter* writer, int x,
                      int y) {
  if (writer == nullptr) return;
  std::string s = Head(kind, name);
  s.append(part).append(" point X=" + Num(x) + ",Y=" + Num(y) + ";");
  writer->WriteLn(s);
}

void WriteIconPointPragma(std::string_view kind, std::string_view name, int x, TTextWriter* writer, int y) {
  if (writer == nullptr) return;
  writer->WriteLn(Head(kind, name) + "icon point X=" + Num(x) + ",Y=" + Num(y) + ";");
}

void WriteIconPragma(std::string_view kind, std::string_view name, d_Database* db, TTextWriter* writer, TOID icon,
                     bool iconsAsText) {
  // With iconsAsText off nothing is written and the icon is not even loaded.
  if (writer == nullptr || OidIsNull(icon) || !iconsAsText) return;
  Owned<TtqbIcon> memo = MakeOwned<TtqbIcon>(db);
  memo->SetOid(icon);
  memo->Load();
  const std::uint32_t n = memo->GetSize();
  const std::uint8_t* bytes = memo->GetData();
  writer->Write(Head(kind, name) + "icon ");
  writer->WriteLn("value(" + std::to_string(n) + ") [");
  // The caller's margin is kept and put back after the byte list, since 80 is meant for these
  // numbers alone.
  const int margin = writer->Margin();
  writer->SetMargin(80);
  // A comma follows each byte but the last, so 1, 2 and 3 give "1,2,3"; with n zero the brackets
  // stay empty.
  for (std::uint32_t i = 0; i < n; ++i) writer->Write(std::to_string(bytes[i]) + (i + 1 < n ? "," : ""));
  writer->SetMargin(margin);
  writer->NewLine();
  writer->WriteLn("];");
}

std::vector<TPoint> PolylinePoints(d_Database* db, TOID polyline) {
  if (OidIsNull(polyline)) return {};
  Owned<TtqbPolyline> memo = MakeOwned<TtqbPolyline>(db);
  memo->SetOid(polyline);
  memo->Load();
  return memo->Points();
}

void WriteLinePoints(std::string_view kind, std::string_view name, const std::vector<TPoint>& points,
                     TTextWriter* writer) {
  if (writer == nullptr || points.empty()) return;
  writer->Write(Head(kind, name) + "line [");
  for (std::size_t i = 0; i < points.size(); ++i)
    writer->Write("(" + Num(points[i].X) + "," + Num(points[i].Y) + ")" + (i + 1 < points.size() ? "," : ""));
  writer->WriteLn("];");
}

void WriteLinePragma(std::string_view kind, std::string_view name, d_Database* db, TOID polyline, TTextWriter* writer) {
  // Tested here as well as in WriteLinePoints, because the argument would otherwise load the
  // polyline for nothing.
  if (writer == nullptr) return;
  WriteLinePoints(kind, name, PolylinePoints(db, polyline), writer);
}

void WritePortPragmas(TDevInst* instance, TVariable& port, TTextWriter* writer) {
  if (writer == nullptr) return;
  // A port of an instance is named through it, as in "pump1.in"; a port of the class itself goes
  // by its own name.
  const std::string path = instance != nullptr ? instance->NameText() + "." + port.NameText() : port.NameText();
  // Whatever IsInputPort does not accept is written as an output.
  const std::string kind = class_writer::IsInputPort(port) ? "input" : "output";
  writer->Indent();
  // A port not placed on a side (side 0) is written with an empty side, as it always was.
  writer->WriteLn(Head(kind, path) + "position side=" + PortSideText(port.Side()) + ",disp=" + DispText(port.Disp()) +
                  ";");
  WritePointPragma(kind, path, "name", writer, port.X(), port.Y());
  writer->Unindent();
}

void WriteCommentLines(const d_SMemo* comment, TTextWriter& writer) {
  if (comment == nullptr) return;
  for (const std::string& line : comment->Lines()) writer.WriteLn("-- " + line);
}

}  // namespace tq
