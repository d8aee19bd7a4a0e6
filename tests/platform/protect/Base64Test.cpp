#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/protect/Base64.h"

using namespace std::string_literals;

TEST(Base64, EncodesAndDecodesTheRfcVectors)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xfb\xff", "+/8="},  // the two characters that differ between alphabets
        {"\0\0\0"s, "AAAA"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(Base64Encode(bytes), text);
        EXPECT_EQ(Base64Decode(text), bytes) << text;
    }
}

TEST(Base64, EveryByteValueRoundTrips)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    for (std::size_t length = 0; length <= all.size(); length += 37) {
        const std::string bytes = all.substr(all.size() - length);
        EXPECT_EQ(Base64Decode(Base64Encode(bytes)), bytes) << length;
    }
}

TEST(Base64, GarbageIsRejected)
{
    const std::vector<std::string> garbage = {
        "Zg",          // no padding
        "Zg=",         // length not a multiple of four
        "Zm9vY",       // length not a multiple of four
        "Z===",        // three padding characters
        "====",        // nothing but padding
        "Zm9v====",    // a whole group of padding
        "Zm=v",        // padding inside
        "Zg==Zm9v",    // padding before the end
        "Zh==",        // padding bits not zero
        "Zm9=",        // padding bits not zero
        "Zm9-",        // the URL alphabet
        "Zm9_",        // the URL alphabet
        "Zm9v\n",      // a line break
        " Zm9v",       // a blank
        "Zm\0v"s,      // a NUL
        "Zm\xc3\xa1",  // a non-ASCII character
    };
    for (const auto& text : garbage)
        EXPECT_EQ(Base64Decode(text), std::nullopt) << text;
}
