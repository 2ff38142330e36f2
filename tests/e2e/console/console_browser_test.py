"""displayoutput-console in a real headless Chromium, driven by Selenium, against the real system:
the page's controls reach the service as its calls, and the panel picture it shows follows them.
Skips (exit status 77) only when Chromium, ChromeDriver or Selenium is not installed; CHROMIUM and
CHROMEDRIVER may name the programs, else they are looked up on PATH."""

import json
import os
import shutil
import struct
import sys
import tempfile
import time
import unittest
import zlib

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from console_system import ConsoleSystem, wait_until  # noqa: E402

SKIP = 77
WAIT_S = 10.0
# The header follows the service within 2 s; the bound leaves room for a loaded machine.
SERVICE_SHOWN_S = 3.0
PUSH_SAMPLES = 40
# Key press to the new picture in the page. The goal on a developer's machine is a p99 of 50 ms
# (scripts/bench reports it against that); the test's bound is looser, for a loaded CI machine.
PUSH_P99_BOUND_MS = float(os.environ.get("CONSOLE_PUSH_P99_MS", "100"))
# Debian installs Selenium (python3-selenium) for its own interpreter.
SYSTEM_PYTHON = "/usr/bin/python3"

# Where the test card's patches lie, as fractions of the picture's width and height.
WHITE_BAR = (1 / 16, 0.25)
COLOUR_BARS = [(3 / 16, 0.25), (5 / 16, 0.25), (7 / 16, 0.25), (9 / 16, 0.25)]
SKIN_TONES = [(1 / 12, 0.77), (5 / 12, 0.77)]

# Reads the picture the page shows through a canvas: the mean colour of a 5x5 patch at each point
# asked for, and the lit extent of the skin-tone row and of a column through the noise patch
# (skipping the 1-pixel outline of the full raster), which is the visible area.
READ_PICTURE = """
const points = arguments[0];
const img = document.getElementById("panel");
if (!img.complete || !img.naturalWidth || !img.dataset.version) return null;
const w = img.naturalWidth, h = img.naturalHeight;
const canvas = document.createElement("canvas");
canvas.width = w;
canvas.height = h;
const g = canvas.getContext("2d", { willReadFrequently: true });
g.drawImage(img, 0, 0);
const data = g.getImageData(0, 0, w, h).data;
const at = (x, y) => { const i = (y * w + x) * 4; return [data[i], data[i + 1], data[i + 2]]; };
const mean = ([fx, fy]) => {
  const cx = Math.floor(fx * w), cy = Math.floor(fy * h), sum = [0, 0, 0];
  for (let y = cy - 2; y <= cy + 2; y++) {
    for (let x = cx - 2; x <= cx + 2; x++) at(x, y).forEach((v, c) => { sum[c] += v; });
  }
  return sum.map((v) => v / 25);
};
const lit = (p) => Math.max(...p) > 20;
const row = Math.floor(0.77 * h), column = Math.floor(0.75 * w);
let left = null, right = null, top = null, bottom = null;
for (let x = 1; x < w - 1; x++) if (lit(at(x, row))) { if (left === null) left = x; right = x; }
for (let y = 1; y < h - 1; y++) if (lit(at(column, y))) { if (top === null) top = y; bottom = y; }
return { version: img.dataset.version, width: w, height: h, samples: points.map(mean),
         visible: { width: right - left + 1, height: bottom - top + 1 } };
"""


# Anything of the page that runs past the window or over its neighbour: the page's width, every
# state row's label and value, every control's parts.
LAYOUT_FAULTS = """
const faults = [];
const width = document.documentElement.clientWidth;
if (document.documentElement.scrollWidth > width) {
  faults.push(`page ${document.documentElement.scrollWidth} px wide in ${width} px`);
}
const overflows = (e) => e.scrollWidth > e.clientWidth + 1;
const overlap = (a, b) => a.right > b.left + 0.5 && b.right > a.left + 0.5 &&
    a.bottom > b.top + 0.5 && b.bottom > a.top + 0.5;
for (const row of document.querySelectorAll("#state tr")) {
  const [label, value] = row.cells;
  if (overflows(label) || overflows(value)) faults.push(`state row ${row.id} overflows`);
}
for (const box of document.querySelectorAll(".control")) {
  const r = box.getBoundingClientRect();
  if (r.right > width + 0.5) faults.push(`${box.id} ends at ${r.right} px`);
  const parts = [...box.querySelectorAll(".name, label, .result")]
      .filter((e) => e.offsetParent).map((e) => [e, e.getBoundingClientRect()]);
  for (let i = 0; i < parts.length; i++) {
    for (let j = i + 1; j < parts.length; j++) {
      if (parts[i][0].contains(parts[j][0]) || parts[j][0].contains(parts[i][0])) continue;
      if (overlap(parts[i][1], parts[j][1])) faults.push(`${box.id}: parts overlap`);
    }
  }
}
const left = document.getElementById("left").getBoundingClientRect();
const right = document.getElementById("right").getBoundingClientRect();
return { faults, columns: Math.abs(left.left - right.left) < 1 ? 1 : 2 };
"""

# Times, in the page's own clock, each key press on an element and each picture it loads.
WATCH_PUSH = """
const slider = document.getElementById(arguments[0]);
const img = document.getElementById("panel");
window.pushTimes = { presses: [], pictures: [] };
slider.addEventListener("keydown", () => pushTimes.presses.push(performance.now()), true);
img.addEventListener("load", () => pushTimes.pictures.push(performance.now()));
"""


def percentile(values, p):
    """The nearest-rank percentile p of values."""
    ordered = sorted(values)
    return ordered[max(0, min(len(ordered) - 1, int(-(-p * len(ordered) // 100)) - 1))]


def linear(code):
    """sRGB code value 0-255 to linear light 0-1 (IEC 61966-2-1)."""
    v = code / 255
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4


def spread_against(sample, white):
    """How far a patch is from grey on a panel of that white: the range of its channels in linear
    light, each relative to the white's (0 for a grey of any level)."""
    ratios = [linear(s) / max(linear(w), 1e-6) for s, w in zip(sample, white)]
    return max(ratios) - min(ratios)


def smaller_png(data):
    """The same PNG with its pixels compressed harder (the browser favours speed), and only the
    chunks that draw it."""
    chunks, pos, pixels = [], 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IDAT":
            pixels += body
        elif kind in (b"IHDR", b"PLTE"):
            chunks.append((kind, body))
        pos += 12 + length
    chunks.append((b"IDAT", zlib.compress(zlib.decompress(pixels), 9)))
    chunks.append((b"IEND", b""))
    out = data[:8]
    for kind, body in chunks:
        out += struct.pack(">I", len(body)) + kind + body
        out += struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    return out if len(out) < len(data) else data


def find_program(variable, *names):
    """The program that variable names, else the first of names on PATH; None when not there."""
    if os.environ.get(variable):
        path = os.environ[variable]
        return path if os.access(path, os.X_OK) else None
    return next((p for p in map(shutil.which, names) if p), None)


def browser_programs():
    return (find_program("CHROMIUM", "chromium", "chromium-browser"),
            find_program("CHROMEDRIVER", "chromedriver"))


class ConsoleBrowserTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service

        cls.system = ConsoleSystem().start()
        cls.profile = tempfile.mkdtemp(prefix="do-console-chromium-")
        chromium, driver = browser_programs()
        options = webdriver.ChromeOptions()
        options.binary_location = chromium
        for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--window-size=1200,900", f"--user-data-dir={cls.profile}",
                     # Nothing but the console on loopback: no name is resolved, and any other
                     # address goes to a proxy port where nothing listens.
                     "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
                     "--proxy-server=127.0.0.1:9"):
            options.add_argument(flag)
        if os.geteuid() == 0:
            # Chromium's sandbox refuses to run as root.
            options.add_argument("--no-sandbox")
        try:
            cls.browser = webdriver.Chrome(service=Service(executable_path=driver),
                                           options=options)
        except BaseException:
            cls.system.stop()
            shutil.rmtree(cls.profile, ignore_errors=True)
            raise
        cls.browser.set_page_load_timeout(30)
        cls.browser.set_script_timeout(WAIT_S)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.system.stop()
        shutil.rmtree(cls.profile, ignore_errors=True)

    def element(self, element_id):
        from selenium.webdriver.common.by import By
        return self.browser.find_element(By.ID, element_id)

    def picture(self):
        return self.browser.execute_script(READ_PICTURE, [WHITE_BAR] + COLOUR_BARS + SKIN_TONES)

    def next_picture(self, after, condition, what):
        """The first picture the page shows after the one of version after that meets condition."""
        def ready():
            p = self.picture()
            return p if p and p["version"] != after["version"] and condition(p) else None
        return wait_until(ready, WAIT_S, what)

    def ctl(self, *args):
        return self.system.ctl(*args)["result"]

    def result_of(self, control):
        return wait_until(lambda: (lambda e: e.text if e.text not in ("", "...") else None)(
            self.element(f"result-{control}")), WAIT_S, f"the answer of {control}")

    def is_grey(self, p):
        white = p["samples"][0]
        return all(spread_against(s, white) < 0.06 for s in p["samples"][1:])

    def test_each_control_is_a_call_of_the_service_and_the_picture_follows(self):
        from selenium.webdriver.common.keys import Keys

        self.browser.get(self.system.url)
        wait_until(lambda: self.browser.execute_script("return document.body.dataset.ready"),
                   WAIT_S, "the page to load its controls and state")
        start = wait_until(self.picture, WAIT_S, "the first picture")
        white = start["samples"][0]

        # Colour temperature: the slider starts at the service's value and moving it warms the
        # white point (less blue against red).
        slider = self.element("input-setColorTemperature-value")
        number = self.element("number-setColorTemperature-value")
        wait_until(lambda: number.get_attribute("value") == str(self.ctl("getColorTemperature", "0")),
                   WAIT_S, "the slider to show the service's colour temperature")
        begun = time.monotonic()
        slider.send_keys(Keys.ARROW_RIGHT * 35)
        moved = int(slider.get_attribute("value"))
        self.assertEqual(moved, 60)
        wait_until(lambda: self.ctl("getColorTemperature", "0") == moved, WAIT_S,
                   "getColorTemperature to answer the slider's value")
        warm = self.next_picture(start, lambda p: p["samples"][0][2] / p["samples"][0][0] <
                                 0.95 * white[2] / white[0], "a warmer white point")
        print(f"colour temperature: picture changed {time.monotonic() - begun:.3f} s after the "
              f"first key press", flush=True)
        self.assertIn("-> 0 (ok)", self.result_of("setColorTemperature"))
        self.assertGreater(warm["samples"][0][0], warm["samples"][0][2])

        # Black-white mode: the picture turns grey on the panel's white, and saturation is locked
        # while it is on: the call is refused and its error shows beside its slider.
        self.assertFalse(self.is_grey(warm))
        self.element("input-setBlackWhiteMode-value").click()
        grey = self.next_picture(warm, self.is_grey, "a grey picture")
        self.assertTrue(self.system.ctl("getBlackWhiteMode", "0")["result"])
        self.assertEqual(self.ctl("getEnhanceComponent", "0", "ENHANCE_SATURATION"), 0)
        self.element("input-setEnhanceComponent.ENHANCE_SATURATION-value").send_keys(
            Keys.ARROW_RIGHT)
        refused = self.result_of("setEnhanceComponent.ENHANCE_SATURATION")
        self.assertIn("-> -1", refused)
        self.assertIn("error",
                      self.element("result-setEnhanceComponent.ENHANCE_SATURATION")
                      .get_attribute("class"))
        self.assertEqual(self.ctl("getEnhanceComponent", "0", "ENHANCE_SATURATION"), 0)
        self.element("input-setBlackWhiteMode-value").click()
        coloured = self.next_picture(grey, lambda p: not self.is_grey(p), "colour again")
        self.assertEqual(self.ctl("getEnhanceComponent", "0", "ENHANCE_SATURATION"), 50)

        # Margins: typed into the boxes beside the sliders, they shrink the visible area.
        for name, value in (("first", "90"), ("second", "95")):
            box = self.element(f"number-setDisplayMargin-{name}")
            box.send_keys(Keys.CONTROL, "a")
            box.send_keys(value, Keys.ENTER)
        wait_until(lambda: self.system.ctl("getDisplayMargin", "0")["result"] == [90, 95],
                   WAIT_S, "getDisplayMargin to answer 90, 95")
        full = coloured["visible"]
        self.assertEqual((full["width"], full["height"]),
                         (coloured["width"] - 2, coloured["height"] - 2))
        cut = self.next_picture(coloured, lambda p: p["visible"]["width"] < full["width"] and
                                p["visible"]["height"] < full["height"],
                                "a narrower and lower visible area")["visible"]
        self.assertAlmostEqual(cut["width"] / coloured["width"], 0.90, delta=0.02)
        self.assertAlmostEqual(cut["height"] / coloured["height"], 0.95, delta=0.02)

        self.save_screenshot()

    def open_page(self, width=1200):
        self.browser.set_window_size(width, 900)
        self.browser.get(self.system.url)
        wait_until(lambda: self.browser.execute_script("return document.body.dataset.ready"),
                   WAIT_S, "the page to load its controls and state")
        wait_until(self.picture, WAIT_S, "the first picture")

    def test_fits_every_width_in_one_column_below_900_px(self):
        for width, columns in ((800, 1), (1280, 2), (1920, 2)):
            self.open_page(width)
            layout = self.browser.execute_script(LAYOUT_FAULTS)
            self.assertEqual(layout["faults"], [], f"at {width} px")
            self.assertEqual(layout["columns"], columns, f"at {width} px")
        self.assertEqual(self.element("control-setEnhanceComponent.ENHANCE_BRIGHT")
                         .find_element("css selector", ".name").text,
                         "Brightness — setEnhanceComponent ENHANCE_BRIGHT")
        self.browser.set_window_size(1200, 900)

    def test_mode_selector_offers_the_supported_modes_and_selects_the_current_one(self):
        self.open_page()
        from selenium.webdriver.support.ui import Select
        modes = self.system.ctl("getSupportModes", "0", "0")["result"]
        active = self.system.ctl("getDisplayOutput", "0")["result"] & 0xff
        select = Select(self.element("input-setDisplayOutputMode-mode"))
        wait_until(lambda: [int(o.get_attribute("value")) for o in select.options] == modes,
                   WAIT_S, f"the selector to offer {modes}")
        self.assertEqual(int(select.first_selected_option.get_attribute("value")) & 0xff, active)

    def test_header_says_when_the_service_stops_answering_and_when_it_is_back(self):
        self.open_page()
        service = lambda: self.browser.execute_script("return document.body.dataset.service")
        status = self.element("status")
        wait_until(lambda: service() == "answering", WAIT_S, "the header to say answering")
        self.assertEqual(status.text, "service answering")
        self.system.stop_service()
        try:
            stopped = time.monotonic()
            wait_until(lambda: service() == "silent", SERVICE_SHOWN_S,
                       "the header to say the service stopped answering")
            print(f"service stopped: the header said so after {time.monotonic() - stopped:.2f} s",
                  flush=True)
            self.assertIn("not answering", status.text)
            self.assertIn("error", status.get_attribute("class"))
        finally:
            self.system.start_service()
        back = time.monotonic()
        wait_until(lambda: service() == "answering", SERVICE_SHOWN_S,
                   "the header to say the service answers again")
        print(f"service back: the header said so after {time.monotonic() - back:.2f} s",
              flush=True)
        self.assertEqual(status.text, "service answering")

    def test_a_key_press_reaches_the_pages_picture_by_push(self):
        from selenium.webdriver.common.keys import Keys

        self.open_page()
        slider_id = "input-setColorTemperature-value"
        slider = self.element(slider_id)
        self.browser.execute_script(WATCH_PUSH, slider_id)
        latencies = []
        # An even number of presses: the slider ends where it began.
        for i in range(PUSH_SAMPLES + 2):
            pictures = self.browser.execute_script("return pushTimes.pictures.length")
            slider.send_keys(Keys.ARROW_RIGHT if i % 2 == 0 else Keys.ARROW_LEFT)
            times = wait_until(lambda: (lambda t: t if len(t["pictures"]) > pictures else None)(
                self.browser.execute_script("return pushTimes")), WAIT_S, "the next picture")
            # Quiet again: the call answered and the state read that follows it done.
            wait_until(lambda: self.browser.execute_script(
                "return ui.pendingCalls === 0 && !ui.refreshing"), WAIT_S, "the page to settle")
            # The first presses also warm the connections.
            if i > 1:
                latencies.append(times["pictures"][pictures] - times["presses"][-1])
        p50, p99 = percentile(latencies, 50), percentile(latencies, 99)
        print(f"key press to new picture in the page: p50 {p50:.1f} ms, p99 {p99:.1f} ms, "
              f"max {max(latencies):.1f} ms, n {len(latencies)}", flush=True)
        out = os.environ.get("CONSOLE_PUSH_RESULT")
        if out:
            with open(out, "w") as f:
                json.dump({"p50_ms": p50, "p99_ms": p99, "max_ms": max(latencies),
                           "samples": len(latencies)}, f)
        self.assertLessEqual(p99, PUSH_P99_BOUND_MS)

    def save_screenshot(self):
        path = os.environ.get("CONSOLE_SCREENSHOT")
        if not path:
            return
        # The picture settings in view, with the refused saturation call's error; the picture
        # stays in sight as the page scrolls.
        self.browser.execute_script(
            "document.getElementById(arguments[0]).scrollIntoView({block: 'center'})",
            "control-setEnhanceComponent.ENHANCE_SATURATION")
        with open(path, "wb") as f:
            f.write(smaller_png(self.browser.get_screenshot_as_png()))
        print(f"screenshot: {path} ({os.path.getsize(path)} bytes)", flush=True)


def main():
    try:
        import selenium  # noqa: F401
    except ImportError:
        if os.path.exists(SYSTEM_PYTHON) and \
                os.path.realpath(sys.executable) != os.path.realpath(SYSTEM_PYTHON):
            os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON, "-B", os.path.abspath(__file__)] + sys.argv[1:])
        missing = ["Selenium (python3-selenium)"]
    else:
        missing = []
    chromium, driver = browser_programs()
    if not chromium:
        missing.append("Chromium (chromium)")
    if not driver:
        missing.append("ChromeDriver (chromium-driver)")
    if missing:
        print(f"SKIPPED: the browser test needs {', '.join(missing)}; scripts/test installs them "
              "when run as root", flush=True)
        sys.exit(SKIP)
    unittest.main()


if __name__ == "__main__":
    main()
