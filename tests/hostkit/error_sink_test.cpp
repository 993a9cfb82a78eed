/*
 * Reports well-formed, damaged and null BSTRs to an ErrorSink and checks the UTF-8 text it keeps
 * and its count of malformed ones. Malformed messages are still accepted with S_OK and stored as
 * far as their length prefix reaches.
 */
#include "hostkit/error_sink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/oleauto.h"
#include "platform/wide_text.h"

namespace {

using hostkit::ComPtr;
using hostkit::ErrorSink;

// The length is in UTF-16 units, not bytes. The caller frees the result with SysFreeString.
BSTR MakeBstr(const std::u16string& text) { return SysAllocStringLen(AsWide(text.c_str()), static_cast<UINT>(text.size())); }

TEST(HostKitErrorSink, KeepsMessagesAsUtf8AndCountsMalformedOnes) {
  const ComPtr<ErrorSink> sink = ErrorSink::Create();
  BSTR good = MakeBstr(u"MP4: caf\u00e9 \U0001F600");
  EXPECT_EQ(sink->Report(good), S_OK);
  EXPECT_EQ(sink->MalformedCount(), 0u);

  // A length prefix that stops short of the terminating zero.
  BSTR shortPrefix = MakeBstr(u"MP4: cut");
  // Six bytes cover "MP4"; the unit after them is ':' instead of zero, which makes the string
  // malformed.
  const uint32_t wrongLength = 6;
  std::memcpy(reinterpret_cast<uint8_t*>(shortPrefix) - 4, &wrongLength, 4);
  EXPECT_EQ(sink->Report(shortPrefix), S_OK);
  EXPECT_EQ(sink->Report(nullptr), S_OK);

  EXPECT_EQ(sink->MalformedCount(), 2u);
  EXPECT_EQ(sink->Messages(), (std::vector<std::string>{"MP4: caf\xC3\xA9 \xF0\x9F\x98\x80", "MP4", ""}));
  // "MP4: cut" is 8 units, 16 bytes. The true prefix goes back before the string is freed.
  const uint32_t rightLength = 16;
  std::memcpy(reinterpret_cast<uint8_t*>(shortPrefix) - 4, &rightLength, 4);
  SysFreeString(shortPrefix);
  SysFreeString(good);

  ComPtr<IErrorSink> asked = hostkit::QueryAs<IErrorSink>(sink.Get(), IID_IErrorSink);
  EXPECT_TRUE(asked);
  EXPECT_FALSE(hostkit::QueryAs<IByteSource>(sink.Get(), IID_IByteSource));
}

}  // namespace
