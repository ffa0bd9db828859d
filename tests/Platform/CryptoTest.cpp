/*
 * Round-trips bytes through base64 and checks that the decoder refuses all but strictly padded
 * text.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/Crypto.h"

namespace vesk {
namespace {

TEST(Crypto, StandardBase64RoundTripsAndRefusesAnythingElse) {
  for (std::string bytes : {std::string(), std::string("f"), std::string("fo"), std::string("foo"), std::string(40, '\xff')})
    EXPECT_EQ(Crypto::base64Decode(Crypto::base64(bytes)), bytes);
  // "Zh==" would also give "f", but its unused low bits are not zero.
  for (const char* text : {"Zg", "Zg=", "Zm9v\n", " Zm9v", "Zm9v=", "Zm-v", "Zh=="})
    EXPECT_FALSE(Crypto::base64Decode(text)) << text;
}

}  // namespace
}  // namespace vesk
