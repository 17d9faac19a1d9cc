#pragma once
// Outputs that appear only when complete: a program writes "<name>.part" and renames it to its name
// at the end, because its callers take "the file exists" (with exit code 0) for "the file is whole".
#include <string>
#include <string_view>

namespace tq::outside {

class AtomicOutput {
 public:
  // Nothing is written yet; a ".part" file left by an earlier run is removed.
  explicit AtomicOutput(std::string target);
  // The part file is removed unless it was committed.
  ~AtomicOutput();
  AtomicOutput(const AtomicOutput&) = delete;
  AtomicOutput& operator=(const AtomicOutput&) = delete;

  const std::string& Target() const { return target_; }
  const std::string& PartPath() const { return part_; }
  bool Committed() const { return committed_; }
  // The part file becomes the target, replacing an older one. Raises tq::Exception when the rename
  // fails (the part file is then removed with the object).
  void Commit();

 private:
  std::string target_;
  std::string part_;
  bool committed_ = false;
};

// The whole content written to path through a part file. Raises tq::Exception on failure.
void WriteFileAtomically(const std::string& path, std::string_view content);
// Removes the file when it exists; true when none is left. A folder of that name is never removed.
bool RemoveFile(const std::string& path);

}  // namespace tq::outside
