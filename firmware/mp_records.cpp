/*
 * Checks MP structures found in a firmware copy and condenses them into one MPTableInfo. The
 * floating pointer and the configuration header fill mostly different fields of that record, but
 * both set the present marks and specRevision, so the one recorded last decides the revision. The
 * floating pointer is checked and recorded by separate calls, while the header is recorded only
 * after passing its own checks.
 */
#include "firmware/mp_records.h"

#include "firmware/firmware_layouts.h"

namespace ktr::fw {

namespace {

bool known_revision(u8 revision) { return revision == 1 || revision == 4; }

void mark_filled(MPTableInfo& mpInfo) {
  mpInfo.mpPresent = TRUE;
  mpInfo.filled = 1;
}

}  // namespace

bool valid_floating_pointer(FirmwareBytes pointer) {
  if (!pointer.text_at(0, mp::kPointerSignature) || !pointer.holds(0, mp::kPointerSize)) return false;
  // The length byte counts units of 16 bytes: a value of 1 covers 16 bytes, 2 covers 32.
  size_t length = size_t{pointer.byte(mp::kPointerLength)} * mp::kPointerSize;
  if (!pointer.holds(0, length) || sum8(pointer.first(length)) != 0) return false;
  if (!known_revision(pointer.byte(mp::kPointerRevision))) return false;
  return pointer.u32_at(mp::kConfigAddress) != 0 || pointer.byte(mp::kFeature1) != 0;
}

void record_floating_pointer(FirmwareBytes pointer, MPTableInfo& mpInfo) {
  if (!pointer.holds(0, mp::kPointerSize)) return;
  mark_filled(mpInfo);
  mpInfo.specRevision = pointer.byte(mp::kPointerRevision);
  mpInfo.configTableAddress = pointer.u32_at(mp::kConfigAddress);
  mpInfo.featureBytes1To4 = pointer.u32_at(mp::kFeature1);
  mpInfo.featureByte5 = pointer.byte(mp::kFeature5);
}

bool record_config_header(FirmwareBytes header, MPTableInfo& mpInfo) {
  if (!header.text_at(0, mp::kTableSignature) || !header.holds(0, mp::kTableHeaderSize)) return false;
  u16 baseLength = header.u16_at(mp::kBaseLength);
  u8 revision = header.byte(mp::kTableRevision);
  // first() shortens silently, so holds() must come before the sum or a cut-off table would be
  // summed only in part.
  if (!known_revision(revision) || baseLength < mp::kTableHeaderSize || !header.holds(0, baseLength)) return false;
  if (sum8(header.first(baseLength)) != 0) return false;
  mark_filled(mpInfo);
  mpInfo.specRevision = revision;
  mpInfo.oemTablePointer = header.u32_at(mp::kOemTablePointer);
  mpInfo.baseTableLength = baseLength;
  mpInfo.extendedTableLength = header.u16_at(mp::kExtendedLength);
  mpInfo.oemTableSize = header.u16_at(mp::kOemTableSize);
  mpInfo.entryCount = header.u16_at(mp::kEntryCount);
  return true;
}

}  // namespace ktr::fw
