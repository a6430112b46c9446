"""A medium on a web server, end to end under Wine: a bare setup.exe started
with "installfromweb:" and an address that carries a user name and password
copies the medium's files from a local HTTP server (tests/testing/
http_server.py, here with its files behind Basic authentication) and
installs with the reference engine. Then: the server saw the credentials,
and no file the run wrote holds the password (setup.log, the trace, the
verbose log, the temporary and user folders of the prefix). A second medium
without data1.cab fails with the HTTP status's code."""
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from http.server import ThreadingHTTPServer

import kxe2e
import kxpayload

sys.path.insert(0, os.path.join(os.environ["KX_SOURCE_DIR"], "tests", "testing"))
import http_server  # noqa: E402

ENGINE_DLL = os.environ.get("KX_ENGINE_DLL", "")
TRACE_READER = os.environ.get("KX_TRACE_READER", "")
PRODUCT_GUID = "{5B0E2A61-7C3D-4F19-8E42-9A6D1C3B7E20}"
UNINSTALL = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + PRODUCT_GUID
TRACE_SWITCH = "HKCU\\kxlogit"
VERBOSE_KEY = "HKCU\\SOFTWARE\\Kestrix\\27.0\\Professional"
USER, PASSWORD = "alice", "kxCanary7Pw"
EXPECTED_AUTH = "Basic " + base64.b64encode(f"{USER}:{PASSWORD}".encode()).decode()
README = b"Read me, fetched from the web.\r\n"
APP = bytes(range(256)) * 64
# 0x8004D554 (HTTP 404) as the trace prints it, and the launcher's general failure.
NOT_FOUND = "0x8004d554"
GENERAL_FAILURE = -5001

for name in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"):
    os.environ.pop(name, None)


class AuthHandler(http_server.Handler):
    """The test server's handler with its /files route behind Basic
    authentication, as a protected medium would be."""

    def do_GET(self):
        if self.path.startswith("/files/") and \
                self.headers.get("Authorization") != EXPECTED_AUTH:
            self.record()
            self.simple(401, "login", [("WWW-Authenticate", 'Basic realm="medium"')])
            return
        super().do_GET()


class Server:
    def __init__(self, root, log_folder):
        self.httpd = ThreadingHTTPServer(("127.0.0.1", 0), AuthHandler)
        self.httpd.daemon_threads = True
        self.httpd.root = root
        self.httpd.log_path = os.path.join(log_folder, "requests.jsonl")
        open(self.httpd.log_path, "w").close()
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, args=(0.1,), daemon=True)
        self.thread.start()

    def requests(self):
        with open(self.httpd.log_path, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def reg(*args):
    return kxe2e.run_windows(["reg"] + list(args))[0]


def write_medium(disk1, install, with_cabinet=True):
    kxe2e.write_product(disk1, "Web medium application", kxe2e.win_path(install),
                        {"readme.txt": README, "bin/app.exe": APP}, with_cabinet)
    kxe2e.write_ini(os.path.join(disk1, "setup.ini"),
                    f"[Startup]\nProduct=Web medium test\nProductGUID={PRODUCT_GUID}\n"
                    "AllUsers=0\n[Languages]\nDefault=0x0409\nSupported=0x0409\n")
    shutil.copy(os.path.join(os.environ["KX_SOURCE_DIR"], "resources", "0x0409.ini"), disk1)
    shutil.copy(ENGINE_DLL, os.path.join(disk1, "KXSetup.dll"))
    # The engine reads neither; a web medium still carries both.
    for name in ("layout.bin", "setup.inx"):
        with open(os.path.join(disk1, name), "wb") as f:
            f.write(b"\0" * 64)


def prefix_root():
    return os.environ.get("KX_WINEPREFIX") or os.path.join(
        os.environ["KX_SOURCE_DIR"], "build", "wineprefix")


def files_with_secret(folders, since):
    """Files under `folders` changed since `since` whose bytes hold the
    password in UTF-8 or UTF-16LE."""
    needles = [PASSWORD.encode(), PASSWORD.encode("utf-16-le")]
    found = []
    for folder in folders:
        for base, _, names in os.walk(folder):
            for name in names:
                path = os.path.join(base, name)
                try:
                    if os.path.getmtime(path) < since:
                        continue
                    with open(path, "rb") as f:
                        data = f.read()
                except OSError:
                    continue
                if any(n in data for n in needles):
                    found.append(path)
    return found


def read_trace(path):
    p = subprocess.run([TRACE_READER, "--records", path], capture_output=True)
    return p.stdout.decode("latin-1") if p.returncode == 0 else ""


def journal(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return f.read().splitlines()


def arg(lines, call, name):
    for line in lines:
        if line.split(" ", 1)[0] == call:
            for part in line.split(" ")[1:]:
                if part.startswith(name + "="):
                    return part[len(name) + 1:]
    return None


def run(work, url, tag):
    """Runs a bare launcher on `url` with the trace and the verbose log on;
    returns (exit code, journal lines, trace text, folder of the logs)."""
    logs = os.path.join(work, "logs-" + tag)
    os.makedirs(logs)
    exe = os.path.join(work, "bare-" + tag, "setup.exe")
    os.makedirs(os.path.dirname(exe))
    shutil.copy(kxe2e.SETUP_EXE, exe)
    trace = os.path.join(logs, "trace.bin")
    saved_trace = os.path.join(work, "kxlogit.reg")
    saved_verbose = os.path.join(work, "verbose.reg")
    had_trace = reg("export", TRACE_SWITCH, kxe2e.win_path(saved_trace), "/y") == 0
    had_verbose = reg("export", VERBOSE_KEY, kxe2e.win_path(saved_verbose), "/y") == 0
    env = {"KX_ENGINE_JOURNAL": kxe2e.win_path(os.path.join(logs, "journal.txt"))}
    try:
        reg("delete", TRACE_SWITCH, "/f")
        reg("add", TRACE_SWITCH, "/v", "FileNamePath", "/d", kxe2e.win_path(trace), "/f")
        reg("add", VERBOSE_KEY, "/v", "DoVerboseLogging", "/t", "REG_DWORD", "/d", "1", "/f")
        reg("add", VERBOSE_KEY, "/v", "VerboseLogPath", "/d", kxe2e.win_path(logs) + "\\", "/f")
        result_file = kxe2e.win_path(os.path.join(logs, "setup.log"))
        code = kxe2e.run_setup(exe, f'/s -f2"{result_file}" -installfromweb:"{url}"', env=env)
    finally:
        reg("delete", TRACE_SWITCH, "/f")
        reg("delete", VERBOSE_KEY, "/v", "DoVerboseLogging", "/f")
        reg("delete", VERBOSE_KEY, "/v", "VerboseLogPath", "/f")
        if had_trace:
            reg("import", kxe2e.win_path(saved_trace))
        if had_verbose:
            reg("import", kxe2e.win_path(saved_verbose))
    return code, journal(os.path.join(logs, "journal.txt")), read_trace(trace), logs


def leak_check(c, work, logs, since, what):
    user_folder = os.path.join(prefix_root(), "drive_c", "users")
    scanned = [work, user_folder]
    # Every file counts, the test engine's journal included; only what the
    # server serves is left out.
    leaks = [p for p in files_with_secret(scanned, since)
             if not p.startswith(os.path.join(work, "www"))]
    c.expect(not leaks, f"{what}: no file the run wrote holds the password ({leaks})")


def main():
    c = kxe2e.Checks()
    if not ENGINE_DLL or not TRACE_READER:
        print("FAIL KX_ENGINE_DLL and KX_TRACE_READER must be set")
        raise SystemExit(1)
    work = tempfile.mkdtemp(prefix="kxweb")
    install = os.path.join(work, "installed")
    www = os.path.join(work, "www")
    write_medium(os.path.join(www, "good", "Disk1"), install)
    write_medium(os.path.join(www, "nocab", "Disk1"), install, with_cabinet=False)
    server = Server(www, work)
    try:
        since = time.time() - 1
        url = f"http://{USER}:{PASSWORD}@127.0.0.1:{server.port}/files/good/Disk1"
        code, lines, trace, logs = run(work, url, "good")
        c.expect(code == 0, f"the web medium installs (exit {code})")
        files = kxpayload.tree(install) if os.path.isdir(install) else {}
        c.expect(files.get("readme.txt") == README and files.get("bin\\app.exe") == APP,
                 f"the cabinet's files are installed ({sorted(files)})")
        header = arg(lines, "OpenCabinet", "header") or ""
        c.expect(header.endswith(f"127.0.0.1:{server.port}/files/good/Disk1/data1.hdr"),
                 f"the header is the medium's address joined with '/' ({header!r})")
        c.expect(arg(lines, "OpenCabinet", "user") == USER and
                 arg(lines, "OpenCabinet", "password") == "***",
                 "the connection's credentials reach the cabinet opening "
                 f"({[x for x in lines if x.startswith('OpenCabinet')]})")
        webcache = arg(lines, "OpenCabinet", "webcache") or ""
        c.expect(webcache.lower().startswith("c:\\"),
                 f"the temporary folder is the web cache ({webcache!r})")
        left = os.path.join(prefix_root(), "drive_c", *webcache[3:].strip("\\").split("\\"))
        c.expect(webcache and not os.path.exists(left),
                 f"the downloaded files went with the temporary folder ({left})")
        requests = server.requests()
        fetched = {r["path"].rsplit("/", 1)[-1] for r in requests
                   if r["authorization"] == EXPECTED_AUTH}
        for name in ("setup.ini", "0x0409.ini", "KXSetup.dll", "layout.bin", "data1.hdr",
                     "data1.cab", "setup.inx"):
            c.expect(name in fetched, f"{name} was fetched with the credentials")
        c.expect(all(r["authorization"] in (None, EXPECTED_AUTH) for r in requests),
                 "every Authorization sent is the medium's")
        c.expect(all("\\" not in r["path"] for r in requests), "no backslash reached the server")
        c.expect("OpenCABBegin" in trace and PASSWORD not in trace,
                 "the trace records the cabinet opening without the password")
        leak_check(c, work, logs, since, "installed run")
        kxe2e.run_windows(["reg", "delete", UNINSTALL, "/f"])
        shutil.rmtree(install, ignore_errors=True)

        since = time.time() - 1
        url = f"http://{USER}:{PASSWORD}@127.0.0.1:{server.port}/files/nocab/Disk1"
        code, lines, trace, logs = run(work, url, "nocab")
        c.expect(code == GENERAL_FAILURE, f"a missing data1.cab fails the run ({code})")
        c.expect(NOT_FOUND in trace.lower(),
                 f"the trace names the HTTP 404 code {NOT_FOUND}")
        log = ""
        if os.path.exists(os.path.join(logs, "setup.log")):
            with open(os.path.join(logs, "setup.log"), "rb") as f:
                raw = f.read()
            log = raw.decode("utf-16") if raw[:2] == b"\xff\xfe" else raw.decode("latin-1")
        c.expect(f"ResultCode={GENERAL_FAILURE}" in log and "/nocab/Disk1/data1.cab" in log and
                 NOT_FOUND in log.lower(), f"setup.log names the file and the code ({log!r})")
        c.expect(not os.path.isdir(install), "nothing was installed")
        leak_check(c, work, logs, since, "failed run")
    finally:
        server.close()
        kxe2e.run_windows(["reg", "delete", UNINSTALL, "/f"])
        shutil.rmtree(work, ignore_errors=True)
    c.exit()


if __name__ == "__main__":
    main()
