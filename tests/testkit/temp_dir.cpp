/*
 * Gives each test a uniquely named directory and deletes the tree in the destructor. Names are
 * joined to its path, and the reads and writes go through the free whole-file helpers.
 */
#include "testkit/temp_dir.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ktr::testkit {

namespace {

// A nonzero result stops the nftw walk, leaving the remaining entries in place.
int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

void make_parents(const std::string& path) {
  // The search starts past the leading slash; "/tmp/x/a/b" tries /tmp, /tmp/x and /tmp/x/a,
  // leaving b for the file. Folders that already exist just make mkdir fail harmlessly.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), 0755);
  }
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/ktrbas-test-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs the string's own writable buffer.
  char* made = ::mkdtemp(pattern.data());
  if (made == nullptr) std::abort();
  path_ = made;
}

// FTW_DEPTH visits contents before their directory, which is then empty and removable; FTW_PHYS
// removes links without entering their targets.
TempDir::~TempDir() { ::nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

std::string TempDir::write(const std::string& name, const std::string& content) const {
  std::string full = file(name);
  make_parents(full);
  write_file(full, content);
  return full;
}

std::string TempDir::read(const std::string& name) const { return read_file(file(name)); }

bool write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  return static_cast<bool>(out);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace ktr::testkit
