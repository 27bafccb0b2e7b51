#!/usr/bin/python3
"""Helpers for tools/host-check (plain Python 3 and numpy).

  kvhost.py session-states SESSION_DIR NAME OUT_DIR
      Writes the plug-in state that an Ardour session holds for each track's Kelvane instance to
      OUT_DIR/<track>.xml (the state tree the plug-in gave its host) and prints one line per track.
  kvhost.py state-check XML ROUTE MACRO_NAME MACRO_LEGS [ID=VALUE ...]
      Checks a state tree: moduleRoute, the name and leg count of macro 1 ("-" for no macro of its
      own), and parameter values (within 1e-4 of the range). Prints what differs; exits 1 if any.
  kvhost.py host-values LOG TRACK "Control=value;..." [TRACK "..." ...]
      Checks the "VALUE track control value" lines ardour-session.lua printed against the values
      set; exits 1 if one differs or is missing.
  kvhost.py lv2-state BLOB OUT_DIR URI
      Writes an LV2 state folder (for jalv -l) carrying the state blob kelvane-render saved.
  kvhost.py signal OUT.wav SECONDS
      Writes the test signal: 32-bit float stereo at 48 kHz, noise and tones, different per side.
  kvhost.py pad IN.wav OUT.wav FRAMES
      Prepends FRAMES of silence.
  kvhost.py compare HOST.wav OFFLINE.wav
      Aligns the two by cross-correlation and prints "lag N residual X dB" (difference relative to
      the offline signal, over the overlapping part).
"""
import base64
import os
import re
import struct
import sys
import xml.etree.ElementTree as ET

STATE_MAGIC = b"VC2!"  # the framework's binary wrapper around the state XML
JUCE_B64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_b64_decode(text):
    size_text, _, data = text.strip().partition(".")
    size = int(size_text)
    value = 0
    for i, ch in enumerate(data):
        value |= JUCE_B64.index(ch) << (6 * i)
    return value.to_bytes(size + 8, "little")[:size]


def juce_b64_encode(blob):
    value = int.from_bytes(blob, "little")
    chars = []
    for i in range((len(blob) * 8 + 5) // 6):
        chars.append(JUCE_B64[(value >> (6 * i)) & 63])
    return "%d.%s" % (len(blob), "".join(chars))


def xml_from_blob(blob):
    at = blob.find(STATE_MAGIC)
    if at < 0:
        return None
    size = struct.unpack_from("<I", blob, at + 4)[0]
    return blob[at + 8:at + 8 + size].rstrip(b"\0").decode("utf-8")


def session_states(session_dir, name, out_dir):
    root = ET.parse(os.path.join(session_dir, name + ".ardour")).getroot()
    os.makedirs(out_dir, exist_ok=True)
    found = 0
    for route in root.iter("Route"):
        track = route.get("name")
        for proc in route.iter("Processor"):
            kind = proc.get("type")
            xml = None
            if kind == "vst3":
                # The VST3 component's state, base64-encoded by the host.
                chunk = proc.find("vst3/chunk")
                if chunk is not None and chunk.text:
                    xml = xml_from_blob(base64.b64decode(chunk.text.strip()))
            elif kind == "lv2":
                lv2 = proc.find("lv2")
                state_dir = lv2.get("state-dir") if lv2 is not None else None
                if state_dir:
                    ttl_path = os.path.join(session_dir, "plugins", proc.get("id"), state_dir, "state.ttl")
                    if not os.path.exists(ttl_path):
                        ttl_path = os.path.join(session_dir, "plugins", state_dir, "state.ttl")
                    ttl = open(ttl_path, encoding="utf-8").read()
                    m = re.search(r'StateString>\s+"{1,3}([0-9]+\.[^"]*)"', ttl)
                    if m:
                        xml = xml_from_blob(juce_b64_decode(m.group(1)))
            else:
                continue
            if xml is None:
                print("%s %s: no Kelvane state found" % (track, kind))
                continue
            with open(os.path.join(out_dir, track + ".xml"), "w", encoding="utf-8") as f:
                f.write(xml)
            found += 1
            print("%s %s: %d bytes of state" % (track, kind, len(xml)))
    return 0 if found else 1


def state_check(path, route, macro_name, macro_legs, pairs):
    tree = ET.parse(path).getroot()
    problems = []
    if tree.get("moduleRoute") != route:
        problems.append("moduleRoute %s, expected %s" % (tree.get("moduleRoute"), route))
    macros = tree.find("MACROS")
    name0 = macros.get("name0") if macros is not None else None
    legs = len([m for m in macros.findall("MAP") if m.get("macro") == "0"]) if macros is not None else 0
    if macro_name == "-":
        if name0 == "SWEEP":
            problems.append("macro 1 is the preset's SWEEP, expected the track's own")
    elif name0 != macro_name or legs != int(macro_legs):
        problems.append("macro 1 '%s' with %d legs, expected '%s' with %s" % (name0, legs, macro_name, macro_legs))
    params = {p.get("id"): float(p.get("value")) for p in tree.iter("PARAM")}
    for pair in pairs:
        pid, value = pair.split("=")
        got = params.get(pid)
        if got is None or abs(got - float(value)) > 1e-4 * max(1.0, abs(float(value))):
            problems.append("%s = %s, expected %s" % (pid, got, value))
    for p in problems:
        print("  " + p)
    return 1 if problems else 0


def host_values(log, pairs):
    seen = {}
    for line in open(log, encoding="utf-8", errors="replace"):
        if line.startswith("VALUE "):
            _, rest = line.rstrip("\n").split(" ", 1)
            track, rest = rest.split(" ", 1)
            name, value = rest.rsplit(" ", 1)
            seen[(track, name)] = float(value)
    bad = 0
    for track, params in zip(pairs[0::2], pairs[1::2]):
        for item in params.split(";"):
            name, value = item.split("=")
            got = seen.get((track, name))
            ok = got is not None and abs(got - float(value)) <= 1e-4
            print("  %s %s: %s (set %s)%s" % (track, name, got, value, "" if ok else "  <- differs"))
            bad += 0 if ok else 1
    return 1 if bad else 0


def lv2_state(blob_path, out_dir, uri):
    blob = open(blob_path, "rb").read()
    tree = ET.fromstring(xml_from_blob(blob))
    # The parameters also go in as the plug-in's LV2 properties, with the values the state holds:
    # a host such as jalv sets every property it is not given to its default after loading.
    properties = "".join(" ;\n\t\t<%s:%s> \"%r\"^^xsd:float" % (uri, p.get("id").replace(".", "_"), float(p.get("value")))
                         for p in tree.iter("PARAM"))
    os.makedirs(out_dir, exist_ok=True)
    prefixes = ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n")
    with open(os.path.join(out_dir, "manifest.ttl"), "w") as f:
        f.write(prefixes + "<state.ttl>\n\ta pset:Preset ;\n\tlv2:appliesTo <%s> ;\n"
                "\trdfs:seeAlso <state.ttl> .\n" % uri)
    with open(os.path.join(out_dir, "state.ttl"), "w") as f:
        f.write(prefixes + "<>\n\ta pset:Preset ;\n\tlv2:appliesTo <%s> ;\n"
                "\tstate:state [\n\t\t<%s:StateString> \"%s\"%s\n\t] .\n"
                % (uri, uri, juce_b64_encode(blob), properties))
    return 0


def read_wav(path):
    import numpy as np
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(path + ": not a WAV file")
    pos, fmt, frames = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            tag, channels, rate = struct.unpack_from("<HHI", body, 0)
            bits = struct.unpack_from("<H", body, 14)[0]
            if tag == 0xFFFE:
                tag = struct.unpack_from("<H", body, 24)[0]
            fmt = (tag, channels, rate, bits)
        elif cid == b"data":
            tag, channels, rate, bits = fmt
            if tag == 3 and bits == 32:
                frames = np.frombuffer(body, dtype="<f4").astype(np.float64)
            elif tag == 1 and bits == 16:
                frames = np.frombuffer(body, dtype="<i2") / 32768.0
            elif tag == 1 and bits == 32:
                frames = np.frombuffer(body, dtype="<i4") / 2147483648.0
            elif tag == 1 and bits == 24:
                raw = np.frombuffer(body, dtype=np.uint8).reshape(-1, 3).astype(np.int32)
                v = raw[:, 0] | (raw[:, 1] << 8) | (raw[:, 2] << 16)
                frames = np.where(v >= 1 << 23, v - (1 << 24), v) / 8388608.0
            else:
                raise ValueError("%s: unsupported WAV format %s" % (path, fmt))
            frames = frames[: len(frames) // channels * channels].reshape(-1, channels)
        pos += 8 + size + (size & 1)
    return frames, fmt[2]


def write_wav(path, frames, rate):
    import numpy as np
    body = np.asarray(frames, dtype="<f4").tobytes()
    channels = frames.shape[1]
    fmt = struct.pack("<HHIIHH", 3, channels, rate, rate * channels * 4, channels * 4, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(body)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(body)) + body)


def signal(path, seconds):
    import numpy as np
    rate = 48000
    n = int(float(seconds) * rate)
    t = np.arange(n) / rate
    rng = np.random.default_rng(22)
    left = 0.05 * rng.standard_normal(n) + 0.08 * np.sin(2 * np.pi * 220 * t)
    right = 0.05 * rng.standard_normal(n) + 0.08 * np.sin(2 * np.pi * 331 * t + 1.0)
    fade = np.minimum(1.0, np.minimum(t, t[-1] - t) / 0.01)
    write_wav(path, np.stack([left * fade, right * fade], axis=1), rate)
    return 0


def pad(src, dst, count):
    import numpy as np
    frames, rate = read_wav(src)
    write_wav(dst, np.concatenate([np.zeros((int(count), frames.shape[1])), frames]), rate)
    return 0


def compare(host_path, offline_path):
    import numpy as np
    host, _ = read_wav(host_path)
    off, _ = read_wav(offline_path)
    h, o = host.sum(axis=1), off.sum(axis=1)
    size = 1 << int(np.ceil(np.log2(len(h) + len(o))))
    corr = np.fft.irfft(np.fft.rfft(h, size) * np.conj(np.fft.rfft(o, size)), size)
    lag = int(np.argmax(corr))
    if lag > size // 2:
        lag -= size
    # host[k] ~ off[k - lag]
    start = max(0, lag)
    count = min(len(host) - start, len(off) - (start - lag))
    a = host[start:start + count]
    b = off[start - lag:start - lag + count]
    signal_rms = np.sqrt(np.mean(b ** 2))
    residual = np.sqrt(np.mean((a - b) ** 2))
    db = 20 * np.log10(max(residual, 1e-30) / max(signal_rms, 1e-30))
    print("lag %d residual %.1f dB over %d frames" % (lag, db, count))
    return 0


def main(argv):
    cmd, args = argv[1], argv[2:]
    if cmd == "session-states":
        return session_states(*args)
    if cmd == "state-check":
        return state_check(args[0], args[1], args[2], args[3], args[4:])
    if cmd == "host-values":
        return host_values(args[0], args[1:])
    if cmd == "lv2-state":
        return lv2_state(*args)
    if cmd == "signal":
        return signal(*args)
    if cmd == "pad":
        return pad(*args)
    if cmd == "compare":
        return compare(*args)
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
