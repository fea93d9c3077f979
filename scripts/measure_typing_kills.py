#!/usr/bin/env python3
# Steady typing into the real program, SIGKILL at a random moment 3-8 s in, then the file is
# read back with the program's own export: prints how much typing (in seconds) is in no file.
#   Xvfb :87 -screen 0 1280x800x24 &
#   scripts/measure_typing_kills.py [kills] [seed]     (BIN, DISPLAY, WORK override the defaults)
import os, random, signal, subprocess, sys, time

BIN = os.environ.get("BIN", "build/ci/src/quillbox")
DISPLAY = os.environ.get("DISPLAY", ":87")
WORK = os.environ.get("WORK", "/tmp/quillbox-kills")
HOME = WORK + "/home"
os.makedirs(HOME, exist_ok=True)
env = dict(os.environ, DISPLAY=DISPLAY, HOME=HOME, XDG_DATA_HOME=HOME + "/.local/share")
env.pop("QT_QPA_PLATFORM", None)
rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 10
rate = 15.0  # characters per second
random.seed(int(sys.argv[2]) if len(sys.argv) > 2 else 1)
alphabet = "abcdefghijklmnopqrstuvwxyz"
losses = []
for k in range(rounds):
    path = f"{WORK}/w{k}.qbxdb"
    with open(path, "w") as f:
        f.write('{"projects":[]}')
    app = subprocess.Popen([BIN, path], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(2.0)
    wid = subprocess.run(["xdotool", "search", "--name", "Quillbox"], env=env, capture_output=True, text=True).stdout.split()
    if wid:
        subprocess.run(["xdotool", "windowfocus", "--sync", wid[-1]], env=env)
    subprocess.run(["xdotool", "key", "Return"], env=env)
    time.sleep(0.5)
    text = "".join(alphabet[i % 26] if i % 7 else "x" for i in range(2000))
    sent = []
    kill_after = random.uniform(3.0, 8.0)
    start = time.monotonic()
    i = 0
    while time.monotonic() - start < kill_after:
        subprocess.run(["xdotool", "type", "--delay", "0", text[i]], env=env)
        sent.append(time.monotonic())
        i += 1
        next_at = start + i / rate
        delay = next_at - time.monotonic()
        if delay > 0:
            time.sleep(delay)
    killed_at = time.monotonic()
    app.send_signal(signal.SIGKILL)
    app.wait()
    out = subprocess.run([BIN, "export", path, "--format", "txt"], env=env, capture_output=True, text=True).stdout
    saved = max((len(line.strip()) for line in out.splitlines()), default=0)
    typed = len(sent)
    # what was typed but is in no file: from the first missing character to the kill
    loss = 0.0 if saved >= typed else killed_at - sent[saved]
    losses.append(loss)
    print(f"kill {k}: typed {typed} chars over {kill_after:.1f} s, file holds {saved}, lost {loss:.2f} s", flush=True)
print(f"{len(losses)} kills, worst loss {max(losses):.2f} s, mean {sum(losses)/len(losses):.2f} s, "
      f"{sum(1 for l in losses if l > 1.0)} lost more than 1 s")
