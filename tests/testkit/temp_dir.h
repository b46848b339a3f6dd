// A private temporary directory for one test, removed with everything in it.
#pragma once

#include <string>

namespace ktr::testkit {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const;
  // Writes content to file(name), creating parent folders; returns its path.
  std::string write(const std::string& name, const std::string& content) const;
  // The content of file(name), or "" when it cannot be read.
  std::string read(const std::string& name) const;

 private:
  std::string path_;
};

// Whole-file helpers for any path.
bool write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

}  // namespace ktr::testkit
