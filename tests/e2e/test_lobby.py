"""The lobby road in the running client: a page logs in through the authentication server peer
(Connect, Login, PollArenas, JoinArena), "connecttoarena" logs in to the game host peer, and the
persona page picks persona, brigade and mission, posts and edits a mission, asks for the weapon
list, reserves, spawns and chats. The client's lines come in order; the peers see the requests;
no log holds the password or its digest."""
import glob
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from vy7run import Lines, start_vy7

PEERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers")
USER = "pilot"
PASSWORD = "Sesame-4711"

GAME_JS = r"""
function say(t) { game.consoleprint("LOBBY " + t); }
game.onmissionlistchange = function () { say("mission list " + game.player.client.missions.length); };
game.onweaponlist = function () { say("weapon list " + game.player.client.lastspawnliststatus); };
var onmissionlistchange = game.onmissionlistchange, onweaponlist = game.onweaponlist;
var onreserveweapon = function () {
  var r = game.player.client.reservedweapon;
  say("onreserveweapon " + (r ? r.serial : "none"));
};
var onmissionpostreply = function (mission, posted, reason) { say("onmissionpostreply " + mission + " " + posted + " " + reason); };
game.onchatdeactivate = function () { say("chat deactivated"); };
"""

# The recruiter road, for the pages of the test that answers it.
RECRUITER_JS = r"""
var recruiterRoad = true;
"""

OFFLINE = r"""<?xml version="1.0" encoding="UTF-8"?>
<view id="offline" x="0" y="0" width="1024" height="768" onupdate="tick()">
  <script>
  var step = 0, auth = null;
  function tick() {
    var c = game.player.client;
    if (step == 0) {
      auth = c.createauthhandler();
      auth.OnConnect = function () { say("connected"); auth.Login("%(user)s", "%(password)s", false); };
      auth.OnLogin = function () { say("logged in " + auth.logged_in); auth.PollArenas(); };
      auth.OnArenaUpdate = function () {
        var a = auth.arenas[0];
        say("arenas " + auth.arenas.length + " " + a.name + " " + a.state + " " + a.can_join);
        auth.JoinArena(a);
      };
      auth.OnArenaJoin = function () { say("joined"); auth.Disconnect(); step = 2; };
      auth.OnError = function (m) { say("error " + m); step = 99; };
      say("connect " + auth.Connect("127.0.0.1"));
      step = 1;
    } else if (step == 1) {
      auth.CheckMessages();
    } else if (step == 2) {
      step = 3;
      say("connecttoarena " + c.connecttoarena());
      c.loadrootwindow();
    }
  }
  </script>
</view>
"""

PERSONA = r"""<?xml version="1.0" encoding="UTF-8"?>
<view id="persona" x="0" y="0" width="1024" height="768" onupdate="road()">
  <script>
  var stage = 0, frames = 0;
  // The persona list's arrival tells the page.
  var selectedClient = { onpersonas: function () { say("onpersonas"); } };
  function initPersonaList() { say("persona page"); game.player.client.requestpersonalist(); stage = 1; }
  function road() {
    var c = game.player.client;
    frames++;
    if (stage == 1) {
      if (c.personas.length != 2) return;
      var p = c.personas[1];
      say("personas " + c.personas.length + " " + p.country.name + " " + p.branch);
      say("selectpersona " + c.selectpersona(p) + " " + c.persona.country.name);
      say("selectbrigade " + c.selectbrigade(60) + " " + c.brigade.name);
      say("brigades asked");
      var bs = c.brigades;
      var ids = [];
      for (var i = 0; i &lt; bs.length; i++) ids.push(bs[i].id + ":" + bs[i].name);
      say("brigades " + bs.length + " " + ids.join(","));
      c.requestmissionlist();
      stage = 2;
    } else if (stage == 2) {
      if (c.missions.length == 0) return;
      stage = 3;
      say("acceptmission " + c.acceptmission(c.missions[0].id) + " " + c.currentmission.id);
      var t = c.currentmission.target;
      say("target " + (t ? t.name : "none"));
      if (t) {
        var posted = c.missioncreate(0, t, t, 1, 0, 0, "Take the hill", 0);
        say("missioncreate " + posted);
        say("missionedit " + c.missionedit(posted, t, t, 1, 0, 0, "Hold the hill", 0));
        say("requestweaponlist " + c.requestweaponlist(t));
      }
      stage = 4;
      frames = 0;
    } else if (stage == 4) {
      if (c.spawnablevehicles.length == 0) { if (frames &lt; 200) return; }
      stage = 5;
      var v = c.spawnablevehicles.length ? c.spawnablevehicles[0] : null;
      say("vehicles " + c.spawnablevehicles.length + (v ? " reserve " + c.reserveweapon(v) : ""));
      c.spawn(true, 0);
      say("spawn asked");
      say("sendchatmessage " + c.sendchatmessage("hello all"));
      if (typeof recruiterRoad != "undefined") {
        say("requestrecruiters " + c.requestrecruiters(2));
        var r = c.recruiters.length ? c.recruiters[0] : null;
        say("recruiter " + (r ? r.callsign + " " + r.squadshort + " " + r.squadname : "none"));
        if (r) say("join " + r.join(0));
      }
      say("done");
    }
  }
  </script>
</view>
"""


def archive_dir(game_js=GAME_JS):
    """The sample archives without the sample interface, plus one with the test's pages."""
    build = os.environ["VY7_BUILD_DIR"]
    folder = tempfile.mkdtemp(prefix="vy7lobby_")
    for path in glob.glob(os.path.join(build, "src", "program", "quilarc", "*.vy7")):
        if os.path.basename(path) != "ui.vy7":
            shutil.copy(path, folder)
    tree = tempfile.mkdtemp(prefix="vy7lobbytree_")
    files = {"ui/game.js": game_js, "ui/xml/offline.uixml": OFFLINE % {"user": USER, "password": PASSWORD},
             "ui/xml/persona.uixml": PERSONA, "languages/english/ui.dtd": "\n"}
    for name, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
        with open(os.path.join(tree, name), "w") as f:
            f.write(text)
    subprocess.run([os.path.join(build, "tools", "arcpack"), "pack", os.path.join(folder, "lobbytest.vy7"), tree],
                   check=True, capture_output=True)
    shutil.rmtree(tree, True)
    return folder


def stop(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def in_order(test, text, tags):
    at = 0
    for tag in tags:
        found = text.find(tag, at)
        test.assertNotEqual(found, -1, "%r missing after position %d:\n%s" % (tag, at, text[-6000:]))
        at = found + len(tag)


def files_under(root):
    for folder, _, names in os.walk(root):
        for name in names:
            yield os.path.join(folder, name)


# DeV02 of the generated sample set: variant 1, class 3 (tank), category 2 (ground), country 4.
SAMPLE_TYPE = 0x04020301


def tell(process, line):
    process.stdin.write(line + "\n")
    process.stdin.flush()


class LobbyRoadTest(unittest.TestCase):
    def test_login_arena_persona_mission_spawn_and_chat(self):
        # Brigades 60 and 61 and the training unit 62, which no brigade list shows.
        host = subprocess.Popen([sys.executable, os.path.join(PEERS, "gamehost.py"), "--lifetime", "200", "--lobby",
                                 "--spawn-road", "--mission-target", "1:48:16", "--weapon-types", "%#x" % SAMPLE_TYPE,
                                 "--brigades", "60,62t,61"],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(stop, host)
        seen = Lines(host.stdout)
        ports = seen.wait_for(lambda l: l.startswith("PORTS"), 30)
        self.assertIsNotNone(ports, seen.text())
        map_port = int(ports.split()[1])
        auth = subprocess.Popen([sys.executable, os.path.join(PEERS, "auth_server.py"), "--lifetime", "200",
                                 "--password", PASSWORD, "--servers", "Tunis:12:3:40", "--game-port", str(map_port)],
                                stdout=subprocess.PIPE, text=True)
        self.addCleanup(stop, auth)
        auth_seen = Lines(auth.stdout)
        port_line = auth_seen.wait_for(lambda l: l.startswith("PORT"), 30)
        self.assertIsNotNone(port_line, auth_seen.text())

        archives = archive_dir(GAME_JS + RECRUITER_JS)
        self.addCleanup(shutil.rmtree, archives, True)
        proc, home = start_vy7(["-log", "1", "-authserverport", port_line.split()[1]],
                               extra_env={"VY7_ARCHIVE_DIR": archives, "VY7_TERRAIN": "sample"})
        self.addCleanup(stop, proc)
        log = Lines(proc.stderr)
        wait = int(os.environ.get("LOBBY_WAIT", "240"))
        # The recruiter road: the list answers the request, the squad and the control reply the
        # join, each while the client waits for it.
        asked = seen.wait_for(lambda l: l.startswith("RECRUITERREQ"), wait)
        self.assertIsNotNone(asked, seen.text()[-3000:] + log.text()[-6000:])
        tell(host, "crecruiters chat rec=@recr,@wolves,Grey%20Wolves")
        joining = seen.wait_for(lambda l: l.startswith("SQUADREQ type=13"), wait)
        self.assertIsNotNone(joining, seen.text()[-3000:] + log.text()[-6000:])
        tell(host, "csquad chat kind=3 squadid=9 callsign=@wolves squadname=Grey%20Wolves")
        tell(host, "creply chat result=36 type=13 name=@recr")
        done = log.wait_for(lambda l: "LOBBY done" in l or "LOBBY error" in l, wait)
        stop(proc)
        text = log.text()
        self.assertIsNotNone(done, text[-8000:])
        self.assertEqual(proc.returncode, 0, text[-8000:])
        self.assertNotIn("JS ERROR", text)
        in_order(self, text, [
            "LOBBY connect true",
            "LOBBY connected",
            "LOBBY logged in true",
            "LOBBY arenas 1 Tunis locked true",
            "LOBBY joined",
            "LOBBY connecttoarena true",
            "LOBBY persona page",
            "LOBBY personas 2 Germany airforce",
            "LOBBY selectpersona true Germany",
            "LOBBY selectbrigade true Brigade 60",
            # The host's unasked mission list arrives while the read waits for the last block.
            "LOBBY brigades asked",
            "LOBBY mission list 0",
            "LOBBY brigades 2 60:Brigade 60,61:Brigade 61",
            "LOBBY mission list",
            "LOBBY acceptmission true 5",
            "LOBBY missioncreate 5",
            "LOBBY missionedit 5",
            "LOBBY requestweaponlist true",
            # The host's accept arrives while the reservation waits for it.
            "LOBBY onreserveweapon 9001",
            "LOBBY vehicles 1 reserve true",
            "LOBBY spawn asked",
            "LOBBY chat deactivated",
            "LOBBY sendchatmessage true",
            "LOBBY requestrecruiters true",
            "LOBBY recruiter recr wolves Grey Wolves",
            "LOBBY join true",
            "LOBBY done",
        ])
        host_text = seen.text()
        # The map host's requests in order; the chat host's lines (another connection) in theirs.
        in_order(self, host_text, ["HELLO map", "PERSONALISTREQ", "PERSONASEL", "BRIGADESEL",
                                   "BRIGADELISTREQ empty=0 last=0 start=0 count=0 bits=16", "BRIGADES 60,62,61",
                                   "MISSIONLISTREQ", "DETAILREQ", "POSTREQ mission=0 text=Take%20the%20hill",
                                   "POSTREQ mission=5 text=Hold%20the%20hill", "WEPLISTREQ tag=0x1 x=48 y=16 first=1 second=0",
                                   "RESERVE", "POSTACCEPT", "SPAWNREQ"])
        in_order(self, host_text, ["text=/orders%20Take%20the%20hill", "text=/orders%20Hold%20the%20hill",
                                   "text=hello%20all", "RECRUITERREQ 2", "SQUADREQ type=13"])
        auth_text = auth_seen.text()
        in_order(self, auth_text, ["LOGIN %s" % USER, "POLL", "JOIN"])
        digest = hashlib.md5(PASSWORD.encode()).hexdigest()
        for secret in (PASSWORD, digest):
            self.assertNotIn(secret, text)
            for path in files_under(home):
                with open(path, "rb") as f:
                    self.assertNotIn(secret.encode(), f.read(), path)


if __name__ == "__main__":
    unittest.main()
