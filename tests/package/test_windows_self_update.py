"""The launcher's self-update on Windows, end to end under wine in a fresh prefix of its own: a
build of this tree's update check (the window left out, tests/update/children/update_driver.cpp)
that calls itself an older version reads the update manifest from a loopback HTTPS server, gets
the installer of this build's version that `scripts/package --windows` made, signed with a minisign
key made here, verifies it against that key and starts it passively, then ends. The installer
puts this build's program in the per-user folder, and the uninstall keeps the player's instances
and keys.

Usage: test_windows_self_update.py <source folder> <build folder> <version> <stand-in .exe> <update driver .exe>
"""
import base64
import functools
import http.server
import json
import os
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import unittest

from wine_prefix import PROGRAM, UNINSTALL_KEY, WAIT_SECONDS, Prefix, files_under, windows_path

SOURCE, BUILD, VERSION, STAND_IN, DRIVER = sys.argv[1:6]
del sys.argv[1:6]

MANIFEST_KEY = "windows-x86_64-nsis"


def older_than(version):
    """A version before `version`: its last part that is not 0 one lower, the parts after it 0."""
    parts = [int(part) for part in version.split(".")]
    last = max(i for i, part in enumerate(parts) if part > 0)
    parts[last] -= 1
    return ".".join(str(part) for part in parts)


def run(*command, cwd=None, env=None):
    done = subprocess.run(command, cwd=cwd, env=env, capture_output=True, text=True, stdin=subprocess.DEVNULL,
                          timeout=WAIT_SECONDS)
    if done.returncode != 0:
        raise AssertionError(f"{command[0]} failed:\n{done.stdout}\n{done.stderr}")
    return done.stdout


class LoopbackSite:
    """The content host's launcher folder over HTTPS on 127.0.0.1, with a certificate for localhost
    from an authority made here; remembers the paths asked for."""

    def __init__(self, scratch, folder):
        certificates = os.path.join(scratch, "certificates")
        os.makedirs(certificates)
        self.ca_file = os.path.join(certificates, "ca.pem")
        key, csr, cert, ext = (os.path.join(certificates, name)
                               for name in ("server.key", "server.csr", "server.pem", "server.ext"))
        with open(ext, "w", encoding="utf-8") as out:
            out.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                      "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n")
        run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
            "/CN=Quorvel Update Test CA", "-keyout", os.path.join(certificates, "ca.key"), "-out", self.ca_file)
        run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout", key, "-out", csr)
        run("openssl", "x509", "-req", "-in", csr, "-CA", self.ca_file, "-CAkey", os.path.join(certificates, "ca.key"),
            "-CAcreateserial", "-days", "2", "-extfile", ext, "-out", cert)

        self.requests = []
        site = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def do_GET(self):
                site.requests.append(self.path)
                super().do_GET()

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=folder))
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return f"https://localhost:{self.server.server_address[1]}{path}"

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class WindowsSelfUpdateTest(unittest.TestCase):
    """Each stage's outcome is recorded once in setUpClass; the tests read the records."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="quorvel-windows-self-update-")
        try:
            cls.make_signed_release()
            cls.prefix = Prefix(cls.scratch)
            cls.refuse_replayed_release()
            cls.update()
            cls.uninstall()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if hasattr(cls, "site"):
            cls.site.stop()
        if hasattr(cls, "prefix"):
            cls.prefix.stop()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    @classmethod
    def make_signed_release(cls):
        """This build's installer, signed as a maker signs a release, and the manifest offering it."""
        bootstrapper = os.path.join(cls.scratch, "MicrosoftEdgeWebview2Setup.exe")
        shutil.copyfile(STAND_IN, bootstrapper)
        env = dict(os.environ, QUORVEL_BUILD_DIR=BUILD, QUORVEL_DIST_DIR=os.path.join(cls.scratch, "dist"),
                   QUORVEL_NO_SETUP="1", QUORVEL_WEBVIEW2_BOOTSTRAPPER=bootstrapper)
        cls.setup = run(os.path.join(SOURCE, "scripts", "package"), "--windows", "--test-build", cwd=SOURCE,
                        env=env).strip().splitlines()[-1]

        keys = os.path.join(cls.scratch, "keys")
        os.makedirs(keys)
        public, secret = os.path.join(keys, "key.pub"), os.path.join(keys, "key.sec")
        run("minisign", "-G", "-W", "-p", public, "-s", secret)
        with open(public, "rb") as key:
            cls.public_key = base64.b64encode(key.read()).decode()

        site = os.path.join(cls.scratch, "site")
        launcher = os.path.join(site, "launcher")
        os.makedirs(launcher)
        package = os.path.join(launcher, os.path.basename(cls.setup))
        shutil.copyfile(cls.setup, package)
        cls.older = older_than(VERSION)

        def signature_naming(version, name):
            run("minisign", "-S", "-s", secret, "-m", package, "-x", os.path.join(keys, name), "-t",
                f"version:{version} platform:{MANIFEST_KEY}")
            with open(os.path.join(keys, name), "rb") as signature:
                return base64.b64encode(signature.read()).decode()

        cls.site = LoopbackSite(cls.scratch, site)
        cls.package_path = "/launcher/" + os.path.basename(cls.setup)
        # The real release, and the same package offered under a signature made for an older
        # version (an old signed release passed off as a new one).
        for manifest_name, signed_version in (("update.json", VERSION), ("replayed.json", cls.older)):
            manifest = {"version": VERSION, "notes": "Versión de prueba",
                        "platforms": {MANIFEST_KEY: {"url": cls.site.url(cls.package_path),
                                                     "signature": signature_naming(signed_version,
                                                                                   manifest_name + ".minisig")}}}
            with open(os.path.join(launcher, manifest_name), "w", encoding="utf-8") as out:
                json.dump(manifest, out)

    @classmethod
    def check(cls, manifest_name):
        """The update check against one of the site's manifests; the run ends when every program it
        started has (the installer's progress window needs a screen)."""
        return cls.prefix.run_on_screen(DRIVER, cls.site.url("/launcher/" + manifest_name), cls.public_key, cls.older,
                                        env={"QUORVEL_TEST_CA_FILE": windows_path(cls.site.ca_file)})

    @classmethod
    def refuse_replayed_release(cls):
        cls.replayed = cls.check("replayed.json")
        cls.replayed_requests = list(cls.site.requests)
        cls.replayed_left_install_folder = os.path.exists(cls.prefix.install_folder())
        cls.replayed_entry = cls.prefix.registry_values(UNINSTALL_KEY)
        cls.site.requests.clear()

    @classmethod
    def update(cls):
        # What the player keeps: instances and keys, which neither the update nor the uninstall may reach.
        cls.instance_file = cls.prefix.user_path("AppData", "Roaming", ".ProyectByQuorvelLauncher", "pack", "mods",
                                                 "a.jar")
        cls.config_file = cls.prefix.user_path("Documents", "QuorvelLauncher", "config.json")
        for path, text in ((cls.instance_file, "jar"), (cls.config_file, '{"gamekeys":["k"],"current":"k"}')):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)
        cls.checked = cls.check("update.json")
        print(f"update check:\n{cls.checked.stdout}{cls.checked.stderr}", file=sys.stderr)
        cls.updated_files = files_under(cls.prefix.install_folder()) if os.path.isdir(
            cls.prefix.install_folder()) else []
        cls.updated_entry = cls.prefix.registry_values(UNINSTALL_KEY)
        program = os.path.join(cls.prefix.install_folder(), PROGRAM)
        if os.path.exists(program):
            with open(program, "rb") as installed:
                cls.updated_program = installed.read()
        else:
            cls.updated_program = None
        with open(os.path.join(BUILD, PROGRAM), "rb") as built:
            cls.built_program = built.read()

    @classmethod
    def uninstall(cls):
        uninstaller = os.path.join(cls.prefix.install_folder(), "uninstall.exe")
        cls.uninstall_exit = cls.prefix.run(uninstaller, "/S").returncode if os.path.exists(uninstaller) else None
        cls.uninstalled_folder_exists = os.path.exists(cls.prefix.install_folder())
        cls.uninstalled_entry = cls.prefix.registry_values(UNINSTALL_KEY)

    def test_a_signature_made_for_another_version_is_refused_and_nothing_is_run(self):
        self.assertEqual(self.replayed.returncode, 1, f"{self.replayed.stdout}\n{self.replayed.stderr}")
        self.assertIn(f"Actualización no instalada: the signature does not name version {VERSION}",
                      self.replayed.stderr)
        self.assertNotIn("installer started", self.replayed.stdout)
        self.assertEqual(self.replayed_requests, ["/launcher/replayed.json", self.package_path])
        self.assertFalse(self.replayed_left_install_folder)
        self.assertIsNone(self.replayed_entry)

    def test_the_check_asks_once_then_downloads_verifies_and_starts_the_installer(self):
        self.assertEqual(self.checked.returncode, 0, f"{self.checked.stdout}\n{self.checked.stderr}")
        self.assertIn("asked: ", self.checked.stdout)
        self.assertIn(VERSION, self.checked.stdout)
        self.assertIn(self.older, self.checked.stdout)
        self.assertTrue(self.checked.stdout.rstrip().endswith("installer started"), self.checked.stdout)
        self.assertEqual(self.site.requests, ["/launcher/update.json", self.package_path])

    def test_the_new_version_is_the_program_in_the_install_folder(self):
        self.assertEqual(self.updated_files, [PROGRAM, "uninstall.exe"])
        self.assertIsNotNone(self.updated_entry)
        self.assertEqual(self.updated_entry["DisplayVersion"], VERSION)
        self.assertTrue(self.updated_program == self.built_program, "the installed program is not this build's")

    def test_the_uninstall_keeps_instances_and_keys(self):
        self.assertEqual(self.uninstall_exit, 0)
        self.assertFalse(self.uninstalled_folder_exists)
        self.assertIsNone(self.uninstalled_entry)
        with open(self.instance_file, encoding="utf-8") as kept:
            self.assertEqual(kept.read(), "jar")
        with open(self.config_file, encoding="utf-8") as kept:
            self.assertEqual(kept.read(), '{"gamekeys":["k"],"current":"k"}')


if __name__ == "__main__":
    unittest.main()
