"""Takes docs/demo.png: the demo's themed page (the `demo` key, its colour and video) in a private
X display, cropped to the window.

Run: scripts/screenshot (builds the demo first), or
     /usr/bin/python3 -B docs/screenshot.py <build-demo/quorvel-demo> <output.png>
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "window"))
from launcher_window import CONVERT, Display, Home, Launcher, close_to, wait_until  # noqa: E402

ACCENT_RGB = (0x1f, 0xb9, 0x78)
PLAY_BORDER = (640, 666)  # a pixel on the play button's top edge


def main(demo, output):
    display, home = Display(), Home()
    launcher = Launcher(demo, display, home, {"QUORVEL_DEMO_STATE": os.path.join(home.root, "state")})
    try:
        launcher.wait_for_window()
        wait_until(lambda: "-----> Aqui incia yep." in launcher.stdout_lines(), "the demo's profile")
        # Let the page take the colour and the video reach a frame with the ball in view.
        wait_until(lambda: any(close_to(launcher.page_pixel(640, y), ACCENT_RGB, 16) for y in range(660, 712)),
                   "the page to take the demo's colour")
        time.sleep(3)
        x, y, width, height = launcher.geometry()
        with tempfile.NamedTemporaryFile(suffix=".png") as whole:
            display.screenshot().save(whole.name)
            subprocess.run([CONVERT, whole.name, "-crop", f"{width}x{height}+{x}+{y}", "+repage", "-strip",
                            output], check=True)
        print(f"wrote {output}")
    finally:
        launcher.stop()
        display.close()
        home.remove()


if __name__ == "__main__":
    main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
