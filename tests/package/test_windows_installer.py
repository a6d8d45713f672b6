"""The Windows installer, made by `scripts/package --windows` from the program this build folder
holds, signed with a certificate made here, and run silently under wine in a prefix of its own:
a first install, an upgrade over a running launcher, the uninstall, and a passive install (the
self-update's mode) on a virtual screen.

Usage: test_windows_installer.py <source folder> <build folder> <version> <stand-in .exe>
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from wine_prefix import PROGRAM, PRODUCT, UNINSTALL_KEY, Prefix, files_under

SOURCE, BUILD, VERSION, STAND_IN = sys.argv[1:5]
del sys.argv[1:5]

def signer_serial(path):
    report = subprocess.run(["osslsigncode", "verify", "-in", path], capture_output=True, text=True).stdout
    serials = [line.split(":", 1)[1].strip() for line in report.splitlines() if line.strip().startswith("Serial :")]
    return serials[0] if serials else None


class WindowsInstallerTest(unittest.TestCase):
    """Each stage's outcome is recorded once in setUpClass; the tests read the records."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="quorvel-windows-installer-")
        try:
            cls.make_installer()
            cls.prefix = Prefix(cls.scratch)
            cls.install()
            cls.upgrade_over_running_launcher()
            cls.uninstall()
            cls.install_passively()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if hasattr(cls, "prefix"):
            cls.prefix.stop()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    @classmethod
    def make_installer(cls):
        cert, key = (os.path.join(cls.scratch, name) for name in ("cert.pem", "key.pem"))
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "2", "-subj", "/CN=Quorvel Test Signer/O=Quorvel"], check=True, capture_output=True)
        cls.serial = subprocess.run(["openssl", "x509", "-in", cert, "-noout", "-serial"], check=True,
                                    capture_output=True, text=True).stdout.strip().removeprefix("serial=")
        # The bootstrapper a maker may place in packaging/windows/, played by the stand-in.
        bootstrapper = os.path.join(cls.scratch, "MicrosoftEdgeWebview2Setup.exe")
        shutil.copyfile(STAND_IN, bootstrapper)
        env = dict(os.environ, QUORVEL_BUILD_DIR=BUILD, QUORVEL_DIST_DIR=os.path.join(cls.scratch, "dist"),
                   QUORVEL_NO_SETUP="1", QUORVEL_SIGN_CERT=cert, QUORVEL_SIGN_KEY=key,
                   QUORVEL_WEBVIEW2_BOOTSTRAPPER=bootstrapper)
        made = subprocess.run([os.path.join(SOURCE, "scripts", "package"), "--windows", "--test-build"], env=env,
                              capture_output=True, text=True)
        if made.returncode != 0:
            raise AssertionError(f"scripts/package --windows failed:\n{made.stdout}\n{made.stderr}")
        cls.setup = made.stdout.strip().splitlines()[-1]
        print(f"installer: {os.path.basename(cls.setup)}, {os.path.getsize(cls.setup)} bytes", file=sys.stderr)

    @classmethod
    def install_folder(cls):
        return cls.prefix.install_folder()

    @classmethod
    def shortcuts(cls):
        programs = cls.prefix.user_path("AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs")
        return files_under(programs) if os.path.isdir(programs) else []

    @classmethod
    def bootstrapper_runs(cls):
        record = cls.prefix.user_path("webview2-bootstrapper.txt")
        if not os.path.exists(record):
            return []
        with open(record, encoding="utf-8") as lines:
            return lines.read().splitlines()

    @classmethod
    def install(cls):
        # What the player keeps: instances and keys, which no uninstall may reach.
        cls.instance_file = cls.prefix.user_path("AppData", "Roaming", ".ProyectByQuorvelLauncher", "pack", "mods",
                                                 "a.jar")
        cls.config_file = cls.prefix.user_path("Documents", "QuorvelLauncher", "config.json")
        for path, text in ((cls.instance_file, "jar"), (cls.config_file, '{"gamekeys":["k"],"current":"k"}')):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)
        cls.install_exit = cls.prefix.run(cls.setup, "/S").returncode
        cls.installed_files = files_under(cls.install_folder())
        cls.installed_shortcuts = cls.shortcuts()
        cls.installed_entry = cls.prefix.registry_values(UNINSTALL_KEY)
        cls.installed_bootstrapper_runs = cls.bootstrapper_runs()
        cls.installed_program_serial = signer_serial(os.path.join(cls.install_folder(), PROGRAM))
        with open(os.path.join(cls.install_folder(), PROGRAM), "rb") as program:
            cls.installed_program = program.read()

    @classmethod
    def upgrade_over_running_launcher(cls):
        # A launcher that holds its program file open and does not end by itself.
        program = os.path.join(cls.install_folder(), PROGRAM)
        shutil.copyfile(STAND_IN, program)
        running = cls.prefix.start(program)
        try:
            time.sleep(1)  # not a measurement: the process only needs to have mapped its file
            cls.running_before_upgrade = running.poll() is None
            cls.upgrade_exit = cls.prefix.run(cls.setup, "/S").returncode
            cls.running_after_upgrade = running.poll() is None
        finally:
            running.kill()
            running.wait()
        with open(program, "rb") as replaced:
            cls.upgraded_program = replaced.read()
        cls.upgraded_files = files_under(cls.install_folder())
        cls.upgraded_shortcuts = cls.shortcuts()
        cls.upgraded_entry = cls.prefix.registry_values(UNINSTALL_KEY)
        cls.upgraded_bootstrapper_runs = cls.bootstrapper_runs()

    @classmethod
    def uninstall(cls):
        cls.uninstall_exit = cls.prefix.run(os.path.join(cls.install_folder(), "uninstall.exe"), "/S").returncode
        cls.uninstalled_folder_exists = os.path.exists(cls.install_folder())
        cls.uninstalled_shortcuts = cls.shortcuts()
        cls.uninstalled_entry = cls.prefix.registry_values(UNINSTALL_KEY)

    @classmethod
    def install_passively(cls):
        cls.passive_exit = cls.prefix.run_on_screen(cls.setup, "/P").returncode
        cls.passive_files = files_under(cls.install_folder()) if os.path.isdir(cls.install_folder()) else []
        cls.passive_entry = cls.prefix.registry_values(UNINSTALL_KEY)

    def test_install_puts_the_program_in_the_per_user_folder_with_a_start_menu_shortcut(self):
        self.assertEqual(self.install_exit, 0)
        self.assertEqual(self.installed_files, [PROGRAM, "uninstall.exe"])
        self.assertEqual(self.installed_shortcuts, [f"{PRODUCT}.lnk"])

    def test_install_registers_the_version_publisher_and_icon_in_apps_and_features(self):
        folder = rf"C:\users\{self.prefix.user}\AppData\Local\Programs\{PRODUCT}"
        entry = self.installed_entry
        self.assertIsNotNone(entry)
        self.assertEqual(entry["DisplayName"], PRODUCT)
        self.assertEqual(entry["DisplayVersion"], VERSION)
        self.assertEqual(entry["Publisher"], "Quorvel")
        self.assertEqual(entry["DisplayIcon"], rf"{folder}\{PROGRAM},0")
        self.assertEqual(entry["InstallLocation"], folder)
        self.assertEqual(entry["UninstallString"], rf'"{folder}\uninstall.exe"')
        self.assertEqual(entry["QuietUninstallString"], rf'"{folder}\uninstall.exe" /S')

    def test_program_and_installer_are_signed_with_the_given_certificate(self):
        self.assertEqual(self.installed_program_serial, self.serial)
        self.assertEqual(signer_serial(self.setup), self.serial)

    def test_missing_webview2_runtime_runs_the_bundled_bootstrapper_once(self):
        self.assertEqual(len(self.installed_bootstrapper_runs), 1)
        self.assertTrue(self.installed_bootstrapper_runs[0].endswith("/silent /install"),
                        self.installed_bootstrapper_runs[0])
        # The first run registered a runtime, so the upgrade finds it and runs nothing.
        self.assertEqual(self.upgraded_bootstrapper_runs, self.installed_bootstrapper_runs)

    def test_upgrade_ends_the_running_launcher_and_replaces_it_in_the_same_folder(self):
        self.assertTrue(self.running_before_upgrade)
        self.assertEqual(self.upgrade_exit, 0)
        self.assertFalse(self.running_after_upgrade)
        self.assertEqual(self.upgraded_program, self.installed_program)
        self.assertEqual(self.upgraded_files, self.installed_files)
        self.assertEqual(self.upgraded_shortcuts, self.installed_shortcuts)
        self.assertEqual(self.upgraded_entry, self.installed_entry)

    def test_uninstall_removes_the_program_and_its_entry_but_keeps_instances_and_keys(self):
        self.assertEqual(self.uninstall_exit, 0)
        self.assertFalse(self.uninstalled_folder_exists)
        self.assertEqual(self.uninstalled_shortcuts, [])
        self.assertIsNone(self.uninstalled_entry)
        with open(self.instance_file, encoding="utf-8") as kept:
            self.assertEqual(kept.read(), "jar")
        with open(self.config_file, encoding="utf-8") as kept:
            self.assertEqual(kept.read(), '{"gamekeys":["k"],"current":"k"}')

    def test_passive_install_shows_only_its_progress_and_asks_nothing(self):
        self.assertEqual(self.passive_exit, 0)
        self.assertEqual(self.passive_files, [PROGRAM, "uninstall.exe"])
        self.assertEqual(self.passive_entry, self.installed_entry)


if __name__ == "__main__":
    unittest.main()
