#!/usr/bin/env python3
"""Plays video files in headless Chromium and judges what it saw.

    play.py [--chromium PATH] [--rate N] [--timeout S] [--log FILE]
            [--control FILE[=WxH]]... FILE[=WxH]...

Each file is opened in player.html (a <video> element, muted) in a new tab; it passes when
it plays to its end with no error, at the expected picture size (WxH if given, else the
file's display size as ffprobe reads it), its length as ffprobe reads it, frames shown, a
picture with detail, and its sound decoded if it has sound. A control is a file that must
fail that judgement (one this browser cannot show), so that a run shows the check can fail.
Prints one line a file and "N passed, N failed"; exits 1 when any file or control failed.

Chromium is driven through its DevTools protocol over a pipe (--remote-debugging-pipe):
--dump-dom returns at the load event, before a video has played, and the pipe needs no
port and no library beyond Python's own.
"""

import argparse
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse
from pathlib import Path

PAGE = Path(__file__).resolve().parent / "player.html"


class Browser:
    def __init__(self, chromium, log):
        self.profile = tempfile.mkdtemp(prefix="h264-play-")
        to_browser, self.cmd_w = os.pipe()
        self.msg_r, from_browser = os.pipe()

        def descriptors():
            # The protocol's pipe is descriptors 3 (commands in) and 4 (answers out).
            a, b = os.dup(to_browser), os.dup(from_browser)
            os.dup2(a, 3)
            os.dup2(b, 4)

        self.proc = subprocess.Popen(
            [chromium, "--headless=new", "--disable-gpu", "--no-sandbox",
             "--autoplay-policy=no-user-gesture-required", "--mute-audio",
             # The player draws a frame into a canvas: file pages need each other's pixels.
             "--allow-file-access-from-files",
             "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
             "--disable-backgrounding-occluded-windows", "--no-first-run",
             "--remote-debugging-pipe", "--user-data-dir=" + self.profile, "about:blank"],
            preexec_fn=descriptors, pass_fds=(3, 4), stdin=subprocess.DEVNULL,
            stdout=log, stderr=log)
        os.close(to_browser)
        os.close(from_browser)
        self.buf = b""
        self.next_id = 0

    def call(self, method, params=None, session=None, deadline=None):
        self.next_id += 1
        msg = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            msg["sessionId"] = session
        os.write(self.cmd_w, json.dumps(msg).encode() + b"\0")
        while True:
            while b"\0" in self.buf:
                raw, self.buf = self.buf.split(b"\0", 1)
                answer = json.loads(raw)
                if answer.get("id") == self.next_id:
                    if "error" in answer:
                        raise RuntimeError(f"{method}: {answer['error']}")
                    return answer["result"]
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"no answer to {method} in time")
            ready, _, _ = select.select([self.msg_r], [], [], left)
            if ready:
                data = os.read(self.msg_r, 1 << 16)
                if not data:
                    raise RuntimeError("Chromium closed its pipe (it ended)")
                self.buf += data

    def play(self, path, rate, timeout):
        deadline = time.monotonic() + timeout
        url = PAGE.as_uri() + "?" + urllib.parse.urlencode(
            {"src": Path(path).resolve().as_uri(), "rate": rate})
        target = self.call("Target.createTarget", {"url": url}, deadline=deadline)["targetId"]
        try:
            session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True},
                                deadline=deadline)["sessionId"]
            # The new tab shows about:blank first; wait until the player is the page.
            while True:
                try:
                    state = self.call("Runtime.evaluate", {
                        "expression": "typeof window.finished", "returnByValue": True},
                        session, deadline)["result"].get("value")
                except RuntimeError:  # the blank page's context went away mid-call
                    state = None
                if state == "object":
                    break
                time.sleep(0.1)
            answer = self.call("Runtime.evaluate", {
                "expression": "window.finished", "awaitPromise": True, "returnByValue": True},
                session, deadline)
            return answer["result"]["value"]
        finally:
            try:
                self.call("Target.closeTarget", {"targetId": target},
                          deadline=time.monotonic() + 5)
            except (TimeoutError, RuntimeError):
                pass

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self.cmd_w)
        os.close(self.msg_r)
        shutil.rmtree(self.profile, ignore_errors=True)


def probe(path):
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-show_entries",
         "stream=codec_type,width,height,sample_aspect_ratio:format=duration",
         "-of", "json", path], capture_output=True, text=True, check=True).stdout
    info = json.loads(out)
    video = next((s for s in info["streams"] if s["codec_type"] == "video"), None)
    size = None
    if video:
        w, h = video["width"], video["height"]
        sar = video.get("sample_aspect_ratio", "1:1")
        num, den = (int(x) for x in sar.split(":")) if sar not in ("0:1", "N/A") else (1, 1)
        size = (round(w * num / den), h)
    has_audio = any(s["codec_type"] == "audio" for s in info["streams"])
    return size, float(info["format"]["duration"]), has_audio


def judge(seen, size, duration, has_audio):
    """The reasons a playback fails; none when it passes."""
    why = []
    if not seen["canPlayH264"]:
        why.append("this Chromium does not play H.264 at all (canPlayType answers '')")
    if seen["event"] != "ended":
        why.append(f"ended with '{seen['event']}', not 'ended'")
    if seen["error"]:
        why.append(f"media error {seen['error']['code']} ({seen['error']['message']})")
    if (seen["videoWidth"], seen["videoHeight"]) != size:
        why.append(f"picture {seen['videoWidth']}x{seen['videoHeight']}, "
                   f"expected {size[0]}x{size[1]}")
    if not abs((seen["duration"] or 0) - duration) <= 0.25:
        why.append(f"length {seen['duration']} s, expected {duration:.2f} s")
    if not (seen["currentTime"] or 0) >= duration - 0.25:
        why.append(f"stopped at {seen['currentTime']} s of {duration:.2f} s")
    if seen["presentedFrames"] == 0 or not seen["videoBytes"]:
        why.append("no frame decoded and shown")
    if seen["picture"] is None or seen["picture"] < 24:
        why.append(f"no picture with detail (luma spread {seen['picture']})")
    if has_audio and not seen["audioBytes"]:
        why.append("sound not decoded")
    return why


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--chromium", default="chromium")
    ap.add_argument("--rate", type=float, default=1.0, help="playback rate (1)")
    ap.add_argument("--timeout", type=float, default=60,
                    help="seconds allowed beyond a file's playing time (60)")
    ap.add_argument("--log", default=os.devnull, help="Chromium's own output")
    ap.add_argument("--control", action="append", default=[], metavar="FILE[=WxH]",
                    help="a file that must fail the check")
    ap.add_argument("files", nargs="*", metavar="FILE[=WxH]")
    args = ap.parse_args()
    jobs = [(f, False) for f in args.files] + [(f, True) for f in args.control]

    passed = failed = 0
    with open(args.log, "a") as log:
        browser = Browser(args.chromium, log)
        try:
            for arg, control in jobs:
                path, _, want = arg.partition("=")
                size, duration, has_audio = probe(path)
                if want:
                    size = tuple(int(x) for x in want.lower().split("x"))
                try:
                    seen = browser.play(path, args.rate, duration / args.rate + args.timeout)
                    why = judge(seen, size, duration, has_audio)
                except (TimeoutError, RuntimeError) as e:
                    seen, why = None, [str(e)]
                if control:
                    if why:
                        passed += 1
                        print(f"ok   {path} (control): refused as it must be: " + "; ".join(why))
                    else:
                        failed += 1
                        print(f"FAIL {path} (control): played, so the check cannot fail")
                elif why:
                    failed += 1
                    print(f"FAIL {path}: " + "; ".join(why))
                else:
                    passed += 1
                    print(f"ok   {path}: played to the end, {seen['videoWidth']}x"
                          f"{seen['videoHeight']}, {seen['currentTime']:.2f} s, "
                          f"{seen['presentedFrames']} frames shown")
                if seen:
                    print("     seen: " + json.dumps(seen))
                sys.stdout.flush()
        finally:
            browser.close()
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
