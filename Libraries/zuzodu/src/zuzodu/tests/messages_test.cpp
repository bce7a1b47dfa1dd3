// The control messages against the independent peer's encoder: our bytes equal its bytes, its
// messages parse, and the proto2 rules the protocol relies on (required fields, packed input,
// unknown enum values and fields, declared defaults).
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "voice_peer.h"
#include "zuzodu/src/zuzodu/zuzodu_messages.h"

namespace zuzodu {
namespace {

using test::unhex;

// SerializePartialToArray does not check required fields, so a message that lacks one still yields
// bytes here. The result is hex text, which compares directly with a line from the peer.
std::string bytesOf(const google::protobuf::Message& message)
{
    std::string out(message.ByteSizeLong(), '\0');
    EXPECT_TRUE(message.SerializePartialToArray(out.data(), int(out.size())));
    return test::hex(out);
}

TEST(VoiceMessages, TypeNumbersAreTheSchemasOrder)
{
    // Every question goes to the peer in one call, and answer i belongs to command i, so the type
    // number doubles as the index.
    std::vector<std::string> commands;
    for (uint16_t type = 0; type < kMessageTypeCount; ++type)
        commands.push_back(std::string("pbtype ") + messageName(type));
    const std::vector<std::string> peer = test::askVoicePeer(commands);
    // Fatal on purpose: the loop below indexes peer by type, and a short answer would be read past
    // its end.
    ASSERT_EQ(peer.size(), size_t(kMessageTypeCount));
    for (uint16_t type = 0; type < kMessageTypeCount; ++type) {
        EXPECT_EQ(peer[type], std::to_string(type)) << messageName(type);
        // Fatal as well, because the next line dereferences a new message of the same type.
        ASSERT_TRUE(newMessage(type));
        EXPECT_EQ(newMessage(type)->GetDescriptor()->name(), messageName(type));
    }
    EXPECT_EQ(uint16_t(MessageType::CipherSync), 15);
    // kMessageTypeCount is the first number past the valid range: newMessage answers null and
    // messageName answers a fixed word instead of an entry.
    EXPECT_FALSE(newMessage(kMessageTypeCount));
    EXPECT_STREQ(messageName(kMessageTypeCount), "unknown");
}

TEST(VoiceMessages, TheClientsMessagesAreThePeersBytes)
{
    // The two lists grow in step and are compared whole at the end, so each message pushed to ours
    // needs its command pushed at the same position.
    std::vector<std::string> commands;
    std::vector<std::string> ours;

    ZuzoduProto::Version version;
    // The peer takes the number in decimal: 0x10400 is 1 * 65536 + 4 * 256 + 0 = 66560.
    version.set_version(0x10400);
    version.set_release("1.4.0");
    version.set_os("WinX64");
    version.set_os_version("Debian GNU/Linux 12 [6.1.0]");
    ours.push_back(bytesOf(version));
    // Spaces separate the fields of a command, so a value that contains spaces travels as hex.
    commands.push_back("pb Version version=66560 release=1.4.0 os=WinX64 os_version=hex:" +
                       test::hex(std::string("Debian GNU/Linux 12 [6.1.0]")));
    // The two system fields stay unset here, and unset proto2 fields leave no bytes, not even
    // empty strings.
    ZuzoduProto::Version hidden;
    hidden.set_version(0x10400);
    hidden.set_release("1.4.0");
    ours.push_back(bytesOf(hidden));
    commands.push_back("pb Version version=66560 release=1.4.0");

    ZuzoduProto::Authenticate auth;
    auth.set_username("amy_12");
    auth.set_password("secretsecret");
    auth.add_tokens("alpha");
    auth.add_tokens("beta");
    auth.set_opus(true);
    ours.push_back(bytesOf(auth));
    commands.push_back("pb Authenticate username=amy_12 password=secretsecret tokens=alpha tokens=beta opus=true");
    // Only the tokens go; the other fields keep their values, so the same object now shows that an
    // empty repeated field writes nothing.
    auth.clear_tokens();
    ours.push_back(bytesOf(auth));
    commands.push_back("pb Authenticate username=amy_12 password=secretsecret opus=true");

    ZuzoduProto::Ping ping;
    ping.set_timestamp(123456789012ULL);
    ping.set_good(10);
    ping.set_late(1);
    ping.set_lost(2);
    // Proto2 tracks presence, so a field set to 0 is still written. The peer's command therefore
    // has to name the zero counters too.
    ping.set_resync(0);
    ping.set_udp_packets(0);
    ping.set_tcp_packets(4);
    ours.push_back(bytesOf(ping));
    commands.push_back("pb Ping timestamp=123456789012 good=10 late=1 lost=2 resync=0 udp_packets=0 tcp_packets=4");
    // The same ping goes on with one counter changed and the four averages added. 12.5, 0.25, 20
    // and 1.5 are exact in binary, so the decimal text in the command cannot round to a different
    // float.
    ping.set_udp_packets(3);
    ping.set_udp_ping_avg(12.5f);
    ping.set_udp_ping_var(0.25f);
    ping.set_tcp_ping_avg(20.0f);
    ping.set_tcp_ping_var(1.5f);
    ours.push_back(bytesOf(ping));
    commands.push_back("pb Ping timestamp=123456789012 good=10 late=1 lost=2 resync=0 udp_packets=3 tcp_packets=4 "
                       "udp_ping_avg=12.5 udp_ping_var=0.25 tcp_ping_avg=20 tcp_ping_var=1.5");

    // A message without fields is zero bytes long, so the matching answer is an empty string that
    // still takes its place in the list.
    ours.push_back(bytesOf(ZuzoduProto::SpeechTarget()));
    commands.push_back("pb SpeechTarget");
    ZuzoduProto::CipherSync sync;
    sync.set_client_nonce(std::string(16, '\x07'));
    ours.push_back(bytesOf(sync));
    commands.push_back("pb CipherSync client_nonce=" + test::hex(std::string(16, '\x07')));

    ZuzoduProto::ChannelUpdate channel;
    channel.set_parent(3);
    channel.set_name("squad");
    channel.set_temporary(true);
    // A negative number tells the integer types apart: int32 writes -1 as a ten-byte varint,
    // sint32 as the single byte 01. A mismatch in the declared type would show here.
    channel.set_position(-1);
    ours.push_back(bytesOf(channel));
    commands.push_back("pb ChannelUpdate parent=3 name=squad temporary=true position=-1");

    ZuzoduProto::UserUpdate listen;
    listen.set_session(7);
    listen.add_listen_add(42);
    ours.push_back(bytesOf(listen));
    commands.push_back("pb UserUpdate session=7 listen_add=42");

    // Comparing the vectors checks count, order and bytes at once; on failure the differing
    // position points to the message.
    EXPECT_EQ(test::askVoicePeer(commands), ours);
}

// ParseFromArray clears the message first, so one object can be parsed into repeatedly without old
// values showing through. It returns false for malformed bytes and also when a required field is
// missing.
template <typename M>
bool parse(M& message, const std::string& hex)
{
    const std::string bytes = unhex(hex);
    return message.ParseFromArray(bytes.data(), int(bytes.size()));
}

TEST(VoiceMessages, ThePeersMessagesParseByTheProto2Rules)
{
    // The checks below pick these answers by position, so a new command belongs at the end or the
    // indexes must move with it.
    const std::vector<std::string> peer = test::askVoicePeer({
        "pb UserUpdate session=7 listen_add=packed:5,6,300",  // 0
        "pb UserUpdate session=7 listen_add=5 listen_add=6 listen_add=300",
        "pb AccessRefused type=14 reason=nope", // 2
        "pb AccessRefused type=13",
        "pb BanTable.BanRecord address=7f000001 mask=24", // 4
        "pb BanTable.BanRecord address=7f000001",
        "pb UserUpdate session=9 name=bob #23=5", // 6
        "pb ChannelDelete channel_id=4",
    });
    ASSERT_EQ(peer.size(), 8u);

    // Packed input is one length-delimited run of values, unpacked input repeats the tag before
    // each value. A proto2 parser has to accept both for the same repeated field.
    ZuzoduProto::UserUpdate packed, unpacked;
    ASSERT_TRUE(parse(packed, peer[0]));
    ASSERT_TRUE(parse(unpacked, peer[1]));
    ASSERT_EQ(packed.listen_add_size(), 3);
    // 300 takes two varint bytes (ac 02), so it comes out right only if the packed run is split by
    // value and not by byte.
    EXPECT_EQ(packed.listen_add(2), 300u);
    EXPECT_EQ(packed.SerializeAsString(), unpacked.SerializeAsString()); // written unpacked

    ZuzoduProto::AccessRefused refused;
    ASSERT_TRUE(parse(refused, peer[2]));
    // 14 is not a listed value of the enum. Proto2 then parses the message but moves the number to
    // the unknown fields, so the type reads as absent while the reason is still there.
    EXPECT_FALSE(refused.has_type());
    EXPECT_EQ(refused.reason(), "nope");
    ASSERT_TRUE(parse(refused, peer[3]));
    EXPECT_EQ(refused.type(), ZuzoduProto::AccessRefused::UserListenerLimit);

    // One entry without its mask fails the whole table.
    ZuzoduProto::BanTable table;
    // The nested records are passed as the hex the peer gave for them in the first call, which is
    // why the tables need a second call.
    const std::vector<std::string> tables = test::askVoicePeer(
        {"pb BanTable bans=" + peer[4] + " bans=" + peer[4], "pb BanTable bans=" + peer[4] + " bans=" + peer[5]});
    ASSERT_EQ(tables.size(), 2u);
    ASSERT_TRUE(parse(table, tables[0]));
    EXPECT_EQ(table.bans_size(), 2);
    EXPECT_FALSE(parse(table, tables[1]));
    // The same bytes through parseMessage: a missing required field gives no message at all, not a
    // partly filled one.
    const std::string broken = unhex(tables[1]);
    EXPECT_FALSE(parseMessage(uint16_t(MessageType::BanTable), broken.data(), int(broken.size()), true));

    // An unknown field parses and goes with DiscardUnknownFields.
    const std::string withUnknown = unhex(peer[6]);
    // The last argument decides what happens to fields the schema does not know: false keeps them,
    // true drops them.
    auto kept = parseMessage(uint16_t(MessageType::UserUpdate), withUnknown.data(), int(withUnknown.size()), false);
    auto dropped = parseMessage(uint16_t(MessageType::UserUpdate), withUnknown.data(), int(withUnknown.size()), true);
    ASSERT_TRUE(kept && dropped);
    // Unknown fields are written after the known ones, and the peer also put field 23 last, so the
    // kept message gives back the input byte for byte.
    EXPECT_EQ(kept->SerializeAsString(), withUnknown);
    EXPECT_EQ(test::hex(dropped->SerializeAsString()), test::askVoicePeer({"pb UserUpdate session=9 name=bob"})[0]);

    // Empty payloads: fine without required fields, refused with one.
    for (MessageType type : {MessageType::CipherSync, MessageType::SpeechTarget, MessageType::Ping})
        EXPECT_TRUE(parseMessage(uint16_t(type), "", 0, true)) << int(type);
    // channel_id is required, so zero bytes can never be a complete ChannelDelete.
    EXPECT_FALSE(parseMessage(uint16_t(MessageType::ChannelDelete), "", 0, true));
    const std::string del = unhex(peer[7]);
    auto deleted = parseMessage(uint16_t(MessageType::ChannelDelete), del.data(), int(del.size()), true);
    ASSERT_TRUE(deleted);
    // parseMessage returns the base type; the cast holds because the type number passed in selects
    // the class.
    EXPECT_EQ(static_cast<ZuzoduProto::ChannelDelete&>(*deleted).channel_id(), 4u);
    // 08 is the tag of field 1 as a varint, and the value that should follow it is absent.
    EXPECT_FALSE(parseMessage(uint16_t(MessageType::ChannelDelete), "\x08", 1, true)); // truncated
}

TEST(VoiceMessages, DeclaredTrueDefaultsReadTrue)
{
    EXPECT_TRUE(ZuzoduProto::ACL().inherit_rules());
    const ZuzoduProto::ACL_AclGroup group;
    EXPECT_TRUE(group.inherited());
    EXPECT_TRUE(group.inherit());
    EXPECT_TRUE(group.inheritable());
    const ZuzoduProto::ACL_AclEntry entry;
    EXPECT_TRUE(entry.applies_here());
    EXPECT_TRUE(entry.applies_below());
    EXPECT_TRUE(entry.inherited());
    // Reading a default does not make the field present: the getter says true while has_ stays
    // false, and nothing would be written.
    EXPECT_FALSE(entry.has_applies_here());
    EXPECT_TRUE(ZuzoduProto::CodecChoice().prefer_first());
    EXPECT_FALSE(ZuzoduProto::Authenticate().opus());
    // Set to its default, a field is still written.
    ZuzoduProto::ChannelUpdate update;
    update.set_position(0);
    // 48 is the tag, field 9 shifted left by three with wire type 0 (9 * 8 = 72 = 0x48), and 00 is
    // the value.
    EXPECT_EQ(bytesOf(update), "4800");
    // The widths the protocol relies on.
    static_assert(std::is_same_v<decltype(ZuzoduProto::SessionReady().permissions()), uint64_t>);
    // The two permissions fields differ in width, 64 bits in SessionReady and 32 here, so a value
    // carried from one to the other can lose its upper half.
    static_assert(std::is_same_v<decltype(ZuzoduProto::AccessQuery().permissions()), uint32_t>);
    static_assert(std::is_same_v<decltype(ZuzoduProto::Ping().timestamp()), uint64_t>);
    // IsValid knows only the listed numbers. 4 passes while the smaller 3 does not, so a plain
    // range check could not replace it.
    EXPECT_TRUE(ZuzoduProto::MenuActionChange::Context_IsValid(4));
    EXPECT_FALSE(ZuzoduProto::MenuActionChange::Context_IsValid(3));
    EXPECT_TRUE(ZuzoduProto::Reject::RejectKind_IsValid(8));
    EXPECT_FALSE(ZuzoduProto::Reject::RejectKind_IsValid(9));
}

} // namespace
} // namespace zuzodu
