#!/usr/bin/python3
"""A small RTSP camera for the tests: GStreamer's RTSP server on 127.0.0.1.

Serves /cam (H.264, SMPTE colour bars, a key frame every second), /h265 where
x265enc is installed, and /nokey (the same H.264 with every key frame
dropped, so no client ever decodes a picture).  Prints "ready PORT PATHS..."
once it listens.  With --user/--password every path wants digest
authorisation; with --tls CERT KEY it speaks RTSP over TLS only (rtsps).
"""
import argparse
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import Gio, GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402

FPS = 15


def launch(encoder, pay, width, height, extra=""):
    return (
        "( videotestsrc is-live=true pattern=smpte ! "
        f"video/x-raw,width={width},height={height},framerate={FPS}/1 ! {extra}"
        f"{encoder} ! {pay} name=pay0 pt=96 config-interval=-1 )"
    )


def drop_key_frames(_factory, media):
    pay = media.get_element().get_by_name("pay0")

    def probe(_pad, info):
        if info.get_buffer().has_flags(Gst.BufferFlags.DELTA_UNIT):
            return Gst.PadProbeReturn.OK
        return Gst.PadProbeReturn.DROP

    pay.get_static_pad("sink").add_probe(Gst.PadProbeType.BUFFER, probe)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--user")
    p.add_argument("--password")
    p.add_argument("--width", type=int, default=320)
    p.add_argument("--height", type=int, default=240)
    p.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    args = p.parse_args()

    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service(str(args.port))
    mounts = server.get_mount_points()
    x264 = f"x264enc tune=zerolatency speed-preset=ultrafast key-int-max={FPS}"
    paths = {
        "/cam": launch(x264, "rtph264pay", args.width, args.height),
        # Key frames are dropped before the payloader (drop_key_frames).
        "/nokey": launch(x264, "rtph264pay", args.width, args.height),
    }
    if Gst.ElementFactory.find("x265enc"):
        paths["/h265"] = launch(
            f"x265enc tune=zerolatency speed-preset=ultrafast key-int-max={FPS}",
            "rtph265pay",
            args.width,
            args.height,
        )
    for path, pipeline in paths.items():
        factory = GstRtspServer.RTSPMediaFactory()
        factory.set_launch(pipeline)
        if path == "/nokey":
            factory.connect("media-configure", drop_key_frames)
        if args.user or args.tls:
            perm = GstRtspServer.RTSPPermissions()
            perm.add_permission_for_role("cam", "media.factory.access", True)
            perm.add_permission_for_role("cam", "media.factory.construct", True)
            factory.set_permissions(perm)
        mounts.add_factory(path, factory)

    if args.user or args.tls:
        auth = GstRtspServer.RTSPAuth()
        token = GstRtspServer.RTSPToken()
        token.set_string("media.factory.role", "cam")
        if args.user:
            auth.set_supported_methods(GstRtsp.RTSPAuthMethod.DIGEST)
            auth.add_digest(args.user, args.password, token)
        else:
            # Without users everyone may watch, as without auth.
            auth.set_default_token(token)
        if args.tls:
            auth.set_tls_certificate(Gio.TlsCertificate.new_from_files(*args.tls))
        server.set_auth(auth)

    server.attach(None)
    print(f"ready {server.get_bound_port()} {' '.join(paths)}", flush=True)
    try:
        GLib.MainLoop().run()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
