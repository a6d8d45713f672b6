"""Whether the launcher's own update check moves its start-up: the loopback program against a
content server on 127.0.0.1:47813 that themes a saved key's page, once with no update on offer
(the manifest answers 404) and once offering a newer version. Prints figures; never fails on them.

Run: python3 measure_update_start.py <quorvel-launcher-loopback> <its CA folder> <its update key folder> [runs]

Runs alternate between the two settings, so load on the machine falls on both alike. Each start
measures from the start of the process: the window appearing, the page's first command (its
getpass), and the first themed paint (the play button's border in the profile's colour); with an
update on offer, also the prompt appearing.
"""
import json
import os
import statistics
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "window"))
from launcher_window import Display, Home, Launcher, close_to, wait_until  # noqa: E402
import test_instance_key as window_test  # noqa: E402
import test_update_prompt as update_test  # noqa: E402

KEY = "bench"
ACCENT_RGB = (255, 0, 0)
PROFILE = dict(window_test.PROFILE, launcher=dict(window_test.PROFILE["launcher"], color="#ff0000"))


def themed(launcher):
    """True once the play button's bottom edge shows the accent colour."""
    shot = launcher.display.screenshot()
    bar = launcher.page_pixel(window_test.PLAY_COLUMN, window_test.PAGE_BOTTOM, shot)
    for y in range(window_test.PAGE_BOTTOM, window_test.PAGE_BOTTOM - 60, -1):
        pixel = launcher.page_pixel(window_test.PLAY_COLUMN, y, shot)
        if not close_to(pixel, bar):
            return any(close_to(launcher.page_pixel(window_test.PLAY_COLUMN, y - i, shot), ACCENT_RGB, 12)
                       for i in range(3))
    return False


def one_start(program, display, offer):
    home = Home()
    config = home.path("Documents", "QuorvelLauncher")
    os.makedirs(config)
    with open(os.path.join(config, "config.json"), "w") as f:
        json.dump({"gamekeys": [KEY], "value": 0}, f)
    routes = {f"/launchs/{KEY}.json": json.dumps(PROFILE).encode()}
    if offer:
        routes["/launcher/update.json"] = update_test.signed_manifest(home.root)
    certificate, key = window_test.make_certificates(window_test.CA_FOLDER)
    server = window_test.ContentServer(certificate, key, routes)
    began = time.monotonic()
    launcher = Launcher(program, display, home)
    try:
        launcher.wait_for_window()
        window = time.monotonic() - began
        wait_until(lambda: launcher.stdout_lines(), "the page's first command", pause=0.01)
        command = time.monotonic() - began
        wait_until(lambda: themed(launcher), "the themed page", pause=0.05)
        paint = time.monotonic() - began
        prompt = None
        if offer:
            wait_until(lambda: display.run("xdotool", "search", "--onlyvisible", "--name",
                                           f"^{update_test.PROMPT_TITLE}$", check=False).strip(),
                       "the update prompt", pause=0.05)
            prompt = time.monotonic() - began
        return window, command, paint, prompt
    finally:
        launcher.stop()
        server.close()
        home.remove()


def main():
    program = os.path.abspath(sys.argv[1])
    window_test.CA_FOLDER = os.path.abspath(sys.argv[2])
    update_test.KEY_FOLDER = os.path.abspath(sys.argv[3])
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 4
    display = Display()
    results = {False: [], True: []}
    try:
        one_start(program, display, False)  # warms the media framework's registry and the disk cache
        for _ in range(runs):
            for offer in (False, True):
                results[offer].append(one_start(program, display, offer))
    finally:
        display.close()
    for offer, label in ((False, "no update on offer"), (True, "update on offer")):
        rows = results[offer]
        med = [statistics.median(r[i] for r in rows) for i in range(3)]
        line = f"{label:<20} (median of {len(rows)}): window {med[0]:.2f} s, first command {med[1]:.2f} s, " \
               f"themed paint {med[2]:.2f} s"
        if offer:
            line += f", prompt {statistics.median(r[3] for r in rows):.2f} s"
        print(line)


if __name__ == "__main__":
    main()
