/*
 * Keeps generated Pascal as pieces of text with holes between them: text_ has one entry more than
 * refs_. Appending joins the neighbouring pieces at the seam, and filling walks both lists in
 * step.
 */
#include <tq/gen/code.h>

namespace tq::gen {

const char* PasTypeName(PasType t) {
  switch (t) {
    case PasType::Real: return "Double";
    case PasType::Int: return "LongInt";
    case PasType::Bool: return "Boolean";
    case PasType::Str: return "string";
    case PasType::Mat: return "TMatrix";
    case PasType::None: break;
  }
  return "Double";
}

Code& Code::operator+=(const std::string& text) {
  text_.back() += text;
  return *this;
}

Code& Code::operator+=(const Code& other) {
  text_.back() += other.text_.front();
  for (std::size_t k = 0; k < other.refs_.size(); ++k) {
    refs_.push_back(other.refs_[k]);
    text_.push_back(other.text_[k + 1]);
  }
  return *this;
}

// Opens an empty piece after the hole, so later text lands behind it: "a", hole, "b" is two pieces
// and one reference.
Code& Code::Add(const Ref& ref) {
  refs_.push_back(ref);
  text_.emplace_back();
  return *this;
}

void Code::FillTo(std::string& out, const std::function<std::string(const Ref&)>& fill) const {
  out += text_[0];
  for (std::size_t k = 0; k < refs_.size(); ++k) {
    out += fill(refs_[k]);
    out += text_[k + 1];
  }
}

std::string Code::Fill(const std::function<std::string(const Ref&)>& fill) const {
  std::string out;
  FillTo(out, fill);
  return out;
}

}  // namespace tq::gen
