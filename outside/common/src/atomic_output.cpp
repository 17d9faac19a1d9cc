/*
 * Content is built in a sibling file, the target's name plus ".part", and Commit renames it over
 * the target, which keeps its old content until then. The destructor removes the part if no Commit
 * succeeded.
 */
#include <tq/outside/atomic_output.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <tq/base/exceptions.h>
#include <tq/outside/messages.h>

namespace tq::outside {

// True also when nothing is there. The status is the link's own, so a link to a folder is removed
// as a link, while a real folder is refused.
bool RemoveFile(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  if (ec || !std::filesystem::exists(status)) return true;
  if (std::filesystem::is_directory(status)) return false;
  return std::filesystem::remove(path, ec) && !ec;
}

AtomicOutput::AtomicOutput(std::string target) : target_(std::move(target)), part_(target_ + ".part") {
  RemoveFile(part_);
}

AtomicOutput::~AtomicOutput() {
  if (!committed_) RemoveFile(part_);
}

void AtomicOutput::Commit() {
  if (std::rename(part_.c_str(), target_.c_str()) != 0)
    throw Exception(Message(msg::CannotWrite, target_) + ": " + std::strerror(errno));
  committed_ = true;
}

void WriteFileAtomically(const std::string& path, std::string_view content) {
  AtomicOutput out(path);
  {
    std::ofstream file(out.PartPath(), std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    file.flush();
    // The flush above brings out buffered write errors; a failed open ends here too.
    if (!file) throw Exception(Message(msg::CannotWrite, path));
  }
  out.Commit();
}

}  // namespace tq::outside
