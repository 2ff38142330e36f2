"""The console's row of scripts/bench: key press to the new picture in the page, as the browser
test measures it in headless Chromium against the optimised build's programs. Prints its table, or
why it has no figures (Chromium not installed, the test failed)."""

import json
import os
import subprocess
import sys
import tempfile

TARGET_P99_MS = 50.0
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TEST = os.path.join(ROOT, "tests", "e2e", "console", "console_browser_test.py")
PROGRAMS = {
    "DISPLAYOUTPUT_CONSOLE": "tools/displayoutput-console/displayoutput-console",
    "COMPOSER_HOST": "samples/composer-host/composer-host",
    "DISPLAYOUTPUTD": "displayoutput/default/displayoutputd",
    "DISPLAYOUTPUTCTL": "tools/displayoutputctl/displayoutputctl",
}


def main(build_dir):
    with tempfile.TemporaryDirectory(prefix="do-console-push-") as work:
        result = os.path.join(work, "push.json")
        env = dict(os.environ, CONSOLE_PUSH_RESULT=result,
                   # The figures are the bench's to judge, against the target below.
                   CONSOLE_PUSH_P99_MS="1e9")
        env.update({name: os.path.join(build_dir, path) for name, path in PROGRAMS.items()})
        done = subprocess.run([sys.executable, TEST,
                               "ConsoleBrowserTest.test_a_key_press_reaches_the_pages_picture_by_push"],
                              env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=600)
        label = "console: key press to new picture in the page"
        if done.returncode == 77:
            print(f"{label}: skipped, {done.stdout.strip()}")
            return
        if done.returncode != 0 or not os.path.exists(result):
            print(f"{label}: the browser test failed:\n{done.stdout[-2000:]}{done.stderr[-2000:]}")
            return
        with open(result, encoding="utf-8") as f:
            figures = json.load(f)
    p50, p99 = figures["p50_ms"], figures["p99_ms"]
    rows = [("console row", "p50", "p99", "max", "n", "target", ""),
            (label, f"{p50:.1f} ms", f"{p99:.1f} ms", f"{figures['max_ms']:.1f} ms",
             str(figures["samples"]), f"p99<={TARGET_P99_MS:.0f} ms",
             "met" if p99 <= TARGET_P99_MS else "MISSED")]
    widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
    for i, row in enumerate(rows):
        print("  ".join(cell.ljust(widths[j]) for j, cell in enumerate(row)).rstrip())
        if i == 0:
            print("  ".join("-" * w for w in widths))
    print("Headless Chromium presses an arrow key on the colour temperature slider; the time runs")
    print("in the page's own clock from the key press to the load of the picture that followed")
    print("(the call, composer-host drawing it, the console's push, the picture's fetch).")


if __name__ == "__main__":
    main(sys.argv[1])
