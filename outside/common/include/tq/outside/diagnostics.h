#pragma once
// The diagnostics of an outside program: UTF-8 lines "<file>:<line>:<column>: <severity>: <message>"
// (the column counted in characters), echoed to standard error as they come and written to a file
// beside the program's output, so that a person can read why a run failed.
#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace tq::outside {

enum class Severity { Error, Warning };

struct Diagnostic {
  std::string file;
  int line = 0;  // 0: the diagnostic names no place in the file
  int column = 0;
  Severity severity = Severity::Error;
  std::string message;
  bool operator==(const Diagnostic&) const = default;
};

// "<file>:<line>:<column>: error: <message>", or "<file>: error: <message>" without a place. A
// message is kept to one line: line ends in it become blanks.
std::string FormatDiagnostic(const Diagnostic& d);

class DiagnosticList {
 public:
  // At most limit diagnostics are kept (and echoed); echo may be nullptr.
  explicit DiagnosticList(std::ostream* echo = nullptr, std::size_t limit = 100);

  void Add(Diagnostic d);
  bool Full() const { return items_.size() >= limit_; }
  bool HasErrors() const { return errors_ > 0; }
  std::size_t ErrorCount() const { return errors_; }
  const std::vector<Diagnostic>& Items() const { return items_; }
  // Every diagnostic's line, each followed by "\n".
  std::string Text() const;
  // The lines written to the file at path (atomically); with no diagnostic the file is removed.
  // Raises tq::Exception when it cannot be written.
  void WriteFile(const std::string& path) const;

 private:
  std::ostream* echo_;
  std::size_t limit_;
  std::size_t errors_ = 0;
  std::vector<Diagnostic> items_;
};

}  // namespace tq::outside
