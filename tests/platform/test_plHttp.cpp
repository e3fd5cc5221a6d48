#include <gtest/gtest.h>

#include <string>

#include "platform/plHttp.h"

namespace {

TEST(HttpAddress, HttpsAnywherePlainHttpOnlyToThisMachine) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://updates.example.org/a/b.xml?x=1", true},
      {"HTTPS://updates.example.org:8443/", true},
      {"http://127.0.0.1:8080/u.xml", true},
      {"http://127.200.3.4/", true},
      {"http://localhost/", true},
      {"http://LocalHost:99/", true},
      {"http://[::1]:8080/", true},
      {"http://128.0.0.1/", false},
      {"http://192.0.2.1/", false},
      {"http://localhost.example.org/", false},
      {"http://127.0.0.1.example.org/", false},
      {"http://[::2]/", false},
      {"ftp://127.0.0.1/", false},
      {"file:///etc/passwd", false},
      {"https://", false},
      {"not an address", false},
      {"", false},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(Platform::IsAllowedHttpAddress(c.url, error), c.allowed) << c.url;
    // The error text is filled exactly when the address is refused.
    EXPECT_EQ(error.empty(), c.allowed) << c.url;
  }
}

// A refused address is reported without a transfer.
TEST(HttpAddress, RefusedAddressesAreNotRequested) {
  Platform::HttpRequest request;
  request.url = "http://192.0.2.1/news.xml";
  const Platform::HttpResponse response = Platform::HttpGet(request);
  EXPECT_FALSE(response.Ok());
  // Status 0 means no server answered, and the error must name the refused host.
  EXPECT_EQ(response.status, 0);
  EXPECT_NE(response.error.find("192.0.2.1"), std::string::npos) << response.error;
}

}  // namespace
