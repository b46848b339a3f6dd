/*
 * Keeps a mutex-guarded list of armed faults, which take() searches in the order they were armed.
 * The named helpers all end in arm() and differ only in the call and effect they pass. take() just
 * hands back the effect; applying it is up to the caller.
 */
#include "sim/faults.h"

#include <cerrno>

#include "sim/sim_path.h"

namespace ktr::sim {

Faults& Faults::arm(Call call, std::string_view path, FaultEffect effect, Repeat repeat) {
  // Faults name paths as the machine spells them, so "/etc//x" arms "/etc/x".
  std::string key = path.empty() ? std::string() : canonical_path(path).value_or(std::string(path));
  std::lock_guard lock(mutex_);
  armed_.push_back(Armed{call, std::move(key), effect, repeat});
  return *this;
}

Faults& Faults::fail(Call call, std::string_view path, int error, Repeat repeat) {
  return arm(call, path, FaultEffect{error, std::nullopt}, repeat);
}

Faults& Faults::fail_open(std::string_view path, int error, Repeat repeat) {
  return fail(Call::open, path, error, repeat);
}

Faults& Faults::short_read(std::string_view path, size_t limit, Repeat repeat) {
  // Error 0 leaves the limit as the whole effect: the call is shortened, not failed.
  return arm(Call::read, path, FaultEffect{0, limit}, repeat);
}

Faults& Faults::short_write(std::string_view path, size_t limit, Repeat repeat) {
  return arm(Call::write, path, FaultEffect{0, limit}, repeat);
}

Faults& Faults::interrupt(Call call, std::string_view path, Repeat repeat) {
  return fail(call, path, EINTR, repeat);
}

Faults& Faults::refuse_iopl(int error, Repeat repeat) { return fail(Call::iopl, "", error, repeat); }

Faults& Faults::fail_mmap(std::string_view path, int error, Repeat repeat) {
  return fail(Call::mmap, path, error, repeat);
}

Faults& Faults::refuse_lock(std::string_view path, int error, Repeat repeat) {
  return fail(Call::lock, path, error, repeat);
}

// The path is compared as given, so callers pass it in canonical form. After a one-shot short read
// on "/dev/x" and then a persistent EIO on every path, the first read of "/dev/x" gets the limit
// and later ones get EIO.
std::optional<FaultEffect> Faults::take(Call call, std::string_view path) {
  std::lock_guard lock(mutex_);
  for (auto it = armed_.begin(); it != armed_.end(); ++it) {
    if (it->call != call || (!it->path.empty() && it->path != path)) continue;
    // Copied out first, since erase() invalidates the iterator.
    FaultEffect effect = it->effect;
    if (it->repeat == Repeat::once) armed_.erase(it);
    ++fired_;
    return effect;
  }
  return std::nullopt;
}

size_t Faults::fired() const {
  std::lock_guard lock(mutex_);
  return fired_;
}

size_t Faults::armed() const {
  std::lock_guard lock(mutex_);
  return armed_.size();
}

void Faults::clear() {
  std::lock_guard lock(mutex_);
  armed_.clear();
  fired_ = 0;
}

}  // namespace ktr::sim
