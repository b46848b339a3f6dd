#include "tools/dmi_reference.h"

#include <sstream>

#include "testkit/temp_dir.h"
#include "tools/tool_run.h"

namespace ktr::testkit {
namespace {

void put16(std::string& bytes, size_t at, unsigned value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}

void put32(std::string& bytes, size_t at, uint32_t value) {
  put16(bytes, at, value & 0xFFFF);
  put16(bytes, at + 2, value >> 16);
}

// Sets bytes[at] so that bytes[first, first + length) sums to zero.
void checksum(std::string& bytes, size_t first, size_t length, size_t at) {
  unsigned sum = 0;
  bytes[at] = 0;
  for (size_t i = first; i < first + length; ++i) sum += static_cast<uint8_t>(bytes[i]);
  bytes[at] = static_cast<char>((0x100 - (sum & 0xFF)) & 0xFF);
}

uint16_t handle_of(const std::string& line) {
  // "Handle 0x1100, ..."
  return static_cast<uint16_t>(std::stoul(line.substr(7, 6), nullptr, 16));
}

DmiLines handle_lines(const std::string& text) {
  DmiLines lines;
  std::istringstream in(text);
  std::string line;
  std::vector<std::string>* current = nullptr;
  while (std::getline(in, line)) {
    if (line.rfind("Handle 0x", 0) == 0) {
      current = &lines[handle_of(line)];
    } else if (current != nullptr && !line.empty() && line[0] == '\t') {
      current->push_back(line);
    }
  }
  return lines;
}

}  // namespace

std::string write_dmi_dump(const std::string& path, int major, int minor, const std::vector<uint8_t>& table,
                           unsigned structure_count) {
  std::string entry(0x20, '\0');
  if (major >= 3) {
    entry.replace(0, 5, "_SM3_");
    entry[6] = 0x18;
    entry[7] = static_cast<char>(major);
    entry[8] = static_cast<char>(minor);
    entry[10] = 0x01;  // entry point revision 3.0
    put32(entry, 12, static_cast<uint32_t>(table.size()));
    put32(entry, 16, 0x20);
    checksum(entry, 0, 0x18, 5);
  } else {
    entry.replace(0, 4, "_SM_");
    entry[5] = 0x1F;
    entry[6] = static_cast<char>(major);
    entry[7] = static_cast<char>(minor);
    entry.replace(0x10, 5, "_DMI_");
    put16(entry, 0x16, static_cast<unsigned>(table.size()));
    put32(entry, 0x18, 0x20);
    put16(entry, 0x1C, structure_count);
    entry[0x1E] = static_cast<char>(major << 4 | minor);
    checksum(entry, 0x10, 0x0F, 0x15);
    checksum(entry, 0, 0x1F, 4);
  }
  entry.append(table.begin(), table.end());
  write_file(path, entry);
  return path;
}

DmiLines dmidecode_fields(const std::string& dump, const std::vector<int>& types) {
  DmiLines all;
  for (int type : types) {
    ToolResult result = run_program("/usr/sbin/dmidecode", {"--from-dump", dump, "-t", std::to_string(type)});
    if (result.exit != 0) return {};
    for (auto& [handle, lines] : handle_lines(result.out)) all[handle] = lines;
  }
  return all;
}

DmiLines tool_fields(const std::string& text) { return handle_lines(text); }

void drop_known_differences(DmiLines* lines) {
  for (auto& [handle, fields] : *lines) {
    for (auto& line : fields) {
      const bool address = line.rfind("\tStarting Address: 0x", 0) == 0 || line.rfind("\tEnding Address: 0x", 0) == 0;
      const size_t digits = line.size() - line.find("0x") - 2;
      if (address && digits == 17 && line.back() == 'k') line.pop_back();
    }
  }
}

}  // namespace ktr::testkit
