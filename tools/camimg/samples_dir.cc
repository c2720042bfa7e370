/*
 * Finds the demo's samples from the running program's own path, accepting the installed folder
 * only if it holds scene.jpg and otherwise returning the build-time folder.
 */
#include "samples_dir.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::string DefaultSamplesDir() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const fs::path installed = (self.parent_path() / CAMIMG_INSTALLED_SAMPLES).lexically_normal();
    if (fs::is_regular_file(installed / "scene.jpg", ec)) return installed.string();
  }
  return CAMIMG_SAMPLES_DIR;
}
