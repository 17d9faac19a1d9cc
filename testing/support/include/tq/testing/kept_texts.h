#pragma once
// The check of a table of texts: each text the code names is the text the system showed before,
// byte for byte (a trailing space, an old typo or an escape in the wrong place is part of it).
#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>

namespace tq::testing {

struct KeptText {
  std::string_view shown, before;
};

inline void ExpectTextsKept(std::initializer_list<KeptText> texts) {
  for (const KeptText& k : texts) EXPECT_EQ(k.shown, k.before) << "the text shown before: " << k.before;
}

}  // namespace tq::testing
