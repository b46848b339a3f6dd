// Sweep rows of the text, tree and memory families.
#include <ktrbas/support/memory.h>
#include <ktrbas/text/format.h>
#include <ktrbas/text/locale.h>
#include <ktrbas/text/numbers.h>
#include <ktrbas/text/typevalue.h>
#include <ktrbas/text/unicode.h>
#include <ktrbas/text/wide_string.h>
#include <ktrbas/text/xmlbuf.h>
#include <ktrbas/tree.h>

#include <cstdlib>
#include <cstring>

#include "oom/sweep_row.h"

namespace ktr::oom {
namespace {

// A managed string the rows append to, made before each run.
struct Strings {
  SSUTF8Str utf8{};
  SSUCS2Str ucs2{};
  SSUTF8Str attributes{};
};

// The cast is unchecked: it holds only for a bed whose keep was filled by make_strings, not for
// one prepared by make_tree.
Strings& strings(Bed& bed) { return *static_cast<Strings*>(bed.keep.get()); }

// The Strings object is made on the first run and reused later, but its buffers are allocated on
// each run, so a row using this must name free_strings as its undo.
void make_strings(Bed& bed) {
  if (!bed.keep) bed.keep = std::make_shared<Strings>();
  Strings& s = strings(bed);
  // Room for 4 is deliberately small: the long appends cannot fit beside "ab" and have to grow the
  // buffer, which is the allocation the sweep makes fail.
  SSUTF8StrAlloc(&s.utf8, 4);
  SSUTF8StrNCatUTF8Str(&s.utf8, "ab", 0);
  SSUCS2StrAlloc(&s.ucs2, 4);
  const ustring ab[] = {'a', 'b', 0};
  SSUCS2StrNCatUCS2Str(&s.ucs2, ab, 0);
}

void free_strings(Bed& bed) {
  Strings& s = strings(bed);
  SSUTF8StrFree(&s.utf8);
  SSUCS2StrFree(&s.ucs2);
}

// Narrows UCS-2 for comparison: a unit of 0x80 or more becomes '?', so 0x263A shows as '?', and a
// null pointer gives an empty string.
std::string ucs2_text(const ustring* units) {
  std::string out;
  for (; units != nullptr && *units != 0; ++units) out.push_back(*units < 0x80 ? static_cast<char>(*units) : '?');
  return out;
}

// The managed strings as they stand: text, length and capacity.
std::string managed_state(Bed& bed) {
  Strings& s = strings(bed);
  return std::string(s.utf8.pStr ? s.utf8.pStr : "NULL") + "/" + std::to_string(s.utf8.length) + "/" +
         std::to_string(s.utf8.capacity) + " " + ucs2_text(s.ucs2.pStr) + "/" + std::to_string(s.ucs2.length) +
         "/" + std::to_string(s.ucs2.capacity);
}

// The texts alone: a failed append may leave a grown buffer behind, which is harmless.
std::string managed_texts(Bed& bed) {
  Strings& s = strings(bed);
  return std::string(s.utf8.pStr ? s.utf8.pStr : "NULL") + "/" + std::to_string(s.utf8.length) + " " +
         ucs2_text(s.ucs2.pStr) + "/" + std::to_string(s.ucs2.length);
}

// The same row over an empty UTF-8 string with room for the whole element;
// what a failed value leaves behind (the start tag, the attribute's quotes) is
// the row's outcome.
Row roomy(Row row) {
  // The state check is dropped because these calls do change the string when they fail.
  row.state = {};
  row.prepare = [](Bed& bed) {
    make_strings(bed);
    // This throws away the "ab" that make_strings put there, so outcomes begin with "<N>" and not
    // "ab<N>".
    XGBufReAllocContent(&strings(bed).utf8, 256, FALSE);
  };
  return row;
}

// Replaces the state function managed_row set, for a call whose failure may change the capacity
// but not the text.
Row with_state(Row row, std::function<std::string(Bed&)> state) {
  row.state = std::move(state);
  return row;
}

const char kLong[] = "a text long enough to make every managed string grow";
const ustring kLongUcs2[] = {'w', 'i', 'd', 'e', ' ', 't', 'e', 'x', 't', ' ', 't', 'h', 'a', 't', ' ',
                             'g', 'r', 'o', 'w', 's', ' ', 't', 'h', 'e', ' ', 'b', 'u', 'f', 'f', 0};

// A row appending to the prepared managed strings: on failure they keep
// their text; with memory the append is there.
Row managed_row(const char* name, std::function<std::string(Strings&)> append, std::string success,
                std::vector<std::string> failures) {
  // The fields are given by position, so they must follow the order of Row's members. The call
  // captures append by value because the row outlives this function's parameters.
  return Row{name,
             Setting::None,
             make_strings,
             [append](Bed& bed) { return append(strings(bed)); },
             std::move(success),
             std::move(failures),
             managed_state,
             free_strings};
}

// Names the returned pointer by what it points at: "text" is the string's own buffer, "other" any
// different address. A failed append that returns the buffer with its old content therefore reads
// "text:ab", not "NULL:ab".
std::string appended(const char* result, const SSUTF8Str& s) {
  return std::string(result == nullptr ? "NULL" : result == s.pStr ? "text" : "other") + ":" +
         (s.pStr ? s.pStr : "");
}

std::string appended(const ustring* result, const SSUCS2Str& s) {
  return std::string(result == nullptr ? "NULL" : result == s.pStr ? "text" : "other") + ":" + ucs2_text(s.pStr);
}

// Compares instead of subtracting, so distant values cannot overflow: 25 against 20 gives 1, 20
// against 25 gives -1.
s32 compare_ints(const void* key, const void* data) {
  int a = *static_cast<const int*>(key), b = *static_cast<const int*>(data);
  return a < b ? -1 : a > b ? 1 : 0;
}

// A tree of three records, made before each run.
struct Tree {
  RedBlackTreeNode* root = nullptr;
  // make_tree inserts the first three; 25 is kept for the insert row, where it belongs between 20
  // and 30.
  int records[4] = {10, 20, 30, 25};
};

void make_tree(Bed& bed) {
  if (!bed.keep) bed.keep = std::make_shared<Tree>();
  auto& t = *static_cast<Tree*>(bed.keep.get());
  // Key and data are the same pointer, so compare_ints and collect both read a plain int.
  for (int i = 0; i < 3; ++i) RedBlackTreeDataInsert(&t.root, &t.records[i], &t.records[i], compare_ints);
}

// Used as the walk's callback: key is the string passed to the walk and data is the visited node's
// record.
s32 collect(void* key, void* data) {
  auto* out = static_cast<std::string*>(key);
  *out += std::to_string(*static_cast<int*>(data)) + " ";
  return 1;
}

// Lists the records in ascending order, "10 20 30 " as prepared. A failed insert that still linked
// its node would show as "10 20 25 30 ".
std::string tree_state(Bed& bed) {
  auto& t = *static_cast<Tree*>(bed.keep.get());
  std::string out;
  RedBlackTreeDataWalk(t.root, &out, reinterpret_cast<RedBlackTreeCompareFunc>(collect),
                       RED_BLACK_TREE_WALK_ASCENDING);
  return out;
}

// Takes down the nodes, including one the row's call added. The Tree object with its records stays
// in bed.keep for the next run.
void free_tree(Bed& bed) {
  auto& t = *static_cast<Tree*>(bed.keep.get());
  RedBlackTreeDelete(&t.root, nullptr, nullptr);
}

// Turns a variadic call into the va_list that OSvsnprintf takes. The buffer starts empty so that
// it can be printed even if nothing was written; "6 k=wide" is the returned 6 and the six
// characters.
std::string format_call(const char* format, ...) {
  char buffer[64] = "";
  booln truncated = 7;
  va_list args;
  va_start(args, format);
  s32 s = OSvsnprintf(buffer, sizeof buffer, &truncated, format, args);
  va_end(args);
  return status(s) + " " + buffer;
}

// The same wrapper around __vsnprintf. Its row puts %S first, so a failed conversion leaves
// nothing before it and the outcome is "0 ".
std::string engine_call(const char* format, ...) {
  char buffer[64] = "";
  booln truncated = 7;
  va_list args;
  va_start(args, format);
  s32 s = __vsnprintf(buffer, sizeof buffer, &truncated, format, args);
  va_end(args);
  return status(s) + " " + buffer;
}

// Takes ownership of text. The size is left out when text is null, so rows using this make no
// claim about the size after a failure.
std::string heap_text(char* text, u32 size) {
  std::string out = text == nullptr ? "NULL" : "text:" + std::string(text) + " size " + std::to_string(size);
  SMFreeMem(text);
  return out;
}

}  // namespace

std::vector<Row> text_rows() {
  // The lambdas below capture this array by value, since the rows outlive this function; sizeof
  // bytes is still 20 inside them.
  const u8 bytes[20] = {0x00, 0x01, 0x7f, 0x80, 0xff, 'a', 'b', 'c', 'd', 'e',
                        'f',  'g',  'h',  'i',  'j',  'k', 'l', 'm', 'n', 'o'};
  return {
      {"SMAllocMem", Setting::None, {}, [](Bed&) {
         void* p = SMAllocMem(16);
         SMFreeMem(p);
         return pointer(p);
       }, "ptr", {"NULL"}},
      {"SMReAllocMem", Setting::None, {}, [](Bed&) {
         // A failed growth keeps the old block and its bytes.
         char* block = static_cast<char*>(SMAllocMem(4));
         // Two allocations can fail in this row: the first gives "no block", the second "NULL
         // abc".
         if (block == nullptr) return std::string("no block");
         std::memcpy(block, "abc", 4);
         char* grown = static_cast<char*>(SMReAllocMem(block, 4096));
         std::string out = grown == nullptr ? std::string("NULL ") + block : "ptr " + std::string(grown);
         // Exactly one block is live here: the old one if growth failed, otherwise the grown one,
         // as a successful call has already disposed of the old.
         SMFreeMem(grown == nullptr ? block : grown);
         return out;
       }, "ptr abc", {"NULL abc", "no block"}},
      {"UTF8Strdup", Setting::None, {}, [](Bed&) { return text_of(UTF8Strdup("copy")); }, "text:copy", {"NULL"}},
      {"UTF8Strdupn", Setting::None, {}, [](Bed&) {
         // 99 is a marker: a failure may leave it ("NULL 99") or clear it ("NULL 0"). Success
         // gives 5, the four characters and the terminator.
         u32 size = 99;
         std::string out = text_of(UTF8Strdupn("copy", &size));
         return out + " " + std::to_string(size);
       }, "text:copy 5", {"NULL 99", "NULL 0"}},
      managed_row("SSUTF8StrAlloc", [](Strings& s) {
         // A new buffer replaces the old one only when it could be made.
         SSUTF8Str fresh{};
         // Allocates into a string of its own, so the prepared strings must come through
         // unchanged, which the row's state check confirms.
         char* text = SSUTF8StrAlloc(&fresh, 32);
         std::string out = pointer(text) + " " + std::to_string(fresh.capacity);
         SSUTF8StrFree(&fresh);
         (void)s;
         return out;
       }, "ptr 32", {"NULL 0"}),
      managed_row("SSUCS2StrAlloc", [](Strings& s) {
         SSUCS2Str fresh{};
         ustring* text = SSUCS2StrAlloc(&fresh, 32);
         std::string out = pointer(text) + " " + std::to_string(fresh.capacity);
         SSUCS2StrFree(&fresh);
         (void)s;
         return out;
       }, "ptr 32", {"NULL 0"}),
      managed_row("SSUTF8StrNCatUTF8Str", [](Strings& s) {
         return appended(SSUTF8StrNCatUTF8Str(&s.utf8, kLong, 0), s.utf8);
       }, std::string("text:ab") + kLong, {"text:ab"}),
      managed_row("SSUCS2StrNCatUCS2Str", [](Strings& s) {
         return appended(SSUCS2StrNCatUCS2Str(&s.ucs2, kLongUcs2, 0), s.ucs2);
       }, "text:abwide text that grows the buff", {"text:ab"}),
      managed_row("SSUTF8StrNCatUCS2Str", [](Strings& s) {
         return appended(SSUTF8StrNCatUCS2Str(&s.utf8, kLongUcs2, 0), s.utf8);
       }, "text:abwide text that grows the buff", {"text:ab"}),
      managed_row("SSUCS2StrNCatUTF8Str", [](Strings& s) {
         return appended(SSUCS2StrNCatUTF8Str(&s.ucs2, kLong, 0), s.ucs2);
       }, std::string("text:ab") + kLong, {"text:ab"}),
      managed_row("SSUCS2StrCatSSUTF8Str", [](Strings& s) {
         // Built by hand over a constant array: the first count includes the terminator, the
         // second does not. It owns no heap memory and must not be freed.
         SSUTF8Str source{const_cast<char*>(kLong), sizeof kLong, sizeof kLong - 1};
         return appended(SSUCS2StrCatSSUTF8Str(&s.ucs2, &source), s.ucs2);
       }, std::string("text:ab") + kLong, {"text:ab"}),
      with_state(managed_row("BufToSSUTF8Str", [bytes](Strings& s) {
         // The dump of the 20 bytes adds 162 characters to the 2 of "ab", giving 164; a failure
         // must leave the length at 2.
         s32 r = BufToSSUTF8Str(&s.utf8, bytes, sizeof bytes, 0);
         return status(r) + " " + std::to_string(s.utf8.length);
       }, "0 164", {"-1 2"}), managed_texts),
      managed_row("BufToSSUCS2Str", [bytes](Strings& s) {
         s32 r = BufToSSUCS2Str(&s.ucs2, bytes, sizeof bytes, 0);
         return status(r) + " " + std::to_string(s.ucs2.length);
       }, "0 164", {"272 2", "-1 2"}),
      {"BinaryToUTF8HexDump", Setting::None, {}, [bytes](Bed&) {
         // Goes in as the byte count and comes back as the dump's size, 163 on success. After a
         // failure it is either still 20 or set to 0.
         u32 size = sizeof bytes;
         char* dump = BinaryToUTF8HexDump(bytes, &size, 0);
         std::string out = pointer(dump) + " " + std::to_string(size);
         SMFreeMem(dump);
         return out;
       }, "ptr 163", {"NULL 20", "NULL 0"}},
      {"UCS2ToEscape", Setting::None, {}, [](Bed&) {
         const ustring source[] = {'a', '\t', 0x263A, 0};
         // The marker text tells a buffer that was never written ("-1 untouched") from one that
         // was emptied ("-1 ").
         char buffer[32] = "untouched";
         u32 size = sizeof buffer;
         s32 s = UCS2ToEscape(buffer, &size, source);
         return status(s) + " " + buffer;
       }, "0 a\\t\\u263a", {"-1 untouched", "-1 "}},
      {"BinaryToUTF8Hex", Setting::None, {}, [bytes](Bed&) {
         // Only the first five bytes are converted: ten hex digits and the terminator make the
         // returned 11.
         u32 size = 5;
         char* text = BinaryToUTF8Hex(bytes, &size);
         return heap_text(text, size);
       }, "text:00017F80FF size 11", {"NULL"}},
      {"BinaryToUTF8HexList", Setting::None, {}, [bytes](Bed&) {
         // Three bytes give "0x00,0x01,0x7F", 14 characters, and the terminator makes 15.
         u32 size = 3;
         char* text = BinaryToUTF8HexList(bytes, &size);
         return heap_text(text, size);
       }, "text:0x00,0x01,0x7F size 15", {"NULL"}},
      // The engine allocates only to convert a UCS-2 argument ("%S"); "%.3f" has none.
      {"DoubleToASCII", Setting::None, {}, [](Bed&) {
         char buffer[32] = "untouched";
         s32 n = DoubleToASCII(buffer, sizeof buffer, 2.5);
         return std::to_string(n) + " " + buffer;
       }, "5 2.500", {}, {}, {}, kNoAllocation},
      {"XLTTypeValueToUTF8", Setting::None, {}, [](Bed&) {
         const u8 value[] = {1, 2, 0xab};
         char text[64] = "untouched";
         u32 size = sizeof text;
         s32 s = XLTTypeValueToUTF8(value, sizeof value, text, &size, XLT_TYPE_BINARY | XLT_FORMAT_HEX);
         return status(s) + " " + text;
       }, "0 0x01,0x02,0xAB", {"272 untouched", "-1 untouched"}},
      {"GetOSLocaleName", Setting::None, {}, [](Bed&) {
         char* name = GetOSLocaleName();
         // Only null or not is recorded, because the name itself depends on the environment the
         // test runs in.
         std::string out = pointer(name);
         SMFreeMem(name);
         return out;
       }, "ptr", {"NULL"}},
      {"_dupenv_s", Setting::None, [](Bed&) { ::setenv("KTRBAS_OOM_SWEEP", "value", 1); }, [](Bed&) {
         // An address that is never read: if the call leaves it alone, the outcome shows "?"
         // instead of following it.
         char* out = reinterpret_cast<char*>(1);
         size_t length = 99;
         s32 s = _dupenv_s(&out, &length, "KTRBAS_OOM_SWEEP");
         std::string result = status(s) + " " + (out == nullptr ? "NULL" : out == reinterpret_cast<char*>(1) ? "?" : out) +
                              " " + std::to_string(length);
         // Freed only on success. On failure the expected outcome is 12, ENOMEM on Linux, with a
         // null pointer and a length of 0.
         if (s == 0) SMFreeMem(out);
         return result;
       }, "0 value 6", {"12 NULL 0"}},
      {"OSvsnprfAttach", Setting::None, [](Bed&) { OSvsnprfDetach(); }, [](Bed&) { return status(OSvsnprfAttach()); },
       "1", {"0"}, {}, [](Bed&) { OSvsnprfDetach(); }},
      // Only a UCS-2 argument makes the engine allocate; a failure there ends the output.
      {"OSvsnprintf", Setting::None, {}, [](Bed&) { return format_call("%s=%S", "k", u"wide"); },
       "6 k=wide", {"2 k="}},
      {"OSsnprintf", Setting::None, [](Bed&) { OSvsnprfDetach(); }, [](Bed&) {
         char buffer[64] = "";
         // The row's prepare step detaches first, so each run starts from the same detached state
         // whatever an earlier run left attached.
         s32 s = OSsnprintf(buffer, sizeof buffer, "%s=%S", "k", u"wide");
         return status(s) + " " + buffer;
       }, "6 k=wide", {"2 k="}},
      {"__vsnprintf", Setting::None, {}, [](Bed&) { return engine_call("%S|%s", u"wide", "k"); }, "6 wide|k",
       {"0 "}},
      {"XGBufAlloc", Setting::None, {}, [](Bed&) {
         SSUTF8Str* buffer = XGBufAlloc(64, TRUE);
         std::string out = pointer(buffer);
         XGBufFree(buffer, FALSE);
         return out;
       }, "ptr", {"NULL"}},
      {"XGBufReAllocContent", Setting::None, make_strings, [](Bed& bed) {
         Strings& s = strings(bed);
         char* text = XGBufReAllocContent(&s.utf8, 128, FALSE);
         return pointer(text) + " " + std::to_string(s.utf8.capacity);
       // The old content goes first (the call throws it away), so a failure leaves none.
       }, "ptr 128", {"NULL 0"}, {}, free_strings},
      managed_row("XGBufCatBeginNode", [](Strings& s) {
         // 6 counts the five characters of a="1" and the terminator; 5 is the length without it.
         SSUTF8Str attrs{const_cast<char*>("a=\"1\""), 6, 5};
         // The status does not reveal a failed append: it is 0 in both outcomes, and only the
         // text, still "ab", tells them apart.
         s32 r = XGBufCatBeginNode(&s.utf8, "Element", &attrs);
         return status(r) + " " + s.utf8.pStr;
       }, "0 ab<Element a=\"1\">", {"0 ab"}),
      managed_row("XGBufCatEmptyNode", [](Strings& s) {
         s32 r = XGBufCatEmptyNode(&s.utf8, "Element", nullptr);
         return status(r) + " " + s.utf8.pStr;
       }, "0 ab<Element />", {"0 ab"}),
      managed_row("XGBufCatEndNode", [](Strings& s) {
         s32 r = XGBufCatEndNode(&s.utf8, "Element");
         return status(r) + " " + s.utf8.pStr;
       }, "0 ab</Element>", {"0 ab"}),
      managed_row("XGBufCatNodeValue", [](Strings& s) {
         const char* value = "x<y";
         XGValueOptions options{0, 1};
         // The length 4 covers "x<y" and its terminator. The value is escaped on its way in, so
         // the string ends as "abx&lt;y".
         s32 r = XGBufCatNodeValue(&s.utf8, value, 4, XLT_TYPE_ASTRING, &options);
         return status(r) + " " + s.utf8.pStr;
       }, "0 abx&lt;y", {"0 ab", "272 ab", "-1 ab"}),
      roomy(managed_row("XGBufCatNode", [](Strings& s) {
         u32 value = 7;
         // A failed value leaves the start tag without value or end tag, "<N>", and here the
         // status does report it with 272.
         s32 r = XGBufCatNode(&s.utf8, "N", nullptr, &value, 4, XLT_TYPE_U32, nullptr);
         return status(r) + " " + s.utf8.pStr;
       }, "0 <N>7</N>", {"272 <N>"})),
      roomy(managed_row("XGBufCatAttribute", [](Strings& s) {
         u32 value = 7;
         // On failure both quotes are there with nothing between them, so the output still reads
         // as an attribute with an empty value.
         s32 r = XGBufCatAttribute(&s.utf8, "n", &value, 4, XLT_TYPE_U32, nullptr);
         return status(r) + " " + s.utf8.pStr;
       }, "0 n=\"7\"", {"272 n=\"\""})),
      {"XGEscapeXMLUTF8Str", Setting::None, {}, [](Bed&) {
         u32 size = 0;
         // With 2 as the last argument the text comes out escaped twice: '<' becomes "&lt;" and
         // then "&amp;lt;". The size 20 is 1+8+1+9+1 characters, without the terminator that the
         // hex functions count.
         char* text = XGEscapeXMLUTF8Str("a<b&c", &size, 2);
         return heap_text(text, size);
       }, "text:a&amp;lt;b&amp;amp;c size 20", {"NULL"}},
      {"RedBlackTreeDataInsert", Setting::None, make_tree, [](Bed& bed) {
         auto& t = *static_cast<Tree*>(bed.keep.get());
         // On failure the state check compares the tree with its three prepared records; on
         // success free_tree removes the fourth along with them.
         return status(RedBlackTreeDataInsert(&t.root, &t.records[3], &t.records[3], compare_ints));
       }, "0", {"272"}, tree_state, free_tree},
      {"SMRedBlackTreeNodeAlloc", Setting::None, {}, [](Bed&) {
         int record = 1;
         RedBlackTreeNode* node = SMRedBlackTreeNodeAlloc(nullptr, &record);
         std::string out = pointer(node);
         // Frees the node alone; the record is a local variable and was never on the heap.
         SMFreeMem(node);
         return out;
       }, "ptr", {"NULL"}},
  };
}

}  // namespace ktr::oom
