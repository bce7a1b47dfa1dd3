#!/usr/bin/env python3
"""Relaying game host: two players in one world, through two game host peers (gamehost.py).

Each player gets a gamehost.py of his own (map, chat and cell hosts on ports the kernel gives;
player A's vehicle is host index --index-a, B's --index-b); the relay reads what each one
decoded and tells the other what a host tells the other players:

  own state report 140/21 (UPDATE)   -> the other's WORLD_UPDATE 140/22: one full record of the
                                        reporter (identity, motion, firing groups, control pairs,
                                        and a vehicle's state entries 0 to 31 as reported; a
                                        soldier's two key halves are not passed on); a group
                                        fired stays in his records for --fire-hold seconds, as a
                                        host that sends at its own pace passes on what was fired
                                        since its last record (a client whose frame takes two
                                        records at once keeps only the last one's groups)
  client hit 140/26 (CLIENTHIT)      -> the struck player's HOST_HIT 140/27, entries as reported,
                                        the shooter the sender's index; it goes with the
                                        shooter's first report --hit-delay seconds after the one
                                        that passed his firing on (hits go at once, firing with
                                        the next report), so the struck sees the shot fired first
  kill credit 140/35 (KILLCREDIT)    -> recorded, as is the killer a report names (its trailer);
                                        the credited player is told by a host line
  player exit 140/32 (EXIT)          -> the other's REMOVE_LIST 140/33 of the leaver's index: his
                                        vehicle lives in the other's world until the host's removal
                                        notice, and what stays of it is the wreck his client handed
                                        the host as he ended (below)
  chat line 205/202 (CHATMSG)        -> the other's CHAT_LINE 205/203 (kind 2) under the sender's name
  tracked object 205/244 (ordnance)  -> a 205/244 stream of it, with an id of the host's, to both
                                        players (the thrower's own grenade comes back by it)
  tracked object 205/244 (hulk)      -> the leaver's wreck, with an id of the host's and a life of
                                        --hulk-life seconds, to the other player (the leaver is out
                                        of the world); a tracked object of its own, it stays its
                                        life whatever the leaver does next

Where each one spawns is his host's to say: with --spawn-of NAME=X,Y,Z,HEADING that player's
host gives every spawn of his that place and heading (world metres, radians) in its spawn notice,
so two players can stand where the world has them, facing each other (--apart 0,0). Otherwise
both spawn at the place they chose, one place for both, and the relay shows each one to the other
moved by --apart (dx,dy metres): B stands at his place plus that for A, A at his minus it for B,
so what A sees of B and B of A agree.

Prints "PORTS A <map> <chat> <cell>" and the same for B, then every line of the two peers behind
"A " or "B ". Commands on stdin: "A <gamehost command>" or "B ..." go to that player's peer;
"quit" ends. With --hold-spawn-of NAME that player's host holds each of his spawn requests
("NAME SPAWNHELD") until the road answers it ("NAME spawn"): his next vehicle waits for what the
road must see first. The transcript (--transcript) holds one line per event, the player it came from
first; repeated reports are not written, only what changed in them: the first record shown, the
first firing, the first hit, a control pair's new value. The relay stops by itself once both players have left
(every connection closed after a login) or after --lifetime seconds.
"""
import argparse
import os
import queue
import re
import struct
import subprocess
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sto_wire  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
# The tracked object's type code of a hulk (a vehicle's wreck).
HULK = 3
FIELD = re.compile(r"(\w+)=(\S+)")


def fields(line):
    return dict(FIELD.findall(line))


class Player:
    def __init__(self, name, index, handle):
        self.name = name
        self.index = index
        self.handle = handle
        self.proc = None
        self.ports = None
        self.open = set()        # connection numbers open now
        self.logged_in = False
        self.granted = False
        self.vtype = None
        self.stamp = 0
        self.shown = False        # the other has his first record this sortie
        self.fire = 0
        self.pairs = None
        self.hit = None           # the first hit of this sortie, written once it fired
        self.killed = False       # his death this sortie is written
        self.base_sent = False    # the other's world base is set
        self.left = False
        self.held_hits = []       # his hits on the other, to go after his next report
        self.held_fire = 0        # the groups he fired, passed on until fire_until
        self.fire_until = 0.0
        self.fired_at = 0.0       # when his firing last went to the other


class Relay:
    def __init__(self, args, host_args):
        self.args = args
        self.host_args = host_args
        self.apart = tuple(float(v) for v in args.apart.split(","))
        self.players = {"A": Player("A", args.index_a, args.handle_a), "B": Player("B", args.index_b, args.handle_b)}
        self.events = queue.Queue()
        self.transcript = open(args.transcript, "w") if args.transcript else None
        self.next_tracked = 5000  # ids the host gives the objects its players report

    def other(self, p):
        return self.players["B" if p.name == "A" else "A"]

    def note(self, line):
        if self.transcript:
            self.transcript.write(line + "\n")
            self.transcript.flush()
        print("RELAY " + line, flush=True)

    def tell(self, p, command):
        try:
            p.proc.stdin.write(command + "\n")
            p.proc.stdin.flush()
        except (OSError, ValueError):
            pass

    def start(self):
        for p in self.players.values():
            argv = [sys.executable, os.path.join(HERE, "gamehost.py"), "--lifetime", str(self.args.lifetime),
                    "--grant-index", str(p.index), "--handle", p.handle] + self.host_args
            if p.name in self.args.hold_spawn_of:
                argv.append("--hold-spawn")
            if p.name in self.args.spawn_of:
                argv += ["--spawn-position", self.args.spawn_of[p.name]]
            p.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            threading.Thread(target=self.pump, args=(p.name, p.proc.stdout), daemon=True).start()
        threading.Thread(target=self.pump, args=(None, sys.stdin), daemon=True).start()

    def pump(self, name, stream):
        for line in stream:
            self.events.put((name, line.rstrip("\n")))
        self.events.put((name, None))

    # -- what a player's host decoded -----------------------------------------------------------
    def on_line(self, p, line):
        word = line.split(" ", 1)[0]
        q = self.other(p)
        if word == "PORTS":
            p.ports = line.split()[1:]
            print("PORTS %s %s" % (p.name, " ".join(p.ports)), flush=True)
        elif word == "OPEN":
            p.open.add(line.split()[2])
        elif word == "CLOSED":
            p.open.discard(line.split()[2])
            if p.logged_in and not p.open:
                p.left = True
        elif word == "HELLO" and line.split()[1] == "map" and not p.logged_in:
            p.logged_in = True
            self.note("%s LOGIN" % p.name)
        elif word == "GRANTED":
            f = fields(line)
            p.granted, p.vtype, p.shown, p.fire, p.pairs = True, int(f["type"], 0), False, 0, None
            p.fired, p.hit, p.killed = False, None, False
            p.held_fire, p.fire_until = 0, 0.0
            self.note("%s GRANTED index=%d type=%#x" % (p.name, p.index, p.vtype))
        elif word == "UPDATE":
            self.on_update(p, q, line)
        elif word == "CLIENTHIT":
            self.on_hit(p, q, line)
        elif word == "KILLCREDIT":
            self.on_killed(p, q, int(fields(line)["killer"]))
        elif word == "EXIT":
            p.granted = False
            self.pass_hits(p, q)
            self.note("%s EXIT destination=%s" % (p.name, fields(line).get("destination")))
            if q.granted:
                self.tell(q, "remove cell %d" % p.index)
        elif word == "MSG" and line.split()[3:5] == ["205", "244"]:
            self.on_tracked(p, q, line.split()[5] if len(line.split()) > 5 else "")
        elif word == "CHATMSG":
            # The decoded text shows its blanks and odd bytes as %XX: it goes on as it came.
            text = line.split(" text=", 1)[1] if " text=" in line else ""
            self.note("%s CHAT text=%s to=%s" % (p.name, urllib.parse.unquote(text), q.name if q.logged_in else "nobody"))
            if q.logged_in:
                self.tell(q, "cline chat kind=2 sender=@%s text=%s" % (p.handle, text))

    def on_tracked(self, p, q, data):
        """A server-tracked object a client reports: an ordnance record (a thrown grenade) gets
        the host's id and goes to both players, the thrower too, as the host shows it to all."""
        try:
            f = sto_wire.parse_record(bytes.fromhex(data))
        except ValueError as e:
            print("RELAY %s TRACKED bad %s" % (p.name, e), flush=True)
            return
        if f["kind"] == HULK:
            self.on_hulk(p, q, f)
            return
        if f["kind"] != sto_wire.ORDNANCE:
            return
        self.next_tracked += 1
        print("RELAY %s ORDNANCE id=%d class=%d at=%.1f,%.1f,%.1f" % (
            (p.name, self.next_tracked, f["cls"]) + tuple(f["pos"])), flush=True)
        # The other sees the thrower moved as his reports are (see on_update).
        for player, at in ((p, tuple(f["pos"])), (q, self.shifted(p, f["pos"]))):
            if player.granted:
                record = sto_wire.record(f["kind"], self.next_tracked, f["cls"], extra=f["extra"], life=f["life"],
                                         age25=f["age25"], vehicle_id=f["vehicle_id"], pos=at, orient=f["orient"])
                self.tell(player, "send cell 205 244 " + sto_wire.stream(1, record).hex())

    def shifted(self, p, pos):
        """Where the other sees a place of p's (see on_update)."""
        sign = 1 if p.name == "B" else -1
        x, y, z = pos
        return x + sign * self.apart[0], y + sign * self.apart[1], z

    def on_hulk(self, p, q, f):
        """A leaver's wreck: the host keeps it in the world as a tracked hulk for a while, seen by
        the players still there."""
        self.next_tracked += 1
        print("RELAY %s HULKREC id=%d class=%#x at=%.1f,%.1f,%.1f" % (
            (p.name, self.next_tracked, f["cls"]) + tuple(f["pos"])), flush=True)
        if not q.granted:
            return
        life = int(self.args.hulk_life * 1000 + 24) // 25
        record = sto_wire.record(HULK, self.next_tracked, f["cls"], extra=f["extra"], life=life,
                                 age25=0, vehicle_id=f["vehicle_id"], pos=self.shifted(p, f["pos"]),
                                 orient=f["orient"])
        self.tell(q, "send cell 205 244 " + sto_wire.stream(1, record).hex())
        # Not in the transcript: the wreck comes by the chat connection, the leaver's end by the
        # cell's, in either order.
        print("RELAY %s HULK to=%s id=%d" % (p.name, q.name, self.next_tracked), flush=True)

    def on_killed(self, p, q, killer):
        """A player's killer, named in his report as he died or in his credit as his sortie ends:
        the first of them is written, and the killer is told by a host line."""
        if p.killed:
            return
        p.killed = True
        self.note("%s KILLED by=%d" % (p.name, killer))
        if killer == q.index:
            self.tell(q, "cline chat kind=0 text=" + urllib.parse.quote("You destroyed %s" % p.handle))

    def on_update(self, p, q, line):
        f = fields(line)
        if "killer" in f and p.granted:
            self.on_killed(p, q, int(f["killer"]))
        # A report carries the control pairs only when they changed: a change is against the last
        # pairs he reported, whether the other was there to be told or not.
        pairs = f.get("pairs")
        if pairs and p.granted:
            if p.pairs is not None and pairs != p.pairs and not getattr(p, "pairs_noted", False):
                self.note("%s CONTROLS changed" % p.name)
                p.pairs_noted = True
            p.pairs = pairs
        if "pos" not in f or not p.granted or not q.granted:
            return
        x, y, z = self.shifted(p, [int(v) / 100.0 for v in f["pos"].split(",")])
        z -= 2000  # the report's heights stand 2000 m up
        if not p.base_sent:
            # The other's records stand from here: offsets stay small in their 24 bits.
            p.base = (x, y, z)
            p.base_sent = True
            self.tell(q, "wbase cell %g %g %g" % p.base)
        vx, vy, vz = (int(v) / 50.0 for v in f["vel"].split(","))
        yaw = int(f["ang"].split(",")[2]) / 10000.0
        p.stamp += 1
        rec = "index=%d/stamp=%d/type=%s/name=%s/x=%.2f/y=%.2f/z=%.2f/vx=%g/vy=%g/vz=%g/yaw=%g" % (
            p.index, p.stamp, struct.pack("<I", p.vtype).hex(), p.handle, x - p.base[0], y - p.base[1],
            z - p.base[2], vx, vy, vz, yaw)
        # Both players drive the sample's one tank, of one country: the host lets them harm
        # each other (the list byte's friendly-fire bit).
        rec += "/ff=1"
        fire = int(f.get("fire", "0"), 0)
        now = time.monotonic()
        if fire:
            if not p.held_fire:
                p.fired_at = now
            p.held_fire |= fire
            p.fire_until = now + self.args.fire_hold
        elif now >= p.fire_until:
            p.held_fire = 0
        if fire | p.held_fire:
            rec += "/fire=%d" % (fire | p.held_fire)
        if f.get("pairs"):
            rec += "/pairs=" + f["pairs"]
        if not self.soldier(p):
            # The state entries as reported: 0 to 15 in the first word, 16 to 31 in the second.
            if "low" in f:
                rec += "/states=%d" % int(f["low"], 0)
            if "mid" in f:
                rec += "/high=%d" % int(f["mid"], 0)
        self.tell(q, "wupdate cell " + rec)
        if now - p.fired_at >= self.args.hit_delay:
            self.pass_hits(p, q)
        if not p.shown:
            p.shown = True
            self.note("%s SHOWN to=%s index=%d" % (p.name, q.name, p.index))
        # A report carries the groups fired since the one before: a burst comes and goes, so
        # only the vehicle's first firing is written.
        if fire and not p.fired:
            p.fired = True
            self.note("%s FIRES groups=%#x" % (p.name, fire))
            if p.hit:
                self.note(p.hit)
        p.fire = fire

    @staticmethod
    def soldier(p):
        """A soldier's type: the third byte of its key (the category) is 4, infantry."""
        return p.vtype is not None and (p.vtype >> 16) & 0xFF == 4

    def on_hit(self, p, q, line):
        f = fields(line)
        target = int(f["index"])
        # The client leaves the shooter to the host, which knows whose connection it came by.
        shooter = p.index
        entries = line.split()[5:]
        out = []
        for e in entries:
            comp, _flag, hits, damage, _requested = e.split(":")
            out.append("%s:%s:%s" % (comp, hits, damage))
        components = ",".join(e.split(":")[0] + "x" + e.split(":")[2] for e in entries)
        print("RELAY %s HITS target=%d shooter=%d check=%s components=%s damage=%s" % (
            p.name, target, shooter, f.get("check"), components, ",".join(e.split(":")[3] for e in entries)), flush=True)
        # A burst's rounds arrive in as many reports as the machine's frames make: the
        # transcript holds the first hit of a sortie.
        if not p.hit:
            # Whether the round's ammunition is one the host knows, and whether it did harm.
            harm = "yes" if any(int(e.split(":")[3]) > 0 for e in entries) else "none"
            p.hit = "%s HIT target=%d shooter=%d check=%s damage=%s" % (p.name, target, shooter, f.get("check"), harm)
            # Hits go at once, firing with the next report: the hit is written after the firing.
            if p.fired:
                self.note(p.hit)
        if target == q.index and out:
            p.held_hits.append("hosthit cell %d %d %s" % (target, shooter, ",".join(out)))

    def pass_hits(self, p, q):
        """p's hits on q held for his report, in their order."""
        for command in p.held_hits:
            self.tell(q, command)
        p.held_hits = []

    def run(self):
        self.start()
        deadline = time.monotonic() + self.args.lifetime
        try:
            while time.monotonic() < deadline:
                if all(p.left for p in self.players.values()):
                    self.note("BOTH LEFT")
                    break
                try:
                    name, line = self.events.get(timeout=0.2)
                except queue.Empty:
                    continue
                if name is None:
                    if line is None or line.strip() == "quit":
                        break
                    who, _, command = line.partition(" ")
                    if who in self.players:
                        self.tell(self.players[who], command)
                    continue
                if line is None:
                    continue
                print("%s %s" % (name, line), flush=True)
                self.on_line(self.players[name], line)
        finally:
            for p in self.players.values():
                self.tell(p, "quit")
            for p in self.players.values():
                try:
                    p.proc.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    p.proc.kill()
                    p.proc.wait()
        return 0


def spawn_of(text):
    name, _, place = text.partition("=")
    if name not in ("A", "B") or len(place.split(",")) != 4:
        raise argparse.ArgumentTypeError("NAME=X,Y,Z,HEADING with NAME A or B")
    return name, place


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0], allow_abbrev=False)
    parser.add_argument("--lifetime", type=float, default=300.0)
    parser.add_argument("--transcript", default="")
    parser.add_argument("--index-a", type=int, default=3)
    parser.add_argument("--index-b", type=int, default=4)
    parser.add_argument("--handle-a", default="alpha")
    parser.add_argument("--handle-b", default="bravo")
    parser.add_argument("--apart", default="0,40", help="dx,dy metres: where B stands for A from his place")
    parser.add_argument("--hulk-life", type=float, default=10.0, help="seconds a leaver's wreck stays")
    parser.add_argument("--hit-delay", type=float, default=0.5,
                        help="seconds a hit waits after the shooter's firing went to the struck")
    parser.add_argument("--fire-hold", type=float, default=1.0, help="seconds a fired group stays in the records")
    parser.add_argument("--hold-spawn-of", action="append", default=[], choices=("A", "B"),
                        help="the player whose spawn requests wait for the road's \"spawn\"")
    parser.add_argument("--spawn-of", action="append", default=[], type=spawn_of,
                        help="NAME=X,Y,Z,HEADING: where that player's host spawns him (world metres, radians)")
    args, host_args = parser.parse_known_args()
    args.spawn_of = dict(args.spawn_of)
    if host_args[:1] == ["--"]:
        host_args = host_args[1:]
    try:
        return Relay(args, host_args).run()
    except KeyboardInterrupt:
        return 0


if __name__ == "__main__":
    sys.exit(main())
