/*
 * Turns diagnostics into one-line texts, echoes each as it is added and keeps it for a file
 * written at the end.
 */
#include <tq/outside/diagnostics.h>

#include <ostream>

#include <tq/outside/atomic_output.h>

namespace tq::outside {

std::string FormatDiagnostic(const Diagnostic& d) {
  std::string out = d.file;
  if (d.line > 0) out += ":" + std::to_string(d.line) + ":" + std::to_string(d.column);
  out += d.severity == Severity::Error ? ": error: " : ": warning: ";
  // A line break would split the diagnostic, so "\r\n" becomes two spaces.
  for (char c : d.message) out.push_back(c == '\r' || c == '\n' ? ' ' : c);
  return out;
}

DiagnosticList::DiagnosticList(std::ostream* echo, std::size_t limit) : echo_(echo), limit_(limit) {}

void DiagnosticList::Add(Diagnostic d) {
  // A dropped diagnostic is neither counted nor echoed.
  if (Full()) return;
  if (d.severity == Severity::Error) ++errors_;
  if (echo_ != nullptr) *echo_ << FormatDiagnostic(d) << '\n' << std::flush;
  items_.push_back(std::move(d));
}

std::string DiagnosticList::Text() const {
  std::string text;
  for (const Diagnostic& d : items_) text += FormatDiagnostic(d) + "\n";
  return text;
}

void DiagnosticList::WriteFile(const std::string& path) const {
  // With nothing to report, a file left by an earlier run is removed.
  if (items_.empty()) {
    RemoveFile(path);
    return;
  }
  WriteFileAtomically(path, Text());
}

}  // namespace tq::outside
