"""The launcher's own update in the built program: the loopback program in a real X display
against a real HTTPS content server on 127.0.0.1 that offers a newer version, signed with the
update key the build made for it.

Run: python3 test_update_prompt.py <quorvel-launcher-loopback> <its CA folder> <its update key folder>
     <its application id>
"""
import base64
import json
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from launcher_window import Display, Failure, Home, Launcher, wait_until  # noqa: E402
from test_instance_key import (ADD, CONTENT_HOST, ELSEWHERE, KEY_FIELD, TITLE_BAR,  # noqa: E402
                               TITLE_BAR_COLOR, ContentServer, in_order, make_certificates)

PROGRAM = None
CA_FOLDER = None
KEY_FOLDER = None
APP_ID = None

PROMPT_TITLE = "A new version of Quorvel Launcher is available! "
PACKAGE_NAME = "quorvel-launcher_1.5.0_amd64.deb"
PACKAGE_PATH = f"/releases/{PACKAGE_NAME}"
PACKAGE = b"!<arch>\ndebian-binary   a package for the window test\n"
DEB_TYPE = "application/vnd.debian.binary-package"


def signed_manifest(folder):
    """The manifest offering 1.5.0 for this platform, with the package signed by the minisign tool."""
    package = os.path.join(folder, PACKAGE_NAME)
    with open(package, "wb") as f:
        f.write(PACKAGE)
    # The trusted comment names the version and platform offered, as the launcher checks.
    trusted = f"timestamp:1764583200\tfile:{PACKAGE_NAME}\tversion:1.5.0\tplatform:linux-x86_64"
    subprocess.run(["minisign", "-S", "-s", os.path.join(KEY_FOLDER, "key.sec"), "-m", package, "-t", trusted],
                   check=True, capture_output=True, stdin=subprocess.DEVNULL)
    with open(package + ".minisig", "rb") as f:
        signature = base64.b64encode(f.read()).decode()
    return json.dumps({
        "version": "1.5.0", "notes": "Notas de prueba.", "pub_date": "2026-12-01T10:00:00Z",
        "platforms": {"linux-x86_64": {"url": f"https://{CONTENT_HOST}{PACKAGE_PATH}",
                                       "signature": signature}},
    }).encode()


class UpdatePrompt(unittest.TestCase):
    def setUp(self):
        self.home = Home()
        self.addCleanup(self.home.remove)
        certificate, key = make_certificates(CA_FOLDER)
        self.server = ContentServer(certificate, key, {
            "/launcher/update.json": signed_manifest(self.home.root),
            PACKAGE_PATH: PACKAGE,
        })
        self.addCleanup(self.server.close)
        self.display = Display()
        self.addCleanup(self.display.close)
        self.opened = os.path.join(self.home.root, "opened-packages.txt")
        self._record_packages()
        self.launcher = Launcher(PROGRAM, self.display, self.home)
        self.addCleanup(self.launcher.stop)
        self.launcher.wait_for_window()
        self.launcher.wait_for_page(*TITLE_BAR, TITLE_BAR_COLOR)

    def _record_packages(self):
        """The desktop's handler for Debian packages, as a recorder of what it is given."""
        recorder = os.path.join(self.home.root, "record-package")
        with open(recorder, "w") as f:
            f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{self.opened}"\n')
        os.chmod(recorder, 0o755)
        with open(self.home.path(".local", "share", "applications", "record-package.desktop"), "w") as f:
            f.write(f"[Desktop Entry]\nType=Application\nName=Record package\nExec={recorder} %f\n"
                    f"NoDisplay=true\nMimeType={DEB_TYPE};\n")
        with open(self.home.path(".config", "mimeapps.list"), "a") as f:
            f.write(f"{DEB_TYPE}=record-package.desktop\n")

    def wait_for_prompt(self):
        def find():
            self.launcher._fail_if_ended()
            ids = self.display.run("xdotool", "search", "--onlyvisible", "--name", f"^{PROMPT_TITLE}$",
                                   check=False).split()
            return ids[0] if ids else None
        return wait_until(find, "the update prompt to appear", deadline_seconds=60)

    def answer(self, dialog, button):
        """Clicks the dialog's "No" or "Yes": GTK lays the two out side by side along the bottom,
        "No" first."""
        values = dict(line.split("=") for line in
                      self.display.run("xdotool", "getwindowgeometry", "--shell", dialog).split())
        x, y, width, height = (int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        column = x + width // 4 if button == "No" else x + width * 3 // 4
        self.display.run("xdotool", "mousemove", str(column), str(y + height - 20))
        self.display.run("xdotool", "click", "1")
        wait_until(lambda: not self.display.run("xdotool", "search", "--onlyvisible", "--name",
                                                f"^{PROMPT_TITLE}$", check=False).strip(),
                   "the prompt to close")

    def opened_packages(self):
        if not os.path.exists(self.opened):
            return []
        with open(self.opened) as f:
            return f.read().splitlines()

    def test_no_closes_the_prompt_and_the_launcher_goes_on(self):
        self.answer(self.wait_for_prompt(), "No")

        # The page still reaches the native side: a typed key is saved and its profile asked for.
        self.launcher.click(*KEY_FIELD)
        self.launcher.type_text("tras-no")
        self.launcher.click(*ADD)
        self.launcher.move_to(*ELSEWHERE)
        wait_until(lambda: in_order(self.launcher.stdout_lines(),
                                    ["-----> Aquí inicia status.", "El valor de gamekey es: tras-no"]),
                   "the page's status call after the prompt", deadline_seconds=30)
        self.assertNotIn(PACKAGE_PATH, self.server.requested)
        self.assertEqual(self.opened_packages(), [])
        self.assertIsNone(self.launcher.returncode())
        self.assertEqual(self.server.requested.count("/launcher/update.json"), 1)

    def test_yes_hands_the_verified_package_to_the_desktop(self):
        self.answer(self.wait_for_prompt(), "Yes")
        downloaded = self.home.path(".cache", APP_ID, "updates", PACKAGE_NAME)
        try:
            wait_until(lambda: self.opened_packages(), "the package to be handed to the desktop",
                       deadline_seconds=30)
        except Failure:
            self.fail("nothing was opened; standard error:\n" + self.launcher.stderr_text())
        self.assertEqual(self.opened_packages(), [downloaded])
        with open(downloaded, "rb") as f:
            self.assertEqual(f.read(), PACKAGE)
        self.assertIsNone(self.launcher.returncode())


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    CA_FOLDER = os.path.abspath(sys.argv.pop(1))
    KEY_FOLDER = os.path.abspath(sys.argv.pop(1))
    APP_ID = sys.argv.pop(1)
    unittest.main(verbosity=2)
