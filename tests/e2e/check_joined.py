#!/usr/bin/env python3
"""check_joined.py MSGDUMP JOINED.msg SAMPLE.msg...

Checks with the independent reader that the joined message holds every sample's
subject, plain-text body and attachments (by name and content)."""
import json
import subprocess
import sys


def dump(msgdump, path):
    out = subprocess.run([msgdump, path], check=True, capture_output=True, text=True).stdout
    return json.loads(out)["message"]


def normal(text):
    return "\n".join(line.rstrip() for line in (text or "").replace("\r\n", "\n").replace("\r", "\n").split("\n")).strip()


def attachment_key(att):
    if att.get("embedded"):
        return ("embedded", att["embedded"].get("subject"))
    name = att.get("long_filename") or att.get("filename") or att.get("display_name")
    return ("file", name, att.get("sha256"))


def main():
    msgdump, joined_path, sample_paths = sys.argv[1], sys.argv[2], sys.argv[3:]
    joined = dump(msgdump, joined_path)
    joined_subject = joined.get("subject") or ""
    joined_body = normal((joined.get("body") or {}).get("text"))
    joined_attachments = [attachment_key(a) for a in joined.get("attachments", [])]
    problems = []
    expected_attachments = 0
    for path in sample_paths:
        sample = dump(msgdump, path)
        subject = sample.get("subject") or ""
        if subject and subject not in joined_subject:
            problems.append(f"{path}: subject {subject!r} is not in the joined subject {joined_subject!r}")
        body = normal((sample.get("body") or {}).get("text"))
        if body and body not in joined_body:
            problems.append(f"{path}: its body text is not in the joined body")
        for att in sample.get("attachments", []):
            expected_attachments += 1
            key = attachment_key(att)
            if key in joined_attachments:
                joined_attachments.remove(key)
            else:
                problems.append(f"{path}: attachment {key[1]!r} is missing from the joined message")
        print(f"ok so far: {path}: subject, body, {len(sample.get('attachments', []))} attachment(s)")
    if len(joined.get("attachments", [])) != expected_attachments:
        problems.append(f"the joined message has {len(joined.get('attachments', []))} attachments, "
                        f"the samples {expected_attachments}")
    for p in problems:
        print("MISSING:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
