"""The shader definitions of each GL path load and link when the client starts."""
import re
import unittest

from vy7run import run_vy7


def run_client(test, path):
    env = {"VY7_QUIT_AFTER_FRAMES": "3"}
    if path:
        env["VY7_GL_PATH"] = path
    run = run_vy7(["-log", "1"], extra_env=env)
    test.assertEqual(run.returncode, 0, run.stderr)
    test.assertIn("[rnmainInit]", run.stderr)
    return run


class ShaderTest(unittest.TestCase):
    def test_legacy_path_links_its_programs_with_the_shared_uniforms(self):
        run = run_client(self, None)
        self.assertNotIn("glLinkProgram: FAILED", run.stderr)
        self.assertNotIn("glCompileShader: FAILED", run.stderr)
        self.assertRegex(run.stderr, r"UNIFORM: name: lightsource\[0\]\.diffuse loc: \d+ size: 1")
        self.assertRegex(run.stderr, r"UNIFORM: name: polycolor loc: \d+")
        self.assertIn("ATTRIBUTE: name: tangentnormal loc: 15", run.stderr)
        self.assertNotIn("BLOCKNAME", run.stderr)

    def test_core_path_links_its_programs_with_the_uniform_blocks(self):
        run = run_client(self, "core")
        self.assertNotIn("glLinkProgram: FAILED", run.stderr)
        self.assertNotIn("glCompileShader: FAILED", run.stderr)
        self.assertIn("UNIFORM: name: ", run.stderr)
        for block in ("MatrixBlock", "LightBlock0", "LightBlock3", "AmbientBlock", "FogBlock",
                      "TextureMatrixBlock"):
            self.assertIn("BLOCKNAME: %s" % block, run.stderr)
        self.assertNotIn("not found. Add to BaseID map", run.stderr)
        # Each block's layout is read once, however many programs declare it.
        self.assertEqual(len(re.findall(r"BLOCK UNIFORM b_MVMatrix:", run.stderr)), 1, run.stderr)
        self.assertIn("ATTRIBUTE: name: tangentnormal loc: 15", run.stderr)


if __name__ == "__main__":
    unittest.main()
