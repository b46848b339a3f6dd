/*
 * Parses the files a run left behind and counts its System V objects. A fault is added to the
 * caller's problems list and reading mostly goes on, so one pass can report several. The results
 * feed each other: record_ids shortens the descriptions that the two log readers return, and the
 * numbers from registry_keys are the keys by which count_sysv_objects tells the run's objects from
 * others.
 */
#include "soak/soak_file_checks.h"

#include <dirent.h>

#include <ktrbas/eventlog/textlog.h>
#include <ktrbas/eventlog/xmllog.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "testkit/eventlog_env.h"
#include "testkit/temp_dir.h"

namespace soak {

using ktr::testkit::file_exists;
using ktr::testkit::read_file;

std::vector<std::string> xml_log_descriptions(const std::string& path, std::vector<std::string>* problems) {
  std::vector<std::string> out;
  if (!file_exists(path)) return out;
  std::string why;
  if (!ktr::testkit::eventlog_xml_well_formed(path, &why)) problems->push_back(path + " is not well-formed: " + why);
  const std::string document = read_file(path);
  const auto entries = ktr::testkit::eventlog_xml_entries(document);
  // The document is put together again from the header, the entries found and the end tag.
  // Comparing it with the file catches stray bytes between entries, which a well-formed document
  // could still contain.
  std::string rebuilt = std::string(xmlLogFileHdr) + xmlLogBeginTag;
  for (const auto& e : entries) {
    rebuilt += e;
    auto d = ktr::testkit::eventlog_xml_values(e, "Description");
    // The placeholder keeps one result per entry, so a bad entry does not shift the order or the
    // count of the others.
    out.push_back(d.size() == 1 ? d[0] : "<no description>");
  }
  rebuilt += xmlLogEndTag;
  if (rebuilt != document) problems->push_back(path + " holds more than its entries");
  return out;
}

std::vector<std::string> text_log_descriptions(const std::string& path, std::vector<std::string>* problems) {
  std::vector<std::string> out;
  if (!file_exists(path)) return out;
  const std::string bytes = read_file(path);
  // The size is tested first because memcmp would otherwise read past the end of a short file.
  if (bytes.size() < sizeof uniTXTFileHdr || std::memcmp(bytes.data(), uniTXTFileHdr, sizeof uniTXTFileHdr) != 0) {
    problems->push_back(path + " does not start with the header");
    return out;
  }
  std::string text;
  if (!ktr::testkit::eventlog_decode_utf16le(bytes, &text)) problems->push_back(path + " has an odd length");
  // A whole record ends with an empty line, so the text must end in two line breaks; a record cut
  // short at the end of the file shows up here.
  if (text.size() < 4 || text.compare(text.size() - 4, 4, "\r\n\r\n") != 0) {
    problems->push_back(path + " does not end with a whole record");
  }
  // The empty prefix at index 7 matches any text: that line is the description itself, which is
  // returned below.
  static const char* const kPrefixes[9] = {"EventID: ",     "Source: soak", "Category: ",   "Type: Information",
                                           "Date and Time: ", "Computer: ",  "Description:", "",
                                           "Data: Bytes in Hex"};
  for (const auto& record : ktr::testkit::eventlog_text_records(text)) {
    bool whole = record.size() == 9;
    // Testing whole in the condition keeps record[i] from being read when the record does not have
    // nine lines. rfind with position 0 is a test for the start of the line.
    for (size_t i = 0; whole && i < 9; ++i) whole = record[i].rfind(kPrefixes[i], 0) == 0;
    // These two labels stand alone on their lines, so the prefix test is not enough: text after
    // them also makes the record broken.
    if (whole && (record[6] != "Description:" || record[8] != "Data: Bytes in Hex")) whole = false;
    if (!whole) {
      problems->push_back(path + ": a record that is not whole: " + (record.empty() ? "" : record[0]) + " ...");
      out.push_back("<broken record>");
      continue;
    }
    out.push_back(record[7]);
  }
  return out;
}

std::vector<std::string> record_ids(const std::vector<std::string>& descriptions) {
  std::vector<std::string> ids;
  for (const auto& d : descriptions) ids.push_back(d.rfind("soak ", 0) == 0 ? d.substr(5) : d);
  return ids;
}

std::map<std::string, std::string> ini_file_keys(const std::string& path, std::vector<std::string>* problems) {
  std::map<std::string, std::string> keys;
  std::set<std::string> sections;
  std::string section;
  std::istringstream in(read_file(path));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == '[') {
      if (line.back() != ']') problems->push_back("ini: a broken header: " + line);
      section = line.substr(1, line.size() - 2);
      if (!sections.insert(section).second) problems->push_back("ini: section " + section + " twice");
      continue;
    }
    size_t eq = line.find('=');
    // A key line before the first header has no section and counts as broken too.
    if (eq == std::string::npos || section.empty()) {
      problems->push_back("ini: a broken line: " + line);
      continue;
    }
    // The map is shared by all sections, so the same key in two sections is also reported as
    // twice. emplace keeps the first value. Only the first '=' separates, so a value may contain
    // more of them.
    if (!keys.emplace(line.substr(0, eq), line.substr(eq + 1)).second) {
      problems->push_back("ini: key " + line.substr(0, eq) + " twice");
    }
  }
  return keys;
}

namespace {

bool is_temporary_file(const std::string& name) { return name.rfind(".ktrini", 0) == 0; }

}  // namespace

// A directory that cannot be opened counts as 0 here, whereas check_ipc_directory reports it as a
// problem.
int count_temporary_files(const std::string& directory) {
  int count = 0;
  if (DIR* d = ::opendir(directory.c_str())) {
    while (dirent* e = ::readdir(d)) count += is_temporary_file(e->d_name) ? 1 : 0;
    ::closedir(d);
  }
  return count;
}

int check_ipc_directory(const std::string& directory, const std::vector<std::string>& lockFiles,
                        const std::string& registry, int leftovers, std::vector<std::string>* problems) {
  std::set<std::string> expected(lockFiles.begin(), lockFiles.end());
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is taken as the
  // name.
  const std::string registryName = registry.substr(registry.rfind('/') + 1);
  int temporaries = 0;
  DIR* d = ::opendir(directory.c_str());
  if (d == nullptr) {
    problems->push_back("the IPC directory cannot be read");
    return 0;
  }
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || name == registryName || expected.count(name) != 0) continue;
    if (is_temporary_file(name)) {
      ++temporaries;
    } else {
      problems->push_back("IPC directory: unexpected file " + name);
    }
  }
  ::closedir(d);
  // leftovers is an upper limit, not an exact number: a kill need not have cut a rewrite, so fewer
  // files are fine.
  if (temporaries > leftovers) {
    problems->push_back("IPC directory: " + std::to_string(temporaries) + " temporary files, more than the " +
                        std::to_string(leftovers) + " kills can leave");
  }
  return temporaries;
}

std::vector<int> registry_keys(const std::string& registry, const std::vector<std::string>& keyStrings,
                               std::vector<std::string>* problems) {
  std::map<std::string, std::string> byString, byNumber;
  std::string section;
  std::istringstream in(read_file(registry));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == '[') {
      section = line;
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      problems->push_back("registry: a broken line: " + line);
      continue;
    }
    // Lines outside the string name section, whatever their header, go to the number table.
    auto& table = section == "[Unique String Name Key Section]" ? byString : byNumber;
    if (!table.emplace(line.substr(0, eq), line.substr(eq + 1)).second) {
      problems->push_back("registry: " + line.substr(0, eq) + " twice");
    }
  }
  std::set<std::string> allowed(keyStrings.begin(), keyStrings.end());
  std::map<std::string, std::string> owner;  // number -> key string
  std::vector<int> keys;
  for (const auto& [keyString, number] : byString) {
    if (allowed.count(keyString) == 0) problems->push_back("registry: a key string of no name of the run: " + keyString);
    // Finds two strings with one number: after a=5, the line b=5 fails to insert and first.first
    // points at the entry naming a.
    auto first = owner.emplace(number, keyString);
    if (!first.second) {
      problems->push_back("registry: " + keyString + " and " + first.first->second + " share the key " + number);
    }
    // A kill between the two writes of a new key may leave the number entry
    // out; one that is there must name the same key string.
    auto back = byNumber.find(number);
    if (back != byNumber.end() && back->second != keyString) {
      problems->push_back("registry: " + number + " names " + back->second + ", not " + keyString);
    }
    // The number is added even when a problem was reported for it, so its objects are still
    // recognised as the run's when they are counted.
    keys.push_back(std::atoi(number.c_str()));
  }
  return keys;
}

// The files under /proc/sysvipc show the IPC namespace of the reading process. One that cannot be
// opened yields no lines and leaves its counts at 0.
SysvCount count_sysv_objects(const std::vector<int>& keys, bool ownNamespace) {
  SysvCount count;
  const std::set<int> known(keys.begin(), keys.end());
  for (const char* kind : {"sem", "shm"}) {
    std::ifstream in(std::string("/proc/sysvipc/") + kind);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      // The key is the first column of both files, so nothing else on the line has to be parsed.
      long key = 0;
      if (!(fields >> key)) continue;
      const bool ours = known.count(static_cast<int>(key)) != 0;
      // Past this line an object that is not ours can only come from a private namespace, where
      // everything counts. With the known key 7 and sets keyed 7, 0 and 9, that gives sets 3,
      // unnamed_sets 1 and foreign 1; with ownNamespace false it gives sets 1 and the others 0.
      if (!ours && !ownNamespace) continue;
      // The second letter tells "sem" from "shm".
      const bool sem = kind[1] == 'e';
      (sem ? count.sets : count.segments) += 1;
      if (key == 0) {
        (sem ? count.unnamed_sets : count.unnamed_segments) += 1;
      } else if (!ours) {
        ++count.foreign;
      }
    }
  }
  return count;
}

}  // namespace soak
