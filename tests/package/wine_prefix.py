"""A fresh wine prefix for the Windows installer's tests, and what they share about the installed
launcher: its names, its folder and its "Apps & features" entry."""
import os
import subprocess

PRODUCT = "Quorvel Launcher"
PROGRAM = "quorvel-launcher.exe"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\QuorvelLauncher"
WINE = os.environ.get("QUORVEL_WINE", "/usr/lib/wine/wine64")
WINESERVER = os.path.join(os.path.dirname(WINE), "wineserver")
# Every wait for wine is bounded: a program that waits for an answer nobody gives fails the test
# instead of holding it for good.
WAIT_SECONDS = 240


class Prefix:
    """A fresh wine prefix whose home (and so Documents) is a scratch folder too."""

    def __init__(self, root):
        self.root = os.path.join(root, "prefix")
        home = os.path.join(root, "home")
        os.makedirs(home)
        self.env = {key: value for key, value in os.environ.items() if key != "DISPLAY"}
        self.env.update(WINEPREFIX=self.root, HOME=home, WINELOADER=WINE, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self.run("wineboot", "--init")
        self.user = next(name for name in os.listdir(os.path.join(self.root, "drive_c", "users"))
                         if name != "Public")

    def run(self, *command):
        """Runs a Windows program and waits for it and everything it started (an uninstaller
        copies itself away and starts the copy) to end."""
        finished = subprocess.run([WINE, *command], env=self.env, capture_output=True, text=True,
                                  timeout=WAIT_SECONDS)
        self.wait()
        return finished

    def start(self, *command):
        return subprocess.Popen([WINE, *command], env=self.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def run_on_screen(self, *command, env=None):
        """Runs a program that shows windows (or starts one that does), on an X server of its own,
        and waits for it and everything it started; a window that waits for an answer nobody
        gives holds it until the timeout. `env` adds variables."""
        script = '"$0" "$@"; status=$?; "$QUORVEL_WINESERVER" -w; exit $status'
        return subprocess.run(["xvfb-run", "-a", "sh", "-c", script, WINE, *command],
                              env=dict(self.env, QUORVEL_WINESERVER=WINESERVER, **(env or {})), capture_output=True,
                              text=True, timeout=WAIT_SECONDS)

    def wait(self):
        subprocess.run([WINESERVER, "-w"], env=self.env, check=True, timeout=WAIT_SECONDS)

    def stop(self):
        subprocess.run([WINESERVER, "-k"], env=self.env, timeout=WAIT_SECONDS)

    def user_path(self, *parts):
        return os.path.join(self.root, "drive_c", "users", self.user, *parts)

    def install_folder(self):
        return self.user_path("AppData", "Local", "Programs", PRODUCT)

    def registry_values(self, key):
        """A key's values as {name: text}, or None when the key is missing."""
        found = subprocess.run([WINE, "reg", "query", key], env=self.env, capture_output=True, text=True,
                               timeout=WAIT_SECONDS)
        if found.returncode != 0:
            return None
        values = {}
        for line in found.stdout.splitlines():
            fields = line.strip().split(None, 2)
            if len(fields) == 3 and fields[1].startswith("REG_"):
                values[fields[0]] = fields[2]
        return values


def files_under(folder):
    return sorted(os.path.relpath(os.path.join(parent, name), folder)
                  for parent, _, names in os.walk(folder) for name in names)


def windows_path(path):
    """A host path as a program under wine names it (wine shows the host's root as drive Z:)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")
