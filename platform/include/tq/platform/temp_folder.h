#pragma once
// The environment's own folder in the system's temporary folder, for the copies of project bases it
// makes and the builds of read-only projects: whatever the environment finds there is its own.
#include <string>

namespace tq {

// "<temporary folder>/tqwendor-<user id>", made private (only its owner may enter it) when missing;
// "" when that name is taken by anything but a folder of this user (another user's folder, a link,
// a file), which is then left alone.
std::string ProgramTempDir();

// The folder at path, made for its owner alone when missing (and made private again when opened
// up); "" when path is empty or names anything but a folder of this user.
std::string PrivateFolder(const std::string& path);

}  // namespace tq
