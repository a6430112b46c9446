// https against the local test server's TLS listeners: one with a leaf from
// a test CA that the prefix trusts for the run (fixture kx_tls_root), one
// with a self-signed leaf. Addressed as localhost: certificates for IP
// addresses are not matched by every client.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "base/file.h"
#include "base/web_source.h"
#include "platform/copy_file.h"
#include "platform/http_file.h"
#include "platform/web_source_factory.h"
#include "platform/wininet_api.h"
#include "tests/testing/http_server_log.h"
#include "tests/testing/scoped_temp_dir.h"

namespace kx {
namespace {

using testing::HttpServerConnections;
using testing::HttpServerPort;
using testing::HttpServerRequests;
using testing::LogField;
using testing::ServerBody;

std::wstring http_url() {
  return L"http://127.0.0.1:" + HttpServerPort(L"port");
}
std::wstring https_url() {
  return L"https://localhost:" + HttpServerPort(L"https_port");
}
std::wstring selfsigned_url() {
  return L"https://localhost:" + HttpServerPort(L"selfsigned_port");
}

// `url` as the value of a query item.
std::wstring query_value(const std::wstring& url) {
  std::wstring out;
  for (const wchar_t c : url) {
    switch (c) {
      case L':':
        out += L"%3A";
        break;
      case L'/':
        out += L"%2F";
        break;
      case L'?':
        out += L"%3F";
        break;
      case L'=':
        out += L"%3D";
        break;
      case L'&':
        out += L"%26";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Reads until the end or the first failure; false with its error.
bool read_all(http_file& f, std::string& out, DWORD& error) {
  std::vector<char> buffer(65536);
  for (;;) {
    DWORD got = 0;
    if (!f.read(buffer.data(), static_cast<DWORD>(buffer.size()), got)) {
      error = GetLastError();
      return false;
    }
    out.append(buffer.data(), got);
    if (got < buffer.size()) return true;
  }
}

void ExpectBody(const std::string& got, std::size_t n) {
  EXPECT_EQ(got.size(), n);
  EXPECT_TRUE(got == ServerBody(n)) << "the bytes differ";
}

class InetTls : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(HttpServerPort(L"port").empty()) << "KX_HTTP_SERVER_DIR is not set";
    ASSERT_FALSE(HttpServerPort(L"https_port").empty())
        << "the test server has no https listener (openssl missing?)";
    ASSERT_FALSE(HttpServerPort(L"selfsigned_port").empty());
    previous_policy_ = set_web_policy(web_policy{true, nullptr, nullptr});
    previous_dialog_ = set_inet_error_dialog(&CountingDialog);
    dialog_calls = 0;
    dialog_answer = ERROR_CANCELLED;
  }
  void TearDown() override {
    set_web_policy(previous_policy_);
    set_inet_error_dialog(previous_dialog_);
    set_web_source_factory(nullptr);
  }

  static DWORD WINAPI CountingDialog(HWND, HINTERNET, DWORD error, DWORD, LPVOID*) {
    ++dialog_calls;
    dialog_error = error;
    return dialog_answer;
  }

  static inline int dialog_calls = 0;
  static inline DWORD dialog_error = 0;
  static inline DWORD dialog_answer = ERROR_CANCELLED;
  web_policy previous_policy_;
  inet_error_dialog_fn previous_dialog_ = nullptr;
};

TEST_F(InetTls, TrustedServerDeliversByteExact) {
  http_file f(L"kx-test", 5000, kWebOpenFlags);
  ASSERT_TRUE(f.open(https_url() + L"/data/300000?t=tlsexact", L"", 0));
  std::uint64_t size = 0;
  ASSERT_EQ(f.size(size), 0u);
  EXPECT_EQ(size, 300000u);
  std::string got;
  DWORD error = 0;
  ASSERT_TRUE(read_all(f, got, error)) << error;
  ExpectBody(got, 300000);
  const auto log = HttpServerRequests("tlsexact");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(LogField(log[0], "listener"), "https");
}

TEST_F(InetTls, FileClassesReadAndCopyOverHttps) {
  register_web_source_factory();
  testing::ScopedTempDir dir;
  const std::wstring target = dir.file(L"got.bin");
  ASSERT_TRUE(copy_file(string(https_url() + L"/data/150000?t=tlscopy"), string(target), false))
      << GetLastError();
  ExpectBody(testing::ReadBytes(target), 150000);

  // A text file of the server's root, read whole by kx::file.
  const std::wstring root = testing::HttpServerFile(L"files");
  CreateDirectoryW(root.c_str(), nullptr);
  const std::wstring name = L"tls_" + std::to_wstring(GetCurrentProcessId()) + L".ini";
  ASSERT_TRUE(testing::WriteBytes(root + L"\\" + name, "[Startup]\r\nProduct=over tls\r\n"));
  file f;
  const DWORD opened = f.open(string(https_url() + L"/files/" + name + L"?t=tlstext"), GENERIC_READ,
                              FILE_SHARE_READ, OPEN_EXISTING);
  string text;
  const DWORD read = opened ? opened : f.read_text(text);
  DeleteFileW((root + L"\\" + name).c_str());
  ASSERT_EQ(opened, 0u);
  ASSERT_EQ(read, 0u);
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(text.c_str()), text.size()),
            L"[Startup]\r\nProduct=over tls\r\n");
  for (const char* tag : {"tlscopy", "tlstext"})
    for (const std::string& line : HttpServerRequests(tag))
      EXPECT_EQ(LogField(line, "listener"), "https") << tag;
}

// Nobody clicked: the certificate stands refused, whatever the policy, and
// asking again cannot change that, so there is one connection only.
TEST_F(InetTls, UntrustedCertificateFailsWithoutRetry) {
  const struct {
    const char* tag;
    bool silent;
    int dialogs;
  } cases[] = {
      {"selfsilent", true, 0},
      {"selfasked", false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    set_web_policy(web_policy{c.silent, nullptr, nullptr});
    dialog_calls = 0;
    dialog_error = 0;
    dialog_answer = ERROR_CANCELLED;
    const std::size_t before = HttpServerConnections("selfsigned");
    http_file f(L"kx-test", 5000, kWebOpenFlags);
    ASSERT_TRUE(f.open(
        selfsigned_url() + L"/data/1000?t=" + std::wstring(c.tag, c.tag + strlen(c.tag)), L"", 0));
    char buffer[100];
    DWORD got = 99;
    EXPECT_FALSE(f.read(buffer, sizeof(buffer), got));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INVALID_CA));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(dialog_calls, c.dialogs);
    if (c.dialogs) {
      EXPECT_EQ(dialog_error, static_cast<DWORD>(ERROR_INTERNET_INVALID_CA));
    }
    EXPECT_EQ(HttpServerConnections("selfsigned") - before, 1u);
    // Nothing was asked over a channel that was not trusted.
    EXPECT_TRUE(HttpServerRequests(c.tag).empty());
  }
}

TEST_F(InetTls, HttpsThatEndsOnHttpFails) {
  const std::wstring url = https_url() + L"/redirect?to=" +
                           query_value(http_url() + L"/data/5000?t=downbody") + L"&t=down";
  http_file f(L"kx-test", 5000, kWebOpenFlags);
  ASSERT_TRUE(f.open(url, L"", 0));
  std::vector<char> buffer(5000);
  DWORD got = 99;
  EXPECT_FALSE(f.read(buffer.data(), static_cast<DWORD>(buffer.size()), got));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR));
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(HttpServerRequests("down").size(), 1u);
  EXPECT_EQ(dialog_calls, 0);

  // The file classes leave no target behind either.
  register_web_source_factory();
  testing::ScopedTempDir dir;
  const std::wstring target = dir.file(L"down.bin");
  const std::wstring copy_url = https_url() + L"/redirect?to=" +
                                query_value(http_url() + L"/data/5000?t=downcopybody") +
                                L"&t=downcopy";
  EXPECT_FALSE(copy_file(string(copy_url), string(target), false));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR));
  EXPECT_EQ(GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(HttpServerRequests("downcopy").size(), 1u);
}

// Redirects that stay on https, or leave plain http for it, are followed,
// however long the address they end on.
TEST_F(InetTls, RedirectsToHttpsAreFollowed) {
  const std::wstring pad(1200, L'p');
  const struct {
    const char* tag;
    std::wstring from;
    std::wstring extra;
  } cases[] = {
      {"up", http_url(), L""},
      {"longtls", https_url(), L"&pad=" + pad},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    const std::wstring tag(c.tag, c.tag + strlen(c.tag));
    const std::wstring target = https_url() + L"/data/70000?t=" + tag + L"body" + c.extra;
    http_file f(L"kx-test", 5000, kWebOpenFlags);
    ASSERT_TRUE(f.open(c.from + L"/redirect?to=" + query_value(target) + L"&t=" + tag, L"", 0));
    std::string got;
    DWORD error = 0;
    ASSERT_TRUE(read_all(f, got, error)) << error;
    ExpectBody(got, 70000);
    const auto log = HttpServerRequests(std::string(c.tag) + "body");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(LogField(log[0], "listener"), "https");
  }
}

// Credentials in an https address go into the Authorization header of the
// encrypted request, decoded, and never into the request line.
TEST_F(InetTls, CredentialsTravelInsideTls) {
  http_file f(L"kx-test", 5000, kWebOpenFlags);
  const std::wstring port = HttpServerPort(L"https_port");
  ASSERT_TRUE(f.open(L"https://alice:s3%63ret@localhost:" + port + L"/auth/100?t=tlscred", L"", 0));
  std::string got;
  DWORD error = 0;
  ASSERT_TRUE(read_all(f, got, error)) << error;
  ExpectBody(got, 100);
  const auto log = HttpServerRequests("tlscred");
  ASSERT_FALSE(log.empty());
  for (const std::string& line : log) {
    EXPECT_EQ(LogField(line, "listener"), "https");
    EXPECT_EQ(LogField(line, "path").find("s3"), std::string::npos);
  }
  EXPECT_EQ(LogField(log.back(), "authorization"), "Basic YWxpY2U6czNjcmV0");
}

}  // namespace
}  // namespace kx
