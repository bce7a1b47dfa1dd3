#!/usr/bin/env python3
"""The benchmark table against the benchmark sources and against results written here."""
import contextlib
import glob
import io
import json
import os
import re
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import bench_table  # noqa: E402

BENCH_DIR = os.path.join(HERE, "..", "bench")


def registered(source):
    """Names a benchmark source registers: BENCHMARK(name...) and ->Name("...")."""
    names = set(re.findall(r"BENCHMARK(?:_TEMPLATE\d?)?\(\s*([A-Za-z_]\w*)", source))
    names |= set(re.findall(r'Name\(\s*"([^"]+)"', source))
    names |= set(re.findall(r'RegisterBenchmark\(\s*"([^"/]+)', source))
    return names


class Sources(unittest.TestCase):
    def test_every_program_has_rows_or_a_reason(self):
        programs = sorted(os.path.basename(p)[:-4] for p in glob.glob(os.path.join(BENCH_DIR, "bench_*.cpp")))
        self.assertTrue(programs)
        for program in programs:
            with self.subTest(program=program):
                entry = bench_table.COMPARISONS.get(program)
                self.assertTrue(entry, "no row and no reason")
                if isinstance(entry, str):
                    self.assertTrue(entry.startswith("no comparison: "), entry)

    def test_rows_name_benchmarks_their_program_registers(self):
        for program, rows in bench_table.COMPARISONS.items():
            path = os.path.join(BENCH_DIR, program + ".cpp")
            with self.subTest(program=program):
                self.assertTrue(os.path.exists(path), "a row for a program that isn't there")
                if isinstance(rows, str):
                    continue
                with open(path) as f:
                    names = registered(f.read())
                for row in rows:
                    for name in row[1:3]:
                        if name is None:
                            continue
                        # A registered name, alone or with its arguments (BM_X/256).
                        bare = bench_table.DECORATION.sub("", name)
                        self.assertTrue(any(bare == n or bare.startswith(n + "/") for n in names),
                                        "%s: %s" % (row[0], name))
                    goal = row[3]
                    if goal is not None:
                        self.assertEqual(goal[0], "<=")


def result(name, cpu=None, real=None, unit="ns", **counters):
    r = {"name": name, "run_name": name, "run_type": "iteration", "time_unit": unit,
         "cpu_time": cpu if cpu is not None else 0.0, "real_time": real if real is not None else 0.0}
    r.update(counters)
    return r


class Table(unittest.TestCase):
    def run_table(self, results, comparisons):
        """results: program -> (rc, benchmarks or None). Returns (exit status, rows by first cell)."""
        with tempfile.TemporaryDirectory() as folder:
            for program, (rc, benchmarks) in results.items():
                with open(os.path.join(folder, program + ".rc"), "w") as f:
                    f.write("%d\n" % rc)
                if benchmarks is not None:
                    with open(os.path.join(folder, program + ".json"), "w") as f:
                        json.dump({"benchmarks": benchmarks}, f)
            saved = bench_table.COMPARISONS
            bench_table.COMPARISONS = comparisons
            out = io.StringIO()
            try:
                with contextlib.redirect_stdout(out):
                    status = bench_table.main(["bench_table.py", folder] + list(results))
            finally:
                bench_table.COMPARISONS = saved
        lines = out.getvalue().splitlines()
        head = lines[0]
        starts = [head.index(c) for c in ("benchmark", "ours", "baseline", "ratio", "goal", "met")]
        rows = {}
        for line in lines[2:]:
            cells = [line[a:b].strip() for a, b in zip(starts, starts[1:] + [None])]
            rows[cells[0]] = cells
        return status, rows

    def test_goals_judged_on_time_and_on_counters(self):
        benchmarks = [
            result("BM_Ours", cpu=300, unit="ns"),
            result("BM_Base", cpu=100, unit="ns"),
            result("BM_Fast/iterations:3", cpu=1.0, unit="ms"),
            result("BM_Slow/iterations:3", cpu=4.0, unit="ms"),
            # A manual clock's time is in real_time; its cpu_time is the idle main thread's.
            result("BM_Manual/manual_time", cpu=50, real=100, unit="us"),
            result("BM_Wall/real_time", cpu=1, real=10, unit="us"),
            result("BM_Ratio", cpu=7, vs_bare=1.3, allocations=0.0),
            result("BM_Leaky", cpu=7, allocations=2.0),
            result("BM_Slice", cpu=7, longest_ms=30.0, budget_ms=20.0),
            # Units differ between the two sides; exactly a millisecond shows as one.
            result("BM_Micro", cpu=1000.0, unit="us"),
            result("BM_Nano", cpu=250000.0, unit="ns"),
        ]
        # Repetitions: the median aggregate is the figure, not the first run nor the mean.
        for kind, cpu in (("iteration", 900), ("iteration", 100), ("mean", 500), ("median", 200)):
            r = result("BM_Repeated", cpu=cpu)
            if kind != "iteration":
                r.update(run_type="aggregate", aggregate_name=kind, name="BM_Repeated_" + kind)
            benchmarks.append(r)
        comparisons = {"bench_x": [
            ("three times", "BM_Ours", "BM_Base", ("<=", 2)),
            ("a quarter", "BM_Fast", "BM_Slow", ("<=", 1 / 3)),
            ("manual / wall", "BM_Manual", "BM_Wall", ("<=", 5)),
            ("own ratio", "BM_Ratio", None, ("<=", 1.2), "vs_bare"),
            ("no allocation", "BM_Ratio", None, ("<=", 0), "allocations"),
            ("allocations seen", "BM_Leaky", None, ("<=", 0), "allocations"),
            ("slice / budget", "BM_Slice", "BM_Slice", ("<=", 1), ("longest_ms", "budget_ms")),
            ("across units", "BM_Micro", "BM_Nano", ("<=", 5)),
            ("median of repetitions", "BM_Repeated", "BM_Base", ("<=", 2)),
            ("by the wall clock", "BM_Wall/real_time", "BM_Manual", ("<=", 2), "real_time"),
        ]}
        status, rows = self.run_table({"bench_x": (0, benchmarks)}, comparisons)
        self.assertEqual(status, 0)
        expected = {
            "three times": ("3", "NOT MET"),
            "a quarter": ("0.25", "met"),
            "manual / wall": ("10", "NOT MET"),
            "own ratio": ("1.3", "NOT MET"),
            "no allocation": ("0", "met"),
            "allocations seen": ("2", "NOT MET"),
            "slice / budget": ("1.5", "NOT MET"),
            "across units": ("4", "met"),
            "median of repetitions": ("2", "met"),
            "by the wall clock": ("0.1", "met"),
        }
        for what, (ratio, met) in expected.items():
            with self.subTest(what=what):
                row = rows["bench_x: " + what]
                self.assertEqual((row[3], row[5]), (ratio, met))
        # With no baseline the ours column is the benchmark's time, not its counter.
        self.assertEqual(rows["bench_x: own ratio"][1], "7 ns")
        self.assertEqual(rows["bench_x: across units"][1:3], ["1 ms", "250 us"])
        self.assertEqual(rows["bench_x: by the wall clock"][1:3], ["10 us", "100 us"])

    def test_reason_row_and_failures(self):
        comparisons = {
            "bench_alone": "no comparison: one build timed alone",
            "bench_gone": [("a", "BM_A", "BM_B", ("<=", 2))],
            "bench_lost": [("counter", "BM_A", None, ("<=", 1), "vs_plain"),
                           ("baseline", "BM_A", "BM_Missing", ("<=", 1))],
            "bench_broke": [("ours broke", "BM_Broke", "BM_Fine", ("<=", 2)),
                            ("baseline broke", "BM_Fine", "BM_Broke", ("<=", 2))],
        }
        broke = result("BM_Broke", cpu=1, error_occurred=True, error_message="fixture missing")
        results = {"bench_alone": (0, [result("BM_Build", cpu=2e6)]),
                   "bench_gone": (1, None),
                   "bench_lost": (0, [result("BM_A", cpu=1)]),
                   "bench_broke": (0, [broke, result("BM_Fine", cpu=1)])}
        status, rows = self.run_table(results, comparisons)
        self.assertEqual(status, 1)
        alone = rows["bench_alone: BM_Build (no comparison: one build timed alone)"]
        self.assertEqual(alone[1], "2 ms")
        self.assertEqual(alone[5], "-")
        self.assertEqual(rows["bench_gone"][1:], ["failed", "-", "-", "-", "FAILED"])
        self.assertEqual(rows["bench_lost: counter"][5], "NO FIGURE")
        self.assertEqual(rows["bench_lost: baseline"][2], "missing BM_Missing")
        for what in ("ours broke", "baseline broke"):
            with self.subTest(what=what):
                row = rows["bench_broke: " + what]
                self.assertEqual((row[1], row[5]), ("error: fixture missing", "FAILED"))

    def test_a_reason_alone_does_not_fail_the_run(self):
        status, _ = self.run_table({"bench_alone": (0, [result("BM_Build", cpu=5)])},
                                   {"bench_alone": "no comparison: figures only"})
        self.assertEqual(status, 0)


if __name__ == "__main__":
    unittest.main()
