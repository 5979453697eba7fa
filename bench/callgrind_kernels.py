#!/usr/bin/python3
"""Instructions per call of the image kernels, counted by callgrind, which repeats exactly on a busy
machine where wall time does not: the stored-value rescale of one 512 x 512 slice (each path, and
the plain per-value loop it replaced), plane extraction and oblique reslice from the benchmark
volume (each with the naive per-pixel matrix product beside it).

usage: /usr/bin/python3 bench/callgrind_kernels.py BUILD_DIR [NAME_FILTER]
Needs valgrind. The benchmarks run with a tiny minimum time; only the kernel's own call is counted
(--toggle-collect), so the figure is independent of how many iterations ran.
"""
import os, re, subprocess, sys, tempfile

# (benchmark binary, benchmark filter, function whose calls are counted)
CASES = [
    ("isPixelRescaleBench", "BM_Rescale/0$", "isImageSDK::isPixelRescale::toInt16*"),
    ("isPixelRescaleBench", "BM_Rescale/1$", "isImageSDK::isPixelRescale::toInt16*"),
    ("isPixelRescaleBench", "BM_Rescale/2$", "isImageSDK::isPixelRescale::toInt16*"),
    ("isPixelRescaleBench", "BM_Rescale/3$", "isImageSDK::isPixelRescale::toFloat32*"),
    ("isPixelRescaleBench", "BM_RescaleNaive/0$", "*rescaleNaive*"),
    ("isPixelRescaleBench", "BM_RescaleNaive/2$", "*rescaleNaive*"),
    ("isPixelRescaleBench", "BM_RescaleNaive/3$", "*rescaleNaive*"),
    ("isImagePlaneBench", "BM_PlaneMean/orientation:0/slab:1$", "isImageSDK::isImagePlane::copyData*"),
    ("isImagePlaneBench", "BM_PlaneMean/orientation:1/slab:5$", "isImageSDK::isImagePlane::copyData*"),
    ("isImagePlaneBench", "BM_PlaneMean/orientation:2/slab:11$", "isImageSDK::isImagePlane::copyData*"),
    ("isImageReslice2DBench", "BM_Reslice/plane:0/interp:1/slab:1$", "isImageSDK::isImageReslice2D::copyData*"),
    ("isImageReslice2DBench", "BM_Reslice/plane:1/interp:2/slab:5$", "isImageSDK::isImageReslice2D::copyData*"),
    # The orthogonal planes: the filter (its own path along the axes) beside the general kernel.
    ("isImageReslice2DBench", "BM_Reslice/plane:0/interp:1/slab:1$", "isImageSDK::isImageReslice2D::copyData*"),
    ("isImageReslice2DBench", "BM_ResliceGeneral/plane:0/interp:1/slab:1$", "*resliceGeneralPass*"),
    ("isImageReslice2DBench", "BM_Reslice/plane:1/interp:1/slab:1$", "isImageSDK::isImageReslice2D::copyData*"),
    ("isImageReslice2DBench", "BM_ResliceGeneral/plane:1/interp:1/slab:1$", "*resliceGeneralPass*"),
    ("isImageReslice2DBench", "BM_Reslice/plane:2/interp:1/slab:1$", "isImageSDK::isImageReslice2D::copyData*"),
    ("isImageReslice2DBench", "BM_ResliceGeneral/plane:2/interp:1/slab:1$", "*resliceGeneralPass*"),
    ("isImageReslice2DBench", "BM_Reslice/plane:1/interp:1/slab:5$", "isImageSDK::isImageReslice2D::copyData*"),
    ("isImageReslice2DBench", "BM_ResliceGeneral/plane:1/interp:1/slab:5$", "*resliceGeneralPass*"),
    ("isImagePlaneBench", "BM_PlaneMean/orientation:1/slab:1$", "isImageSDK::isImagePlane::copyData*"),
]


def calls_and_total(out_file, pattern):
    """Calls of the functions matching pattern (a glob) and the events collected inside them."""
    regex = re.compile("^" + re.escape(pattern).replace(r"\*", ".*") + "$")
    names = {}
    calls = 0
    total = 0
    callee = None
    with open(out_file) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("summary:") or line.startswith("totals:"):
                total = max(total, int(line.split()[1]))
            elif line.startswith("cfn="):
                m = re.match(r"cfn=\((\d+)\)(?: (.*))?", line)
                if m:
                    if m.group(2):
                        names[m.group(1)] = m.group(2)
                    callee = names.get(m.group(1), "")
                else:
                    callee = line[4:]
            elif line.startswith("fn="):
                m = re.match(r"fn=\((\d+)\)(?: (.*))?", line)
                if m and m.group(2):
                    names[m.group(1)] = m.group(2)
                callee = None
            elif line.startswith("calls=") and callee is not None:
                if regex.match(callee):
                    calls += int(line.split("=")[1].split()[0])
                callee = None
    return calls, total


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    only = sys.argv[2] if len(sys.argv) > 2 else ""
    print("%-24s %-40s %18s" % ("benchmark", "case", "instructions/call"))
    for binary, name, function in CASES:
        if only and only not in binary + name:
            continue
        path = os.path.join(build, "bench", "bench_imaging_data_" + binary)
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "callgrind.out")
            subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
                            "--toggle-collect=" + function, path, "--benchmark_filter=" + name,
                            "--benchmark_min_time=0.0001"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
            if not os.path.exists(out):
                print("%-24s %-40s %18s" % (binary, name, "no profile"))
                continue
            calls, total = calls_and_total(out, function)
        figure = "%d" % (total // calls) if calls else "never called"
        print("%-24s %-40s %18s" % (binary, name.rstrip("$"), figure))


if __name__ == "__main__":
    main()
