#!/usr/bin/python3
"""An ONVIF camera for the tests: canned answers to the few SOAP calls the
program makes, on 127.0.0.1.  Its clock runs two hours ahead, and every call
but GetSystemDateAndTime wants a WS-Security UsernameToken whose digest and
creation time (by the device's clock) are right.  Prints "ready PORT".

--no-snapshot   GetSnapshotUri answers with a fault
--hostile       the snapshot address is a file:// one
"""
import argparse
import base64
import datetime
import hashlib
import http.server
import re
import sys

CLOCK_OFFSET = datetime.timedelta(hours=2)
ARGS = None


def device_now():
    return datetime.datetime.now(datetime.timezone.utc) + CLOCK_OFFSET


def envelope(body):
    return (
        '<?xml version="1.0" encoding="UTF-8"?>'
        '<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://www.w3.org/2003/05/soap-envelope" '
        'xmlns:tds="http://www.onvif.org/ver10/device/wsdl" xmlns:trt="http://www.onvif.org/ver10/media/wsdl" '
        'xmlns:tt="http://www.onvif.org/ver10/schema">'
        f"<SOAP-ENV:Body>{body}</SOAP-ENV:Body></SOAP-ENV:Envelope>"
    )


def fault(reason):
    return envelope(
        "<SOAP-ENV:Fault><SOAP-ENV:Code><SOAP-ENV:Value>SOAP-ENV:Sender</SOAP-ENV:Value></SOAP-ENV:Code>"
        f'<SOAP-ENV:Reason><SOAP-ENV:Text xml:lang="en">{reason}</SOAP-ENV:Text></SOAP-ENV:Reason>'
        "</SOAP-ENV:Fault>"
    )


def token_ok(request):
    def field(name):
        m = re.search(rf"<[\w]*:?{name}[^>]*>([^<]*)</", request)
        return m.group(1) if m else None

    user, digest, nonce, created = (field(n) for n in ("Username", "Password", "Nonce", "Created"))
    if None in (user, digest, nonce, created) or user != ARGS.user:
        return False
    expected = base64.b64encode(
        hashlib.sha1(base64.b64decode(nonce) + created.encode() + ARGS.password.encode()).digest()
    ).decode()
    when = datetime.datetime.fromisoformat(created.replace("Z", "+00:00"))
    return digest == expected and abs((when - device_now()).total_seconds()) < 300


class Device(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, status, text):
        data = text.encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/soap+xml; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        request = self.rfile.read(int(self.headers.get("Content-Length", 0))).decode()
        base = f"http://127.0.0.1:{self.server.server_port}"
        if "GetSystemDateAndTime" in request:
            t = device_now()
            return self.answer(
                200,
                envelope(
                    "<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime>"
                    "<tt:DateTimeType>Manual</tt:DateTimeType><tt:UTCDateTime>"
                    f"<tt:Time><tt:Hour>{t.hour}</tt:Hour><tt:Minute>{t.minute}</tt:Minute>"
                    f"<tt:Second>{t.second}</tt:Second></tt:Time>"
                    f"<tt:Date><tt:Year>{t.year}</tt:Year><tt:Month>{t.month}</tt:Month>"
                    f"<tt:Day>{t.day}</tt:Day></tt:Date>"
                    "</tt:UTCDateTime></tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>"
                ),
            )
        if not token_ok(request):
            return self.answer(400, fault("Sender not Authorized"))
        if "GetCapabilities" in request:
            return self.answer(
                200,
                envelope(
                    "<tds:GetCapabilitiesResponse><tds:Capabilities>"
                    f"<tt:Device><tt:XAddr>{base}/onvif/device_service</tt:XAddr></tt:Device>"
                    f"<tt:Media><tt:XAddr>{base}/onvif/media</tt:XAddr></tt:Media>"
                    "</tds:Capabilities></tds:GetCapabilitiesResponse>"
                ),
            )
        if "GetProfiles" in request:
            profiles = "".join(
                f'<trt:Profiles token="{token}" fixed="true"><tt:Name>{name}</tt:Name>'
                f"<tt:VideoEncoderConfiguration><tt:Name>enc</tt:Name><tt:Resolution>"
                f"<tt:Width>{w}</tt:Width><tt:Height>{h}</tt:Height></tt:Resolution>"
                "</tt:VideoEncoderConfiguration></trt:Profiles>"
                for token, name, w, h in (("main", "MainStream", 1920, 1080), ("sub", "SubStream", 640, 360))
            )
            return self.answer(200, envelope(f"<trt:GetProfilesResponse>{profiles}</trt:GetProfilesResponse>"))
        token = re.search(r"ProfileToken>([^<]*)<", request).group(1)
        if "GetSnapshotUri" in request:
            if ARGS.no_snapshot:
                return self.answer(400, fault("Snapshots not supported"))
            uri = "file:///etc/passwd" if ARGS.hostile else f"{base}/snapshot/{token}.jpg"
            return self.answer(
                200,
                envelope(
                    f"<trt:GetSnapshotUriResponse><trt:MediaUri><tt:Uri>{uri}</tt:Uri>"
                    "</trt:MediaUri></trt:GetSnapshotUriResponse>"
                ),
            )
        if "GetStreamUri" in request:
            return self.answer(
                200,
                envelope(
                    f"<trt:GetStreamUriResponse><trt:MediaUri><tt:Uri>rtsp://127.0.0.1:8554/{token}</tt:Uri>"
                    "</trt:MediaUri></trt:GetStreamUriResponse>"
                ),
            )
        return self.answer(400, fault("Action not supported"))


def main():
    global ARGS
    p = argparse.ArgumentParser()
    p.add_argument("--user", default="admin")
    p.add_argument("--password", default="secret")
    p.add_argument("--no-snapshot", action="store_true")
    p.add_argument("--hostile", action="store_true")
    ARGS = p.parse_args()
    server = http.server.HTTPServer(("127.0.0.1", 0), Device)
    print(f"ready {server.server_port}", flush=True)
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
