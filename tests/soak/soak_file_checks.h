// Reading back what the run left: the records of the logs, the INI file's
// keys, the IPC directory, the key registry and the System V objects. Each
// returns what it found and adds what is wrong to problems.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace soak {

// The descriptions of the entries of an XML log, in order; none for a
// missing file. The document must be well-formed and hold nothing but the
// header, the entries and the end tag.
std::vector<std::string> xml_log_descriptions(const std::string& path, std::vector<std::string>* problems);
// The same for a text log: the header, then records of the nine lines of an
// event without data, each line with its label.
std::vector<std::string> text_log_descriptions(const std::string& path, std::vector<std::string>* problems);
// The ids of records "soak <id>"; other texts stay as they are.
std::vector<std::string> record_ids(const std::vector<std::string>& descriptions);

// The keys of the sections of the INI file, read byte by byte: every line a
// header, a key line or blank, every section and key once.
std::map<std::string, std::string> ini_file_keys(const std::string& path, std::vector<std::string>* problems);

// The temporary files of INI rewrites in a directory: what rewrites cut by
// a kill leave behind.
int count_temporary_files(const std::string& directory);

// The IPC directory holds the lock files of the run's names, the key
// registry and its backup, and at most leftovers temporary files (of
// rewrites cut by a kill); their count is returned.
int check_ipc_directory(const std::string& directory, const std::vector<std::string>& lockFiles,
                        const std::string& registry, int leftovers, std::vector<std::string>* problems);

// The numeric keys of the registry; each key string must be one of
// keyStrings, no two may share a key, and the two sections must agree.
std::vector<int> registry_keys(const std::string& registry, const std::vector<std::string>& keyStrings,
                               std::vector<std::string>* problems);

struct SysvCount {
  int sets = 0, segments = 0;
  int unnamed_sets = 0, unnamed_segments = 0;  // key 0
  int foreign = 0;                             // keyed, but not by the registry
};
// Counts the semaphore sets and segments of the caller's IPC namespace;
// with ownNamespace false only those with the keys given.
SysvCount count_sysv_objects(const std::vector<int>& keys, bool ownNamespace);

}  // namespace soak
