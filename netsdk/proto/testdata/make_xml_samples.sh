#!/usr/bin/env bash
# Writes the XML samples the reader's tests read: a gateway's device description laid out by
# xmllint --format, and a SOAP fault and a list written by Python's xml.etree.
set -euo pipefail
cd "$(dirname "$0")"
printf '%s' '<?xml version="1.0"?><!-- gateway --><root xmlns="urn:schemas-upnp-org:device-1-0"><specVersion><major>1</major><minor>0</minor></specVersion><URLBase>http://192.168.1.1:5000/</URLBase><device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType><friendlyName>Router &amp; Co</friendlyName><deviceList><device><deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType><deviceList><device><deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType><manufacturer>Acme</manufacturer><modelName>Gate</modelName><modelNumber>7</modelNumber><UDN>uuid:1234-abcd</UDN><serviceList><service><serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType><controlURL>/ctl/CmnIfCfg</controlURL><SCPDURL>/WANCfg.xml</SCPDURL></service><service><serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType><controlURL>/ctl/IPConn</controlURL><SCPDURL>/WANIPCn.xml</SCPDURL></service><service><serviceType>urn:schemas-upnp-org:service:WANPPPConnection:1</serviceType><controlURL>http://192.168.1.1:5000/ctl/PPP</controlURL><SCPDURL>WANPPP.xml</SCPDURL></service></serviceList></device></deviceList></device></deviceList></device></root>' \
  | xmllint --format - > device_description.xml
python3 - <<'PY'
import xml.etree.ElementTree as ET
s = "http://schemas.xmlsoap.org/soap/envelope/"
ET.register_namespace("s", s)
env = ET.Element("{%s}Envelope" % s)
body = ET.SubElement(env, "{%s}Body" % s)
fault = ET.SubElement(body, "{%s}Fault" % s)
ET.SubElement(fault, "faultcode").text = "s:Client"
ET.SubElement(fault, "faultstring").text = "UPnPError"
detail = ET.SubElement(fault, "detail")
err = ET.SubElement(detail, "UPnPError", {"xmlns": "urn:schemas-upnp-org:control-1-0"})
ET.SubElement(err, "errorCode").text = "725"
ET.SubElement(err, "errorDescription").text = "OnlyPermanentLeasesSupported <lease> & 'quotes'"
ET.ElementTree(env).write("soap_fault.xml", xml_declaration=True, encoding="utf-8")

root = ET.Element("list", {"kind": "scores", "live": "TRUE", "count": "-12", "when": "2099-12-31T23:59:61"})
for name, value in (("first", "a b"), ("second", "x & y"), ("third", "")):
    ET.SubElement(root, "entry", {"name": name}).text = value
ET.SubElement(root, "address").text = "10.20.30.40"
ET.SubElement(root, "digest").text = "00ff7Ac3"
ET.SubElement(root, "blob").text = "<raw> & text"
ET.ElementTree(root).write("etree_list.xml", xml_declaration=True, encoding="utf-8")
PY
