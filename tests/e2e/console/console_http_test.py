"""displayoutput-console over plain HTTP, against the real system: it listens on 127.0.0.1 only,
refuses what a page of another site could make a browser send, and serves the same state and calls
as displayoutputctl."""

import http.client
import json
import os
import re
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from console_system import ConsoleSystem, program, wait_until  # noqa: E402


def request(port, method, path, headers=None, body=None, host=True):
    """The status, headers and body of one request with exactly these headers."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    try:
        connection.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
        if host:
            connection.putheader("Host", f"127.0.0.1:{port}")
        for name, value in (headers or {}).items():
            connection.putheader(name, value)
        data = body.encode() if isinstance(body, str) else body
        if data is not None:
            connection.putheader("Content-Length", str(len(data)))
        connection.endheaders(data)
        answer = connection.getresponse()
        return answer.status, dict(answer.getheaders()), answer.read()
    finally:
        connection.close()


def listening_sockets(port):
    """(family, address) of every listening TCP socket on port, from /proc/net."""
    found = []
    for family in ("tcp", "tcp6"):
        try:
            with open(f"/proc/net/{family}") as f:
                lines = f.readlines()[1:]
        except FileNotFoundError:
            continue
        for line in lines:
            fields = line.split()
            address, local_port = fields[1].split(":")
            if fields[3] == "0A" and int(local_port, 16) == port:
                found.append((family, address))
    return found


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ConsoleHttpTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.system = ConsoleSystem().start()

    @classmethod
    def tearDownClass(cls):
        cls.system.stop()

    def call(self, operation, *args, content_type="application/json", origin=None):
        headers = {"Content-Type": content_type}
        if origin:
            headers["Origin"] = origin
        return request(self.system.port, "POST", "/api/call", headers,
                       json.dumps({"operation": operation, "args": list(args)}))

    def test_listens_on_127_0_0_1_only_on_the_port_it_prints(self):
        port = self.system.port
        self.assertTrue(self.system.url.startswith("http://127.0.0.1:"))
        self.assertEqual(listening_sockets(port), [("tcp", "0100007F")])

        chosen = free_port()
        other = subprocess.run([program("DISPLAYOUTPUT_CONSOLE"), "--port", str(port)],
                               env=self.system.env, capture_output=True, text=True, timeout=30)
        self.assertEqual(other.returncode, 1, other.stderr)
        self.assertIn(f"127.0.0.1:{port}", other.stderr)
        with subprocess.Popen([program("DISPLAYOUTPUT_CONSOLE"), "--port", str(chosen)],
                              env=self.system.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True) as console:
            try:
                self.assertEqual(console.stdout.readline(), f"http://127.0.0.1:{chosen}/\n")
                self.assertEqual(listening_sockets(chosen), [("tcp", "0100007F")])
                self.assertEqual(request(chosen, "GET", "/api/controls")[0], 200)
            finally:
                console.terminate()
                console.wait(timeout=10)

    def test_refuses_what_another_site_could_make_a_browser_send(self):
        port = self.system.port
        before = self.system.ctl("getColorTemperature", "0")["result"]
        own = f"http://127.0.0.1:{port}"
        cases = [
            ("no Host", "GET", "/api/state", {}, None, False, 403),
            ("another name (DNS rebinding)", "GET", "/api/state",
             {"Host": f"attacker.example:{port}"}, None, False, 403),
            ("another port", "GET", "/", {"Host": f"127.0.0.1:{port + 1}"}, None, False, 403),
            ("two Hosts", "GET", "/api/state", {"Host": f"127.0.0.1:{port}"}, None, True, 400),
            ("another origin", "GET", "/api/state", {"Origin": "http://attacker.example"}, None,
             True, 403),
            ("an image of another page", "GET", "/panel.png", {"Sec-Fetch-Site": "cross-site"},
             None, True, 403),
            ("a cross-site form", "POST", "/api/call",
             {"Content-Type": "application/x-www-form-urlencoded", "Origin": own},
             "operation=setColorTemperature&args=0&args=90", True, 415),
            ("a simple cross-site request", "POST", "/api/call",
             {"Content-Type": "text/plain", "Origin": "http://attacker.example"},
             '{"operation": "setColorTemperature", "args": [0, 90]}', True, 403),
            ("JSON from another origin", "POST", "/api/call",
             {"Content-Type": "application/json", "Origin": "null"},
             '{"operation": "setColorTemperature", "args": [0, 90]}', True, 403),
            ("a body over the limit", "POST", "/api/call", {"Content-Type": "application/json"},
             " " * (17 << 10), True, 413),
            ("another method", "PUT", "/api/call", {"Content-Type": "application/json"}, "{}",
             True, 405),
        ]
        for what, method, path, headers, body, host, status in cases:
            with self.subTest(what):
                got, _, text = request(port, method, path, headers, body, host)
                self.assertEqual(got, status, text)
                answer = json.loads(text)
                self.assertFalse(answer["ok"])
                self.assertTrue(answer["error"])
        self.assertEqual(self.system.ctl("getColorTemperature", "0")["result"], before)
        # The same request addressed as its own page sends it is served.
        for host in (f"127.0.0.1:{port}", f"localhost:{port}"):
            status, _, text = request(port, "GET", "/api/controls",
                                      {"Host": host, "Origin": f"http://{host}",
                                       "Sec-Fetch-Site": "same-origin"}, host=False)
            self.assertEqual(status, 200, text)

    def test_shows_the_dump_and_makes_the_calls_of_displayoutputctl(self):
        self.assertEqual(self.system.get_json("/api/state"), self.system.ctl("dump"))

        status, _, text = self.call("setEnhanceComponent", 0, "ENHANCE_BRIGHT", 63,
                                    origin=f"http://localhost:{self.system.port}")
        self.assertEqual(status, 200, text)
        answer = json.loads(text)
        self.assertEqual(answer["result"], 0)
        self.assertEqual(answer["args"], {"display": 0, "type": 1, "value": 63})
        self.assertEqual(
            self.system.ctl("getEnhanceComponent", "0", "ENHANCE_BRIGHT")["result"], 63)

        status, _, text = self.call("getColorTemperature", 0)
        self.assertEqual(status, 400, text)
        status, _, text = self.call("setDisplayOutputPixelFormat", 0, "PIXEL_FORMAT_NOPE")
        self.assertEqual(status, 400, text)
        self.assertIn("PIXEL_FORMAT_NOPE", json.loads(text)["error"])
        # The page has no command line to show the usage of.
        self.assertNotIn("usage", json.loads(text)["error"])
        self.assertEqual(self.system.get_json("/api/service"), {"ok": True})

    def test_a_refusal_carries_its_cause(self):
        self.assertEqual(json.loads(self.call("setBlackWhiteMode", 0, True)[2])["result"], 0)
        try:
            status, _, text = self.call("setEnhanceComponent", 0, "ENHANCE_SATURATION", 80)
            self.assertEqual(status, 200, text)
            answer = json.loads(text)
            self.assertEqual(answer["result"], -1)
            self.assertEqual(answer["cause"], "blackWhiteMode", text)
            self.assertIn("black-white", answer["reason"])
        finally:
            self.call("setBlackWhiteMode", 0, False)

    def test_page_and_picture_come_from_the_console_alone(self):
        status, headers, page = request(self.system.port, "GET", "/")
        self.assertEqual(status, 200)
        self.assertIn("default-src 'none'", headers["Content-Security-Policy"])
        self.assertIn("frame-ancestors 'none'", headers["Content-Security-Policy"])
        self.assertIn(b'src="console.js"', page)

        first = self.system.get_json("/api/panel")["version"]
        hal = self.system.get_json("/api/state?hal=1")["hal"]
        self.assertTrue(hal["ok"], hal)
        self.assertTrue(hal["text"])
        status, headers, picture = request(self.system.port, "GET", "/panel.png?v=x")
        self.assertEqual(status, 200)
        self.assertEqual(headers["Content-Type"], "image/png")
        self.assertTrue(picture.startswith(b"\x89PNG\r\n\x1a\n"))
        self.assertEqual(self.system.ctl("setDisplay3DMode", "0", "1", "0")["result"], 0)
        # Asked for the picture after the first, the console answers once there is a new one.
        after = "/api/panel?after=" + urllib.parse.quote(first)
        wait_until(lambda: self.system.get_json(after)["version"] != first,
                   what="a new picture after setDisplay3DMode")
        self.assertEqual(self.system.ctl("setDisplay3DMode", "0", "0", "0")["result"], 0)

    def test_zz_stops_on_sigterm(self):
        console = self.system.console_process()
        console.terminate()
        self.assertEqual(console.wait(timeout=10), 0, self.system.logs())
        self.assertEqual(listening_sockets(self.system.port), [])


class RunScriptConsoleTest(unittest.TestCase):
    """scripts/run --console starts the console with the others, prints its URL in the banner and
    stops it with them."""

    def read_until(self, script, pattern, timeout_s=60):
        text = ""
        deadline = time.monotonic() + timeout_s
        while not re.search(pattern, text):
            left = deadline - time.monotonic()
            self.assertGreater(left, 0, f"no {pattern!r} in:\n{text}")
            ready, _, _ = select.select([script.stdout], [], [], left)
            if ready:
                chunk = os.read(script.stdout.fileno(), 4096).decode(errors="replace")
                self.assertTrue(chunk, f"scripts/run ended before {pattern!r}:\n{text}")
                text += chunk
        return text

    def test_the_banner_names_the_console_and_ctrl_c_stops_it_too(self):
        with tempfile.TemporaryDirectory(prefix="do-console-run-") as state:
            os.chmod(state, 0o700)
            env = {k: v for k, v in os.environ.items()
                   if not k.startswith("HOST_") and k != "ANDROID_LOG_TAGS"}
            env["ANDROID_LOG_TAGS"] = "*:w"
            script = subprocess.Popen(
                [os.environ["RUN_SCRIPT"], "--console", "--build-dir", os.environ["BUILD_DIR"],
                 "--state-dir", state], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                stderr=subprocess.DEVNULL, start_new_session=True,
                # Ctrl-C as a terminal sends it; a child of a script may have inherited it ignored.
                preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
            try:
                banner = self.read_until(script, r"Ctrl-C stops all three")
                url = re.search(r"\nConsole: (http://127\.0\.0\.1:(\d+)/) ", banner)
                self.assertIsNotNone(url, banner)
                with urllib.request.urlopen(url.group(1) + "api/panel", timeout=10) as answer:
                    panel = json.load(answer)
                self.assertEqual(panel.get("configured"), True)
                self.assertIn("version", panel, panel)
                with urllib.request.urlopen(url.group(1) + "api/state", timeout=10) as answer:
                    self.assertTrue(json.load(answer)["ok"])
                pids = [int(p) for p in re.findall(r"\(pid (\d+)\)", open(
                    os.path.join(state, "run.pid")).read())]
                self.assertEqual(len(pids), 4)
                script.send_signal(signal.SIGINT)
                self.assertEqual(script.wait(timeout=30), 130)
            finally:
                if script.poll() is None:
                    os.killpg(script.pid, signal.SIGKILL)
                    script.wait(timeout=10)
                script.stdout.close()
            for pid in pids:
                self.assertFalse(os.path.exists(f"/proc/{pid}"), pid)
            self.assertEqual(listening_sockets(int(url.group(2))), [])
            self.assertFalse(os.path.exists(os.path.join(state, "console.url")))


if __name__ == "__main__":
    unittest.main()
