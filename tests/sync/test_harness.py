"""Checks of the sync harness's own judges: the loopback rule, the reading of workspace
files and the search for conflict copies. A fault in one of them would let the Syncthing
test pass while it should fail."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True

import sync_device  # noqa: E402
import workspace_file  # noqa: E402

PASS = workspace_file.DEFAULT_PASSPHRASE
ST = 'users:(("syncthing",pid=4100,fd=9))'


class LoopbackRule(unittest.TestCase):
    def test_ssLines_onlyLoopbackTcpPasses(self):
        cases = [
            # (ss -tunapH line, broken)
            (f"tcp LISTEN 0 4096 127.0.0.1:22001 0.0.0.0:* {ST}", False),
            (f"tcp ESTAB 0 0 127.0.0.1:22001 127.0.0.1:40122 {ST}", False),
            (f"tcp LISTEN 0 4096 *:22000 *:* {ST}", True),
            (f"tcp LISTEN 0 4096 0.0.0.0:8384 0.0.0.0:* {ST}", True),
            (f"tcp LISTEN 0 4096 [::1]:8384 [::]:* {ST}", True),
            (f"tcp LISTEN 0 4096 [::ffff:127.0.0.1]:8384 [::]:* {ST}", True),
            (f"tcp SYN-SENT 0 1 127.0.0.1:41000 192.0.2.7:22000 {ST}", True),
            (f"tcp ESTAB 0 0 10.0.0.5:40000 198.51.100.1:443 {ST}", True),
            (f"udp UNCONN 0 0 0.0.0.0:21027 0.0.0.0:* {ST}", True),
            (f"udp UNCONN 0 0 127.0.0.1:21027 0.0.0.0:* {ST}", True),
        ]
        for line, broken in cases:
            with self.subTest(line=line):
                found, sockets = sync_device.loopback_violations([line], [4100])
                self.assertEqual(bool(found), broken)
                self.assertEqual(sockets, 1)

    def test_otherProcesses_ignored(self):
        lines = [
            'tcp LISTEN 0 128 0.0.0.0:22 0.0.0.0:* users:(("sshd",pid=41000,fd=3))',
            'udp UNCONN 0 0 0.0.0.0:68 0.0.0.0:* users:(("dhclient",pid=410,fd=6))',
        ]
        self.assertEqual(sync_device.loopback_violations(lines, [4100, 41]), ([], 0))

    def test_forkedChild_checkedToo(self):
        # The monitor holds no socket; the child it forked does.
        line = 'tcp LISTEN 0 4096 *:22000 *:* users:(("syncthing",pid=4101,fd=9))'
        found, _ = sync_device.loopback_violations([line], [4100, 4101])
        self.assertEqual(found, [line])


class WorkspaceFiles(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, *parts):
        return os.path.join(self.dir.name, *parts)

    def test_encryptedTree_readsEveryTitleInOrder(self):
        task = lambda i, t, kids=(): {"id": i, "title": t, "children": list(kids)}  # noqa: E731
        doc = {"projects": [
            {"id": "p1", "name": "Um", "tasks": [task("1", "a1-alfa", [task("2", "aninhada ç")]),
                                                 task("3", "a1-alfa")]},
            {"id": "p2", "name": "Dois"},
            {"id": "p3", "name": "Três", "tasks": [{"id": "4"}]},
        ]}
        workspace_file.write_new(self.path("w.qbxdb"), doc, PASS)
        self.assertEqual(os.stat(self.path("w.qbxdb")).st_mode & 0o777, 0o600)
        with open(self.path("w.qbxdb"), "rb") as f:
            self.assertTrue(f.read().startswith(b"QBXDB1:"))
        self.assertEqual(workspace_file.read_titles(self.path("w.qbxdb"), PASS),
                         ["a1-alfa", "aninhada ç", "a1-alfa", ""])

    def test_plainJson_readAsItIs(self):
        with open(self.path("w.qbxdb"), "w") as f:
            f.write('{"projects": [{"id": "p", "tasks": [{"id": "t", "title": "x"}]}]}')
        self.assertEqual(workspace_file.read_titles(self.path("w.qbxdb"), PASS), ["x"])

    def test_unreadable_raises(self):
        workspace_file.write_new(self.path("other.qbxdb"), {"projects": []}, "another phrase")
        with open(self.path("cut.qbxdb"), "wb") as f:
            f.write(b"QBXDB1:AAAA")
        for name in ("other.qbxdb", "cut.qbxdb"):
            with self.subTest(name=name), self.assertRaises(workspace_file.Unreadable):
                workspace_file.read_titles(self.path(name), PASS)

    def test_conflictCopies_foundInSubfolders(self):
        names = {
            "work.qbxdb": None,
            "work.qbxdb.bak": None,
            ".syncthing.work.qbxdb.tmp": None,
            ".stfolder/x.sync-conflict-20260101-000000-ABC.qbxdb": None,
            "work.sync-conflict-20260101-101010-ABCDEFG.qbxdb": "sync-conflict",
            "work.qbxdb.sync-conflict-20260101-101010-ABCDEFG.bak": "sync-conflict",
            "conflitos/work.sync-conflict-20260101-101011-ABCDEFG.qbxdb": "sync-conflict",
            "work.qbxdb.conflict-20260101-101012": "quillbox-conflict",
        }
        for rel in names:
            os.makedirs(os.path.dirname(self.path(rel)), exist_ok=True)
            open(self.path(rel), "w").close()
        expected = {rel: kind for rel, kind in names.items() if kind}
        self.assertEqual(workspace_file.copies_beside(self.dir.name, "work.qbxdb"), expected)


if __name__ == "__main__":
    unittest.main()
