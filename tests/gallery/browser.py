#!/usr/bin/env python3
"""Drives headless Chromium over its DevTools pipe through the gallery's pages.

usage: browser.py BASE_URL DAY_PATH PICTURE_PATH SHOT_DIR
Prints READY once the index page is up, then waits for a line "SAVED SITE ID"
on standard input and checks that the tile shows that picture without a
reload.  Exits 0 when every check held; the reason otherwise.
"""
import base64, json, os, signal, subprocess, sys, tempfile, time


class Browser:
    def __init__(self, profile):
        to_chrome_r, self.to_chrome = os.pipe()
        self.from_chrome, from_chrome_w = os.pipe()

        def pipes():
            # Through fresh numbers first: a pipe may already sit on 3 or 4.
            read_end, write_end = os.dup(to_chrome_r), os.dup(from_chrome_w)
            os.dup2(read_end, 3)
            os.dup2(write_end, 4)

        self.proc = subprocess.Popen(
            ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--remote-debugging-pipe",
             "--user-data-dir=" + profile, "--window-size=1000,800", "--no-first-run", "about:blank"],
            preexec_fn=pipes, close_fds=False, start_new_session=True, stdout=subprocess.DEVNULL, stderr=open(os.path.join(profile, "chromium.log"), "wb"))
        os.close(to_chrome_r)
        os.close(from_chrome_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        self.call("Page.enable", {}, self.session)

    def read_message(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_chrome, 65536)
            if not chunk:
                raise RuntimeError("chromium went away")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self.to_chrome, json.dumps(message).encode() + b"\0")
        while True:
            answer = self.read_message()
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error']}")
                return answer["result"]
            self.events.append(answer)

    def eval(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True}, self.session)
        return result["result"].get("value")

    def wait_for(self, expression, what, seconds=20):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if self.eval(expression):
                return
            time.sleep(0.1)
        raise RuntimeError("timed out waiting for " + what + "; page: " + str(self.eval("location.href")))

    def open(self, url):
        self.call("Page.navigate", {"url": url}, self.session)
        self.wait_for(f"location.href === {json.dumps(url)} && document.readyState === 'complete'", "page " + url)

    def key(self, key, code):
        for kind in ("keyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", {"type": kind, "key": key, "code": key,
                                                 "windowsVirtualKeyCode": code}, self.session)

    def shot(self, path):
        data = self.call("Page.captureScreenshot", {"format": "png"}, self.session)["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        # Chromium's helpers outlive a killed browser process and keep writing
        # into the profile: close it properly, then end its whole group.
        try:
            self.call("Browser.close", {})
        except (OSError, RuntimeError):
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.proc.wait()


LOADED = "Array.from(document.querySelectorAll(%s)).slice(0, %d).every(i => i.complete && i.naturalWidth > 0)"


def main():
    base, day, picture, shots = sys.argv[1:5]
    os.makedirs(shots, exist_ok=True)
    with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as profile:
        b = Browser(profile)
        try:
            b.open(base + "/")
            tiles = b.eval("document.querySelectorAll('#tiles .tile').length")
            if tiles != 3:
                raise RuntimeError(f"{tiles} tiles instead of 3")
            b.wait_for(LOADED % ("'#tiles img'", 3) + " && document.querySelectorAll('#tiles img').length === 3",
                       "the tiles' pictures")
            b.shot(os.path.join(shots, "index.png"))
            print("READY", flush=True)
            site, picture_id = sys.stdin.readline().split()[1:3]
            b.wait_for(f"(t => t && t.dataset.id === '{picture_id}' && t.querySelector('img').complete &&"
                       f" t.querySelector('img').src.endsWith('/thumb/{picture_id}.jpg'))"
                       f"(document.querySelector('.tile[data-site=\"{site}\"]'))", "the new picture's tile")
            if b.eval("performance.getEntriesByType('navigation').length") != 1:
                raise RuntimeError("the index page reloaded")
            b.shot(os.path.join(shots, "index-new-picture.png"))

            b.open(base + day)
            count = b.eval("document.querySelectorAll('.thumbs img').length")
            shown = "Array.from(document.querySelectorAll('.thumbs img')).filter(i => i.complete && i.naturalWidth > 0).length"
            b.wait_for(f"{shown} >= 2 && Array.from(document.querySelectorAll('.thumbs img')).every(i => i.complete)",
                       "the thumbnails")
            print(f"day page: {count} thumbnails, {b.eval(shown)} shown", flush=True)
            b.shot(os.path.join(shots, "day.png"))

            b.open(base + picture)
            b.wait_for(LOADED % ("'#picture'", 1), "the picture")
            b.shot(os.path.join(shots, "picture.png"))
            next_url = b.eval("document.getElementById('next').href")
            b.key("ArrowRight", 39)
            b.wait_for(f"location.href === {json.dumps(next_url)} && document.readyState === 'complete'", "→")
            b.key("ArrowLeft", 37)
            b.wait_for(f"location.href === {json.dumps(base + picture)} && document.readyState === 'complete'", "←")
            print("OK", flush=True)
        finally:
            b.close()


if __name__ == "__main__":
    try:
        main()
    except Exception as e:  # the test shows why
        print("FAILED:", e, flush=True)
        sys.exit(1)
