#!/usr/bin/env python3
"""The real editor saves the task file as the administrator set it up.

Run as root, on a virtual X server of its own without a window manager; keys
go through xdotool (see xsession.py). For each case a task file with two
tasks is set up beside a copy of `planora` (the file itself, or a link to it
in another folder; owned by root or by nobody; group-shared), the editor is
started (as root, or as nobody with or without the group
"users"), the first task is deleted (F3, Enter on the confirmation) and the
editor is ended: with Ctrl+K, or with SIGTERM or SIGHUP while it runs. Then
the file must hold the second task only, the link must still be a link, and
the file's owner, group and mode must be as they were.

Usage: planora_save_e2e.py PLANORA
Exit code 0 when every case matched; the first mismatch is printed.
"""
import grp
import os
import pwd
import shutil
import signal
import stat
import subprocess
import sys
import tempfile

from xsession import TIMEOUT, Failure, crlf_lines, expect, focus, keys, virtual_display, wait_gone, wait_window

TASKS = ("[A-1]\r\nName=Smazat\r\ntype=KORAL\r\nSQL0=select 1\r\n\r\n"
         "[B-2]\r\nName=Nechat\r\ntype=KORAL\r\nSQL0=select 2\r\n")
KEPT = ["[B-2]", "Name=Nechat", "type=KORAL", "SQL0=select 2"]

NOBODY = pwd.getpwnam("nobody").pw_uid
NOGROUP = grp.getgrnam("nogroup").gr_gid
USERS = grp.getgrnam("users").gr_gid

# name, user (None: root, else the supplementary groups of nobody), the
# folder's owner/group/mode, the file's owner/group/mode, linked from the
# program folder, how the editor ends
CASES = [
    ("link to the task file, Ctrl+K", None, (0, 0, 0o755), (0, 0, 0o640), True, "ctrl+k"),
    ("nobody's own file in root's folder, Ctrl+K", [], (0, 0, 0o755), (NOBODY, NOGROUP, 0o644), False, "ctrl+k"),
    ("group-shared file saved by a member, Ctrl+K", [USERS], (0, USERS, 0o775), (0, USERS, 0o664), False,
     "ctrl+k"),
    ("link, nobody's own file in root's folder, SIGTERM", [], (0, 0, 0o755), (NOBODY, NOGROUP, 0o600), True,
     signal.SIGTERM),
    ("SIGHUP", None, (0, 0, 0o755), (0, 0, 0o644), False, signal.SIGHUP),
]


def user_command(groups, argv):
    if groups is None:
        return argv
    prefix = ["setpriv", "--reuid=nobody", "--regid=nogroup"]
    prefix += ["--groups=" + ",".join(str(g) for g in groups)] if groups else ["--clear-groups"]
    return prefix + argv


def run_case(planora_src, work, case):
    name, groups, folder_owner, file_owner, linked, ending = case
    program = os.path.join(work, "program")
    os.mkdir(program)
    exe = shutil.copy2(planora_src, os.path.join(program, "planora"))
    if linked:
        store = os.path.join(work, "etc")
        os.mkdir(store)
        task_file = os.path.join(store, "vykonar.ini")
        os.symlink(task_file, os.path.join(program, "vykonar.ini"))
        os.chown(store, folder_owner[0], folder_owner[1])
        os.chmod(store, folder_owner[2])
    else:
        task_file = os.path.join(program, "vykonar.ini")
    with open(task_file, "wb") as f:
        f.write(TASKS.encode("utf-8"))
    os.chown(task_file, file_owner[0], file_owner[1])
    os.chmod(task_file, file_owner[2])
    os.chown(program, folder_owner[0], folder_owner[1])
    os.chmod(program, folder_owner[2])

    # The user's own places: hives without a server product, a home.
    home = os.path.join(work, "home")
    os.mkdir(home)
    if groups is not None:
        os.chown(home, NOBODY, NOGROUP)
    env = dict(os.environ)
    env.update(ZNX_MACHINE_REG=os.path.join(home, "machine.reg"), ZNX_USER_REG=os.path.join(home, "user.reg"),
               HOME=home, XDG_CONFIG_HOME=home, XDG_DATA_HOME=home, QT_QPA_PLATFORM="xcb")
    env.pop("QT_SCALE_FACTOR", None)
    inode = os.stat(task_file).st_ino

    planora = subprocess.Popen(user_command(groups, [exe]), env=env, cwd=home,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        main = wait_window(planora, "^Mana.*innost")
        focus(main)
        keys("F3")
        confirm = wait_window(planora, "^Confirm$")
        focus(confirm)
        keys("Return")
        wait_gone(planora, "^Confirm$")
        expect(name + ": the task file before the end", open(task_file, "rb").read(), TASKS.encode("utf-8"))
        if ending == "ctrl+k":
            focus(main)
            keys("ctrl+k")
        else:
            planora.send_signal(ending)
        try:
            planora.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure(name + ": planora did not end")
        output = planora.stdout.read().decode("utf-8", "replace")
        expect(name + ": planora's exit code (output: %s)" % output, planora.returncode, 0)
    finally:
        if planora.poll() is None:
            planora.kill()
            planora.wait()

    with open(task_file, "rb") as f:
        expect(name + ": task file", crlf_lines(f.read(), "task file"), KEPT)
    if linked:
        expect(name + ": the link", os.path.islink(os.path.join(program, "vykonar.ini")), True)
    st = os.stat(task_file)
    expect(name + ": owner, group and mode", (st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)), file_owner)
    leftovers = [e for e in os.listdir(os.path.dirname(task_file)) if e.startswith(".~")]
    expect(name + ": temporaries left", leftovers, [])
    if groups is not None and folder_owner[0] == 0 and file_owner[0] == NOBODY:
        expect(name + ": rewritten in place", st.st_ino, inode)
    print("OK:", name)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if os.geteuid() != 0:
        print("SKIP: owners and groups need root")
        return 0
    case = CASES[0]
    try:
        with virtual_display():
            for case in CASES:
                with tempfile.TemporaryDirectory() as work:
                    os.chmod(work, 0o755)
                    run_case(sys.argv[1], work, case)
    except Failure as e:
        print("FAIL (%s):" % case[0], e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
