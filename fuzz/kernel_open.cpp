// Any bytes as a base file: the open must succeed or fail with a kernel error, and every record of
// a base that opened must read back as long as the kernel says it is.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <tq/base/kernel.h>
#include <tq/base/kernel_testing.h>

namespace {

// A scratch folder for one input, removed when the input is done (libFuzzer may end the process
// without running destructors).
struct Scratch {
  std::string dir, path;
  Scratch() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tqfuzz.XXXXXX").string();
    if (!mkdtemp(tmpl.data())) abort();
    dir = tmpl;
    path = dir + "/input.tqb";
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tq::kernel;
  const Scratch scratch;
  const std::string& path = scratch.path;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size && std::fwrite(data, 1, size, f) != size) abort();
  std::fclose(f);

  std::int32_t h1 = -1, h2 = -1;
  OpenTQBase(path, h1, h2);
  if (h1 < 0) {
    std::int32_t code = 0;
    tq::TOID id = 0;
    GetLastTQBError(h1, h2, code, id);
    if (code != ErrBadFile && code != ErrIO) abort();
    return 0;
  }
  std::vector<std::uint8_t> buf;
  for (tq::TOID id : testing::RecordIds(h1, h2)) {
    std::uint8_t kind = 0, cls = 0;
    GetTQBObjDescr(h1, h2, id, kind, cls);
    buf.assign(GetTQBObjLength(h1, h2, id), 0);
    if (!ReadTQBObj(h1, h2, id, kind, cls, buf.data(), std::uint32_t(buf.size()))) abort();
  }
  CloseTQBase(h1, h2);
  return 0;
}
