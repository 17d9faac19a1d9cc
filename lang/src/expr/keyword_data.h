#pragma once
// The keyword sets compiled into the program, in their resource form: the words in lower case, each
// ended by a zero byte, the whole list ended by "#".
#include <string_view>
#include <vector>

namespace tq::lang_detail {

struct KeywordResource {
  std::string_view name;
  std::string_view data;
};

const std::vector<KeywordResource>& KeywordResources();

}  // namespace tq::lang_detail
