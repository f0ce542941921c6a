#!/usr/bin/python3
"""Reads an Internet message with GMime 3's parser and prints, as JSON, what a mail
program built on it shows: the From mailboxes ([name, address]; a group as [name, ""]),
the subject and the type of the message's content.

    read_gmime.py FILE.eml
"""
import json
import sys

import gi

gi.require_version("GMime", "3.0")
from gi.repository import GMime  # noqa: E402


def main():
    GMime.init()
    stream = GMime.StreamMem.new_with_buffer(open(sys.argv[1], "rb").read())
    message = GMime.Parser.new_with_stream(stream).construct_message(None)
    people = []
    addresses = message.get_from()
    for i in range(addresses.length()):
        a = addresses.get_address(i)
        people.append([a.get_name() or "", a.get_addr() if isinstance(a, GMime.InternetAddressMailbox) else ""])
    part = message.get_mime_part()
    json.dump({"from": people, "subject": message.get_subject(),
               "content_type": part.get_content_type().get_mime_type() if part else None},
              sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    main()
