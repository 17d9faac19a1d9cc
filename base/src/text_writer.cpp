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
  WriteText(text);
}

// Written as a loop over the pieces rather than by recursion, so that a very long text cannot
// exhaust the stack. The rest of the text is a short prefix (the "+'" that reopens a cut literal)
// followed by a view into the caller's text, so a long text is not copied at every cut.
void TTextWriter::WriteText(std::string_view whole) {
  std::string pre;
  std::string_view body = whole;
  bool first = true;
  while (true) {
    const int c = column_;
    WriteIndent();
    const auto len = static_cast<long long>(pre.size() + body.size());
    // It fits on this line, or (after a fresh line) on the fresh line.
    if (column_ + len <= margin_ || (!first && len + column_ < margin_)) {
      PutText(pre.append(body));
      column_ += static_cast<int>(len);
      return;
    }
    if (first && c > 0) {
      PutLine("");
      column_ = 0;
      WriteIndent();
      if (len + column_ < margin_) {
        PutText(pre.append(body));
        column_ += static_cast<int>(len);
        return;
      }
    }
    first = false;
    const std::size_t windowSize = static_cast<std::size_t>(margin_ - indentation_);
    std::string window = pre;
    window.append(body.substr(0, windowSize > pre.size() ? windowSize - pre.size() : 0));
    window.resize(std::min(window.size(), windowSize));
    std::size_t b = window.find_last_of(kBreakChars);
    std::size_t f = b == std::string::npos ? static_cast<std::size_t>(margin_) : b + 1;
    std::size_t quotes = 0;
    for (char ch : window)
      if (ch == '\'') ++quotes;
    // A cut inside a quoted literal closes it and reopens it after a "+" on the next line. Only when
    // the cut takes more than it adds: at the first three characters the inserted "'+'" would be
    // cut off again and again.
    if (quotes % 2 == 1 && f > 3 && f - 1 <= static_cast<std::size_t>(len)) {
      // f - 1 > 2 >= pre.size(): the cut falls in the body.
      std::size_t inBody = f - 1 - pre.size();
      std::string line = pre;
      line.append(body.substr(0, inBody)).append("'");
      PutLine(line);
      pre = "+'";
      body.remove_prefix(inBody);
    } else {
      std::string line = pre;
      line.append(body.substr(0, f > pre.size() ? f - pre.size() : 0));
      line.resize(std::min(line.size(), f));
      PutLine(line);
      if (f >= pre.size()) {
        body.remove_prefix(std::min(body.size(), f - pre.size()));
        pre.clear();
      } else {
        pre.erase(0, f);
      }
    }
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
