#include "sim/update_driver.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string_view>

#include "sim/sim_host.h"
#include "sim/text_file.h"
#include "sim/sim_mutex.h"

namespace ktr::sim {

namespace {

constexpr const char* kImageType = "/sys/devices/platform/quon_rbu/image_type";
constexpr const char* kPacketSize = "/sys/devices/platform/quon_rbu/packet_size";
constexpr const char* kLoadedData = "/sys/devices/platform/quon_rbu/data";
constexpr const char* kLoading = "/sys/class/firmware/quon_rbu/loading";
constexpr const char* kClassData = "/sys/class/firmware/quon_rbu/data";
constexpr const char* kRbuData = "/sys/firmware/rbu/rbudata";
constexpr const char* kRbuDataSize = "/sys/firmware/rbu/rbudatasize";
constexpr const char* kPacketData = "/sys/firmware/rbu/packetdata";
constexpr const char* kPacketDataSize = "/sys/firmware/rbu/packetdatasize";
constexpr const char* kProcImageType = "/proc/quon/rbu/image_type";
constexpr const char* kProcRbuData = "/proc/quon/rbu/rbudata";
constexpr const char* kProcRbuDataSize = "/proc/quon/rbu/rbudatasize";

// A text as a driver's store takes it: without its trailing newline.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.remove_suffix(1);
  // Several trailing newlines and NUL bytes go as well, so a text written with its terminator
  // still matches.
  return text;
}

// Reads a decimal number and leaves *value alone when it returns false. The copy gives strtoul the
// terminating NUL that a string_view does not promise.
bool parse_size(std::string_view text, uint32_t* value) {
  std::string copy(trimmed(text));
  // strtoul would turn an empty text into 0, which the size files take as a reset.
  if (copy.empty()) return false;
  char* end = nullptr;
  unsigned long parsed = std::strtoul(copy.c_str(), &end, 10);
  // Anything left after the digits refuses the whole text: "4096" passes, "4096k" does not.
  if (*end != '\0') return false;
  *value = static_cast<uint32_t>(parsed);
  return true;
}

// A driver file whose reads, writes and opens the model answers.
class HookFile final : public SimFile {
 public:
  using Read = std::function<std::vector<uint8_t>()>;
  using WriteAt = std::function<ssize_t(const uint8_t* bytes, size_t count, off_t offset)>;
  using Open = std::function<int(int access)>;

  // An empty read or write function marks that direction as unsupported; an empty open function
  // adds no condition of its own.
  HookFile(Read read, WriteAt write, Open open = nullptr)
      : read_(std::move(read)), write_(std::move(write)), open_(std::move(open)) {}

  int check_open(int access) override {
    if (open_) {
      // The model's refusal comes before the access check, so a "loading" file that is not showing
      // gives ENOENT whatever the access mode.
      if (int refused = open_(access)) return refused;
    }
    bool reads = access == O_RDONLY || access == O_RDWR;
    bool writes = access == O_WRONLY || access == O_RDWR;
    // The platform data file has no write function, for example, so opening it O_WRONLY or O_RDWR
    // gives EACCES.
    if ((reads && !read_) || (writes && !write_)) return -EACCES;
    return 0;
  }
  ssize_t read_at(void* buf, size_t count, off_t offset) override {
    if (!read_) return -EIO;
    // The content is made anew for each read, so a reader working in pieces can see a change
    // between two of them.
    std::vector<uint8_t> bytes = read_();
    return read_from(bytes.data(), bytes.size(), buf, count, offset);
  }
  ssize_t write_at(const void* buf, size_t count, off_t offset) override {
    if (!write_) return -EIO;
    return write_(static_cast<const uint8_t*>(buf), count, offset);
  }
  // A fixed figure, whatever the content. read_at goes by the bytes the hook returns, so a longer
  // image can still be read to its end.
  off_t size() override { return 4096; }

 private:
  Read read_;
  WriteAt write_;
  Open open_;
};

std::vector<uint8_t> text_bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

}  // namespace

struct UpdateDriver::State {
  mutable Mutex mutex;
  Options options;
  std::vector<Load> loads;
  std::vector<Write> writes;
  std::vector<uint8_t> loaded;  // the last image, for read-back

  // Platform driver.
  std::string imageType = "mono";
  uint32_t packetSize = 0;
  bool requested = false;  // "init" written, "loading" shown
  // Failing opens still to come; each "init" sets it back to options.loading_delay.
  int loadingDelay = 0;
  int loadingOpens = 0;
  bool loading = false;
  // Filled between "1" and "0" and kept after the load, so it stays readable until the next "1"
  // clears it.
  std::vector<uint8_t> classData;

  // Older interfaces: a monolithic image by size, or packets one by one.
  struct Older {
    // 0 means that no size has been written, and data writes are then refused with EINVAL; the
    // packet size works the same way.
    uint32_t monoSize = 0;
    std::vector<uint8_t> mono;
    uint32_t packetSize = 0;
    std::vector<uint8_t> packets;  // whole packets so far
    std::vector<uint8_t> current;  // the packet arriving
    bool packetMode = false;
  };
  Older sysfs;
  Older proc;

  // Callers log before they judge the bytes, so refused writes are in the record too.
  void log(const char* path, const uint8_t* bytes, size_t count) {
    writes.push_back(Write{path, std::string(reinterpret_cast<const char*>(bytes), count)});
  }

  // Records a finished image and keeps it for read-back. Packets are checked here, but problems do
  // not stop the image from being taken: they are reported in the Load. A monolithic Load has
  // packet size 0 and an empty check.
  void take(Generation generation, bool packetized, const std::vector<uint8_t>& raw, uint32_t size) {
    Load load{generation, packetized, raw, packetized ? size : 0, {}};
    if (packetized) load.packets = check_packets(raw, size);
    loaded = raw;
    loads.push_back(std::move(load));
  }

  // A write to an older interface's data file.
  ssize_t older_data(Older& older, Generation generation, bool packets, const uint8_t* bytes, size_t count,
                     off_t offset) {
    if (packets) {
      if (older.packetSize == 0) return -EINVAL;
      // A write at offset 0 begins a packet, dropping a partial one left by an earlier session.
      // Later writes are appended in order of arrival, whatever their offset.
      if (offset == 0) older.current.clear();
      older.current.insert(older.current.end(), bytes, bytes + count);
      if (older.current.size() >= older.packetSize) {
        uint16_t index = 0, total = 0;
        // Index and count end at byte 20. In a shorter packet both stay 0, so it starts a transfer
        // and completes it at once.
        if (older.packetSize >= 20) {
          std::memcpy(&index, older.current.data() + 16, 2);
          std::memcpy(&total, older.current.data() + 18, 2);
        }
        // The header packet starts a transfer.
        if (index == 0) older.packets.clear();
        older.packets.insert(older.packets.end(), older.current.begin(),
                             older.current.begin() + static_cast<std::ptrdiff_t>(older.packetSize));
        older.current.clear();
        // With a count of 3, indexes 0 and 1 give 1 and 2 and the transfer goes on; index 2 gives
        // 3 and it is taken. The packets stay for read-back until the next index 0.
        if (index + 1 >= total) take(generation, true, older.packets, older.packetSize);
      }
      return static_cast<ssize_t>(count);
    }
    if (older.monoSize == 0) return -EINVAL;
    size_t end = static_cast<size_t>(offset) + count;
    // Refused before anything is stored, so the bytes received so far are unchanged.
    if (end > older.monoSize) return -ENOSPC;
    // Writes may come in any order; bytes skipped over are zero until they are written.
    if (older.mono.size() < end) older.mono.resize(end);
    std::memcpy(older.mono.data() + offset, bytes, count);
    // For a size of 10, 6 bytes at offset 0 end at 6 and 4 more at offset 6 end at 10, which takes
    // the image. Writing the last bytes again takes it once more.
    if (end == older.monoSize) take(generation, false, older.mono, 0);
    return static_cast<ssize_t>(count);
  }
};

UpdateDriver::UpdateDriver(SimHost& machine, Options options) : state_(std::make_shared<State>()) {
  state_->options = options;
  std::shared_ptr<State> s = state_;
  FileTable& files = machine.files();
  using Lock = std::lock_guard<Mutex>;

  // A text attribute: shows what show() makes, stores through store().
  auto attribute = [&](const char* path, const std::function<std::string()>& show,
                       const std::function<bool(std::string_view)>& store) {
    files.add(path, std::make_shared<HookFile>(
                        [s, show] {
                          Lock lock(s->mutex);
                          return text_bytes(show());
                        },
                        [s, path, store](const uint8_t* bytes, size_t count, off_t) -> ssize_t {
                          Lock lock(s->mutex);
                          s->log(path, bytes, count);
                          std::string_view text(reinterpret_cast<const char*>(bytes), count);
                          return store(text) ? static_cast<ssize_t>(count) : -EINVAL;
                        }));
  };
  auto number = [](uint32_t value) { return std::to_string(value) + "\n"; };

  if (options.platform) {
    attribute(kImageType, [s] { return s->imageType + "\n"; },
              [s](std::string_view text) {
                text = trimmed(text);
                if (text == "mono" || text == "packet") {
                  s->imageType = std::string(text);
                } else if (text == "init") {
                  s->requested = true;
                  s->loadingDelay = s->options.loading_delay;
                } else {
                  return false;
                }
                return true;
              });
    attribute(kPacketSize, [s, number] { return number(s->packetSize); },
              [s](std::string_view text) { return parse_size(text, &s->packetSize); });
    files.add(kLoadedData, std::make_shared<HookFile>(
                               [s] {
                                 Lock lock(s->mutex);
                                 return s->loaded;
                               },
                               nullptr));
    files.add(kLoading, std::make_shared<HookFile>(
                            [s] {
                              Lock lock(s->mutex);
                              return text_bytes(s->loading ? "1\n" : "0\n");
                            },
                            [s](const uint8_t* bytes, size_t count, off_t) -> ssize_t {
                              Lock lock(s->mutex);
                              s->log(kLoading, bytes, count);
                              std::string_view text = trimmed({reinterpret_cast<const char*>(bytes), count});
                              if (text == "1") {
                                s->loading = true;
                                s->classData.clear();
                              } else if (text == "0") {
                                if (s->loading) {
                                  bool packets = s->imageType == "packet";
                                  s->take(Generation::platform, packets, s->classData, s->packetSize);
                                }
                                s->loading = false;
                                s->requested = false;
                              } else {
                                return -EINVAL;
                              }
                              return static_cast<ssize_t>(count);
                            },
                            [s](int) {
                              Lock lock(s->mutex);
                              ++s->loadingOpens;
                              if (!s->requested) return -ENOENT;
                              if (s->loadingDelay > 0) {
                                --s->loadingDelay;
                                return -ENOENT;
                              }
                              return 0;
                            }));
    files.add(kClassData, std::make_shared<HookFile>(
                              [s] {
                                Lock lock(s->mutex);
                                return s->classData;
                              },
                              [s](const uint8_t* bytes, size_t count, off_t offset) -> ssize_t {
                                Lock lock(s->mutex);
                                s->log(kClassData, bytes, count);
                                if (!s->loading) return -EINVAL;
                                size_t end = static_cast<size_t>(offset) + count;
                                if (s->classData.size() < end) s->classData.resize(end);
                                std::memcpy(s->classData.data() + offset, bytes, count);
                                return static_cast<ssize_t>(count);
                              }));
  }

  // A monolithic image's size, or the packet size; "0" resets.
  auto sizeFile = [&](const char* path, State::Older State::*which, bool packets) {
    attribute(path,
              [s, which, packets, number] {
                State::Older& older = (*s).*which;
                return number(packets || older.packetMode ? older.packetSize : older.monoSize);
              },
              [s, which, packets](std::string_view text) {
                State::Older& older = (*s).*which;
                uint32_t value;
                if (!parse_size(text, &value)) return false;
                if (value == 0) {
                  older = State::Older{};
                  return true;
                }
                if (packets || older.packetMode) {
                  older.packetSize = value;
                  older.packets.clear();
                  older.current.clear();
                } else {
                  older.monoSize = value;
                  older.mono.clear();
                }
                return true;
              });
  };
  auto dataFile = [&](const char* path, State::Older State::*which, Generation generation, bool packets) {
    files.add(path, std::make_shared<HookFile>(
                        [s, which, packets] {
                          Lock lock(s->mutex);
                          State::Older& older = (*s).*which;
                          if (packets || older.packetMode) return older.packets;
                          return older.mono.empty() ? s->loaded : older.mono;
                        },
                        [s, which, generation, packets, path](const uint8_t* bytes, size_t count,
                                                              off_t offset) -> ssize_t {
                          Lock lock(s->mutex);
                          s->log(path, bytes, count);
                          State::Older& older = (*s).*which;
                          return s->older_data(older, generation, packets || older.packetMode, bytes, count, offset);
                        }));
  };

  if (options.sysfs) {
    sizeFile(kRbuDataSize, &State::sysfs, false);
    dataFile(kRbuData, &State::sysfs, Generation::sysfs, false);
    sizeFile(kPacketDataSize, &State::sysfs, true);
    dataFile(kPacketData, &State::sysfs, Generation::sysfs, true);
  }
  if (options.proc) {
    attribute(kProcImageType, [s] { return std::string(s->proc.packetMode ? "packet\n" : "mono\n"); },
              [s](std::string_view text) {
                text = trimmed(text);
                if (text != "mono" && text != "packet") return false;
                s->proc.packetMode = text == "packet";
                return true;
              });
    sizeFile(kProcRbuDataSize, &State::proc, false);
    dataFile(kProcRbuData, &State::proc, Generation::proc, false);
  }
}

std::vector<UpdateDriver::Load> UpdateDriver::loads() const {
  std::lock_guard lock(state_->mutex);
  return state_->loads;
}

std::vector<UpdateDriver::Write> UpdateDriver::writes() const {
  std::lock_guard lock(state_->mutex);
  return state_->writes;
}

std::vector<std::string> UpdateDriver::writes_to(const std::string& path) const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> texts;
  for (const auto& write : state_->writes) {
    // Compares the spelling exactly, so the path must be given as the driver's own constants spell
    // it.
    if (write.path == path) texts.push_back(write.bytes);
  }
  return texts;
}

int UpdateDriver::loading_opens() const {
  std::lock_guard lock(state_->mutex);
  return state_->loadingOpens;
}

void UpdateDriver::set_loaded_image(const std::vector<uint8_t>& bytes) {
  std::lock_guard lock(state_->mutex);
  // Adds nothing to loads(), since no write brought this image. The sizes are set along with the
  // bytes so that the monolithic size files report its length.
  state_->loaded = bytes;
  state_->sysfs.mono = bytes;
  state_->sysfs.monoSize = static_cast<uint32_t>(bytes.size());
  state_->proc.mono = bytes;
  state_->proc.monoSize = static_cast<uint32_t>(bytes.size());
}

}  // namespace ktr::sim
