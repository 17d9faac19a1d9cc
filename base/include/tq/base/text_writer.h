#pragma once
// Indenting text output with a right margin: over-long lines are broken at a break character, and a
// quoted literal cut by the break is closed, joined with "+" and reopened on the next line. The base
// decides where lines end; the subclasses decide where the text goes (a file, a list of lines).
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include <tq/base/exceptions.h>
#include <tq/base/strings_buffer.h>

namespace tq {

// A file of a text writer that could not be written, flushed, closed or reopened.
class InOutError : public Exception {
 public:
  using Exception::Exception;
};

class TTextWriter {
 public:
  static constexpr int DefaultMargin = 1000;

  TTextWriter() = default;
  TTextWriter(const TTextWriter&) = delete;
  TTextWriter& operator=(const TTextWriter&) = delete;
  virtual ~TTextWriter() = default;

  // Copies everything written so far into the other writer, line by line through its WriteLn, and
  // empties this writer's output.
  virtual void MoveTo(TTextWriter& /*target*/) {}

  int Indent();    // +2 while below margin - 2; the level (indentation / 2)
  int Unindent();  // -2 while above 1; the level
  void WriteIndent();
  void Write(std::string_view text);
  void WriteLn(std::string_view text);
  void NewLine();
  void WriteLines(const TStrings* lines);

  int Margin() const { return margin_; }
  void SetMargin(int margin) { margin_ = margin < 4 ? 4 : margin; }
  int Indentation() const { return indentation_; }
  int Column() const { return column_; }
  bool Enabled() const { return enabled_; }

 protected:
  virtual void PutText(std::string_view /*text*/) {}
  virtual void PutLine(std::string_view /*text*/) {}
  void SetEnabled(bool on) { enabled_ = on; }

 private:
  void WriteText(std::string_view text);
  int margin_ = DefaultMargin;
  int indentation_ = 0;
  int column_ = 0;
  bool enabled_ = true;
};

// Writes into a text file, flushed on every PutText, lines ended by LF.
class TFileTextWriter : public TTextWriter {
 public:
  // An empty name gives a disabled writer that writes nothing; a file that cannot be created gives
  // nullptr. An existing file is overwritten.
  static std::unique_ptr<TFileTextWriter> Create(const std::string& fileName);
  ~TFileTextWriter() override;

  void MoveTo(TTextWriter& target) override;
  const std::string& FileName() const { return fileName_; }

 protected:
  void PutText(std::string_view text) override;
  void PutLine(std::string_view text) override;

 private:
  TFileTextWriter() = default;
  std::string fileName_;
  std::FILE* file_ = nullptr;
};

// Writes into a list of lines: PutText appends to the last line, PutLine then starts a new empty one,
// so a list filled through WriteLn ends with one empty line.
class TStringsTextWriter : public TTextWriter {
 public:
  // Writes into the given list, or into a list of its own when none is given.
  explicit TStringsTextWriter(TStrings* lines = nullptr);

  void MoveTo(TTextWriter& target) override;
  TStrings& Lines() { return *lines_; }

 protected:
  void PutText(std::string_view text) override;
  void PutLine(std::string_view text) override;

 private:
  std::unique_ptr<TStrings> own_;
  TStrings* lines_;
};

}  // namespace tq
