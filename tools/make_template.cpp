// Writes the empty project base that new projects are copied from: make_template <path>.
#include <cstdio>
#include <exception>

#include <tq/model/project_template.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <template base>\n", argv[0]);
    return 2;
  }
  try {
    tq::WriteProjectTemplate(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
