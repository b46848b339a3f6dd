#include "support/registration_trust.h"

#include <ktrbas/support/sysservices.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/host.h"

namespace ktr {

namespace {

// Where the refusal goes in the system log: a warning of the layer itself.
constexpr u16 kRefusalLogType = 2;
constexpr u16 kRefusalLogCategory = 1;
constexpr u32 kRefusalLogEventId = 0;
constexpr const char kRefusalLogSource[] = "Hostwarden (Shared Library)";
constexpr size_t kMessageMax = 512;

std::atomic<bool> refusalLogged{false};

void log_refusal(const char* path, const struct stat& st) {
  if (refusalLogged.exchange(true)) return;
  char message[kMessageMax];
  const auto owner = static_cast<unsigned long>(st.st_uid);
  const auto mode = static_cast<unsigned long>(st.st_mode & 07777);
  // NOLINTNEXTLINE(cert-err33-c): a cut message is still worth logging
  std::snprintf(message, sizeof message,
                "The suite's configuration %s is ignored: owner %lu, mode %04lo; a root process takes it only "
                "from a file owned by root that no group or other account can write\n",
                path, owner, mode);
  const int saved = errno;
  OSAppendToSysLog(kRefusalLogType, kRefusalLogCategory, kRefusalLogEventId, kRefusalLogSource, message);
  errno = saved;
}

}  // namespace

bool trusted_configuration(const char* path, const struct stat& st) {
  if (host().effective_user() != 0) return true;
  if (st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
  log_refusal(path, st);
  return false;
}

bool trusted_configuration_descriptor(const char* path, int fd) {
  struct stat st;
  if (host().fstat(fd, &st) != 0) return false;
  return trusted_configuration(path, st);
}

void test::reset_configuration_refusal_log() { refusalLogged.store(false); }

}  // namespace ktr
