#!/usr/bin/env python3
"""Wire records of the game-server messages, written from the byte layouts alone.

Prints one vector per line: "<name> <bits> <hex>", the record's fields packed most significant
bit first, back to back, the last byte padded with zero bits. The values are fixed here and
listed beside each vector so the test can check what it unpacks.
"""
import struct
import sys

M = lambda bits: (1 << bits) - 1  # noqa: E731


class Bits:
    def __init__(self):
        self.value = 0
        self.count = 0

    def put(self, value, bits):
        self.value = (self.value << bits) | (value & M(bits))
        self.count += bits
        return self

    def raw(self, data):
        for b in data:
            self.put(b, 8)
        return self

    def cat(self, other):
        self.value = (self.value << other.count) | other.value
        self.count += other.count
        return self

    def text(self, data, maximum):
        width = 8 if 1 <= maximum <= 255 else 16 if maximum <= 65535 else 32
        return self.put(len(data), width).raw(data)

    def place(self, tag, a=0, b=0):
        self.put(tag, 16)
        if tag:
            self.put(a, 16).put(b, 16)
        return self

    def hex(self):
        pad = (-self.count) % 8
        return (self.value << pad).to_bytes((self.count + pad) // 8, "big").hex()


def vectors():
    out = {}
    # ChatSend: length 10, channel 8, text, link, ping s32.
    out["chat_send_nolink"] = Bits().put(5, 10).put(3, 8).raw(b"hello").place(0).put(-7, 32)
    out["chat_send_link"] = Bits().put(5, 10).put(3, 8).raw(b"hello").place(0x1234, -5, 7).put(-7, 32)
    # ChatLine: length 10, kind 6, six radio codes of 6, sender 64, text and its NUL.
    out["chat_line"] = (Bits().put(3, 10).put(15, 6).put(1, 6).put(2, 6).put(0, 6).put(0, 6).put(0, 6).put(0, 6)
                        .put(0x42, 64).raw(b"abc\0"))
    # ChatEvent: code A s12, code B s12, block length 16, kind s8, block: six texts each ended
    # by a NUL, the length counting the last one.
    out["chat_event"] = Bits().put(-1, 12).put(20, 12).put(9, 16).put(2, 8).raw(b"a\0bc\0\0\0\0\0")
    # Chat::Who with flag A clear: name 64, A, B, v 3.
    out["who_short"] = Bits().put(0x1122334455667788, 64).put(0, 1).put(0, 1).put(5, 3)
    # Flag B: the age in days (100 days goes as 90 + 3 months).
    out["who_seen"] = Bits().put(0x1122334455667788, 64).put(0, 1).put(1, 1).put(1, 3).put(93, 8)
    # Flag A, in game: every field through the place.
    out["who_full"] = (Bits().put(0x0102030405060708, 64).put(1, 1).put(0, 1).put(0, 3)
                       .put(1, 1).put(0, 1).put(1, 1)          # away, high command, in game
                       .put(5, 6).put(3, 4).put(2, 3)           # rank level, keys
                       .put(0x0102, 16).put(7, 32).put(9, 32)   # unit, two values
                       .put(1, 1).put(1, 1).place(3, 4, -4))    # leader, has place, place
    # MissionMember: name 64, active 8 (0: nothing more).
    out["member_inactive"] = Bits().put(0x55, 64).put(0, 8)
    # Active, four bytes as one word (first byte lowest), position y s31 then x s32.
    out["member_position"] = (Bits().put(0x55, 64).put(1, 8).put(0x05040302, 32).put(1, 1)
                              .put(-100, 31).put(200, 32))
    # Motd: 8, 32, 64, text of at most 800 (16-bit length).
    out["motd"] = Bits().put(7, 8).put(9, 32).put(0x0102030405060708, 64).text(b"hi", 800)
    # SquadMsg kind 0: no squad record; inviter and its rank.
    out["squad_invite"] = Bits().put(0, 8).put(5, 64).put(3, 8)
    # AwsGrid: row 10, column 11, present, 16 rows (first: cells 0, 1, 2, then zeros).
    grid = Bits().put(5, 10).put(7, 11).put(1, 1).put(1, 1).put(0, 1).put(1, 1).put(0, 1).put(1, 1).put(1, 1)
    for _ in range(13):
        grid.put(0, 1)
    for _ in range(15):
        grid.put(0, 1)
    out["aws_grid"] = grid
    # HCCommand: the record's six head bytes (action LE, country, branch), officer and sponsor
    # presence, country 5, branch 3, brigade 16, officer, target, origin.
    head = struct.pack("<I", 0x01020304) + bytes([9, 5])
    out["hc_command"] = (Bits().raw(head).put(1, 1).put(0, 1).put(9, 5).put(5, 3).put(0x77, 16)
                         .put(0x1111, 64).place(0).place(1, 2, 3))
    # HoldFallReport: reporter 64, place, kind 8, seconds 16, five bytes.
    out["hold_fall"] = Bits().put(0x99, 64).place(0x10, 1, 2).put(4, 8).put(300, 16).raw(bytes([1, 2, 3, 4, 5]))
    # MissionInvite: 32, 4, 4, 16, 64, 64, 1.
    out["mission_invite"] = (Bits().put(0xDEADBEEF, 32).put(3, 4).put(12, 4).put(0x0BAD, 16).put(1, 64)
                             .put(2, 64).put(1, 1))
    # stoPackPosition: x and y as raw doubles, z as a raw float; stoPackVector3: three floats.
    out["sto_position"] = (Bits().raw(struct.pack(">d", 1.5)).raw(struct.pack(">d", -2.25))
                           .raw(struct.pack(">f", 3.0)))
    out["sto_vector"] = Bits().raw(struct.pack(">fff", 0.5, -1.0, 8.0))
    # Mission status deltas: flags 8, then per flagged group, on a byte boundary, the change
    # mask (variable count rounded up to 8 bits, bit 0 the first variable) and the values sent.
    out["mstatus_lead"] = Bits().put(0x10, 8).put(0b11, 8).put(0x0102030405060708, 64).put(0x0A0B, 64)
    # Header group, only its time: 1000 ms ahead = 50 ticks, short form (flag 1, 23 bits).
    out["mstatus_time_short"] = Bits().put(0x01, 8).put(0x08, 8).put(1, 1).put(50, 23)
    # 100,000,000 ms ahead = 5,000,000 ticks: long form (flag 0, 39 bits).
    out["mstatus_time_long"] = Bits().put(0x01, 8).put(0x08, 8).put(0, 1).put(5000000, 39)
    # Origin group, its first location: x 0x1234, y 0x0567, id 0x42 as one 64-bit word.
    out["mstatus_origin"] = Bits().put(0x04, 8).put(0b001, 8).put((0x123 << 28) | (0x056 << 16) | 0x42, 64)
    # Lead and FRU groups together: both masks start on a byte boundary.
    out["mstatus_two"] = (Bits().put(0x30, 8).put(0b01, 8).put(7, 64)
                          .put(0b00011, 8).put(-3, 32).put(1, 1))
    # Instance keys: category 12 bits; only above 1 the type 12, owner 64 and id 48.
    out["key_category1"] = Bits().put(1, 12)
    out["key_category5"] = Bits().put(5, 12).put(7, 12).put(0x1122, 64).put(0xAABBCCDD, 48)
    out["keyed_reply"] = Bits().put(1, 8).put(5, 12).put(7, 12).put(0x1122, 64).put(0xAABBCCDD, 48)
    # Listing with status 0: six head bytes (status LE32, two spare), request id, nothing more.
    out["listing_empty"] = Bits().raw(bytes(6)).put(0x01020304, 32)
    # --- lobby (class 208). Unit ids go in 16 bits, strat ids as places (tag 16, A, B). ---
    def summary(b, pid):  # persona summary
        return (b.put(pid, 32).put(3600, 32).put(0x0102, 16).put(86400, 32).put(17, 5).put(2, 3)
                .put(9, 8).put(45, 8).put(3, 8))

    def active(b, mid):  # active mission: id, then only when not 0: 32, country 4, branch 3, unit
        b.put(mid, 32)
        return b.put(0xCAFE, 32).put(9, 4).put(1, 3).put(0x0203, 16) if mid else b

    def permissions(b):  # mask 64, four rank caps
        return b.put(0x4000000000000200, 64).put(10, 8).put(11, 8).put(12, 8).put(5, 8)

    pl = Bits().put(1, 1).put(2, 7).put(0x7777, 64)
    summary(pl, 100)
    summary(pl, 101)
    pl.put(6, 4)
    active(pl, 0x10)
    permissions(pl).put(61, 32)  # clock time: 60 s ahead of now goes as 61
    out["persona_list"] = pl
    # 14 summaries for a record of 12, zero mission id, zero clock time.
    over = Bits().put(0, 1).put(14, 7).put(0x7777, 64)
    for i in range(14):
        summary(over, 200 + i)
    over.put(1, 4)
    active(over, 0)
    out["persona_list_over"] = permissions(over).put(0, 32)
    out["persona_select_kind1"] = (Bits().put(1, 8).put(100, 32).put(17, 5).put(2, 3).put(9, 8)
                                   .put(0x1234, 16).put(777, 32))
    out["persona_select_kind2"] = permissions(Bits().put(2, 8).put(100, 32).put(17, 5).put(2, 3).put(9, 8)
                                              .put(0x1234, 16).put(777, 32)).put(61, 32)
    # Player list: single 1, empty 1, then complete 1, start 7, count 7, entries (id 32, name 64).
    out["player_list_request"] = Bits().put(0, 1).put(0, 1).put(0, 1).put(0, 7).put(0, 7)
    out["player_list_empty"] = Bits().put(1, 1).put(1, 1)
    out["player_list_two"] = (Bits().put(1, 1).put(0, 1).put(1, 1).put(5, 7).put(2, 7)
                              .put(42, 32).put(0xABCDEF, 64).put(43, 32).put(0x123, 64))
    # Brigade list: empty 1, then last 1, start 7, count 7, summaries.
    out["brigade_list_request"] = Bits().put(0, 16)
    out["brigade_list_empty"] = Bits().put(1, 1)

    def brigade(b, uid, officers):  # unit, flag1, flag2, pop rank 6, missions 6, officers 5, spawns 4, place
        return (b.put(uid, 16).put(1, 1).put(0, 1).put(33, 6).put(7, 6).put(officers, 5).put(3, 4)
                .place(0x0A0B, -2, 300))
    out["brigade_list_one"] = brigade(Bits().put(0, 1).put(1, 1).put(4, 7).put(1, 7), 0x0321, 2)
    # Brigade select, other kinds: only the unit id.
    out["brigade_select_kind4"] = Bits().put(4, 8).put(0x0321, 16)
    # Query: the whole unit (id, parent, type 2, country 4, branch 2, callsign 64, movement 3, class 5, owner
    # rank 8, owner 64, name <=60, nick <=25), the summary again, motd <=400, motto <=40, officers.
    sel = (Bits().put(1, 8).put(0x0321, 16).put(0x0020, 16).put(1, 2).put(1, 4).put(2, 2)
           .put(0x1111, 64).put(5, 3).put(19, 5).put(7, 8).put(0x2222, 64).text(b"1st Armd", 60)
           .text(b"Ironsides", 25))
    brigade(sel, 0x0321, 2).text(b"Hold the line", 400).text(b"Forward", 40)
    sel.put(0x3333, 64).put(4, 8).put(0x4444, 64).put(6, 8)
    out["brigade_select_query"] = sel

    def mission(b, mid):  # id, squad, four flags, type as 4 LE bytes, subtype s4, population 4,
        # origin, target, unit, value 4, three raw bytes, poster 64
        return (b.put(mid, 32).put(77, 32).put(1, 1).put(0, 1).put(1, 1).put(1, 1).raw(struct.pack("<I", 2))
                .put(-3, 4).put(9, 4).place(0x0102, 1, -1).place(0).put(0x0321, 16).put(11, 4)
                .raw(b"\x01\x02\x03").put(0x5555, 64))
    ml = mission(Bits().put(0, 2).put(1, 6), 500).put(0, 1).put(1, 1).put(1, 1)
    out["mission_list_full"] = active(ml, 500)
    # Quick list (kind 3): no missions, no replace/second bits.
    out["mission_list_quick"] = active(Bits().put(3, 2).put(1, 1), 0)
    # 40 missions for a record of 38.
    many = Bits().put(0, 2).put(40, 6)
    for i in range(40):
        mission(many, 1000 + i)
    out["mission_list_over"] = active(many.put(1, 1).put(0, 1).put(0, 1), 0)
    # --- mission (class 238). A vehicle type (type, class, category, country) goes as the
    # 32-bit word those bytes make in memory, the type lowest. ---
    def vtype(t, c, k, n):
        return t | (c << 8) | (k << 16) | (n << 24)
    out["mission_post_req"] = (Bits().place(0x0102, 3, 4).place(0).put(5, 16).text(b"Take!", 480)
                               .put(-2, 4).put(3, 4).put(88, 32).put(0, 32))
    out["mission_post_reply"] = Bits().put(-1, 32).put(500, 32).put(-5, 8)
    out["weapon_list_req"] = Bits().place(0x0707, -1, 1).put(1, 1).put(0, 1)
    # Room list: count 8; per entry kind 3, flags 5, callsign 64, weapon 32, serial 32 only
    # when the type byte is not 0, rank 8.
    room = Bits().put(2, 8)
    room.put(1, 3).put(0b10011, 5).put(0xAAAA, 64).put(vtype(7, 2, 1, 3), 32).put(12345, 32).put(4, 8)
    room.put(2, 3).put(0, 5).put(0xBBBB, 64).put(vtype(0, 2, 1, 3), 32).put(6, 8)
    out["room_list"] = room
    # Count 80: the sender stops at 63 entries.
    room80 = Bits().put(80, 8)
    for i in range(63):
        room80.put(1, 3).put(1, 5).put(1000 + i, 64).put(vtype(1, 0, 0, 0), 32).put(i, 32).put(2, 8)
    out["room_list_80"] = room80
    # Launch update: launch 30 s after now goes as 31 in 16 bits.
    out["launch_update"] = Bits().put(500, 32).put(31, 16).put(1, 4).put(1, 1).put(0, 1)
    # Mission detail of status 12: status 8 and the leader bit only.
    out["mission_detail_12"] = Bits().put(12, 8).put(1, 1)
    md = mission(Bits().put(3, 8).put(0, 1), 500).put(31, 16).text(b"Go", 480).put(0x0321, 16)
    out["mission_detail_3"] = md
    # Weapon list: kind 8, place, count 16, value 8, entries (type word, cost 32, capacity 10,
    # current 10, side locked 1, state 3), count rank bytes, last 16 when kind <= 6.
    wl = Bits().put(2, 8).place(0x0102, 5, 6).put(2, 16).put(9, 8)
    wl.put(vtype(7, 2, 1, 3), 32).put(1500, 32).put(999, 10).put(12, 10).put(1, 1).put(3, 3)
    wl.put(vtype(8, 1, 1, 3), 32).put(0, 32).put(40, 10).put(0, 10).put(0, 1).put(0, 3)
    out["weapon_list"] = wl.raw(bytes([3, 5])).put(0xBEEF, 16)
    out["weapon_list_kind7"] = Bits().put(7, 8).place(0).put(0, 16).put(0, 8)
    # 258 entries for a room of 256: all read, the first 256 kept.
    big = Bits().put(1, 8).place(0).put(258, 16).put(0, 8)
    for i in range(258):
        big.put(vtype(i & 0xFF, 0, 0, 1), 32).put(i, 32).put(1, 10).put(2, 10).put(0, 1).put(1, 3)
    out["weapon_list_258"] = big.raw(bytes(i & 0xFF for i in range(258))).put(0x1234, 16)
    # Update action: id, value, origin, target, flag 1, target change 1, flag 1, s3, s4,
    # time 15 (60 s ahead goes as 61), name as 13 raw bytes.
    out["update_action"] = (Bits().put(500, 32).put(6, 32).place(0x0102, 1, 2).place(0x0304, -3, -4)
                            .put(0, 1).put(1, 1).put(1, 1).put(-2, 3).put(-8, 4).put(61, 15)
                            .raw(b"Bridgehead\0\0\0"))

    def results(b, hits, kills, killer):
        b.put(0x7777, 64).put(500, 32).put(3600, 24).put(len(kills), 16).put(len(hits), 16)
        for t, h, k in hits:
            b.put(t, 32).put(h, 12).put(k, 12)
        for t, c in kills:
            b.put(t, 32).put(c, 64)
        b.put(1, 1).put(0, 1).put(1, 1).put(2, 2).put(5, 3).place(0x0A0A, 1, 1)
        b.put(4242, 32).place(0).put(17, 32)                     # object id with tag 0: 80 bits
        b.put(8, 8).put(3, 12)
        for v in (1, 2, 3, 4, 5, 6):
            b.put(v, 12)
        b.put(0xBEEF, 16).put(7, 12).put(1, 1).put(0xFFFFF, 20).put(100, 20).put(200, 20).put(9, 8)
        b.put(10, 16).put(11, 16).put(12, 12).put(13, 12).put(14, 12)
        b.put(1 if killer else 0, 1)
        if killer:
            b.put(killer, 64)
        b.put(555, 16).put(1, 8).put(2, 8).put(61, 24).put(77, 32).put(88, 32).put(0x0102030405060708, 64)
        return b.raw(bytes([9, 8, 7, 6]))
    out["results"] = results(Bits(), [(vtype(7, 2, 1, 3), 4, 2), (vtype(9, 1, 1, 3), 4095, 0)],
                             [(vtype(7, 2, 1, 3), 0xCCCC)], 0xDDDD)
    out["results_over"] = results(Bits(), [(vtype(i & 0xFF, 0, 0, 1), i, 1) for i in range(102)], [], 0)
    # --- spawn and crew (class 227), enemy spotted (class 206). Object id: serial 32, place
    # (tag 16, x and y only when the tag is not 0), vehicle type word 32. ---
    def oid(b, serial, tag, x, y, vt):
        return b.put(serial, 32).place(tag, x, y).put(vt, 32)
    gun = vtype(7, 2, 1, 3)
    out["post_req"] = Bits().place(0x0102, 10, -10).put(gun, 32).put(99, 32)
    out["post_accept"] = oid(Bits(), 12345, 0x0102, 10, -10, gun).put(-300, 16).put(1, 1).put(0, 1)
    out["post_deny"] = Bits().put(gun, 32).put(4, 32).put(1, 1)
    out["object_tag0"] = oid(Bits(), 77, 0, 0, 0, gun)
    pl = Bits().place(0x0102, 10, -10).put(2, 16)
    pl.put(1, 32).put(0xA1, 64)
    oid(pl, 5, 0x0102, 10, -10, gun)
    pl.put(2, 32).put(0xA2, 64)
    out["post_list"] = oid(pl, 6, 0, 0, 0, gun)
    out["post_list_empty"] = Bits().place(0).put(0, 16)
    out["post_list_negative"] = Bits().place(0).put(-3, 16)
    out["join_accept"] = oid(Bits(), 5, 0x0102, 10, -10, gun).put(-1, 16).put(7, 32).put(8, 32)
    out["join_perm"] = Bits().put(4242, 32).put(0x0102030405060708, 64)
    out["crew_request"] = oid(Bits(), 5, 0, 0, 0, gun).put(3, 32)
    out["two_values"] = Bits().put(3, 32).put(9, 32)
    out["client_spawn"] = oid(Bits(), 5, 0x0102, 10, -10, gun).put(1, 1).put(3, 8)
    # Spawn notify: present 32, six doubles when present, byte 8, three flags, reserved 5,
    # spawn place, loadout 8, s32, vehicle type 32.
    sn = Bits().put(1, 32)
    for d in (100.5, -200.25, 3.0, 0.0, 1.5, -3.14):
        sn.raw(struct.pack(">d", d))
    sn.put(6, 8).put(1, 1).put(0, 1).put(1, 1).put(0, 5)
    out["spawn_notify"] = oid(sn, 5, 0x0102, 10, -10, gun).put(2, 8).put(-9, 32).put(vtype(9, 1, 1, 3), 32)
    sn0 = Bits().put(0, 32).put(6, 8).put(0, 1).put(1, 1).put(0, 1).put(0, 5)
    out["spawn_notify_nopos"] = oid(sn0, 5, 0, 0, 0, gun).put(2, 8).put(-9, 32).put(0, 32)
    ds = Bits().put(gun, 32)
    for d in (1.0, 2.0, -3.5):
        ds.raw(struct.pack(">d", d))
    out["direct_spawn"] = ds.put(1, 1)
    out["direct_spawn_none"] = Bits().put(gun, 32).put(0, 64).put(0, 64).put(0, 64).put(0, 1)
    out["balance_states"] = Bits().raw(bytes([1, 2, 3, 4]))
    out["enemy_spotted"] = oid(Bits().place(0x0102, 10, -10), 5, 0x0102, 10, -10, gun).put(1, 32).put(2, 32).put(3, 32).put(4, 32)
    # --- vehicle and combat (class 140). ---
    # Vehicle request: object id, country 8, side 8, station 8, two 64-bit halves, loadout 8.
    out["veh_request"] = (oid(Bits(), 5, 0x0102, 10, -10, 0xAB).put(0, 8).put(0, 8).put(0, 8)
                          .put(0x0123456789ABCDEF, 64).put(0xFEDCBA9876543210, 64).put(4, 8))
    # Vehicle reply: host index, weapon word, place, pers index, station, rank, loadout.
    out["veh_reply"] = Bits().put(3, 32).put(gun, 32).place(0x0102, 10, -10).put(1, 8).put(2, 8).put(5, 8).put(6, 8)
    out["player_exit"] = Bits().put(0, 32).put(9, 32).place(0x0102, 10, -10)

    # Hit message: index, identity, count 8, entries: component 7, flag 1, hits 13, three
    # values each as a 2-bit size code then 16 * (code + 1) bits.
    def sized(b, v):
        code = 0 if v < 1 << 16 else 1 if v < 1 << 32 else 2 if v < 1 << 48 else 3
        return b.put(code, 2).put(v, 16 * (code + 1))
    hm = Bits().put(11, 32).put(22, 32).put(2, 8)
    hm.put(5, 7).put(1, 1).put(8191, 13)
    sized(sized(sized(hm, 65535), 65536), 1 << 32)
    hm.put(127, 7).put(0, 1).put(0, 13)
    sized(sized(sized(hm, 1 << 48), 0), (1 << 48) - 1)
    out["hit_message"] = hm
    # 20 hits go as 16.
    h16 = Bits().put(1, 32).put(2, 32).put(16, 8)
    for i in range(16):
        sized(sized(sized(h16.put(i, 7).put(0, 1).put(i, 13), i), 0), 0)
    out["hit_message_16"] = h16
    out["building_hits"] = (Bits().put(1, 8).place(0x0102, 10, -10).put(-1000, 64).put(2000, 64)
                            .put(0xFFFFFFFFFFFFFFFF, 64).put(3, 32))
    out["capture_state"] = Bits().put(2, 2).put(0xBEEF, 16).put(-5, 7).put(1, 1)
    out["game_time"] = Bits().put(123456, 32).raw(bytes([1, 2, 3, 4]))
    out["remove_list"] = Bits().put(2, 8).raw(bytes([1, 0, 0, 0, 2, 0, 0, 0]))
    # Strat events: count 16; per entry: same cell 1, id 15, cell x and y s10 unless same
    # cell, country 4, wide 1, value 31 or 3.
    se = Bits().put(3, 16)
    se.put(1, 1).put(100, 15).put(2, 4).put(0, 1).put(7, 3)                       # first: cell (0, 0)
    se.put(0, 1).put(101, 15).put(-3, 10).put(511, 10).put(3, 4).put(1, 1).put(0x7FFFFFFF, 31)
    se.put(1, 1).put(32767, 15).put(15, 4).put(0, 1).put(5, 3)                     # same cell again
    out["strat_events"] = se
    out["strat_events_376"] = Bits().put(376, 16).put(0, 32)
    # --- vehicle states. Head: index 32, flags (16 in a list, 24 own), stamp 32; link 0x800:
    # id 32 + value 8; 0x1000: 7 bytes; 0x20: 32; 0x4, 0x8: 16 each; 0x1, 0x2: a byte each;
    # 0x40 identity: type 4 raw bytes, identity flags 16, F 7, squad flag 1 [+ 64], player 64,
    # [E 8 when identity flag 0x8], unit 16, [D 8 when 0x100]; 0x400 trailer 32. ---
    def head(b, flags, width, idflags=0, squad=None):
        b.put(77, 32).put(flags, width).put(123456, 32)
        if flags & 0x800:
            b.put(0xABCDEF01, 32).put(0x5A, 8)
        if flags & 0x1000:
            b.raw(bytes([1, 2, 3, 4, 5, 6, 7]))
        if flags & 0x20:
            b.put(0x11223344, 32)
        if flags & 0x4:
            b.put(0x5566, 16)
        if flags & 0x8:
            b.put(0x7788, 16)
        if flags & 0x1:
            b.put(0x99, 8)
        if flags & 0x2:
            b.put(0xAA, 8)
        if flags & 0x40:
            b.raw(bytes([7, 2, 1, 3])).put(idflags, 16).put(100, 7)
            b.put(1 if squad else 0, 1)
            if squad:
                b.put(squad, 64)
            b.put(0x0102030405060708, 64)
            if idflags & 0x8:
                b.put(0xEE, 8)
            b.put(0x0321, 16)
            if idflags & 0x100:
                b.put(0xDD, 8)
        if flags & 0x400:
            b.put(0xCAFEBABE, 32)
        return b

    def aux(b):  # groups second, first, third, fourth; group g holds bytes g*10 + 0..5
        for g in (1, 0, 2, 3):
            b.raw(bytes(g * 10 + i for i in range(6)))
        return b

    def slot(b, flags, idflags=0, squad=None):
        head(b, flags, 16, idflags, squad)
        if flags & 0x80:   # offsets from the base (1000, 0, -5) in 24 bits: x 999, y 2, z -10
            aux(b.put(-1, 24).put(2, 24).put(-5, 24))
        if flags & 0x10:   # mask 0x05: turrets 0 and 2
            b.put(0x05, 8).raw(bytes([0xA0, 0xA1, 0xA2, 0xA3])).raw(bytes([0xC0, 0xC1, 0xC2, 0xC3]))
        return b.put(1, 8)
    full = 0x1 | 0x10 | 0x40 | 0x80 | 0x400 | 0x800
    out["veh_slot"] = slot(Bits(), full)
    out["veh_slot_received"] = slot(Bits(), full | 0x2 | 0x4 | 0x8 | 0x20 | 0x1000, 0x108, 0x4242)

    def world(mode, count, records):  # 18 raw header bytes (host order), the list, a raw stamp
        b = Bits().raw(struct.pack("<iiiBBBBBB", 1000, 0, -5, 0, 7, mode, count, 0, 0))
        for r in records:  # flags, or (flags, identity flags, squad name)
            slot(b, *(r if isinstance(r, tuple) else (r,)))
        return b.raw(struct.pack("<Q", 5000))
    out["world_update"] = world(0, 2, [full, 0])
    out["world_update_65"] = Bits().raw(struct.pack("<iiiBBBBBB", 0, 0, 0, 0, 0, 0, 65, 0, 0))
    out["world_update_mode4_16"] = world(4, 16, [0] * 16)
    # Mode 5 is no row of the host's table, so it has no limit: one vehicle must not pass.
    out["world_update_mode5"] = world(5, 1, [0])
    # Identity flag 0x1 (one of the player's squad, no name sent), then a named other squad.
    out["world_update_squads"] = world(0, 2, [(full, 0x1), (full, 0, 0x4242)])
    # Own state: head with 24-bit flags, 12 raw position bytes (host order), aux, turrets,
    # two values, extra bit [extra 16, extra flag 1].
    own = head(Bits(), 0x80 | 0x10 | 0x20, 24).raw(struct.pack("<iii", 1000, -2, 30))
    aux(own).put(0x05, 8).raw(bytes([0xA0, 0xA1, 0xA2, 0xA3])).raw(bytes([0xC0, 0xC1, 0xC2, 0xC3]))
    out["own_state"] = own.put(8, 32).put(9, 32).put(1, 1).put(0x1234, 16).put(1, 1)
    # --- envelopes around the records: message (action 8, key 64, value 32, body when the
    # action is 1) and object (type 8, body when the type is 1). ---
    out["detail_msg"] = Bits().put(1, 8).put(77, 64).put(1, 32).cat(out["mission_detail_3"])
    out["detail_msg_action0"] = Bits().put(0, 8).put(77, 64).put(0, 32)
    out["detail_msg_failed"] = Bits().put(2, 8).put(77, 64).put(0, 32)
    out["list_update_msg"] = Bits().put(3, 8).put(0x1122334455667788, 64).put(5, 32)
    out["balance_object"] = Bits().put(1, 8).raw(bytes([1, 2, 3, 4]))
    out["death_by_building"] = Bits().put(1, 8)
    out["join_deny"] = Bits().put(0xDEAD, 32)
    # Resupply: a value 32 and the resupplier's packed name 64.
    out["resupply"] = Bits().put(1, 32).put(0, 64)
    # Infantry death: 34 bytes the client skips.
    out["inf_death"] = Bits().raw(bytes(range(34)))
    out["move"] = Bits().put(1000, 32).put(-2, 32).put(30, 32)
    # Marker report: 32, 32, text 16, text 32, 32, text 48, s64, text 16, 64, 32, text 48, 32,
    # text 48, s64; each text an 8-bit length and its bytes, cut to its room.
    def marker(name):
        return (Bits().put(1234, 32).put(1, 32).text(b"RIZI", 16).text(b"2026-12-17 14:26:28.123456 STD", 32)
                .put(1, 32).text(b"2026-12-17 14:26:28.123456 STD", 48).put(1797517588, 64).text(b"1.38.4.2", 16)
                .put(0x1122334455, 64).put(1, 32).text(name[:48], 48).put(0, 32).text(b"UI-persona[x]", 48)
                .put(-5, 64))
    out["marker_report"] = marker(b"Not Known")
    out["marker_report_cut"] = marker(b"N" * 60)
    return out


def main():
    for name, bits in vectors().items():
        print("%s %d %s" % (name, bits.count, bits.hex()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
