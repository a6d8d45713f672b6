"""The Debian package, made by scripts/package from the program this build folder already holds
and unpacked with dpkg-deb: its files lie where a desktop looks for them, and the desktop's and
Debian's own checkers accept them.

Usage: test_package.py <source folder> <build folder> <application id> <version>
"""
import configparser
import gzip
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

SOURCE, BUILD, APP_ID, VERSION = sys.argv[1:5]
del sys.argv[1:5]

PROGRAM = "quorvel-launcher"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
DESKTOP_ENTRY = f"usr/share/applications/{APP_ID}.desktop"
METAINFO = f"usr/share/metainfo/{APP_ID}.metainfo.xml"


def run(*command):
    return subprocess.run(command, capture_output=True, text=True)


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="quorvel-package-")
        env = dict(os.environ, QUORVEL_BUILD_DIR=BUILD, QUORVEL_DIST_DIR=os.path.join(cls.scratch, "dist"),
                   QUORVEL_NO_SETUP="1")
        made = subprocess.run([os.path.join(SOURCE, "scripts", "package"), "--test-build", "-j", "2"], env=env,
                              capture_output=True, text=True)
        if made.returncode != 0:
            shutil.rmtree(cls.scratch)
            raise AssertionError(f"scripts/package failed:\n{made.stdout}\n{made.stderr}")
        cls.deb = made.stdout.strip().splitlines()[-1]
        cls.root = os.path.join(cls.scratch, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch)

    def path(self, relative):
        return os.path.join(self.root, relative)

    def test_the_placeholder_discord_application_is_refused_outside_a_test_build(self):
        # This build folder keeps the placeholder, so only --test-build (above) made a package.
        dist = os.path.join(self.scratch, "refused")
        env = dict(os.environ, QUORVEL_BUILD_DIR=BUILD, QUORVEL_DIST_DIR=dist, QUORVEL_NO_SETUP="1")
        made = subprocess.run([os.path.join(SOURCE, "scripts", "package")], env=env, capture_output=True, text=True)
        self.assertEqual(made.returncode, 1)
        self.assertIn("QUORVEL_DISCORD_APP_ID is still the placeholder 1000000000000000000", made.stderr)
        self.assertFalse(os.path.exists(dist))

    def test_holds_exactly_the_program_and_what_a_desktop_looks_for(self):
        expected = {f"usr/bin/{PROGRAM}", DESKTOP_ENTRY, METAINFO,
                    f"usr/share/doc/{PROGRAM}/copyright", f"usr/share/doc/{PROGRAM}/changelog.gz"}
        expected |= {f"usr/share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png" for size in ICON_SIZES}
        found = {os.path.relpath(os.path.join(folder, name), self.root)
                 for folder, _, names in os.walk(self.root) for name in names}
        self.assertEqual(found, expected)
        self.assertTrue(os.access(self.path(f"usr/bin/{PROGRAM}"), os.X_OK))

    def test_icons_are_drawn_rgba_pngs_of_their_theme_size(self):
        for size in ICON_SIZES:
            with self.subTest(size=size):
                icon = self.path(f"usr/share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png")
                with open(icon, "rb") as file:
                    head = file.read(26)
                self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
                width, height, depth, colour_type = struct.unpack(">IIBB", head[16:26])
                self.assertEqual((width, height, depth, colour_type), (size, size, 8, 6))
                # A drawn tile with transparent corners: neither blank nor without its alpha.
                alpha = run("/usr/bin/convert", icon, "-alpha", "extract", "-format", "%[fx:mean]", "info:")
                self.assertEqual(alpha.returncode, 0, alpha.stderr)
                self.assertGreater(float(alpha.stdout), 0.5)
                self.assertLess(float(alpha.stdout), 1.0)

    def test_desktop_entry_is_valid_and_names_the_packaged_program_and_icon(self):
        checked = run("desktop-file-validate", self.path(DESKTOP_ENTRY))
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertNotIn("error", checked.stdout.lower())

        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(self.path(DESKTOP_ENTRY), encoding="utf-8")
        fields = entry["Desktop Entry"]
        self.assertEqual(fields["Name"], "Quorvel Launcher")
        self.assertIn("Game", fields["Categories"].split(";"))
        self.assertEqual(fields["Icon"], APP_ID)
        # The window's program name is the application id: this is how a desktop ties the window to this entry.
        self.assertEqual(fields["StartupWMClass"], APP_ID)
        self.assertTrue(os.path.isfile(self.path(os.path.join("usr/bin", fields["Exec"].split()[0]))))

    def test_metainfo_is_valid_and_points_at_the_packaged_entry(self):
        checked = run("appstreamcli", "validate", "--no-net", self.path(METAINFO))
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

        component = ElementTree.parse(self.path(METAINFO)).getroot()
        self.assertEqual(component.get("type"), "desktop-application")
        self.assertEqual(component.findtext("id"), APP_ID)
        launchable = component.findtext("launchable[@type='desktop-id']")
        self.assertTrue(os.path.isfile(self.path(os.path.join("usr/share/applications", launchable))))
        self.assertEqual(component.findtext("provides/binary"), PROGRAM)

    def test_every_version_is_the_programs(self):
        with gzip.open(self.path(f"usr/share/doc/{PROGRAM}/changelog.gz"), "rt", encoding="utf-8") as file:
            changelog = file.readline()
        component = ElementTree.parse(self.path(METAINFO)).getroot()
        for place, version in (
            ("control file", run("dpkg-deb", "-f", self.deb, "Version").stdout.strip()),
            ("metainfo release", component.find("releases/release").get("version")),
            ("changelog", changelog.split("(")[1].split(")")[0]),
            ("file name", os.path.basename(self.deb).split("_")[1]),
        ):
            with self.subTest(place=place):
                self.assertEqual(version, VERSION)

    def test_depends_on_the_linked_libraries_and_the_video_plugins(self):
        depends = run("dpkg-deb", "-f", self.deb, "Depends").stdout
        names = {item.split()[0] for item in depends.split(",") if item.strip()}
        # From dpkg-shlibdeps (the window toolkit, the web view) and, by hand, the GStreamer plugins
        # that WebKitGTK loads at run time to play the page's video.
        for name in ("libgtk-3-0", "libwebkit2gtk-4.1-0", "libcurl4", "libarchive13",
                     "gstreamer1.0-plugins-good", "gstreamer1.0-plugins-bad", "gstreamer1.0-libav"):
            with self.subTest(name=name):
                self.assertIn(name, names)

    def test_lintian_finds_no_errors(self):
        checked = run("lintian", "--fail-on", "error", self.deb)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertNotRegex(checked.stdout, r"(?m)^E: ")


if __name__ == "__main__":
    unittest.main(verbosity=2)
