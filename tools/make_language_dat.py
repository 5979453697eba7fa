#!/usr/bin/env python3
"""Builds the language table "language.dat" from its readable source.

The source folder holds one file per language, named after it ("english.txt",
"french.txt", ...), with one text a line: "key = text". Blank lines and lines
starting with "#" are skipped; in a text, "\\n" is a line break and "\\\\" a
backslash. The output is the Base64 text of an XML property list whose keys
are the language names, each holding a dict of text keys and display texts.

Usage: make_language_dat.py SOURCE_FOLDER OUTPUT_FILE
"""

import base64
import os
import sys
from xml.sax.saxutils import escape

LANGUAGES = (
    "english", "chinese", "french", "italian", "german", "spanish", "dutch",
    "russian", "korean", "japanese", "hungarian", "portuguese", "arabic",
    "norwegian", "polish", "turkish", "ukrainian", "romanian", "bulgarian",
)


class SourceError(Exception):
    pass


def unescape_text(text, where):
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\":
            if i + 1 >= len(text) or text[i + 1] not in "n\\":
                raise SourceError(f"{where}: a backslash must start \\n or \\\\")
            out.append("\n" if text[i + 1] == "n" else "\\")
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


def read_language(path):
    texts = {}
    with open(path, encoding="utf-8") as source:
        for number, line in enumerate(source, start=1):
            where = f"{path}:{number}"
            stripped = line.strip()
            if not stripped or stripped.startswith("#"):
                continue
            key, sep, text = stripped.partition("=")
            key = key.strip()
            if not sep or not key:
                raise SourceError(f"{where}: expected \"key = text\"")
            if key in texts:
                raise SourceError(f"{where}: key \"{key}\" appears twice")
            texts[key] = unescape_text(text.strip(), where)
    return texts


def property_list(languages):
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
        '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">',
        '<plist version="1.0">',
        "<dict>",
    ]
    for name in sorted(languages):
        lines.append(f"  <key>{escape(name)}</key>")
        lines.append("  <dict>")
        for key, text in languages[name].items():
            lines.append(f"    <key>{escape(key)}</key>")
            lines.append(f"    <string>{escape(text)}</string>")
        lines.append("  </dict>")
    lines.extend(["</dict>", "</plist>", ""])
    return "\n".join(lines)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    folder, output = argv[1], argv[2]
    try:
        languages = {}
        for entry in sorted(os.listdir(folder)):
            name, extension = os.path.splitext(entry)
            if extension != ".txt":
                continue
            if name not in LANGUAGES:
                raise SourceError(f"{os.path.join(folder, entry)}: \"{name}\" is not a language name "
                                  f"(one of {', '.join(LANGUAGES)})")
            languages[name] = read_language(os.path.join(folder, entry))
        if "english" not in languages:
            raise SourceError(f"{folder}: no english.txt, the language every other one falls back to")
    except (OSError, UnicodeDecodeError, SourceError) as error:
        sys.stderr.write(f"make_language_dat: {error}\n")
        return 1

    encoded = base64.b64encode(property_list(languages).encode("utf-8")).decode("ascii")
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    temporary = output + ".tmp"
    with open(temporary, "w", encoding="ascii") as target:
        target.write(encoded)
    os.replace(temporary, output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
