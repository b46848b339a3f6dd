// Vendor and device names of a PCI function from a device-name file: plain
// text with one tab-separated record per line,
//   V <vendor id> <name>
//   D <device id> <name>             a device of the vendor above
//   O <subsystem vendor id> <name>   a subsystem vendor of the device above
//   S <subsystem id> <name>          a subsystem of the subsystem vendor above
// IDs are four hexadecimal digits; ";" starts a comment.
#include <ktrbas/support/memory.h>
#include <ktrbas/support/utilities.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr size_t kMaxLineBytes = 8450;  // longest line, its line feed included
constexpr u32 kNoVendor = 0xFFFF;       // what the vendor IDs start from
// An ID field that does not parse: it matches no ID a caller can ask for, but
// its record still opens a new block.
constexpr u32 kUnreadableId = 0x10000;

struct FileCloser {
  // NOLINTNEXTLINE(cert-err33-c): read-only stream, nothing to lose on close
  void operator()(FILE* file) const { std::fclose(file); }
};
struct HeapFree {
  void operator()(char* block) const { SMFreeMem(block); }
};

struct Record {
  char type;  // upper case
  u32 id;
  const char* name;
};

// Cuts a line at its comment or line end and splits it into type, ID and
// name; false for a line with fewer than three fields or an unknown type.
bool parse_record(char* line, Record* record) {
  line[std::strcspn(line, ";\r\n")] = '\0';
  char* fields[3] = {line, nullptr, nullptr};
  for (int i = 1; i < 3; ++i) {
    char* tab = std::strchr(fields[i - 1], '\t');
    if (tab == nullptr) return false;
    *tab = '\0';
    fields[i] = tab + 1;
  }
  if (char* tab = std::strchr(fields[2], '\t')) *tab = '\0';  // further fields are ignored

  if (std::strlen(fields[0]) != 1) return false;
  record->type = static_cast<char>(fields[0][0] & ~0x20);  // ASCII upper case
  unsigned id = 0;
  // NOLINTNEXTLINE(cert-err34-c): a fixed-width hex field
  record->id = std::sscanf(fields[1], "%04X", &id) == 1 ? id : kUnreadableId;
  record->name = fields[2];
  return true;
}

// Reads one line of at most kMaxLineBytes into buffer; the rest of a longer
// line is skipped so that it is never taken for a record of its own.
bool read_line(FILE* file, char* buffer) {
  if (std::fgets(buffer, kMaxLineBytes + 1, file) == nullptr) return false;
  size_t length = std::strlen(buffer);
  if (length == kMaxLineBytes && buffer[length - 1] != '\n') {
    int c;
    do c = std::fgetc(file);
    while (c != '\n' && c != EOF);
  }
  return true;
}

// A caller's name buffer: names are cut to its capacity, terminator included.
class NameBuffer {
 public:
  NameBuffer(astring* text, u32 capacity) : text_(text), capacity_(capacity) { set(""); }
  void set(const char* name) {
    if (capacity_ == 0) return;
    size_t length = std::strlen(name);
    if (length > capacity_ - 1) length = capacity_ - 1;
    std::memcpy(text_, name, length);
    text_[length] = '\0';
    length_ = static_cast<u32>(length);
  }
  u32 length() const { return length_; }

 private:
  astring* text_;
  u32 capacity_;
  u32 length_ = 0;
};

}  // namespace

extern "C" {

s32 SuptMISCReadPCIDevFile(u16 vendorID, u16 deviceID, u16 subsystemVendorID, u16 subsystemID,
                           const astring* file, astring* vendorName, u32* vendorNameSize, astring* deviceName,
                           u32* deviceNameSize) {
  if (file == nullptr || vendorName == nullptr || vendorNameSize == nullptr || deviceName == nullptr ||
      deviceNameSize == nullptr || file[0] == '\0') {
    return KTR_BAD_ARGUMENT;
  }
  NameBuffer vendor(vendorName, *vendorNameSize);
  NameBuffer device(deviceName, *deviceNameSize);
  *vendorNameSize = 0;
  *deviceNameSize = 0;

  std::unique_ptr<char, HeapFree> line(static_cast<char*>(SMAllocMem(kMaxLineBytes + 1)));
  if (!line) return KTR_OUT_OF_MEMORY;
  std::unique_ptr<FILE, FileCloser> in(std::fopen(file, "re"));
  if (!in) return KTR_NOT_PRESENT;

  u32 currentVendor = kNoVendor;
  u32 currentDevice = 0;
  u32 currentSubsystemVendor = kNoVendor;
  bool vendorFound = false;
  bool deviceFound = false;
  auto underWantedSubsystemVendor = [&] {
    return currentVendor == vendorID && currentDevice == deviceID && currentSubsystemVendor == subsystemVendorID;
  };

  bool blockOver = false;
  while (!blockOver && read_line(in.get(), line.get())) {
    Record record{};
    if (!parse_record(line.get(), &record)) continue;
    switch (record.type) {
      case 'V':
        if (vendorFound) {  // the wanted vendor's block is over
          blockOver = true;
          break;
        }
        currentVendor = record.id;
        if (currentVendor == vendorID) {
          vendor.set(record.name);
          vendorFound = true;
        }
        currentSubsystemVendor = kNoVendor;
        currentDevice = 0;
        break;
      case 'D':
        if (deviceFound) {
          blockOver = true;
          break;
        }
        currentDevice = record.id;
        if (currentVendor == vendorID && currentDevice == deviceID) {
          device.set(record.name);
          deviceFound = true;
        }
        currentSubsystemVendor = kNoVendor;
        break;
      case 'O':
        currentSubsystemVendor = record.id;
        if (underWantedSubsystemVendor()) device.set(record.name);
        break;
      case 'S':
        if (underWantedSubsystemVendor() && record.id == subsystemID) device.set(record.name);
        break;
      default:
        break;
    }
  }
  *vendorNameSize = vendor.length();
  *deviceNameSize = device.length();
  return vendorFound && deviceFound ? KTR_SUCCESS : KTR_NOT_PRESENT;
}

}  // extern "C"
