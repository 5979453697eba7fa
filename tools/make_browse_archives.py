#!/usr/bin/python3
"""Writes the patient list's two archives into the resource root:
  example.zip  the example study a new installation imports: a CT series of
               24 slices of 128 x 128 of "Example^Phantom" (make_ct_series.py)
  js.zip       the web pages' script resources (one small script)
Both are plain zip archives made with Python's zipfile.
Run with /usr/bin/python3 (pydicom and numpy from Debian).

usage: make_browse_archives.py RESOURCE_ROOT
"""
import os
import subprocess
import sys
import tempfile
import zipfile

SCRIPT = """// Helpers of the help and feedback pages.
function glenarchVersion() {
    return document.body ? document.body.getAttribute("data-version") || "" : "";
}
"""


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    root = argv[1]
    os.makedirs(root, exist_ok=True)
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as work:
        series = os.path.join(work, "example")
        subprocess.check_call([sys.executable, os.path.join(here, "make_ct_series.py"), series, "24", "128",
                               "Example^Phantom", "EXAMPLE001"], stdout=subprocess.DEVNULL)
        partial = os.path.join(root, "example.zip.part")
        with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as archive:
            for name in sorted(os.listdir(series)):
                archive.write(os.path.join(series, name), "example/" + name)
        os.replace(partial, os.path.join(root, "example.zip"))
    partial = os.path.join(root, "js.zip.part")
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("glenarch.js", SCRIPT)
    os.replace(partial, os.path.join(root, "js.zip"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
