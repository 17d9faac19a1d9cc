#include <tq/base/text_writer.h>

#include <cerrno>
#include <cstring>

namespace tq {
namespace {

constexpr std::string_view kBreakChars = " ()*+,-/;[]";

[[noreturn]] void IoFail(const std::string& what, const std::string& file) {
  int e = errno;
  throw InOutError("I/O error " + std::to_string(e) + " (" + std::strerror(e) + ") " + what + " " + file);
}

}  // namespace

int TTextWriter::Indent() {
  if (indentation_ < margin_ - 2) indentation_ += 2;
  return indentation_ / 2;
}

int TTextWriter::Unindent() {
  if (indentation_ > 1) indentation_ -= 2;
  return indentation_ / 2;
}

void TTextWriter::WriteIndent() {
  if (column_ != 0) return;
  for (int i = 0; i < indentation_; ++i) PutText(" ");
  column_ = indentation_;
}

void TTextWriter::Write(std::string_view text) {
  if (!enabled_) return;
  WriteText(std::string(text));
}

// Written as a loop over the pieces rather than by recursion, so that a very long text cannot
// exhaust the stack.
void TTextWriter::WriteText(std::string text) {
  bool first = true;
  while (true) {
    const int c = column_;
    WriteIndent();
    const auto len = static_cast<long long>(text.size());
    if (column_ + len <= margin_) {
      PutText(text);
      column_ += static_cast<int>(len);
      return;
    }
    if (first && c > 0) {
      PutLine("");
      column_ = 0;
      WriteIndent();
    }
    first = false;
    if (len + column_ < margin_) {
      // It fits on the fresh line.
      PutText(text);
      column_ += static_cast<int>(len);
      return;
    }
    const std::size_t window = static_cast<std::size_t>(margin_ - indentation_);
    std::string_view w = std::string_view(text).substr(0, window);
    std::size_t b = w.find_last_of(kBreakChars);
    std::size_t f = b == std::string_view::npos ? static_cast<std::size_t>(margin_) : b + 1;
    std::size_t quotes = 0;
    for (char ch : w)
      if (ch == '\'') ++quotes;
    // A cut inside a quoted literal closes it and reopens it after a "+" on the next line. Only when
    // the cut leaves less behind than it takes: at the first three characters the inserted "'+'"
    // would be cut off again and again.
    if (quotes % 2 == 1 && f > 3) text.insert(std::min(f - 1, text.size()), "'+'");
    PutLine(std::string_view(text).substr(0, f));
    text.erase(0, std::min(f, text.size()));
    column_ = 0;
  }
}

void TTextWriter::WriteLn(std::string_view text) {
  if (!enabled_) return;
  Write(text);
  NewLine();
}

void TTextWriter::NewLine() {
  if (!enabled_) return;
  PutLine("");
  column_ = 0;
}

void TTextWriter::WriteLines(const TStrings* lines) {
  if (!lines) return;
  for (const auto& l : *lines) WriteLn(l);
}

std::unique_ptr<TFileTextWriter> TFileTextWriter::Create(const std::string& fileName) {
  std::unique_ptr<TFileTextWriter> w(new TFileTextWriter());
  w->fileName_ = fileName;
  if (fileName.empty()) {
    w->SetEnabled(false);
    return w;
  }
  w->file_ = std::fopen(fileName.c_str(), "w");
  if (!w->file_) return nullptr;
  return w;
}

TFileTextWriter::~TFileTextWriter() {
  if (file_) std::fclose(file_);
}

void TFileTextWriter::PutText(std::string_view text) {
  if (!file_) return;
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) IoFail("writing", fileName_);
  if (std::fflush(file_) != 0) IoFail("flushing", fileName_);
}

void TFileTextWriter::PutLine(std::string_view text) {
  if (!file_) return;
  PutText(text);
  if (std::fputc('\n', file_) == EOF) IoFail("writing", fileName_);
}

void TFileTextWriter::MoveTo(TTextWriter& target) {
  if (!Enabled() || !file_) return;
  std::FILE* f = file_;
  file_ = nullptr;
  if (std::fclose(f) != 0) IoFail("closing", fileName_);
  std::FILE* in = std::fopen(fileName_.c_str(), "r");
  if (!in) IoFail("reading", fileName_);
  std::string line;
  bool any = false;
  int ch;
  while ((ch = std::fgetc(in)) != EOF) {
    any = true;
    if (ch == '\n') {
      target.WriteLn(line);
      line.clear();
      any = false;
    } else {
      line += static_cast<char>(ch);
    }
  }
  if (any) target.WriteLn(line);
  std::fclose(in);
  file_ = std::fopen(fileName_.c_str(), "w");
  if (!file_) IoFail("reopening", fileName_);
}

TStringsTextWriter::TStringsTextWriter(TStrings* lines) {
  if (!lines) {
    own_ = std::make_unique<TStrings>();
    lines = own_.get();
  }
  lines_ = lines;
}

void TStringsTextWriter::PutText(std::string_view text) {
  if (lines_->empty()) lines_->emplace_back();
  lines_->back().append(text);
}

void TStringsTextWriter::PutLine(std::string_view text) {
  PutText(text);
  lines_->emplace_back();
}

void TStringsTextWriter::MoveTo(TTextWriter& target) {
  if (!Enabled()) return;
  TStrings lines;
  lines.swap(*lines_);
  for (const auto& l : lines) target.WriteLn(l);
}

}  // namespace tq
