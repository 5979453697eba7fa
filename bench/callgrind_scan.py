#!/usr/bin/python3
"""Instructions per file of the series cache build beside DCMTK's own header read of the same files,
counted by callgrind (wall time on a shared machine varies by tens of percent between runs; these
counts repeat). Ours: isDcmScan::createBuffer over the benchmark's series (listing, every file's
checks, header parse and tag reads, and the header file written), divided by the files it scanned.
Peer: DCMTK loading each header and reading the same elements (BM_HeaderRead_DCMTK, per call).

usage: /usr/bin/python3 bench/callgrind_scan.py BUILD_DIR [--breakdown]
Needs valgrind. --breakdown also lists the inclusive instructions per file of the main steps of ours.
"""
import os, re, subprocess, sys, tempfile

from callgrind_kernels import calls_and_total

FILES = 500  # kSlices of bench/imaging/data/isDcmScanBench.cpp

# Steps of one file's scan, for --breakdown (function-name globs).
STEPS = [
    "dcmSDK::dcmDataset::open(*",
    "dcmSDK::dcmFileCheck::run(*",
    "DcmFileFormat::loadFile(*",
    "dcmSDK::dcmReader::readDicomPixelType(*",
    "isImageSDK::isDcmFileInfo::readTags(*",
    "dcmSDK::dcmReader::readDicomTagString(*",
    "dcmSDK::dcmReader::readDicomTagUint16(*",
    "dcmSDK::dcmDataset::findElement(*",
    "dcmSDK::dcmDataset::findTopLevel(*",
    "dcmSDK::dcmDataset::elementText(*",
    "dcmSDK::dcmTextCodec::toUtf8(*",
    "isImageSDK::isSeriesCacheFormat::write*",
    "NSUI::NSNotificationCenter::post*",
]


def glob_regex(pattern):
    return re.compile("^" + re.escape(pattern).replace(r"\*", ".*") + "$")


def run(build, name, function):
    path = os.path.join(build, "bench", "bench_imaging_data_isDcmScanBench")
    tmp = tempfile.mkdtemp()
    out = os.path.join(tmp, "callgrind.out")
    subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, "--toggle-collect=" + function,
                    path, "--benchmark_filter=" + name, "--benchmark_min_time=0.0001"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return out


def inclusive(out_file):
    """Inclusive instructions of every function, from callgrind_annotate."""
    text = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", out_file],
                          capture_output=True, text=True).stdout
    # A function inlined elsewhere is listed once per source file it came
    # from; its largest figure is the one of its own body.
    result = {}
    for line in text.splitlines():
        m = re.match(r"^\s*([\d,]+) \([^)]*\)\s+(?:\S*?\.(?:cpp|cc|c|h|S)|\?\?\?):(.*?)(?: \[.*\])?$", line)
        if m:
            name = m.group(2).strip()
            result[name] = max(result.get(name, 0), int(m.group(1).replace(",", "")))
    return result


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    ours_out = run(build, "BM_CreateBuffer$", "isImageSDK::isDcmScan::createBuffer*")
    calls, total = calls_and_total(ours_out, "isImageSDK::isDcmScan::createBuffer*")
    ours = total / (calls * FILES) if calls else 0
    peer_out = run(build, "BM_HeaderRead_DCMTK$", "*headerReadDcmtk*")
    peer_calls, peer_total = calls_and_total(peer_out, "*headerReadDcmtk*")
    peer = peer_total / peer_calls if peer_calls else 0
    print("cache build (ours)      %10.0f instructions per file (%d builds of %d files)" % (ours, calls, FILES))
    print("DCMTK header read       %10.0f instructions per file (%d files)" % (peer, peer_calls))
    if peer:
        print("ratio                   %10.3f" % (ours / peer))
    if "--breakdown" in sys.argv and calls:
        table = inclusive(ours_out)
        for step in STEPS:
            regex = glob_regex(step)
            count = max([v for k, v in table.items() if regex.match(k)] or [0])
            print("  %-45s %10.0f per file" % (step.rstrip("(*"), count / (calls * FILES)))


if __name__ == "__main__":
    main()
