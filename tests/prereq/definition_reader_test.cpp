#include "prereq/definition_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "diag/trace_mask.h"

namespace kx::prereq {
namespace {

struct collecting_sink : trace_sink {
  std::vector<std::wstring> lines;
  void line(const string& finished) override { lines.push_back(finished.str()); }
};

// Judges by the attribute "match" / "hold" being "1" and traces the
// element's name, so the tests see which elements reached it.
struct fake_evaluator : condition_evaluator {
  int os_calls = 0;
  int calls = 0;
  bool os_condition(const sax::AttributeList& a, trace_line& trace) override {
    ++os_calls;
    trace.append_field(L"operatingsystemcondition");
    trace.append_field(a.getValue(L"n"));
    const bool ok = a.getValue(L"match") == sax::text_view(L"1");
    trace.end(ok);
    return ok;
  }
  bool condition(const sax::AttributeList& a, trace_line& trace) override {
    ++calls;
    trace.append_field(L"condition");
    trace.append_field(a.getValue(L"n"));
    const bool ok = a.getValue(L"hold") == sax::text_view(L"1");
    trace.end(ok);
    return ok;
  }
};

std::string bytes_in(const std::wstring& text, int code_page, bool mark) {
  std::string out;
  EXPECT_EQ(encode_text(string::view(text.data(), text.size()), code_page, mark, out), 0u);
  return out;
}

// One reader with its sink, a fake expander ("%X%" becomes "[x]") and the
// trace masker of the program.
struct reader_fixture {
  collecting_sink sink;
  fake_evaluator evaluator;
  definition_reader reader;

  reader_fixture()
      : reader(&sink, definition_services{
                          [](const string& s) {
                            string out = s;
                            out.replace_all(string::view(L"%X%"), string::view(L"[x]"));
                            return out;
                          },
                          [](const string& s) { return mask_url_credentials(s); }, &evaluator}) {}

  const definition_record& load(const std::wstring& text, bool same = false,
                                const wchar_t* override_line = L"") {
    const std::string bytes = bytes_in(text, kCodePageUtf8, false);
    reader.load_bytes(bytes.data(), bytes.size(), same, string(override_line));
    return reader.record();
  }
};

const wchar_t* const kTypical =
    L"<?xml version=\"1.0\"?>\r\n<SetupPrereq>\r\n"
    L" <files><file LocalFile=\".\\VC Redist\\vc_redist.x86.exe\" URL=\"https://dl.example/"
    L"vc.exe?a=1&b=2\" CheckSum=\"24E8177B25C072F4FB0D37496CCDBB34\" FileSize=\"0,1\"/></files>\r\n"
    L" <execute file=\"vc_redist.x86.exe\" cmdline=\"/q %X%\" cmdlinesilent=\"/quiet\" "
    L"returncodetoreboot=\"1641,3010,\"/>\r\n"
    L" <properties Id=\"{FC8D5946-B78E-4F52-9C56-383172988617}\" Description=\"\xE9t\xE9\" "
    L"AltPrqURL=\"https://dl.example/vc.prq\"/>\r\n"
    L" <dependency File=\"a.prq\"/><dependency File=\"b.prq\"/>\r\n"
    L" <behavior IgnoreTmpRename=\"1\" Reboot=\"2\" Hidden=\"1\"/>\r\n</SetupPrereq>\r\n";

void expect_typical(const definition_record& r) {
  ASSERT_EQ(r.FileCount(), 1u);
  EXPECT_EQ(r.LocalFile(0).str(), L".\\VC Redist\\vc_redist.x86.exe");
  EXPECT_EQ(r.Url(0).str(), L"https://dl.example/vc.exe?a=1&b=2");
  EXPECT_EQ(r.CheckSum(0).str(), L"24E8177B25C072F4FB0D37496CCDBB34");
  EXPECT_EQ(r.executeFile.str(), L"vc_redist.x86.exe");
  EXPECT_EQ(r.commandLine.str(), L"/q [x]");
  EXPECT_EQ(r.silentCommandLine.str(), L"/quiet");
  EXPECT_EQ(r.reboot_return_codes(), (std::vector<std::uint32_t>{1641, 3010}));
  EXPECT_EQ(r.id.str(), L"{FC8D5946-B78E-4F52-9C56-383172988617}");
  EXPECT_EQ(r.altPrqUrl.str(), L"https://dl.example/vc.prq");
  ASSERT_EQ(r.dependencies.size(), 2u);
  EXPECT_EQ(r.dependencies[1].str(), L"b.prq");
  EXPECT_TRUE(r.hidden && r.ignoreTmpRename);
  EXPECT_EQ(r.rebootBehavior, 2u);
  EXPECT_EQ(r.failureBehavior, 1u);
  EXPECT_FALSE(r.NamesRefused());
  EXPECT_TRUE(r.HasExeExtension());
  EXPECT_FALSE(r.HasMsiExtension());
}

TEST(DefinitionReader, EveryMarkedEncodingAndUnmarkedUtf8LoadTheSame) {
  struct encoding {
    int code_page;
    bool mark;
  };
  const encoding encodings[] = {{kCodePageUtf8, false},
                                {kCodePageUtf8, true},
                                {kCodePageUtf16Le, true},
                                {kCodePageUtf16Be, true}};
  std::vector<std::wstring> first_trace;
  for (const encoding& e : encodings) {
    reader_fixture f;
    const std::string bytes = bytes_in(kTypical, e.code_page, e.mark);
    f.reader.load_bytes(bytes.data(), bytes.size(), false, string());
    SCOPED_TRACE(e.code_page);
    expect_typical(f.reader.record());
    if (first_trace.empty()) first_trace = f.sink.lines;
    EXPECT_EQ(f.sink.lines, first_trace);
  }
  EXPECT_EQ(first_trace.size(), 10u);
}

TEST(DefinitionReader, Utf16WithoutMarkReadsNothing) {
  reader_fixture f;
  const std::string bytes = bytes_in(kTypical, kCodePageUtf16Le, false);
  f.reader.load_bytes(bytes.data(), bytes.size(), false, string());
  EXPECT_EQ(f.reader.record().FileCount(), 0u);
  EXPECT_TRUE(f.reader.record().executeFile.empty());
  EXPECT_TRUE(f.sink.lines.empty());
}

TEST(DefinitionReader, TraceLinesAreExactAndCarryValuesAsData) {
  reader_fixture f;
  f.load(
      L"<file LocalFile=\"p\\%s.exe\" URL=\"http://user:pa55@host/%n\" CheckSum=\"AB\"/>"
      L"<properties Id=\"{1}\" AltPrqURL=\"https://u:pw@h/x.prq\"/>"
      L"<execute file=\"a.exe\" cmdline=\"/q %s %n\" cmdlinesilent=\"%X%\" "
      L"returncodetoreboot=\"3010\" forcesilent=\"1\"/>"
      L"<dependency File=\"d.prq\"/>"
      L"<behavior Optional=\"1\" Failure=\"2\" MsiProgress=\"x\"/>");
  const std::vector<std::wstring> expected = {
      L"PrereqEngine: file,AB,p\\%s.exe,http://user:***@host/%n,,, -- Successful",
      L"PrereqEngine: Id,{1},https://u:***@h/x.prq, -- Successful",
      L"PrereqEngine: execute,a.exe,/q %s %n,%X%,3010,1, -- Successful",
      L"PrereqEngine: dependency,d.prq, -- Successful",
      L"PrereqEngine: behavior,Optional,1,Reboot,,Failure,2, -- Successful",
      L"PrereqEngine: Lua,, -- Successful",
      L"PrereqEngine: Hidden,, -- Successful",
      L"PrereqEngine: MsiProgress,x, -- Successful",
      L"PrereqEngine: IgnoreTmpRename,, -- Successful",
  };
  EXPECT_EQ(f.sink.lines, expected);
  // The record keeps what was written; only the trace hides the password.
  EXPECT_EQ(f.reader.record().Url(0).str(), L"http://user:pa55@host/%n");
  EXPECT_EQ(f.reader.record().altPrqUrl.str(), L"https://u:pw@h/x.prq");
  EXPECT_EQ(f.reader.record().silentCommandLine.str(), L"[x]");
}

TEST(DefinitionReader, NamesAreCaseSensitive) {
  struct row {
    const wchar_t* text;
    std::size_t files;
    const wchar_t* execute_file;
    const wchar_t* id;
  };
  const row rows[] = {
      {L"<File LocalFile=\"a.exe\"/><Execute file=\"a.exe\"/>", 0, L"", L""},
      {L"<file localfile=\"a.exe\"/><execute File=\"a.exe\"/>", 1, L"", L""},
      {L"<properties id=\"{1}\"/><Properties Id=\"{2}\"/>", 0, L"", L""},
      {L"<properties Id=\"{1}\"/><execute file=\"A.MSI\"/>", 0, L"A.MSI", L"{1}"},
  };
  for (const row& r : rows) {
    reader_fixture f;
    const definition_record& rec = f.load(r.text);
    EXPECT_EQ(rec.FileCount(), r.files) << r.text;
    EXPECT_EQ(rec.executeFile.str(), r.execute_file) << r.text;
    EXPECT_EQ(rec.id.str(), r.id) << r.text;
  }
  reader_fixture f;
  EXPECT_TRUE(f.load(L"<execute file=\"A.MSI\"/>").HasMsiExtension());
  EXPECT_TRUE(f.reader.record().LocalFile(0).empty());
  EXPECT_TRUE(f.reader.record().CheckSum(7).empty());
}

TEST(DefinitionReader, BehaviourZeroKeepsTheStartValues) {
  struct row {
    const wchar_t* attributes;
    std::uint32_t reboot, failure;
    bool optional, lua, hidden, msi_progress, ignore_tmp;
  };
  const row rows[] = {
      {L"", 1, 1, false, false, false, false, false},
      {L"Reboot=\"0\" Failure=\"0\" Optional=\"0\"", 1, 1, false, false, false, false, false},
      {L"Reboot=\"abc\" Failure=\" 2\"", 1, 2, false, false, false, false, false},
      {L"Reboot=\"32\" Lua=\"-1\" Hidden=\"7\"", 32, 1, false, true, true, false, false},
      {L"Optional=\"1\" MsiProgress=\"1\" IgnoreTmpRename=\"99999999999\"", 1, 1, true, false,
       false, true, true},
      {L"reboot=\"4\" Failure=\"\"", 1, 1, false, false, false, false, false},
  };
  for (const row& r : rows) {
    reader_fixture f;
    const definition_record& rec = f.load(std::wstring(L"<behavior ") + r.attributes + L"/>");
    EXPECT_EQ(rec.rebootBehavior, r.reboot) << r.attributes;
    EXPECT_EQ(rec.failureBehavior, r.failure) << r.attributes;
    EXPECT_EQ(rec.optional, r.optional) << r.attributes;
    EXPECT_EQ(rec.lua, r.lua) << r.attributes;
    EXPECT_EQ(rec.hidden, r.hidden) << r.attributes;
    EXPECT_EQ(rec.msiProgress, r.msi_progress) << r.attributes;
    EXPECT_EQ(rec.ignoreTmpRename, r.ignore_tmp) << r.attributes;
  }
}

TEST(DefinitionReader, ReturnCodeListsNeverListZeroByAccident) {
  struct row {
    const wchar_t* codes;
    std::vector<std::uint32_t> expected;
  };
  const row rows[] = {
      {L"1641, 3010", {1641, 3010}},
      {L"1641,3010,", {1641, 3010}},
      {L"1641,,3010", {1641, 3010}},
      {L"-1", {0xFFFFFFFFu}},
      {L"abc", {}},
      {L"0", {0}},
  };
  for (const row& r : rows) {
    reader_fixture f;
    const definition_record& rec =
        f.load(std::wstring(L"<execute file=\"a.exe\" returncodetoreboot=\"") + r.codes + L"\"/>");
    EXPECT_EQ(rec.rebootReturnCodes.str(), r.codes);
    EXPECT_EQ(rec.reboot_return_codes(), r.expected) << r.codes;
  }
}

TEST(DefinitionReader, FirstCommandLinesStayAndTheLastFileWins) {
  reader_fixture f;
  const definition_record& rec = f.load(
      L"<execute file=\"a.exe\" cmdline=\"/a\" requiresmsiengine=\"1\"/>"
      L"<execute file=\"b.msi\" cmdline=\"/b\" cmdlinesilent=\"/sb\" forcesilent=\"1\"/>");
  EXPECT_EQ(rec.executeFile.str(), L"b.msi");
  EXPECT_EQ(rec.commandLine.str(), L"/a");
  EXPECT_EQ(rec.silentCommandLine.str(), L"/sb");
  EXPECT_EQ(rec.forceSilent.str(), L"1");
  EXPECT_FALSE(rec.requiresMsiEngine);
  reader_fixture g;
  EXPECT_TRUE(g.load(L"<execute file=\"a.msi\" requiresmsiengine=\"1\"/>").requiresMsiEngine);
  reader_fixture h;
  EXPECT_FALSE(h.load(L"<execute file=\"a.msi\" requiresmsiengine=\"1 \"/>").requiresMsiEngine);
}

TEST(DefinitionReader, ReloadsKeepOrReplaceTheCommandLines) {
  const wchar_t* first =
      L"<execute file=\"a.exe\" cmdline=\"/one\" cmdlinesilent=\"/s1\"/>"
      L"<behavior Hidden=\"1\"/><properties AltPrqURL=\"http://h/a.prq\"/>";
  const wchar_t* second = L"<execute file=\"b.exe\" cmdline=\"/two\" cmdlinesilent=\"/s2\"/>";
  struct row {
    bool same;
    const wchar_t* override_line;
    const wchar_t *command, *silent;
  };
  const row rows[] = {
      {true, L"", L"/one", L"/s1"},
      {false, L"", L"/two", L"/s2"},
      {true, L"/o", L"/o", L"/o"},
      {false, L"/o", L"/o", L"/o"},
  };
  for (const row& r : rows) {
    reader_fixture f;
    f.load(first);
    const definition_record& rec = f.load(second, r.same, r.override_line);
    EXPECT_EQ(rec.executeFile.str(), L"b.exe");
    EXPECT_EQ(rec.commandLine.str(), r.command) << r.same << r.override_line;
    EXPECT_EQ(rec.silentCommandLine.str(), r.silent) << r.same << r.override_line;
    EXPECT_TRUE(rec.altPrqUrl.empty());
    // Behaviour flags are only ever set by a reload.
    EXPECT_TRUE(rec.hidden);
  }
}

TEST(DefinitionReader, NamesThatWouldLeaveThePackageFolderAreRefused) {
  struct row {
    const wchar_t* text;
    bool id, file, execute;
  };
  const row rows[] = {
      {L"<properties Id=\"{FC8D5946-B78E-4F52-9C56-383172988617}\"/>", false, false, false},
      {L"<properties Id=\"\"/><execute file=\"\"/>", false, false, false},
      {L"<properties Id=\"..\\..\\..\"/>", true, false, false},
      {L"<properties Id=\"..\"/>", true, false, false},
      {L"<properties Id=\"a\\b\"/>", true, false, false},
      {L"<properties Id=\"C:\"/>", true, false, false},
      {L"<file LocalFile=\".\\Redist\\x.exe\"/>", false, false, false},
      {L"<file LocalFile=\"Redist/../../x.exe\"/>", false, false, false},
      {L"<file LocalFile=\"a/..\"/>", false, true, false},
      {L"<file LocalFile=\"a\\CON\"/>", false, true, false},
      {L"<file LocalFile=\"x.exe:stream\"/>", false, true, false},
      {L"<file LocalFile=\"dir\\\"/>", false, true, false},
      {L"<file URL=\"http://h/x.exe\"/>", false, true, false},
      {L"<execute file=\"sub\\x.exe\"/>", false, false, false},
      {L"<execute file=\"..\\x.exe\"/>", false, false, true},
      {L"<execute file=\"\\\\server\\share\\x.exe\"/>", false, false, true},
      {L"<execute file=\"C:\\x.exe\"/>", false, false, true},
      {L"<execute file=\"nul.exe\"/>", false, false, true},
  };
  for (const row& r : rows) {
    reader_fixture f;
    const definition_record& rec = f.load(r.text);
    EXPECT_EQ(rec.idRefused, r.id) << r.text;
    EXPECT_EQ(rec.fileNameRefused, r.file) << r.text;
    EXPECT_EQ(rec.executeFileRefused, r.execute) << r.text;
    EXPECT_EQ(rec.NamesRefused(), r.id || r.file || r.execute) << r.text;
    const bool traced =
        !f.sink.lines.empty() && f.sink.lines.back().rfind(L"PrereqEngine: unsafe name,", 0) == 0;
    EXPECT_EQ(traced, rec.NamesRefused()) << r.text;
  }
  reader_fixture f;
  f.load(L"<properties Id=\"..\"/>");
  EXPECT_EQ(f.sink.lines.back(),
            L"PrereqEngine: unsafe name,Id,..,a '.' or '..' path part, -- Failed!");
  // A new load judges its own names.
  EXPECT_FALSE(f.load(L"<properties Id=\"{1}\"/>").NamesRefused());
}

TEST(DefinitionReader, ConditionsAreJudgedOnlyInEvaluatingLoads) {
  const wchar_t* text =
      L"<operatingsystemcondition n=\"a\"/><operatingsystemcondition n=\"b\" match=\"1\"/>"
      L"<operatingsystemcondition n=\"c\" match=\"1\"/>"
      L"<condition n=\"x\"/><condition n=\"y\" hold=\"1\"/>";
  reader_fixture f;
  EXPECT_TRUE(f.load(text).ConditionsSatisfied());
  EXPECT_EQ(f.evaluator.os_calls + f.evaluator.calls, 0);
  EXPECT_FALSE(f.reader.record().hasOsConditions || f.reader.record().hasConditions);

  f.reader.set_evaluate(true);
  const definition_record& rec = f.load(text);
  EXPECT_EQ(f.evaluator.os_calls, 2);
  EXPECT_EQ(f.evaluator.calls, 2);
  EXPECT_TRUE(rec.hasOsConditions && rec.osConditionMatched && rec.hasConditions);
  EXPECT_FALSE(rec.conditionsHold);
  EXPECT_FALSE(rec.ConditionsSatisfied());
  const std::vector<std::wstring> expected = {
      L"PrereqEngine: operatingsystemcondition,a, -- Failed!",
      L"PrereqEngine: operatingsystemcondition,b, -- Successful",
      L"PrereqEngine: condition,x, -- Failed!",
      L"PrereqEngine: condition,y, -- Successful",
  };
  EXPECT_EQ(f.sink.lines, expected);

  struct row {
    const wchar_t* text;
    bool satisfied;
  };
  const row rows[] = {
      {L"<file LocalFile=\"a.exe\"/>", true},
      {L"<operatingsystemcondition/>", false},
      {L"<operatingsystemcondition match=\"1\"/><condition hold=\"1\"/>", true},
      {L"<condition hold=\"1\"/><condition/>", false},
  };
  for (const row& r : rows) {
    reader_fixture g;
    g.reader.set_evaluate(true);
    EXPECT_EQ(g.load(r.text).ConditionsSatisfied(), r.satisfied) << r.text;
  }
}

TEST(DefinitionReader, OversizedFilesAndBrokenDocumentsKeepWhatCameBefore) {
  reader_fixture f;
  std::string big = "<file LocalFile=\"a.exe\"/>";
  big.resize(kMaxDefinitionBytes + 1, ' ');
  f.reader.load_bytes(big.data(), big.size(), false, string(L"/o"));
  EXPECT_EQ(f.reader.record().FileCount(), 0u);
  EXPECT_EQ(f.reader.record().commandLine.str(), L"/o");
  ASSERT_EQ(f.sink.lines.size(), 1u);
  EXPECT_EQ(f.sink.lines[0],
            L"PrereqEngine: definition file larger than 4 MiB, not read, -- Failed!");
  big.resize(kMaxDefinitionBytes);
  f.reader.load_bytes(big.data(), big.size(), false, string());
  EXPECT_EQ(f.reader.record().FileCount(), 1u);

  EXPECT_EQ(f.load(L"<file LocalFile=\"a.exe\"/><file LocalFile=\"b.exe\" URL=\"x").FileCount(),
            1u);
}

}  // namespace
}  // namespace kx::prereq
