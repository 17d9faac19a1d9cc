#pragma once
// A fresh private folder under the temporary folder, removed with everything in it when the
// object goes (permissions a test took away are given back first, so that it can go).
#include <string>

namespace tq::testing {

class TempDir {
 public:
  // prefix names the folder in the temporary folder: <prefix>-XXXXXX. Raises tq::Exception when
  // no folder can be made.
  explicit TempDir(const std::string& prefix = "tq-test");
  ~TempDir() { Remove(); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Empty once removed.
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Writes a file of those bytes in the folder; its path.
  std::string Write(const std::string& name, const std::string& bytes) const;
  static std::string Read(const std::string& path);
  // Removes the folder now (the object then names none).
  void Remove() noexcept;

 private:
  std::string path_;
};

}  // namespace tq::testing
