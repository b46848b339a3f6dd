// The tool's readers of untrusted bytes on their own: vital product data,
// the two event log formats, and the JSON writer's escapes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include "ktrbasctl/json.h"
#include "ktrbasctl/log_events.h"
#include "ktrbasctl/vpd_parse.h"
}

namespace {

using Bytes = std::vector<u8>;

TEST(Tool_parsers, VpdResourcesThatRunPastTheEndStopTheWalk) {
  // Identifier "AB", then a read-only resource claiming 40 bytes of 7.
  const Bytes cut = {0x82, 2, 0, 'A', 'B', 0x90, 40, 0, 'P', 'N', 2, 'X', 'Y', 'R', 'V'};
  // The same struct is passed to the parse calls below without being cleared, so each call must
  // set the counts and flags afresh.
  VpdInfo info;
  vpd_parse(cut.data(), cut.size(), &info);
  // The identifier was read before the bad resource and is kept. It is compared through its
  // length, so the test does not rely on a terminator.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.identifier), info.identifierLength), "AB");
  EXPECT_EQ(info.fieldCount, 0u);
  EXPECT_FALSE(info.complete);

  // A field whose length runs past its resource is dropped; the walk goes on.
  const Bytes field = {0x90, 6, 0, 'S', 'N', 9, '1', '2', '3', 0x78};
  // The field SN claims 9 bytes where the resource has 3 left. Its resource's own length is sound,
  // so the walk can step over it to the end tag 0x78, which makes the result complete.
  vpd_parse(field.data(), field.size(), &info);
  EXPECT_EQ(info.fieldCount, 0u);
  EXPECT_TRUE(info.complete);

  // A wrong checksum byte is reported, not trusted.
  Bytes checked = {0x90, 8, 0, 'E', 'C', 1, 'A', 'R', 'V', 1, 0x00, 0x78};
  vpd_parse(checked.data(), checked.size(), &info);
  // The RV entry is the checksum and is not counted among the fields, which leaves EC alone.
  ASSERT_EQ(info.fieldCount, 1u);
  EXPECT_STREQ(info.fields[0].keyword, "EC");
  EXPECT_TRUE(info.hasChecksum);
  EXPECT_FALSE(info.checksumGood);
  u8 sum = 0;
  // The sum covers the bytes from the resource tag up to the one before the checksum value at
  // index 10. Here they add up to 523, which is 11 modulo 256, so the checksum byte becomes 245
  // and the total wraps to 0.
  for (size_t i = 0; i < 10; ++i) sum = static_cast<u8>(sum + checked[i]);
  checked[10] = static_cast<u8>(0x100 - sum);
  vpd_parse(checked.data(), checked.size(), &info);
  EXPECT_TRUE(info.checksumGood);
}

// UCS-2 little-endian bytes of a text, with the byte-order mark.
Bytes units(const std::u16string& text) {
  Bytes bytes = {0xFF, 0xFE};
  for (char16_t c : text) {
    bytes.push_back(static_cast<u8>(c));
    bytes.push_back(static_cast<u8>(c >> 8));
  }
  return bytes;
}

TEST(Tool_parsers, TextLogRecordsWithDataAndOtherScripts) {
  // The three records differ in what they lack. The first has each line, the second has no
  // category and an empty data part, and the third stops in the middle of its source line.
  const std::u16string log =
      u"# header\r\n\r\n"
      u"EventID: 5\r\nSource: svc\r\nCategory: Storage Service\r\nType: Error\r\n"
      u"Date and Time: Tue Dec 22 10:00:00 2026\r\nComputer: node1\r\nDescription:\r\n"
      u"Temperatur \u00fcber Grenze \U0001F525\r\nData: Bytes in Hex\r\n0000: 01 02\r\n\r\n"
      u"EventID: 6\r\nSource: svc\r\nDescription:\r\nno data\r\nData: Bytes in Hex\r\n\r\n"
      u"EventID: 7\r\nSource: cut";
  const Bytes bytes = units(log);
  LogEvents events;
  ASSERT_EQ(log_parse_text(bytes.data(), bytes.size(), &events), 0);
  // A text record that is cut short still counts as an event, whereas the XML reader drops an
  // entry without its closing tag.
  ASSERT_EQ(events.count, 3u);
  // The surrogate pair must be joined into one four-byte UTF-8 sequence. The literal is split
  // after \xbc because the following b and e are hex digits and would be read as part of the
  // escape.
  EXPECT_STREQ(events.events[0].description, "Temperatur \xc3\xbc" "ber Grenze \xf0\x9f\x94\xa5");
  EXPECT_STREQ(events.events[0].data, "0000: 01 02");
  EXPECT_STREQ(events.events[0].type, "Error");
  EXPECT_STREQ(events.events[1].data, "");
  EXPECT_STREQ(events.events[1].category, "") << "a missing line leaves the field empty";
  EXPECT_STREQ(events.events[2].source, "cut");
  // The events are freed before the struct is used again, since the next parse fills it with a new
  // result.
  log_events_free(&events);

  // An odd byte at the end and a lone surrogate do not stop the reader.
  Bytes odd = units(u"EventID: 1\r\nSource: a\xD800" u"b\r\n");
  // This makes the byte count odd, leaving half a unit at the end, which is ignored. The lone
  // surrogate becomes U+FFFD, the bytes ef bf bd, and the text after it is kept.
  odd.push_back(0x41);
  ASSERT_EQ(log_parse_text(odd.data(), odd.size(), &events), 0);
  ASSERT_EQ(events.count, 1u);
  EXPECT_STREQ(events.events[0].source, "a\xef\xbf\xbd" "b");
  log_events_free(&events);
}

TEST(Tool_parsers, XmlEntitiesAndCharacterReferences) {
  // The five named entities and both number forms are decoded: &#38; is an ampersand and &#x41; is
  // A. An unknown name stays as written, and so does &#0;, whose character would end the C string
  // early.
  const std::string doc =
      "<EventLog><LogEntry><Description>&lt;a&gt; &quot;q&quot; &apos;s&apos; &#38;&#x41; &bogus; &#0;</Description>"
      "<Source></Source></LogEntry></EventLog>";
  LogEvents events;
  ASSERT_EQ(log_parse_xml(doc.data(), doc.size(), &events), 0);
  ASSERT_EQ(events.count, 1u);
  EXPECT_STREQ(events.events[0].description, "<a> \"q\" 's' &A &bogus; &#0;");
  EXPECT_STREQ(events.events[0].source, "");
  EXPECT_STREQ(events.events[0].link, "") << "a missing element is empty";
  log_events_free(&events);
}

TEST(Tool_parsers, JsonEscapesControlsQuotesAndInvalidBytes) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  ASSERT_NE(out, nullptr);
  Json json;
  json_start(&json, out);
  json_object_begin(&json, nullptr);
  // Valid UTF-8 passes through unchanged. The byte ff and the c3 with no continuation byte are not
  // valid, so each is written as an escape of its own value.
  json_string(&json, "a\"b", "line\nnext\ttab\x01 \\ \xc3\xbc \xff\xc3");
  json_array_begin(&json, "list");
  json_string_n(&json, nullptr, "", 0);
  // The explicit length of 3 carries the zero byte through, where a null-terminated string would
  // stop after x. Array elements have no name, hence the null key.
  json_string_n(&json, nullptr, "x\0y", 3);
  json_null(&json, nullptr);
  json_array_end(&json);
  json_int(&json, "n", -5);
  json_object_end(&json);
  json_finish(&json);
  // A memory stream's buffer pointer and size are settled by a flush or close, so text is read
  // after this. The buffer then belongs to the caller, who frees it.
  std::fclose(out);
  EXPECT_STREQ(text,
               "{\"a\\\"b\":\"line\\nnext\\ttab\\u0001 \\\\ \xc3\xbc \\u00ff\\u00c3\","
               "\"list\":[\"\",\"x\\u0000y\",null],\"n\":-5}\n");
  std::free(text);
}

}  // namespace
