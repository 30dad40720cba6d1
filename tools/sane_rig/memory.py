"""Memory with a front end slower than the scanner: scanimage writing PNG
(its encoding is slower than the simulator without device delays) from a
duplex feeder of A4 sheets in colour, at 300 dpi with 5, 60 and 180 sheets
and at 600 dpi with 3, 12 and 24, the engine choosing its pages in flight as
shipped (4 at 300 dpi, 1 at 600 on this machine's processors). Then the
largest pages: one A4 colour duplex sheet at 1200 dpi (among the device's
resolutions), written as PNM.

usage: memory.py BUILD [--runs N] [--only slow|1200]

The slow front end's short and middle batches run N times (2), its longest
N + 1 times; the 1200-dpi sheet runs N times (3). While a batch runs, the
engine's temporary folder is measured every 10 ms; it must be empty once
scanimage has ended.

A resolution passes when every peak RSS is within
2 x page x in flight + 200 MiB (the share of finished pages the engine keeps
in memory before it moves them to temporary files) + 2 queued pages + 1
page + 50 MiB, and memory does not grow with the batch. The one page is a
page block mapped while the block cache is full, which passes the cache's
mark until the next release trims it: at 600 dpi about one 24-sheet batch
in ten holds it for a moment. Memory does not grow when the longest batch's
lowest peak is at most a margin above the middle batch's highest. The short
batch only shows the rise before the engine's share has filled; the middle
one has filled it. After that the peak no longer follows the batch's
length, but it varies by a page from run to run and reaches one page more
in a longer batch more often, and small allocations add a few MiB. So the
margin is 1.75 pages at 300 dpi (4 pages in flight), which one such page
and those MiB never pass, and growth of 0.18 MiB a page (0.7 % of a page)
over the 240 pages between the two batches reads over, its longest batch
still some 20 MiB below the bound where the peak settles at 440 MiB (the
highest seen). At 600 dpi (1 page in flight) the peak
rises by a page only for the moment above, in every run of a batch at once
about one time in a thousand, so the margin is an eighth of a page, above
the few MiB the peak drifts from 12 to 24 sheets, and growth of 0.52 MiB a
page over 24 pages reads over, over 100 MiB below the bound.
Prints one line per resolution, each batch's lowest and highest peak:
  slow front end R dpi: S sheets L-H MiB (temp T MiB), ..., growth G MiB
  (margin M MiB), bound B MiB, ok|over
For the 1200-dpi sheet, scanimage's peak RSS of each run beside the page (its
pixel bytes, from the PNM header) and the bound of 3.1 pages, checked on the
highest run (memory freed while the sheet's pages are processed, a page moved
to a temporary file among them, must not be held until the job ends):
  one sheet 1200 dpi duplex: peak RSS M, M, M MiB, page P MiB, bound B MiB, ok|over
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rig  # noqa: E402

MIB = 1024 * 1024
SPILL_THRESHOLD = 0xC800000  # finished pages the engine keeps in memory
# dpi, sheets of the short, middle and longest batch, pages in flight, the
# growth margin in pages (see above)
RUNS = ((300, (5, 60, 180), 4, 1.75), (600, (3, 12, 24), 1, 0.125))
SHEET_1200 = ["--profile", "gen2-adf", "--set", "resolutions=100,150,200,300,400,600,1200", "--set", "sheet=A4"]
PAGES_BOUND_1200 = 3.1


def page_bytes(dpi):
    width = int(dpi * 210 / 25.4 + 0.5) // 16 * 16
    height = int(dpi * 297 / 25.4 + 0.5) // 16 * 16
    return width * height * 3


def engine_temp_bytes(temp):
    """Bytes in the engine's temporary folders under temp (one per process,
    "Vexmor.FileManager.Temporary.NNNNNNNNNN")."""
    total = 0
    try:
        folders = [n for n in os.listdir(temp) if n.startswith("Vexmor.FileManager.Temporary.")]
    except OSError:
        return 0
    for folder in folders:
        for base, _, names in os.walk(os.path.join(temp, folder)):
            for name in names:
                try:
                    total += os.lstat(os.path.join(base, name)).st_size
                except OSError:
                    pass
    return total


def batch(r, dpi, sheets):
    """(peak RSS in bytes, peak of the temporary folder in bytes)."""
    folder = r.fresh(f"slow-{dpi}-{sheets}")
    temp = r.temp[0] if r.temp else "/tmp"
    sim_args = rig.A4_FEEDER + ["--sheets", str(sheets), "--time-scale", "0"]
    scan_args = ["--batch=page%d.png", "--format=png", "--source", rig.DUPLEX, "--mode", "24bit Color",
                 "--resolution", str(dpi), "-x", "210", "-y", "297"]
    peak_temp = [0]

    def watch():
        peak_temp[0] = max(peak_temp[0], engine_temp_bytes(temp))
        return False

    result = r.scan(folder, sim_args, scan_args, timeout=900, dumps=False, interrupt_after=watch)
    rig.drop_pages(folder, result, 2 * sheets, ".png", f"{sheets} sheets at {dpi} dpi")
    left = engine_temp_bytes(temp)
    if left:
        raise rig.RigError(f"{left} bytes left in {temp} after {sheets} sheets at {dpi} dpi")
    return result.peak_rss_kib * 1024, peak_temp[0]


def slow_front_end(r, runs):
    """Prints the slow front end's line per resolution; 0 when all are ok."""
    status = 0
    for dpi, counts, in_flight, margin_pages in RUNS:
        page = page_bytes(dpi)
        bound = 2 * page * in_flight + SPILL_THRESHOLD + 3 * page + 50 * MIB
        margin = margin_pages * page
        # Per batch: (lowest peak, highest peak, highest temporary folder).
        batches = []
        for sheets in counts:
            # The longest batch's lowest peak is compared: one more run makes
            # a page more in every run rarer.
            runs_of = [batch(r, dpi, sheets) for _ in range(runs + (sheets == counts[-1]))]
            batches.append((min(rss for rss, _ in runs_of), max(rss for rss, _ in runs_of),
                            max(temp for _, temp in runs_of)))
        growth = batches[-1][0] - batches[-2][1]
        ok = growth <= margin and all(highest <= bound for _, highest, _ in batches)
        status |= 0 if ok else 1
        figures = ", ".join(f"{sheets} sheets {low / MIB:.0f}-{high / MIB:.0f} MiB (temp {temp / MIB:.0f} MiB)"
                            for sheets, (low, high, temp) in zip(counts, batches))
        print(f"slow front end {dpi} dpi: {figures}, growth {growth / MIB:.0f} MiB (margin {margin / MIB:.0f} MiB), "
              f"bound {bound / MIB:.0f} MiB, {'ok' if ok else 'over'}", flush=True)
    return status


def sheet_1200(r, runs):
    """Prints the 1200-dpi sheet's line; 0 when every run is within the bound."""
    peaks = []
    page = 0
    for _ in range(runs):
        folder = r.fresh("sheet-1200")
        sim_args = SHEET_1200 + ["--sheets", "1", "--time-scale", "0"]
        scan_args = ["--batch=page%d.pnm", "--format=pnm", "--source", rig.DUPLEX, "--mode", "24bit Color",
                     "--resolution", "1200", "-x", "210", "-y", "297"]
        result = r.scan(folder, sim_args, scan_args, timeout=900, dumps=False)
        first = os.path.join(folder, "page1.pnm")
        page = rig.pnm_pixel_bytes(first) if os.path.exists(first) else 0
        rig.drop_pages(folder, result, 2, ".pnm", "one sheet at 1200 dpi")
        peaks.append(result.peak_rss_kib * 1024)
    bound = PAGES_BOUND_1200 * page
    ok = max(peaks) <= bound
    print(f"one sheet 1200 dpi duplex: peak RSS {', '.join(f'{rss / MIB:.0f}' for rss in peaks)} MiB, "
          f"page {page / MIB:.1f} MiB, bound {bound / MIB:.0f} MiB, {'ok' if ok else 'over'}", flush=True)
    return 0 if ok else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, help="runs of each count (2 for the slow front end, one more for its "
                        "longest batch; 3 for the sheet)")
    parser.add_argument("--only", choices=("slow", "1200"), help="run one of the two parts")
    args = parser.parse_args()
    rig.end_on_signals()
    status = 0
    try:
        r = rig.Rig(args.build, os.path.join(args.build, "runs"))
        if args.only != "1200":
            status |= slow_front_end(r, args.runs or 2)
        if args.only != "slow":
            status |= sheet_1200(r, args.runs or 3)
    except rig.RigError as e:
        print(f"memory: {e}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        print("memory: interrupted", file=sys.stderr)
        return 130
    return status


if __name__ == "__main__":
    sys.exit(main())
