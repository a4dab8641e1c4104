#!/usr/bin/env python3
"""Every `scripts/bench ...` command that README.md and docs/benchmarks.md name parses as written.

Each command runs with --dry-run (nothing is measured): it must end with 0 and choose the programs its
words name. The README's subset command is checked against the programs worked out by hand from
scripts/bench --list: "odav" is a word of the ODAV program alone and "druck" one of the print program
alone (the readers' memory program's row "OdavRead" and the records program's row text "PSHDRUCK" are
not named by them); its tables go into docs/benchmarks.md, its results into "results". "records" is the
records program alone, "holedaten" the lists program (its word) and the print program's row "Holedaten".

Then scripts/bench runs for real on a build folder outside the checkout whose benchmark programs are
stand-ins (each notes how it was started and writes an empty result): only the programs the words name
start, a program chosen by a row alone with a filter that takes that row's benchmarks and no other, and
the page's run line names the command as it was given, its folders as typed.
"""
import json
import os
import re
import shlex
import stat
import subprocess
import sys
import tempfile

root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
failed, checked = 0, 0


def dry_run(command):
    args = shlex.split(command)[1:]
    r = subprocess.run([sys.executable, os.path.join(root, "scripts", "bench"), "--dry-run"] + args,
                       cwd=root, capture_output=True, text=True, timeout=60)
    lines = dict(line.split(": ", 1) for line in r.stdout.splitlines() if ": " in line)
    return r.returncode, lines, r.stderr


def check(ok, what):
    global failed, checked
    checked += 1
    if not ok:
        failed += 1
        print("FAILED:", what)


for page in ("README.md", os.path.join("docs", "benchmarks.md")):
    with open(os.path.join(root, page), encoding="utf-8") as f:
        text = f.read()
    for command in sorted(set(re.findall(r"`(scripts/bench(?: [^`]*)?)`", text))):
        if "<" in command:  # a placeholder such as <word>
            continue
        rc, lines, err = dry_run(command)
        check(rc == 0, f"{page}: `{command}` ends with {rc}: {err.strip()}")

rc, lines, err = dry_run("scripts/bench --save results --readme odav druck")
check(rc == 0, f"the README's subset command ends with {rc}: {err.strip()}")
check(lines.get("words") == "odav druck", f"its words are {lines.get('words')!r}")
check(set(lines.get("programs", "").split()) == {"qv_odav_bench", "qv_druck_bench"},
      f"its programs are {lines.get('programs')!r}")
check(lines.get("rows") == "(the whole programs)", f"its rows are {lines.get('rows')!r}")
check(lines.get("readme") == os.path.join(root, "docs", "benchmarks.md"), f"it writes {lines.get('readme')!r}")
check(lines.get("save") == os.path.join(root, "results"), f"it saves into {lines.get('save')!r}")
check("--save results --readme odav druck" in open(os.path.join(root, "README.md"), encoding="utf-8").read(),
      "the README names the subset command")
# A word that names no program is refused rather than running everything or nothing.
rc, lines, err = dry_run("scripts/bench odav keinprogramm")
check(rc == 2 and "keinprogramm" in err, f"an unknown word ends with {rc}")
# One word, one program: not every program whose row texts hold the word.
rc, lines, err = dry_run("scripts/bench records")
check(rc == 0 and lines.get("programs") == "qv_records_bench", f"records chooses {lines.get('programs')!r}")
check(lines.get("rows") == "(the whole programs)", f"records chooses the rows {lines.get('rows')!r}")
rc, lines, err = dry_run("scripts/bench holedaten")
check(lines.get("programs") == "qv_lists_bench qv_druck_bench", f"holedaten chooses {lines.get('programs')!r}")
check(lines.get("rows") == "qv_druck_bench: Holedaten", f"holedaten chooses the rows {lines.get('rows')!r}")

# The real road, with stand-ins for the benchmark programs.
STAND_IN = """#!/usr/bin/env python3
import json, os, sys
with open(os.environ["BENCH_STARTED"], "a") as f:
    f.write(json.dumps([os.path.basename(sys.argv[0])] + sys.argv[1:]) + "\\n")
out = [a.split("=", 1)[1] for a in sys.argv if a.startswith("--benchmark_out=")][0]
with open(out, "w") as f:
    json.dump({"benchmarks": []}, f)
"""
PAGE = """# Benchmarks
<!-- scripts/bench run -->
earlier run line
<!-- end run -->
<!-- scripts/bench qv_records_bench -->
earlier records table
<!-- end qv_records_bench -->
<!-- scripts/bench qv_lists_bench -->
earlier lists table
<!-- end qv_lists_bench -->
<!-- scripts/bench qv_druck_bench -->
earlier print table
<!-- end qv_druck_bench -->
"""
with tempfile.TemporaryDirectory(prefix="qvbenchrun") as outside:
    build = os.path.join(outside, "build")
    os.makedirs(os.path.join(build, "bench"))
    for prog in ("qv_records_bench", "qv_lists_bench", "qv_druck_bench", "qv_tables_bench", "qv_bench",
                 "qv_interfaces_bench", "qv_odav_bench"):
        exe = os.path.join(build, "bench", prog)
        with open(exe, "w") as f:
            f.write(STAND_IN)
        os.chmod(exe, os.stat(exe).st_mode | stat.S_IXUSR)
    saved, page, started = (os.path.join(outside, n) for n in ("ergebnisse13", "seite.md", "gestartet"))

    def real_run(*words):
        with open(page, "w", encoding="utf-8") as f:
            f.write(PAGE)
        if os.path.exists(started):
            os.unlink(started)
        args = ["--build", build, "--save", saved, "--readme", "--readme-file", page, *words]
        r = subprocess.run([sys.executable, os.path.join(root, "scripts", "bench"), *args], cwd=root,
                           capture_output=True, text=True, timeout=120, env=dict(os.environ, BENCH_STARTED=started))
        check(r.returncode == 0, f"`scripts/bench {' '.join(args)}` ends with {r.returncode}: {r.stderr.strip()}")
        runs = []
        if os.path.exists(started):
            with open(started) as f:
                runs = [json.loads(line) for line in f]
        with open(page, encoding="utf-8") as f:
            text = f.read()
        return args, runs, text

    args, runs, text = real_run("records")
    check([run[0] for run in runs] == ["qv_records_bench"], f"records started {[run[0] for run in runs]}")
    check(not any(a.startswith("--benchmark_filter") for run in runs for a in run), f"records was filtered: {runs}")
    line = "one run of `scripts/bench --build " + build + " --save " + saved + " --readme --readme-file " + page + \
        " records`"
    check(line in text, f"the run line names the folders as given: {text!r}")
    check("earlier records table" not in text and "earlier lists table" in text, f"records wrote {text!r}")

    args, runs, text = real_run("holedaten")
    started_programs = {run[0]: [a for a in run[1:] if a.startswith("--benchmark_filter=")] for run in runs}
    check(set(started_programs) == {"qv_lists_bench", "qv_druck_bench"}, f"holedaten started {started_programs}")
    check(started_programs.get("qv_lists_bench") == [], f"the lists program was filtered: {started_programs}")
    druck_filter = (started_programs.get("qv_druck_bench") or ["="])[0].split("=", 1)[1]
    for name, taken in (("Holedaten", True), ("Holedaten/iterations:5/manual_time", True), ("CsvTable", False),
                        ("CsvTable/iterations:5", False), ("HoledatenAlt", False)):
        check(bool(re.search(druck_filter, name)) == taken, f"the filter {druck_filter!r} and {name}")
    # The page keeps the print program's whole table: a row alone never takes its place.
    check("earlier print table" in text and "earlier lists table" not in text, f"holedaten wrote {text!r}")

# The README's figures of the examinee window's sort growth are the page's: the medians of the rows
# "the same, 90,000 against 9,000 rows" (DBFNTX, then DBFCDX) and the library sort's growth beside them.
with open(os.path.join(root, "docs", "benchmarks.md"), encoding="utf-8") as f:
    rows = [line for line in f if line.startswith("| the same, 90,000 against 9,000 rows")]
page = [re.search(r"\| ([\d.]+) \(", row).group(1) for row in rows]
library = {re.search(r"the library sort ([\d.]+) ×", row).group(1) for row in rows}
with open(os.path.join(root, "README.md"), encoding="utf-8") as f:
    readme = " ".join(f.read().split())
said = re.search(r"sorts do not meet their growth target: ([\d.]+) and ([\d.]+) ×.*?library sort of the same rows "
                 r"grows ([\d.]+) ×", readme)
check(len(page) == 2 and len(library) == 1, f"the page's growth rows: {rows}")
check(said is not None and [said.group(1), said.group(2)] == page and {said.group(3)} == library,
      f"the README says {said.groups() if said else None}, the page {page} and {library}")

print(f"{checked - failed} passed, {failed} failed")
sys.exit(1 if failed else 0)
