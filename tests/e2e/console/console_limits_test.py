"""displayoutput-console against clients that are slow, huge or many, on the real system: a good
request is still answered within a second, the slow ones are cut off at their deadlines, and a flood
of header lines costs the console no memory to speak of."""

import http.client
import os
import selectors
import socket
import sys
import threading
import time
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from console_system import ConsoleSystem, wait_until  # noqa: E402

SLOW_CLIENTS = 20
GOOD_ANSWER_S = 1.0
# The console cuts off a head that is not whole 5 s after the connection began to wait for it.
DEADLINE_S = 5.0
RSS_GROWTH_LIMIT = 64 << 20


def timed_get(port, path="/api/state"):
    """The status of a GET and the seconds it took from connecting to the whole answer."""
    begun = time.monotonic()
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    try:
        connection.request("GET", path, headers={"Host": f"127.0.0.1:{port}"})
        answer = connection.getresponse()
        answer.read()
        return answer.status, time.monotonic() - begun
    finally:
        connection.close()


def bytes_of(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    raise RuntimeError(f"no {field} for {pid}")


class SlowClients:
    """Clients driven from one thread: each sends its opening bytes, then one more piece a
    second, and keeps what the console answers. Sockets the console closes are kept closed."""

    def __init__(self, port):
        self.port = port
        self.clients = []  # [socket, first bytes, piece, answer bytes, closed]
        self.selector = selectors.DefaultSelector()
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)

    def add(self, first, piece):
        s = socket.create_connection(("127.0.0.1", self.port), timeout=5)
        s.sendall(first)
        s.setblocking(False)
        client = [s, first, piece, b"", False]
        self.clients.append(client)
        self.selector.register(s, selectors.EVENT_READ, client)

    def start(self):
        self.thread.start()
        return self

    def _run(self):
        next_piece = time.monotonic() + 1.0
        while not self.stopping.is_set():
            for key, _ in self.selector.select(timeout=0.05):
                client = key.data
                try:
                    data = client[0].recv(65536)
                except (BlockingIOError, InterruptedError):
                    continue
                except OSError:
                    data = b""
                if data:
                    client[3] += data
                else:
                    client[4] = True
                    self.selector.unregister(client[0])
            if time.monotonic() >= next_piece:
                next_piece += 1.0
                for client in self.clients:
                    if not client[4]:
                        try:
                            client[0].send(client[2])
                        except OSError:
                            pass

    def answers(self, first):
        """The answers, so far, of the clients that began with first, and whether each is closed."""
        return [(c[3], c[4]) for c in self.clients if c[1] == first]

    def stop(self):
        self.stopping.set()
        self.thread.join(timeout=10)
        for client in self.clients:
            client[0].close()


def flood(port, lines, answers):
    """One GET with lines header lines, sent as fast as the console takes them; the console's
    answer (if any) goes to answers."""
    s = socket.create_connection(("127.0.0.1", port), timeout=30)
    try:
        s.sendall(f"GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n".encode())
        block = b"".join(b"X-Flood-%07d: v\r\n" % i for i in range(10000))
        try:
            for _ in range(lines // 10000):
                s.sendall(block)
            s.sendall(b"\r\n")
        except OSError:
            pass  # refused before the end
        try:
            answers.append(s.recv(4096))
        except OSError:
            answers.append(b"")
    finally:
        s.close()


class ConsoleLimitsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.system = ConsoleSystem().start()
        cls.port = cls.system.port

    @classmethod
    def tearDownClass(cls):
        cls.system.stop()

    def test_a_good_request_is_answered_while_slow_and_idle_clients_go_on(self):
        host = f"Host: 127.0.0.1:{self.port}\r\n".encode()
        slow_head = b"GET /api/state HTTP/1.1\r\n" + host
        huge_post = (b"POST /api/call HTTP/1.1\r\n" + host +
                     b"Content-Type: application/json\r\nContent-Length: 1073741824\r\n\r\n")
        slow_body = (b"POST /api/call HTTP/1.1\r\n" + host +
                     b"Content-Type: application/json\r\nContent-Length: 10000\r\n\r\n")
        clients = SlowClients(self.port)
        idle = []
        try:
            # Connections that never send a byte: more than the console keeps for one client
            # (from 127.0.0.1) and in all (from four other loopback addresses). The newcomers
            # after them take the place of those that waited longest.
            for source in ["127.0.0.1"] * 100 + ["127.0.0.2", "127.0.0.3", "127.0.0.4",
                                                  "127.0.0.5"] * 60:
                idle.append(socket.create_connection(("127.0.0.1", self.port), timeout=5,
                                                     source_address=(source, 0)))
            for _ in range(SLOW_CLIENTS):
                clients.add(slow_head, b"X-Slow: 1\r\n")
                clients.add(huge_post, b"x" * 1024)
            for _ in range(2):
                clients.add(slow_body, b"x" * 1024)
            clients.start()

            for _ in range(5):
                status, took = timed_get(self.port)
                self.assertEqual(status, 200)
                self.assertLess(took, GOOD_ANSWER_S, "a good request waited behind slow clients")
                time.sleep(0.2)

            # The 1 GiB claims are refused as soon as their heads are read.
            for answer, _ in clients.answers(huge_post):
                self.assertTrue(answer.startswith(b"HTTP/1.1 413 "), answer[:80])
            # Heads and bodies that never end are cut off at their deadlines.
            def cut_off(first):
                answers = clients.answers(first)
                return all(closed for _, closed in answers) and answers
            for first in (slow_head, slow_body):
                for answer, _ in wait_until(lambda: cut_off(first), DEADLINE_S * 3,
                                            "the slow clients to be cut off"):
                    self.assertTrue(answer.startswith(b"HTTP/1.1 408 "), answer[:80])
        finally:
            clients.stop()
            for s in idle:
                s.close()
        self.assertEqual(timed_get(self.port)[0], 200)

    def test_header_floods_are_refused_as_they_arrive_and_cost_little_memory(self):
        pid = self.system.console_process().pid
        self.assertEqual(timed_get(self.port)[0], 200)
        idle = bytes_of(pid, "VmRSS")
        answers = []
        floods = [threading.Thread(target=flood, args=(self.port, 1_000_000, answers))
                  for _ in range(2)]
        for t in floods:
            t.start()
        for t in floods:
            t.join(timeout=60)
        self.assertLess(bytes_of(pid, "VmHWM") - idle, RSS_GROWTH_LIMIT)
        self.assertEqual(len(answers), 2)
        for answer in answers:
            self.assertTrue(answer.startswith(b"HTTP/1.1 431 "), answer[:80])
        self.assertEqual(timed_get(self.port)[0], 200)


if __name__ == "__main__":
    unittest.main()
