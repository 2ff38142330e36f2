"""The real system for the console's end-to-end tests: composer-host drawing its panel to a PNG,
displayoutputd, and displayoutput-console showing both, each a process of its own on a fresh
registry and property store. The programs come from the environment the build sets:
DISPLAYOUTPUT_CONSOLE, COMPOSER_HOST, DISPLAYOUTPUTD and DISPLAYOUTPUTCTL. Every wait is bounded."""

import json
import os
import shutil
import signal
import stat
import subprocess
import tempfile
import time
import urllib.request

START_TIMEOUT_S = 20.0
POLL_S = 0.02


def wait_until(predicate, timeout_s=10.0, what="a condition"):
    """Polls predicate until it gives a true value, which it returns; raises after timeout_s."""
    deadline = time.monotonic() + timeout_s
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"{what} did not happen within {timeout_s} s")
        time.sleep(POLL_S)


def program(variable):
    path = os.environ.get(variable)
    if not path or not os.access(path, os.X_OK):
        raise RuntimeError(f"{variable} must name the built program (the build's ctest sets it)")
    return path


class ConsoleSystem:
    def __init__(self, composer_flags=()):
        self.composer_flags = list(composer_flags)
        self.root = tempfile.mkdtemp(prefix="do-console-")
        os.chmod(self.root, 0o700)
        self.registry = os.path.join(self.root, "registry")
        self.properties = os.path.join(self.root, "properties")
        for d in (self.registry, self.properties):
            os.mkdir(d, 0o700)
        self.snapshot = os.path.join(self.root, "panel.png")
        self.url_file = os.path.join(self.root, "console.url")
        self.env = dict(os.environ)
        self.env.update(HOST_SERVICE_DIR=self.registry, HOST_PROPERTY_DIR=self.properties,
                        HOST_HIDL_WAIT_MS="5000", ANDROID_LOG_TAGS="*:i")
        self.processes = {}
        self.url = None
        self.port = None

    def _spawn(self, name, args):
        log = open(os.path.join(self.root, name + ".log"), "ab")
        self.processes[name] = (subprocess.Popen(args, env=self.env, stdin=subprocess.DEVNULL,
                                                 stdout=log, stderr=subprocess.STDOUT), log)

    def _alive(self, name):
        return self.processes[name][0].poll() is None

    def _wait_while_alive(self, name, predicate, what):
        def check():
            if not self._alive(name):
                raise RuntimeError(f"{name} exited before {what}:\n{self.logs()}")
            return predicate()
        return wait_until(check, START_TIMEOUT_S, what)

    def start(self):
        try:
            self._spawn("composer-host", [program("COMPOSER_HOST"), "--snapshot", self.snapshot]
                        + self.composer_flags)
            self._wait_while_alive("composer-host", self._registered, "composer-host registered")
            self._spawn("displayoutputd", [program("DISPLAYOUTPUTD")])
            self._wait_while_alive("displayoutputd", lambda: self.ctl_status("version") == 0,
                                   "displayoutputd answered")
            self._spawn("console", [program("DISPLAYOUTPUT_CONSOLE"), "--snapshot", self.snapshot,
                                    "--url-file", self.url_file])
            self.url = self._wait_while_alive("console", self._read_url, "the console's URL")
            self.port = int(self.url.rstrip("/").rsplit(":", 1)[1])
        except BaseException:
            self.stop()
            raise
        return self

    def stop_service(self):
        """Ends displayoutputd (SIGTERM) and waits for it."""
        process, log = self.processes.pop("displayoutputd")
        process.send_signal(signal.SIGTERM)
        process.wait(timeout=10)
        log.close()

    def start_service(self):
        """Starts displayoutputd again and waits until it answers."""
        self._spawn("displayoutputd", [program("DISPLAYOUTPUTD")])
        self._wait_while_alive("displayoutputd", lambda: self.ctl_status("version") == 0,
                               "displayoutputd answered")

    def _registered(self):
        with os.scandir(self.registry) as entries:
            return any(stat.S_ISSOCK(e.stat().st_mode) for e in entries)

    def _read_url(self):
        try:
            with open(self.url_file) as f:
                text = f.read()
        except FileNotFoundError:
            return None
        return text.strip() if text.endswith("\n") else None

    def ctl_status(self, *args):
        return subprocess.run([program("DISPLAYOUTPUTCTL"), "--wait-ms", "0", *args], env=self.env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=30).returncode

    def ctl(self, *args):
        """What `displayoutputctl --json ARGS` answers, as an object."""
        done = subprocess.run([program("DISPLAYOUTPUTCTL"), "--json", *args], env=self.env,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=30)
        return json.loads(done.stdout)

    def get_json(self, path):
        with urllib.request.urlopen(self.url.rstrip("/") + path, timeout=10) as answer:
            return json.load(answer)

    def console_process(self):
        return self.processes["console"][0]

    def logs(self):
        text = []
        for name, (_, log) in self.processes.items():
            log.flush()
            with open(log.name, errors="replace") as f:
                text.append(f"--- {name}\n{f.read()[-4000:]}")
        return "\n".join(text)

    def stop(self):
        for name in ("console", "displayoutputd", "composer-host"):
            if name not in self.processes:
                continue
            process, log = self.processes[name]
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(timeout=10)
            log.close()
        shutil.rmtree(self.root, ignore_errors=True)
