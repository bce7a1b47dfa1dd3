// The local control socket: requests and replies, the request stream's bounds, the user-only
// socket file, and the "url" reply from the route's connection.
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "peer_process.h"
#include "scripted_link.h"
#include "zuzodu/src/zuzodu/zuzodu_socket.h"
#include "zuzodu_fixture.h"

namespace zuzodu::test {
namespace {

// Exercises the control protocol at two levels. Parsing tests hand bytes to a client made without
// a socket and compare the text it would have written, while the listening tests open a real
// socket inside a RuntimeFolder to check permissions, names in use and stale files. This function
// builds the reply envelope, so a test spells out only the inner lines. The last test logs a
// scripted user in and moves it between channels, since the answer to a url request depends on the
// server that is current on the route.
std::string reply(const QString& inner) { return ("<reply>" + inner + "\n</reply>\n").toStdString(); }

// The reply to one request given whole to a client without a socket.
std::string answer(const QByteArray& request)
{
    // Each request gets a new client, so no unfinished input carries over from one to the next.
    // Without a socket the reply stays in the client until takeWritten() fetches it.
    ControlSocketClient client(nullptr, nullptr);
    client.receive(request);
    return client.takeWritten().toStdString();
}

TEST(ControlSocket, RequestsAndReplies)
{
    struct Row {
        const char* request;
        const char* reply;
    };
    // Element names are case sensitive: focus succeeds, while Focus fails like the unknown ping.
    // The id comes back whether it was given as an attribute or as a child element, and without
    // one the reply has no reqid line. An https address is refused where a zuzodu one is accepted.
    const Row rows[] = {
        {"<focus reqid=\"7\"/>", "\n <reqid>7</reqid>\n <succeeded>true</succeeded>"},
        {"<Focus reqid=\"8\"/>", "\n <reqid>8</reqid>\n <succeeded>false</succeeded>"},
        {"<ping><reqid>9</reqid></ping>", "\n <reqid>9</reqid>\n <succeeded>false</succeeded>"},
        {"<self mute=\"1\"><toggledeaf/></self>", "\n <succeeded>true</succeeded>"},
        {"<url/>", "\n <succeeded>true</succeeded>"},
        {"<url><href>zuzodu://host:7000/a</href></url>", "\n <succeeded>true</succeeded>"},
        {"<url><href>https://host/a</href></url>", "\n <succeeded>false</succeeded>"},
        {"<url href=\"\"/>", "\n <succeeded>false</succeeded>"},
        // The child element's value wins over the attribute of its name.
        {"<?xml version=\"1.0\"?><focus reqid=\"1\"><reqid>2</reqid></focus>",
            "\n <reqid>2</reqid>\n <succeeded>true</succeeded>"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(answer(row.request), reply(QString::fromUtf8(row.reply))) << row.request;
}

TEST(ControlSocket, AStreamInPiecesRunsEachRequestOnceAndInOrder)
{
    ControlSocketClient client(nullptr, nullptr);
    const QByteArray stream = "<focus reqid=\"1\"/>\n<self reqid=\"2\"><mute/></self><url reqid=\"3\"/>";
    // One byte per call is the finest split there is. The client must keep an unfinished element
    // between calls, answer once when it closes, and pass over the newline between two requests.
    for (char c : stream) {
        client.receive(QByteArray(1, c));
    }
    EXPECT_EQ(client.takeWritten().toStdString(),
        reply("\n <reqid>1</reqid>\n <succeeded>true</succeeded>") +
            reply("\n <reqid>2</reqid>\n <succeeded>true</succeeded>") +
            reply("\n <reqid>3</reqid>\n <succeeded>true</succeeded>"));
    EXPECT_FALSE(client.aborted());
}

TEST(ControlSocket, MalformedOrOversizedInputDropsTheConnectionWithoutReply)
{
    // The samples are a wrong end tag, plain text, a whole request followed by a stray end tag,
    // and an unclosed element that exceeds the limit by the seven bytes of its opening tag.
    for (const QByteArray& bad : {QByteArray("<focus></self>"), QByteArray("not xml at all"),
             QByteArray("<focus reqid=\"1\"/></x>"), "<focus>" + QByteArray(ControlSocket::kMaxRequestBytes, 'a')}) {
        ControlSocketClient client(nullptr, nullptr);
        takeWarnings();
        client.receive(bad);
        // A well-formed request after the fault must go unanswered, because the client has given
        // up on the stream.
        client.receive("<focus/>");
        EXPECT_TRUE(client.aborted()) << bad.left(40).toStdString();
        // The third sample begins with a complete request, whose reply may be written before the
        // stray tag is met; the others must produce nothing.
        EXPECT_TRUE(client.takeWritten().isEmpty() || bad.startsWith("<focus reqid"));
        bool said = false;
        for (const QString& w : takeWarnings())
            said |= w.startsWith(QStringLiteral("Malformed"));
        EXPECT_TRUE(said) << bad.left(40).toStdString();
    }
}

// A runtime folder of the test's own, for the user alone.
struct RuntimeFolder {
    QTemporaryDir dir;
    // Declared after dir because members are initialised in that order and this one reads the
    // folder's path.
    ScopedEnv env{"XDG_RUNTIME_DIR", dir.path().toUtf8().constData()};
    // Sets the mode outright, so that each test starts from a folder open to its owner only.
    RuntimeFolder() { chmod(dir.path().toUtf8().constData(), 0700); }
};

TEST(ControlSocket, ListensForTheUserAloneAndAnswersOverTheSocket)
{
    RuntimeFolder runtime;
    ControlSocket socket(QStringLiteral("Zuzodu"));
    ASSERT_TRUE(socket.isListening());
    const QFileInfo file(socket.serverPath());
    EXPECT_EQ(file.absolutePath(), QFileInfo(runtime.dir.path()).absoluteFilePath());
    struct stat st = {};
    ASSERT_EQ(stat(socket.serverPath().toUtf8().constData(), &st), 0);
    // No bit for group or others may be set: mode 0600 would pass and 0640 would fail.
    EXPECT_EQ(st.st_mode & (S_IRWXG | S_IRWXO), 0u);
    ASSERT_EQ(stat(runtime.dir.path().toUtf8().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & (S_IRWXG | S_IRWXO), 0u);

    QLocalSocket peer;
    peer.connectToServer(socket.serverPath());
    // Both ends of the connection live on this thread, so waiting has to keep the event loop
    // turning.
    ASSERT_TRUE(pumpUntil([&] { return peer.state() == QLocalSocket::ConnectedState; }));
    peer.write("<focus reqid=\"7\">");
    peer.flush();
    // Lets the first half of the element travel alone, before the end tag is written.
    QCoreApplication::processEvents();
    peer.write("</focus>");
    QByteArray got;
    ASSERT_TRUE(pumpUntil([&] {
        // Appends, because the reply may arrive in more than one read.
        got += peer.readAll();
        return got.contains("</reply>");
    }));
    EXPECT_EQ(got.toStdString(), reply("\n <reqid>7</reqid>\n <succeeded>true</succeeded>"));
    // Bad XML: the connection closes, nothing comes back.
    takeWarnings();
    peer.write("<<<");
    ASSERT_TRUE(pumpUntil([&] { return peer.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_TRUE(peer.readAll().isEmpty());

    // The name in use: the second socket does not listen.
    takeWarnings();
    // The first socket is still alive here and holds the name.
    ControlSocket second(QStringLiteral("Zuzodu"));
    EXPECT_FALSE(second.isListening());
    EXPECT_TRUE(takeWarnings().contains(QStringLiteral("ControlSocket: Listen failed")));
}

TEST(ControlSocket, AStaleFileIsReplacedAndAnOpenFolderRefused)
{
    {
        RuntimeFolder runtime;
        // An ordinary file under the socket's name, with nobody listening behind it, must not
        // block the start.
        QFile stale(QDir(runtime.dir.path()).filePath(QStringLiteral("Zuzodu")));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.close();
        ControlSocket socket(QStringLiteral("Zuzodu"));
        EXPECT_TRUE(socket.isListening());
    }
    {
        RuntimeFolder runtime;
        // Mode 0755 lets other users enter and read the folder, and the socket must then refuse to
        // listen.
        chmod(runtime.dir.path().toUtf8().constData(), 0755);
        takeWarnings();
        ControlSocket socket(QStringLiteral("Zuzodu"));
        EXPECT_FALSE(socket.isListening());
        EXPECT_TRUE(takeWarnings().contains(QStringLiteral("ControlSocket: Listen failed")));
    }
}

TEST(ControlSocket, UrlNamesTheRouteServerAndTheUsersChannelPath)
{
    RuntimeFolder runtime;
    TempHome home;
    ScriptedLinks links;
    TestTimes times;
    ZuzoduProto::SessionReady ready;
    ready.set_session(9);
    // Scripted before addServer(), so that the login is answered with session 9, the session
    // place() uses for the user.
    links.next = {{unsigned(MessageType::SessionReady), encoded(ready)}};
    api::Client facade;
    ASSERT_EQ(facade.addServer("vs.test", 7000, "amy_1", "secret-pw", false), 1);
    auto link = links.last();
    auto channel = [&](uint32_t id, uint32_t parent, const char* name) {
        ZuzoduProto::ChannelUpdate c;
        c.set_channel_id(id);
        c.set_parent(parent);
        c.set_name(name);
        link->deliver(MessageType::ChannelUpdate, c);
    };
    // ASSERT_TRUE returns from this lambda only, so the test itself goes on after a failure here.
    auto place = [&](uint32_t channelId) {
        ZuzoduProto::UserUpdate u;
        u.set_session(9);
        u.set_name("amy_1");
        u.set_channel_id(channelId);
        link->deliver(MessageType::UserUpdate, u);
        ASSERT_TRUE(link->settle());
    };
    channel(3, 0, "squad");
    channel(4, 3, "alpha");
    place(4);
    // The path runs from channel 4 through its parent 3 and leaves out the root, which gives
    // /squad/alpha.
    EXPECT_EQ(answer("<url reqid=\"1\"/>"),
        reply("\n <href>zuzodu://amy_1@vs.test:7000/squad/alpha</href>\n <reqid>1</reqid>\n "
              "<succeeded>true</succeeded>"));
    place(0);
    EXPECT_EQ(answer("<url/>"), reply("\n <href>zuzodu://amy_1@vs.test:7000</href>\n <succeeded>true</succeeded>"));
    EXPECT_EQ(answer("<url/>").find("secret-pw"), std::string::npos);
    facade.destroy();
    // Without a current link the href line is gone, yet the request still counts as a success.
    EXPECT_EQ(answer("<url/>"), reply("\n <succeeded>true</succeeded>"));
}

} // namespace
} // namespace zuzodu::test
