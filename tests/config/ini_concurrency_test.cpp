// Several processes writing different keys of one file while others read it.
#include <ktrbas/ini/reader.h>
#include <ktrbas/ini/writer.h>

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "testkit/child_process.h"
#include "testkit/ini_env.h"
#include "testkit/temp_dir.h"

namespace {

using ktr::testkit::ChildProcess;

// Four writers with five keys each over eight rounds make 160 writes. The keys of a writer carry
// its number, so no two writers touch the same key.
constexpr int kWriters = 4;
constexpr int kKeysPerWriter = 5;
constexpr int kRounds = 8;

std::string key_of(int writer, int key) { return "w" + std::to_string(writer) + "k" + std::to_string(key); }
std::string value_of(int writer, int key, int round) {
  return "value-" + std::to_string(writer) + "-" + std::to_string(key) + "-" + std::to_string(round);
}

// A reader's check of one whole pass: the key list parses, every listed key
// reads back, every value has the writers' form. Returns 0 or a failure code.
int check_pass(const std::string& path) {
  char list[4096];
  u32 size = sizeof list;
  s32 status = ReadINIFileValue_astring("Shared", nullptr, list, &size, nullptr, 0, path.c_str(), TRUE);
  if (status == KTR_CANNOT_OPEN_FOR_READ || status == KTR_INI_SECTION_NOT_FOUND) return 0;  // not written yet
  // The codes 10 to 13 become the exit status of the reader process, so each tells which check
  // failed.
  if (status != KTR_SUCCESS) return 10;
  int seen = 0;
  // The list is a run of null-terminated names ended by an empty one. No writer deletes a key, so
  // a name listed here must still be readable although the file may change between the two calls.
  for (const char* key = list; *key != '\0'; key += std::strlen(key) + 1) {
    char value[64];
    u32 valueSize = sizeof value;
    if (ReadINIFileValue_astring("Shared", key, value, &valueSize, nullptr, 0, path.c_str(), TRUE) != KTR_SUCCESS) {
      return 11;
    }
    if (std::strncmp(value, "value-", 6) != 0 && std::strcmp(value, "seed") != 0) return 12;
    ++seen;
  }
  return seen > 0 ? 0 : 13;
}

TEST(IniConcurrency, WritersOfDifferentKeysAllLandAndReadersSeeWholeFiles) {
  ktr::testkit::IniEnv env;
  std::string path = env.path("shared.ini");
  ASSERT_EQ(WriteINIFileValue_astring("Shared", "seed", "seed", 5, path.c_str(), TRUE), KTR_SUCCESS);
  ktr::testkit::TempDir flags;
  // The flag lies in a directory of its own, or it would show in the listing checked at the end.
  std::string stop = flags.file("stop");

  std::vector<std::unique_ptr<ChildProcess>> readers;
  for (int r = 0; r < 2; ++r) {
    readers.push_back(std::make_unique<ChildProcess>([&path, &stop] {
      ktr::testkit::ini_fresh_locks_in_child();
      int passes = 0;
      // Testing passes as well makes a reader that starts late finish at least one pass.
      while (!ktr::testkit::file_exists(stop) || passes == 0) {
        int failure = check_pass(path);
        if (failure != 0) return failure;
        ++passes;
      }
      return 0;
    }));
  }
  std::vector<std::unique_ptr<ChildProcess>> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.push_back(std::make_unique<ChildProcess>([&path, w] {
      ktr::testkit::ini_fresh_locks_in_child();
      for (int round = 0; round < kRounds; ++round) {
        for (int k = 0; k < kKeysPerWriter; ++k) {
          std::string key = key_of(w, k);
          std::string value = value_of(w, k, round);
          // Different sections too: some keys go through appends of new sections.
          const char* section = k == 0 ? "Shared" : (k % 2 ? "Shared" : "Own");
          if (WriteINIFileValue_astring(section, key.c_str(), value.c_str(), static_cast<u32>(value.size() + 1),
                                        path.c_str(), TRUE) != KTR_SUCCESS) {
            return 1;
          }
        }
      }
      return 0;
    }));
  }
  // The stop file is written only once all writers have ended, so the readers keep checking for as
  // long as there is writing.
  for (auto& writer : writers) EXPECT_EQ(writer->wait(), 0);
  ASSERT_TRUE(ktr::testkit::write_file(stop, ""));
  for (auto& reader : readers) EXPECT_EQ(reader->wait(), 0);

  for (int w = 0; w < kWriters; ++w) {
    for (int k = 0; k < kKeysPerWriter; ++k) {
      // The same choice as in the writers: keys 0, 1 and 3 are in Shared, 2 and 4 in Own.
      const char* section = k == 0 ? "Shared" : (k % 2 ? "Shared" : "Own");
      char value[64];
      u32 size = sizeof value;
      ASSERT_EQ(ReadINIFileValue_astring(section, key_of(w, k).c_str(), value, &size, nullptr, 0, path.c_str(), TRUE),
                KTR_SUCCESS)
          << key_of(w, k);
      // The value carries its round, so an update lost to another process would show here as a
      // round below 7.
      EXPECT_EQ(std::string(value), value_of(w, k, kRounds - 1));
    }
  }
  // One section of each name: the first append made it, the others found it.
  char sections[64];
  u32 size = sizeof sections;
  ASSERT_EQ(ReadINIFileValue_astring(nullptr, nullptr, sections, &size, nullptr, 0, path.c_str(), TRUE), KTR_SUCCESS);
  // Seven bytes for Shared, four for Own and one closing null make 12. The explicit length is
  // needed because the string contains nulls. Shared comes first as the seed made it.
  EXPECT_EQ(std::string(sections, size), std::string("Shared\0Own\0\0", 12));
  EXPECT_EQ(ktr::testkit::ini_directory_listing(env.dir().path()), ".ipc shared.ini ");
}

}  // namespace
