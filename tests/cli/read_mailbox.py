#!/usr/bin/env python3
"""Reads an mbox file or a Maildir with Python's mailbox module and compares each of its
messages, in order, with the .eml file exported from the same input. Prints JSON:

    {"count": N, "messages": [{"subject", "text", "same_fields", "same_parts",
                               "same_bytes", "subdir", "flags", "from_line"}, ...]}

same_fields: the same header fields in the same order with the same values; same_parts:
the same MIME parts (type, parameters, disposition, file name and decoded bytes, line
ends aside), embedded messages included; same_bytes: the same bytes once line ends are
LF. An mbox message is read as mboxrd: one ">" is taken off every line that is "From "
after one or more ">". Maildir messages are taken in the order of their delivery
numbers (the "Q" part of their names).

    read_mailbox.py mbox FILE EML...
    read_mailbox.py maildir FOLDER EML...
"""
import email
import email.policy
import json
import mailbox
import re
import sys


def fields(msg):
    return [(name, str(value)) for name, value in msg.items()]


def parts(msg):
    out = []
    for part in msg.walk():
        row = {
            "type": part.get_content_type(),
            "params": [[k, str(v)] for k, v in (part.get_params() or [])],
            "disposition": part.get_content_disposition(),
            "filename": part.get_filename(),
        }
        if not part.is_multipart():
            data = part.get_payload(decode=True) or b""
            row["data"] = data.replace(b"\r\n", b"\n").hex()
        out.append(row)
    return out


def text_of(msg):
    for part in msg.walk():
        if part.get_content_type() == "text/plain" and part.get_content_disposition() != "attachment":
            return part.get_content()
    return None


def unquote_mboxrd(data):
    return re.sub(rb"(?m)^>(>*From )", rb"\1", data)


def main():
    kind, path, emls = sys.argv[1], sys.argv[2], sys.argv[3:]
    rows = []
    if kind == "mbox":
        box = mailbox.mbox(path, create=False)
        keys = list(box.keys())
        stored = [(unquote_mboxrd(box.get_bytes(k)), box[k].get_from(), None, None) for k in keys]
    else:
        box = mailbox.Maildir(path, create=False)
        keys = sorted(box.keys(), key=lambda k: int(re.search(r"Q(\d+)\.", k).group(1)))
        stored = []
        for k in keys:
            m = box[k]
            stored.append((box.get_bytes(k), None, m.get_subdir(), m.get_flags()))
    for (data, from_line, subdir, flags), eml in zip(stored, emls):
        ours = email.message_from_bytes(data, policy=email.policy.default)
        eml_bytes = open(eml, "rb").read()
        single = email.message_from_bytes(eml_bytes, policy=email.policy.default)
        rows.append({
            "subject": None if ours["subject"] is None else str(ours["subject"]),
            "text": text_of(ours),
            "same_fields": fields(ours) == fields(single),
            "same_parts": parts(ours) == parts(single),
            "same_bytes": data.rstrip(b"\n") == eml_bytes.replace(b"\r\n", b"\n").rstrip(b"\n"),
            "subdir": subdir,
            "flags": flags,
            "from_line": from_line,
        })
    json.dump({"count": len(keys), "messages": rows}, sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    main()
