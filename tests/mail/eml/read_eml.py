#!/usr/bin/env python3
"""Reads an Internet message with Python's standard email package and prints, as JSON,
what a reader finds in it: every defect the parser reports (of the message, its parts
and their header fields), whether the bytes are 7-bit with CRLF line ends and short
lines, and the message itself: subject, address fields, the plain-text, HTML and RTF
bodies, and the attachments (file name, type, size, sha256 of the decoded bytes),
embedded messages described the same way.

    read_eml.py FILE.eml
"""
import email
import email.policy
import hashlib
import json
import sys


def addresses(header):
    if header is None:
        return None
    out = []
    for group in header.groups:
        if group.display_name is not None and not group.addresses:
            out.append([group.display_name, ""])  # a name without an address
        for a in group.addresses:
            out.append([a.display_name, a.addr_spec])
    return out


def text_of(header):
    return None if header is None else str(header)


def defects_of(msg, where, out):
    out.extend(f"{where}: {type(d).__name__}: {d}" for d in msg.defects)
    for name, value in msg.items():
        out.extend(f"{where}: {name}: {type(d).__name__}: {d}" for d in getattr(value, "defects", ()))
    if msg.get_content_type() == "message/rfc822":
        defects_of(msg.get_content(), where + "/rfc822", out)
    elif msg.is_multipart():
        for i, part in enumerate(msg.iter_parts()):
            defects_of(part, f"{where}/{i}", out)


def describe(msg):
    found = {"text": None, "html": None, "rtf": None}
    attachments = []

    def visit(part):
        ctype = part.get_content_type()
        if ctype == "message/rfc822":
            attachments.append({"filename": part.get_filename(), "embedded": describe(part.get_content())})
            return
        if part.is_multipart():
            for p in part.iter_parts():
                visit(p)
            return
        body = {"text/plain": "text", "text/html": "html", "text/rtf": "rtf"}.get(ctype)
        # The export attaches a native RTF body under this name.
        shown = part.get_content_disposition() != "attachment" or part.get_filename() == "message-body.rtf"
        if body and shown and found[body] is None:
            found[body] = part.get_content()
            return
        data = part.get_payload(decode=True) or b""
        attachments.append({
            "filename": part.get_filename(),
            "content_type": ctype,
            "disposition": part.get_content_disposition(),
            "content_id": part.get("Content-ID"),
            "size": len(data),
            "sha256": hashlib.sha256(data).hexdigest(),
        })

    visit(msg)
    return {
        "content_type": msg.get_content_type(),
        "subject": text_of(msg["subject"]),
        "from": addresses(msg["from"]),
        "sender": addresses(msg["sender"]),
        "to": addresses(msg["to"]),
        "cc": addresses(msg["cc"]),
        "bcc": addresses(msg["bcc"]),
        "date": text_of(msg["date"]),
        "message_id": text_of(msg["message-id"]),
        "importance": text_of(msg["importance"]),
        "header_names": list(msg.keys()),
        "text": found["text"],
        "html": found["html"],
        "rtf": found["rtf"],
        "attachments": attachments,
    }


def overlong(line):
    """A header line over 78 characters, unless it starts with one encoded word too long
    for a line of its own (a display name is never split: readers would put a space
    into it where it was split)."""
    if len(line) <= 78:
        return False
    tokens = line.split()
    if tokens and tokens[0].endswith(b":"):
        tokens = tokens[1:]
    return not (tokens and tokens[0].startswith(b"=?"))


def boundary_faults(msg, lines):
    """Lines that start with a multipart's delimiter but are not one: a boundary that
    content holds."""
    faults = []
    for part in msg.walk():
        boundary = part.get_boundary() if part.is_multipart() else None
        if boundary:
            b = b"--" + boundary.encode()
            faults.extend(line.decode("ascii", "replace") for line in lines
                          if line.startswith(b) and line.rstrip(b" \t") not in (b, b + b"--"))
    return faults


def main():
    data = open(sys.argv[1], "rb").read()
    msg = email.message_from_bytes(data, policy=email.policy.default)
    defects = []
    defects_of(msg, "message", defects)
    lines = data.split(b"\r\n")
    head = data.split(b"\r\n\r\n", 1)[0].split(b"\r\n")
    report = {
        "defects": defects,
        "seven_bit": all(b < 0x80 for b in data),
        "bare_line_ends": sum(line.count(b"\n") + line.count(b"\r") for line in lines),
        "longest_line": max(len(line) for line in lines),
        "long_header_lines": [line.decode() for line in head if overlong(line)],
        "boundary_faults": boundary_faults(msg, lines),
        "message": describe(msg),
    }
    json.dump(report, sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    main()
