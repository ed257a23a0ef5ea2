#!/usr/bin/python3
"""WS-Discovery devices for the tests, to be run inside a private network
namespace with multicast on its loopback.  Answers each Probe on
239.255.255.250:3702 with one ProbeMatches datagram per device; --flood N
answers with N devices more, each with its own address.  Touches the file
given by --ready once it listens.
"""
import argparse
import pathlib
import re
import socket
import struct
import sys

DEVICES = [
    ("urn:uuid:0000-cam-1", "http://127.0.0.1:8001/onvif/device_service", "Front%20Door", "IPC-1"),
    ("urn:uuid:0000-cam-2", "http://127.0.0.1:8002/onvif/device_service http://[::1]:8002/onvif/device_service",
     "Garden", "DS-2CD"),
]


def match(relates_to, endpoint, xaddrs, name, hardware):
    return (
        '<?xml version="1.0" encoding="UTF-8"?>'
        '<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://www.w3.org/2003/05/soap-envelope" '
        'xmlns:wsa="http://schemas.xmlsoap.org/ws/2004/08/addressing" '
        'xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery">'
        f"<SOAP-ENV:Header><wsa:RelatesTo>{relates_to}</wsa:RelatesTo></SOAP-ENV:Header>"
        "<SOAP-ENV:Body><d:ProbeMatches><d:ProbeMatch>"
        f"<wsa:EndpointReference><wsa:Address>{endpoint}</wsa:Address></wsa:EndpointReference>"
        "<d:Types>dn:NetworkVideoTransmitter</d:Types>"
        f"<d:Scopes>onvif://www.onvif.org/type/video_encoder onvif://www.onvif.org/name/{name} "
        f"onvif://www.onvif.org/hardware/{hardware}</d:Scopes>"
        f"<d:XAddrs>{xaddrs}</d:XAddrs><d:MetadataVersion>1</d:MetadataVersion>"
        "</d:ProbeMatch></d:ProbeMatches></SOAP-ENV:Body></SOAP-ENV:Envelope>"
    ).encode()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--ready", required=True)
    p.add_argument("--flood", type=int, default=0)
    args = p.parse_args()
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("", 3702))
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                    struct.pack("4s4s", socket.inet_aton("239.255.255.250"), socket.inet_aton("127.0.0.1")))
    pathlib.Path(args.ready).touch()
    while True:
        data, sender = sock.recvfrom(65536)
        m = re.search(rb"MessageID>([^<]*)<", data)
        if b"Probe" not in data or not m:
            continue
        relates_to = m.group(1).decode()
        for device in DEVICES:
            sock.sendto(match(relates_to, *device), sender)
        for i in range(args.flood):
            sock.sendto(match(relates_to, f"urn:uuid:flood-{i}", f"http://127.0.0.1:9/{i}", f"flood{i}", "x"),
                        sender)
    return 0


if __name__ == "__main__":
    sys.exit(main())
