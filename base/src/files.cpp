/*
 * Handles paths, folders, copies, file times, write permission and name searches over POSIX calls
 * and std::filesystem. File system errors show in the return value or are passed over, not raised.
 * The mask functions take their names from SizedFiles, so they work in name order and leave out
 * folders and empty files. The searches that ignore case share FindNoCase, which prefers the exact
 * spelling, and ResolvePathNoCase applies it part by part. Locks taken here end with the call,
 * when Fd closes the descriptor.
 */
#include <tq/base/files.h>

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <tq/base/dates.h>
#include <tq/base/text.h>

namespace fs = std::filesystem;

namespace tq {
namespace {

// The names of regular files of size above 0 directly in the folder, sorted.
TStrings SizedFiles(const std::string& folder, std::string_view mask) {
  // The list is complete before a caller acts on it, so DeleteFilesByMask does not remove files
  // from a folder still being read.
  TStrings names;
  std::error_code ec;
  fs::directory_iterator it(folder.empty() ? "." : folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (!it->is_regular_file(e2)) continue;
    auto size = it->file_size(e2);
    if (e2 || size == 0) continue;
    std::string name = it->path().filename().string();
    if (MaskMatches(mask, name)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Owns one descriptor; a negative value from a failed open is not closed. Copies would close the
// same descriptor twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

// Both "a" and "a/" with "b" give "a/b"; an empty folder gives the bare name, relative to the
// current folder.
std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string r(folder);
  if (!r.empty() && r.back() != '/') r += '/';
  r += name;
  return r;
}

// Returns 0 on success, else the system's error number. An existing target is overwritten.
int CopyFileTo(const std::string& source, const std::string& target) {
  std::error_code ec;
  fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
  return ec ? (ec.value() != 0 ? ec.value() : EIO) : 0;
}

bool DirExists(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // The folder must also be one the process may enter, judged by its effective user.
  return ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

// Cuts at the first point, not the last: "/a/b.tar.gz" gives "b", and ".profile" gives an empty
// name.
std::string FileBaseName(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return std::string(name.substr(0, name.find('.')));
}

std::string GetTempDir() {
  std::error_code ec;
  std::string t = fs::temp_directory_path(ec).string();
  if (ec || t.empty()) t = "/tmp";
  while (t.size() > 1 && t.back() == '/') t.pop_back();
  return t;
}

// The slash is kept: "a/b" gives "a/", while a bare name gives an empty text.
std::string ParentDir(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  return std::string(path.substr(0, slash + 1));
}

// Creates missing parents first: for "/a/b/c" with only "/a" present, the recursion makes "/a/b"
// before "c". True means that this call created the last folder; one that already exists gives
// false, since mkdir fails on it.
bool ForceDir(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty() || p == "/") return false;
  std::string parent = ParentDir(p);
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  if (parent == p) return false;
  // A relative name without a '/' lies in the current folder, which exists.
  if (!parent.empty() && !DirExists(parent) && !ForceDir(parent)) return false;
  return ::mkdir(p.c_str(), 0777) == 0;
}

// Only tries the lock and lets it go on return, so the answer holds for that moment and reserves
// nothing. Locks taken by means other than flock may not show.
bool FileIsFree(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  // flock belongs to this open description; closing it releases only our own lock.
  return ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
}

bool SetFileDateTime(const std::string& path, double dateTime) {
  Fd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return false;
  // A file locked elsewhere is left unchanged.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
  int y, mo, d, h, mi, s, ms;
  if (!DecodeDate(dateTime, y, mo, d)) return false;
  DecodeTime(dateTime, h, mi, s, ms);
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // Lets mktime work out whether daylight saving applies, since dateTime is local time.
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // access time unchanged
  times[1].tv_sec = t;
  times[1].tv_nsec = static_cast<long>(ms) * 1000000L;
  return ::futimens(fd.get(), times) == 0;
}

// Local time, as SetFileDateTime takes it; empty when the file cannot be examined.
std::string FileDateTimeText(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  std::tm tm{};
  if (::localtime_r(&st.st_mtime, &tm) == nullptr) return {};
  char text[80];  // room for any int the fields may hold
  std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

// Looks at the owner's write bit, not at whether this process may write. A path that cannot be
// examined counts as read-only.
bool IsReadOnly(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return true;
  return (st.st_mode & S_IWUSR) == 0;
}

void SetReadOnly(const std::string& path, bool on) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return;
  // Drops the file type bits and keeps the permissions: 0644 becomes 0444 when switched on, and
  // 0444 becomes 0644 when switched off.
  mode_t mode = st.st_mode & 07777;
  mode = on ? (mode & ~static_cast<mode_t>(S_IWUSR)) : (mode | S_IWUSR);
  ::chmod(path.c_str(), mode);
}

// Covers the folder and its direct entries, without descending into subfolders. Changing the
// folder first does no harm, as chmod on an entry needs no write permission on the folder.
void SetReadOnlyInDir(const std::string& folder, bool on) {
  SetReadOnly(folder, on);
  std::error_code ec;
  // directory_iterator never yields "." and "..": the parent folder is left alone.
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    // chmod follows links and would change the target, which may lie outside the folder.
    if (it->is_symlink(e2)) continue;
    SetReadOnly(it->path().string(), on);
  }
}

bool MaskMatches(std::string_view mask, std::string_view name) {
  // Under fnmatch "*.*" would refuse names without a point; here it means every name.
  if (mask == "*.*" || mask == "*") return true;
  std::string m(mask), n(name);
  return ::fnmatch(m.c_str(), n.c_str(), FNM_CASEFOLD) == 0;
}

void DeleteFilesByMask(const std::string& folder, std::string_view mask) {
  for (const auto& n : SizedFiles(folder, mask)) ::unlink(JoinPath(folder, n).c_str());
}

std::string FindFileByMask(const std::string& folder, std::string_view mask) {
  TStrings names = SizedFiles(folder, mask);
  return names.empty() ? std::string() : JoinPath(folder, names.front());
}

TStrings ListFilesByMask(const std::string& folder, std::string_view mask) {
  TStrings r;
  for (const auto& n : SizedFiles(folder, mask)) r.push_back(JoinPath(folder, n));
  return r;
}

void CopyFilesByMask(const std::string& sourceFolder, const std::string& targetFolder, std::string_view mask) {
  for (const auto& n : SizedFiles(sourceFolder, mask)) CopyFileTo(JoinPath(sourceFolder, n), JoinPath(targetFolder, n));
}

namespace {

// The exact name when its path fits, else the first in name order of the entries whose names
// differ only in ASCII case and whose paths fit.
template <typename Fits>
std::string FindNoCase(const std::string& folder, std::string_view name, Fits fits) {
  if (name.empty()) return {};
  std::string exact = JoinPath(folder, name);
  if (fits(exact)) return exact;
  TStrings found;
  std::error_code ec;
  fs::directory_iterator it(folder.empty() ? "." : folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string n = it->path().filename().string();
    if (AsciiEqualNoCase(n, name)) found.push_back(std::move(n));
  }
  // Sorting makes the choice independent of the order in which the folder lists its entries: of
  // "Data.txt" and "DATA.TXT" the latter comes first.
  std::sort(found.begin(), found.end());
  for (const std::string& n : found)
    if (std::string path = JoinPath(folder, n); fits(path)) return path;
  return {};
}

}  // namespace

std::string FindFileNoCase(const std::string& folder, std::string_view name) {
  return FindNoCase(folder, name, [](const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so folders and links with a missing target also count as found.
    return ::lstat(path.c_str(), &st) == 0;
  });
}

std::string ResolvePathNoCase(std::string_view folder, std::string_view relative) {
  std::string path = folder.empty() ? "/" : std::string(folder);
  bool found = true;  // every part so far exists in one spelling or the other
  while (!relative.empty()) {
    // Both kinds of slash separate parts. With only "/srv/data" present, "/srv" and
    // "Data\New\x.txt" give "/srv/data/New/x.txt".
    const std::size_t cut = relative.find_first_of("/\\");
    const std::string_view part = relative.substr(0, cut);
    relative = cut == std::string_view::npos ? std::string_view() : relative.substr(cut + 1);
    if (part.empty()) continue;
    if (found) {
      const std::string existing = FindFileNoCase(path, part);
      if (!existing.empty()) {
        path = existing;
        continue;
      }
      // Below a missing part nothing can exist, so the rest is appended as written without
      // searching.
      found = false;
    }
    path = JoinPath(path, part);
  }
  return path;
}

std::string FindRegularFileNoCase(const std::string& folder, std::string_view name) {
  return FindNoCase(folder, name, [](const std::string& path) {
    struct stat st {};
    // Only a regular file fits, directly or through a link, so a folder with the exact name does
    // not hide a file spelled in another case.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  });
}

}  // namespace tq
