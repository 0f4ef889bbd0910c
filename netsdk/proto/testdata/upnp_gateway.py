#!/usr/bin/env python3
"""A home router's port-mapping side, for the UPnP tests: answers SSDP searches sent to
239.255.255.250:1900 (on the loopback of the test's own network namespace) and serves a device
description and the WAN IP connection service's SOAP actions over HTTP on 127.0.0.1.

    upnp_gateway.py FOLDER [--http-port N] [--add-faults 725,726] [--mapping]
                           [--ssdp no-location,foreign,...]

Each request it receives is appended to FOLDER/log as one JSON line; FOLDER/ready holds the HTTP
port once both sockets are up. --ssdp lists bad answers
("no-location", "foreign": a Location naming another host, "wrong-type"), all to the first
search and followed by a good one; later searches get only the good one."""
import json
import os
import re
import socket
import struct
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

folder = sys.argv[1]
args = sys.argv[2:]


def option(name, default=""):
    return args[args.index(name) + 1] if name in args else default


add_faults = [int(x) for x in option("--add-faults").split(",") if x]
ssdp_answers = [x for x in option("--ssdp").split(",") if x]
mapping = {"exists": "--mapping" in args}
lock = threading.Lock()
SERVICE = "urn:schemas-upnp-org:service:WANIPConnection:1"


def log(entry):
    with lock, open(os.path.join(folder, "log"), "a") as f:
        f.write(json.dumps(entry) + "\n")


def description(port):
    return f"""<?xml version="1.0"?>
<root xmlns="urn:schemas-upnp-org:device-1-0">
 <specVersion><major>1</major><minor>0</minor></specVersion>
 <device>
  <deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>
  <deviceList><device>
   <deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>
   <serviceList><service>
    <serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType>
    <controlURL>/ctl/CmnIfCfg</controlURL><SCPDURL>/WANCfg.xml</SCPDURL>
   </service></serviceList>
   <deviceList><device>
    <deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>
    <manufacturer>Test Works</manufacturer><modelName>Loop Gate</modelName><modelNumber>2</modelNumber>
    <UDN>uuid:00000000-0000-0000-0000-000000000001</UDN>
    <serviceList><service>
     <serviceType>{SERVICE}</serviceType>
     <controlURL>/ctl/IPConn</controlURL><SCPDURL>WANIPCn.xml</SCPDURL>
    </service></serviceList>
   </device></deviceList>
  </device></deviceList>
 </device>
</root>
"""


def envelope(inner):
    return ('<?xml version="1.0"?>\r\n<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
            's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>' + inner +
            '</s:Body></s:Envelope>\r\n')


def fault(code):
    return envelope('<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>'
                    '<UPnPError xmlns="urn:schemas-upnp-org:control-1-0"><errorCode>%d</errorCode>'
                    '<errorDescription>refused</errorDescription></UPnPError></detail></s:Fault>' % code)


def response(action, fields):
    inner = "".join(f"<{k}>{v}</{k}>" for k, v in fields)
    return envelope(f'<u:{action}Response xmlns:u="{SERVICE}">{inner}</u:{action}Response>')


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *a):
        pass

    def answer(self, status, body, kind="text/xml"):
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        log({"method": "GET", "path": self.path})
        if self.path == "/desc.xml":
            self.answer(200, description(self.server.server_port))
        elif self.path == "/WANIPCn.xml":
            self.answer(200, "<scpd><actionList/></scpd>")
        else:
            self.answer(404, "")

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode()
        action = self.headers.get("SOAPAction", "").strip('"').split("#")[-1]
        values = {m[0]: m[2] for m in re.findall(r"<(New\w+)( />|>([^<]*)</\1>)", body)}
        log({"method": "POST", "path": self.path, "action": action, "soapaction": self.headers.get("SOAPAction"),
             "contenttype": self.headers.get("Content-Type"), "values": values, "body": body})
        if self.path != "/ctl/IPConn":
            return self.answer(404, "")
        if action == "GetExternalIPAddress":
            return self.answer(200, response(action, [("NewExternalIPAddress", "203.0.113.7")]))
        if action == "GetSpecificPortMappingEntry":
            if not mapping["exists"]:
                return self.answer(500, fault(714))
            return self.answer(200, response(action, [("NewInternalPort", "3658"), ("NewInternalClient", "10.1.2.3"),
                                                      ("NewEnabled", "1"),
                                                      ("NewPortMappingDescription", "Old Mapping"),
                                                      ("NewLeaseDuration", "0")]))
        if action == "AddPortMapping":
            if add_faults:
                return self.answer(500, fault(add_faults.pop(0)))
            mapping["exists"] = True
            return self.answer(200, response(action, []))
        if action == "DeletePortMapping":
            if not mapping["exists"]:
                return self.answer(500, fault(714))
            mapping["exists"] = False
            return self.answer(200, response(action, []))
        self.answer(500, fault(401))


def ssdp(sock, port):
    while True:
        data, peer = sock.recvfrom(2048)
        log({"ssdp": data.decode("latin-1"), "length": len(data)})
        # The listed answers go to the first search, each its own datagram, then a good one.
        kinds = ssdp_answers + ["good"]
        ssdp_answers.clear()
        for kind in kinds:
            host = "127.0.0.1" if kind != "foreign" else "198.51.100.1"
            device = "WANConnectionDevice" if kind != "wrong-type" else "WANDevice"
            lines = ["HTTP/1.1 200 OK", "CACHE-CONTROL: max-age=120",
                     f"ST: urn:schemas-upnp-org:device:{device}:1", "EXT:"]
            if kind != "no-location":
                lines.append(f"LOCATION: http://{host}:{port}/desc.xml")
            sock.sendto(("\r\n".join(lines) + "\r\n\r\n").encode(), peer)


server = ThreadingHTTPServer(("127.0.0.1", int(option("--http-port", "0"))), Handler)
udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
udp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
udp.bind(("", 1900))
udp.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
               struct.pack("4s4s", socket.inet_aton("239.255.255.250"), socket.inet_aton("127.0.0.1")))
threading.Thread(target=ssdp, args=(udp, server.server_port), daemon=True).start()
with open(os.path.join(folder, "ready.tmp"), "w") as f:
    f.write(str(server.server_port))
os.rename(os.path.join(folder, "ready.tmp"), os.path.join(folder, "ready"))
server.serve_forever()
