#include "diag/trace_mask.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(TraceMaskTest, SecretsShowOnlyWhetherTheyAreSet) {
  EXPECT_EQ(mask_secret(L"hunter2").str(), L"***");
  EXPECT_EQ(mask_secret(L"").str(), L"");
}

TEST(TraceMaskTest, AddressPasswordsAreMasked) {
  struct Case {
    const wchar_t* text;
    const wchar_t* masked;
  };
  const Case cases[] = {
      {L"http://alice:s3cret@host/f", L"http://alice:***@host/f"},
      {L"ftp://u:p@host", L"ftp://u:***@host"},
      // The last "@" of the authority ends the password.
      {L"http://u:p@ss@host/x", L"http://u:***@host/x"},
      // A backslash belongs to the password, as the internet functions read it.
      {L"http://us\\er:p\\w@host/f", L"http://us\\er:***@host/f"},
      // A tab, blank or query ends the address.
      {L"A=http://u:pw@h\tB=https://v:qq@k?x=y:z@w",
       L"A=http://u:***@h\tB=https://v:***@k?x=y:z@w"},
      {L"http://u:pw@h and https://x:yy@z/", L"http://u:***@h and https://x:***@z/"},
      // Percent-escaped characters stay inside the password they belong to.
      {L"http://alice:p%40ss%2Fw%3Ad@host/Disk1/data1.hdr",
       L"http://alice:***@host/Disk1/data1.hdr"},
      {L"https://DOM\\alice:s3cret@host:8443", L"https://DOM\\alice:***@host:8443"},
      // Quoted on a command line, as the relaunch passes it on.
      {L"-installfromweb:\"http://u:pw@h\" -s", L"-installfromweb:\"http://u:***@h\" -s"},
      // Nothing to hide.
      {L"http://alice@host/f", L"http://alice@host/f"},
      {L"http://alice:@host/f", L"http://alice:@host/f"},
      {L"http://host:8080/a@b", L"http://host:8080/a@b"},
      {L"C:\\media\\user:pass@x", L"C:\\media\\user:pass@x"},
      {L"http://", L"http://"},
      {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(mask_url_credentials(c.text).str(), c.masked) << c.text;
}

}  // namespace
}  // namespace kx
