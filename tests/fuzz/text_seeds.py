#!/usr/bin/env python3
"""Seeds for the fuzzers of the suite's own file formats: profile (INI) and
language files in each encoding, calibration files, skin XML and a small
skin archive, update manifests. Each kind goes into its fuzzer's folder.
usage: text_seeds.py SOURCE-ROOT OUTPUT-FOLDER"""
import glob
import hashlib
import io
import os
import struct
import sys
import zipfile
import zlib

UTF16_BOM = b"\xff\xfe"
UTF8_BOM = b"\xef\xbb\xbf"


def profiles():
    plain = "[play_param]\nmode = 2\r\nvalue=\"quoted\"\n[camera_param_0]\nwidth=0x780\nfov=-0b101\n\n[empty]\n"
    yield "plain.ini", plain.encode()
    yield "bom.ini", UTF8_BOM + plain.encode()
    yield "utf16.ini", UTF16_BOM + plain.encode("utf-16-le")
    yield "odd_utf16.ini", UTF16_BOM + "[a]\nb=\U0001F600\n".encode("utf-16-le")[:-1]
    yield "lone_surrogate.ini", UTF16_BOM + b"[\x00a\x00]\x00\n\x00k\x00=\x00\x00\xd8\n\x00"
    yield "unclosed.ini", b"[Option\nOption=4\n[=\n=\n["


def language_files(root):
    for path in sorted(glob.glob(os.path.join(root, "lingua", "osd", "*.osd"))):
        with open(path, "rb") as f:
            text = f.read()
        name = os.path.basename(path)
        yield name, text
        yield "utf16_" + name, UTF16_BOM + text.decode("utf-8").encode("utf-16-le")
    yield "override.osd", b"[Option]\nOption=31748\n31748=Trad\n9=\n[Trad]\na==b\nno equals\n\n=\n"


def calibration(width, height, radius, cameras=1, max_angle=1.6, extra=b""):
    rotations = [1.0, 0, 0, 0, 1.0, 0, 0, 0, 1.0] * 8
    centres = [width / 2.0, height / 2.0] * 8
    k1 = radius / 700.0 / max_angle if max_angle else 1.0
    values = struct.pack("<72f", *rotations) + struct.pack("<16f", *centres)
    values += struct.pack("<3f", k1, 1e-10, 1e-10) + struct.pack("<3i", cameras, width, height)
    values += struct.pack("<f", max_angle)
    assert len(values) == 380
    return values + extra


def calibrations():
    yield "default.inf", calibration(1920, 1080, 540)
    yield "two_cameras_ring.inf", calibration(2880, 1440, 720, cameras=2, extra=bytes([1, 6, 1, 40]))
    yield "sphere_logo.inf", calibration(1280, 720, 360, extra=bytes([2, 3, 1, 200]))
    yield "zero_angle.inf", calibration(64, 64, 32, max_angle=0.0, extra=bytes([0, 1, 0, 0]))
    yield "short.inf", calibration(1920, 1080, 540)[:200]


def tiny_png():
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", 2, 2, 8, 6, 0, 0, 0)
    pixels = zlib.compress(b"\x00" + b"\xff\x00\x00\xff" * 2 + b"\x00" + b"\x00\xff\x00\x80" * 2)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", pixels) + chunk(b"IEND", b"")


SMALL_SKIN = b"""<?xml version="1.0" encoding="utf-8"?>
<Window size="160,120" caption="0,0,0,24" sizebox="4,4,4,4" roundcorner="3,3">
  <Font id="0" name="Sans" size="12" default="true" />
  <Default name="Button" value="bordersize=&quot;1&quot; bordercolor=&quot;#FF808080&quot;" />
  <Include source="part.xml" />
  <VerticalLayout bkcolor="#FF202020" inset="2,2,2,2" childpadding="2">
    <Button name="btnPlay" height="20" bkimage="file='pic.png' corner='1,1,1,1'" text="Play" />
    <Label name="labelPlayTime" text="00:00" textpadding="2,0,2,0" align="center" />
    <Slider name="sliderPlay" height="10" min="0" max="100" value="40" thumbsize="6,10" />
    <Progress height="6" value="70" forecolor="#FF00FF00" />
    <HorizontalLayout height="20"><Option name="optWide" width="40" group="v" selected="true" />
      <Combo name="combo" dropboxsize="0,80" /><Edit name="editPath" /></HorizontalLayout>
    <List name="list" header="hidden" vscrollbar="true"><ListLabelElement text="a" /></List>
  </VerticalLayout>
</Window>
"""


def skins(root):
    for path in sorted(glob.glob(os.path.join(root, "skins", "*", "*.xml"))):
        with open(path, "rb") as f:
            yield os.path.basename(os.path.dirname(path)) + "_" + os.path.basename(path), f.read()
    yield "small.xml", SMALL_SKIN
    yield "huge_numbers.xml", (b'<VerticalLayout width="2147483647" inset="-2147483648,9,99999999999,1">'
                               b'<Control bordersize="2147483647" bordercolor="#FFFF0000" height="-5" '
                               b'padding="2147483647,0,0,0" borderround="99999,99999" /></VerticalLayout>')
    archive = io.BytesIO()
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("main.xml", SMALL_SKIN)
        z.writestr("part.xml", b'<Window><Font id="1" name="Sans" size="9" bold="true" /></Window>')
        z.writestr("pic.png", tiny_png())
    yield "small_skin.zip", archive.getvalue()


def manifests():
    digest = hashlib.sha256(b"new program").hexdigest()
    yield "manifest.txt", ("# KestraGo 1.1.0\nversion 1.1.0\nfile kestrago 11 %s\r\n"
                           "file maps/track.html 0 %s\n" % (digest, hashlib.sha256(b"").hexdigest())).encode()
    yield "versions.txt", b"version 0001.10.00009999999999999999999\nfile a-b_c.d 4294967296 " + b"A" * 64 + b"\n"
    yield "bad_path.txt", b"version 2\nfile ../etc/passwd 1 " + b"0" * 64 + b"\n"


def main():
    root, out = sys.argv[1], sys.argv[2]
    groups = {
        "profile_fuzzer": profiles(),
        "lingua_fuzzer": language_files(root),
        "calibration_fuzzer": calibrations(),
        "skin_fuzzer": skins(root),
        "manifest_fuzzer": manifests(),
    }
    for fuzzer, files in groups.items():
        folder = os.path.join(out, fuzzer)
        os.makedirs(folder, exist_ok=True)
        for name, data in files:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
