"""The harness's tripwire: a test during which a client logs "stand-in reached: <name>" (on the
standard error any reader of ours takes, or in a log file of a home made here) fails, and one
without such a line passes. A stand-in client (a short Python program) writes the lines, so the
check runs without the game."""
import os
import subprocess
import sys
import unittest

import vy7run

LINE = "[2026-01-01 00:00:00.000001] stand-in reached: the radio's far end"


def client(text):
    """A process that writes text on its standard error as a client would, read through the
    harness's watched stream."""
    proc = subprocess.Popen([sys.executable, "-c", "import sys; sys.stderr.write(sys.argv[1])", text],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    proc.stderr = vy7run.watched(proc.stderr, proc)
    return proc


def outcome(body):
    """The failures of one inner test whose body is body(case)."""
    class Inner(unittest.TestCase):
        def test_it(self):
            body(self)
    result = unittest.TestResult()
    Inner("test_it").run(result)
    return [text for _, text in result.failures + result.errors]


def read_all(case, text, close_early=False):
    proc = client(text)
    if close_early:
        proc.stderr.close()  # the caller stops reading: the lines are still watched
        proc.wait(timeout=60)
    else:
        got = proc.stderr.read()
        proc.stderr.close()
        case.assertEqual(got, text)  # the caller still reads all of it
        proc.wait(timeout=60)


class TripwireTest(unittest.TestCase):
    def test_a_stand_in_line_fails_the_test_it_appears_in(self):
        rows = [
            ("on the read stream", lambda case: read_all(case, "one\n" + LINE + "\ntwo\n"), True),
            ("in a stream its reader closed", lambda case: read_all(case, LINE + "\n", close_early=True), True),
            ("in a finished run's text", lambda case: vy7run.Run(0, "a\n" + LINE + "\n", "/nonexistent"), True),
            ("nowhere", lambda case: read_all(case, "one\nstand-in: a marker's comment, not a run\n"), False),
        ]
        for what, body, fails in rows:
            with self.subTest(what):
                failures = outcome(body)
                if fails:
                    self.assertEqual(len(failures), 1, failures)
                    self.assertIn("stand-in reached: the radio's far end", failures[0])
                else:
                    self.assertEqual(failures, [])

    def test_a_stand_in_line_in_a_homes_log_file_fails_the_test(self):
        def body(case):
            home = vy7run.make_home()
            with open(os.path.join(home, "data", "MorvZoduve", "ZaraRU_12.log"), "w") as f:
                f.write(LINE + "\n")
        failures = outcome(body)
        self.assertEqual(len(failures), 1, failures)
        # Reported once: the next test starts clean.
        self.assertEqual(outcome(lambda case: None), [])


if __name__ == "__main__":
    unittest.main()
