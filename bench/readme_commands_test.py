#!/usr/bin/env python3
"""Every `scripts/bench ...` command that README.md and docs/benchmarks.md name parses as written.

Each command runs with --dry-run (nothing is measured): it must end with 0 and choose the programs its
words name. The README's subset command is checked against the programs worked out by hand from
scripts/bench --list: "odav" is the ODAV program and the readers' memory program (its row "OdavRead"),
"druck" the print program and the records program (its row names "PSHDRUCK"); its tables go into docs/benchmarks.md, its results into "results".
"""
import os
import re
import shlex
import subprocess
import sys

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
check(set(lines.get("programs", "").split()) == {"qv_odav_bench", "qv_reader_memory_bench", "qv_druck_bench",
                                                    "qv_records_bench"},
      f"its programs are {lines.get('programs')!r}")
check(lines.get("readme") == os.path.join(root, "docs", "benchmarks.md"), f"it writes {lines.get('readme')!r}")
check(lines.get("save") == os.path.join(root, "results"), f"it saves into {lines.get('save')!r}")
check("--save results --readme odav druck" in open(os.path.join(root, "README.md"), encoding="utf-8").read(),
      "the README names the subset command")
# A word that names no program is refused rather than running everything or nothing.
rc, lines, err = dry_run("scripts/bench odav keinprogramm")
check(rc == 2 and "keinprogramm" in err, f"an unknown word ends with {rc}")

print(f"{checked - failed} passed, {failed} failed")
sys.exit(1 if failed else 0)
