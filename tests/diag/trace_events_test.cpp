#include "diag/trace_events.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/diag/trace_fixture.h"

namespace kx::testing {
namespace {

using ::testing::ElementsAre;

TEST_F(TraceTest, CopyEventsHideTheAddressPassword) {
  StartTrace();
  const kx::string source = L"http://alice:s3cret@media.example/Disk1/setup.ini";
  kx::trace_copy_begin(source, L"C:\\t\\setup.ini");
  kx::trace_copy_end(S_OK, 3221225472LL, source, L"C:\\t\\setup.ini");
  kx::trace_copy_end(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), 0, L"D:\\m\\a.cab", L"C:\\t\\a.cab");
  EXPECT_THAT(
      EventRecords(),
      ElementsAre("KXSetupDLLOp|CopyDisk1FileToTempBegin|",
                  "SourceFile=http://alice:***@media.example/Disk1/setup.ini\tTargetFile=C:\\t\\"
                  "setup.ini\r\n",
                  "KXSetupDLLOp|CopyDisk1FileToTempEnd|",
                  "Result=Success\tCopied=3221225472\tSourceFile=http://alice:***@media.example/"
                  "Disk1/setup.ini\tTargetFile=C:\\t\\setup.ini\r\n",
                  "KXSetupDLLOp|CopyDisk1FileToTempEnd|",
                  "Result=Failure\t\tError=0x80070002\tCopied=0\tSourceFile=D:\\m\\a.cab\t"
                  "TargetFile=C:\\t\\a.cab\r\n"));
}

TEST_F(TraceTest, CabinetEventsMaskPasswordsAndKeepUserNames) {
  StartTrace();
  const kx::cabinet_credentials set{L"alice", L"s3cret", L"proxyuser", L"pr0xy"};
  const kx::cabinet_credentials unset{L"", L"", L"", L""};
  kx::trace_open_cab_begin(L"http://media.example/data1.hdr", set);
  kx::trace_open_cab_end(S_OK, L"http://media.example/data1.hdr", set);
  kx::trace_open_cab_end(static_cast<HRESULT>(0x80040154), L"C:\\m\\data1.hdr", unset);
  const std::vector<std::string> events = EventRecords();
  EXPECT_THAT(events,
              ElementsAre("KXSetupDLLOp|OpenCABBegin|",
                          "HeaderPathFile=http://media.example/data1.hdr\tUser=alice\tPassword=***"
                          "\tProxyUser=proxyuser\tProxyPassword=***\r\n",
                          "KXSetupDLLOp|OpenCABEnd|",
                          "Result=Success\tHeaderPathFile=http://media.example/data1.hdr\tUser="
                          "alice\tPassword=***\tProxyUser=proxyuser\tProxyPassword=***\r\n",
                          "KXSetupDLLOp|OpenCABEnd|",
                          "Result=Failure\t\tError=0x80040154\tHeaderPathFile=C:\\m\\data1.hdr\t"
                          "User=\tPassword=\tProxyUser=\tProxyPassword=\r\n"));
  for (const std::string& e : events) {
    EXPECT_EQ(e.find("s3cret"), std::string::npos) << e;
    EXPECT_EQ(e.find("pr0xy"), std::string::npos) << e;
  }
}

TEST_F(TraceTest, DeleterAndFailureEvents) {
  StartTrace();
  kx::trace_deleter_step(L"C:\\t\\setup.ini", false);
  kx::trace_deleter_step(L"C:\\t\\", true);
  kx::trace_unhandled_exception(-5001, E_UNEXPECTED, L"line one\r\nline two");
  EXPECT_THAT(EventRecords(),
              ElementsAre("KXSetupDLLOp|DeleterDeleteFile|", "File=C:\\t\\setup.ini\r\n",
                          "KXSetupDLLOp|DeleterDeleteFolder|", "Folder=C:\\t\\\r\n",
                          "KXSetupDLLOp|UnhandledException|",
                          "ErrorCode=-5001\tException=0x8000ffff\tErrorInformation=line one__line "
                          "two\r\n"));
}

}  // namespace
}  // namespace kx::testing
