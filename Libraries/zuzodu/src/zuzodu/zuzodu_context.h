#pragma once
// The voice client's one process context: settings, data folder, the running session's objects
// and the scalars that the audio, network and model code share. The first API client builds it
// on the game thread and publishes it; the last tears it down after joining every thread that
// uses it. Scalars are atomic; the engine and emitter slots are copied under their lock.
#include <QDir>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>

#include "zuzodu/src/zuzodu/zuzodu_guarded.h"
#include "zuzodu/src/zuzodu/zuzodu_route.h"
#include "zuzodu/src/zuzodu/zuzodu_settings.h"
#include "zuzodu/src/zuzodu/zuzodu_timer.h"

class QNetworkAccessManager;
class QObject;
class QSettings;

namespace zuzodu {

class CaptureEngine;
class Database;
class Log;
class LogRelay;
class OpusCodec;
class PlaybackEngine;
class Plugins;
class ServerLink;

class VoiceClientContext {
public:
    // configPath empty: the INI file is searched for (iniCandidates) and the data folder set up.
    explicit VoiceClientContext(const QString& configPath = QString());
    ~VoiceClientContext();
    VoiceClientContext(const VoiceClientContext&) = delete;
    VoiceClientContext& operator=(const VoiceClientContext&) = delete;

    // The published context, or none before the first API client and after the last.
    static VoiceClientContext* get();
    // The base client publishes its context after building it and clears it (nullptr) before
    // destroying it.
    static void publish(VoiceClientContext* context);

    // The folders searched for "zuzodu.ini", in order: the application's folder, the local
    // application data folder, the roaming data folder plus "/Zuzodu" (also the fallback data
    // folder, returned in *fallback; empty when there is no roaming folder).
    static QStringList iniCandidates(QString* fallback);
    // The first candidate holding a "zuzodu.ini" that the user may write; empty when none.
    static QString findIniFolder(const QStringList& candidates);
    // Creates `path` with its missing parents, each new folder for the user alone (0700).
    static bool makePrivatePath(const QString& path);

    QObject* mainWindow = nullptr; // no desktop window here: always empty
    Settings settings;
    // Which server's link voice goes out on.
    VoiceRoute route;
    std::shared_ptr<ServerLink> currentLink() const { return route.current(); }
    Guarded<std::shared_ptr<CaptureEngine>> audioInput;
    Guarded<std::shared_ptr<PlaybackEngine>> audioOutput;
    std::atomic<Database*> database{nullptr};  // never filled: each connection owns its own
    std::atomic<Log*> log{nullptr};            // never filled: requests are queued
    std::atomic<Plugins*> plugins{nullptr};    // owned; the API client makes and deletes it
    std::unique_ptr<QSettings> iniSettings;
    std::atomic<QNetworkAccessManager*> networkManager{nullptr}; // never filled
    Guarded<std::shared_ptr<LogRelay>> logEmitter;
    std::atomic<int32_t> pushToTalk{0};
    VoiceTimer doublePushTimer{true};
    std::atomic<uint64_t> doublePushInterval{1000000}; // microseconds
    std::atomic<int32_t> voiceTarget{0};
    std::atomic<int32_t> previousVoiceTarget{0};
    std::atomic<bool> pushToMute{false};
    std::atomic<bool> suppressPosition{false};
    std::atomic<bool> positionTest{false};
    // The own session of the route's current link; 0 without one.
    uint32_t sessionId() const { return route.currentSession(); }
    std::atomic<uint32_t> permissions{0};
    std::atomic<int32_t> maxBandwidth{-1};   // bit/s; -1: no limit known
    std::atomic<int32_t> audioBandwidth{-1}; // bit/s; -1: not yet computed
    // The data folder; fixed once built.
    const QDir& basePath() const { return basePath_; }
    Guarded<QMap<int32_t, QString>> codecs;
    std::atomic<OpusCodec*> opusCodec{nullptr};
    std::atomic<bool> useOpus{true};
    std::atomic<bool> attenuationActive{false};
    std::atomic<bool> prioritySpeakerActive{false};
    std::atomic<bool> debugDumpInput{false};
    std::atomic<bool> debugPrintQueue{false};

private:
    QDir basePath_;
};

// A deferred initialiser. Registration sorts by ascending priority; among equal priorities the
// newer comes first. A hook leaves the registry when it is destroyed.
class StartupHook {
public:
    explicit StartupHook(int32_t priority);
    virtual ~StartupHook();
    StartupHook(const StartupHook&) = delete;
    StartupHook& operator=(const StartupHook&) = delete;

    virtual void initialize() {}
    virtual void destroy() {}

    // Each walks a snapshot of the registry in its order; a hook registered meanwhile is not
    // visited. The registry outlives runDestroyers, so a client made again initialises again.
    static void runInitializers();
    static void runDestroyers();

private:
    int32_t priority_;
};

// The process set-up the first API client runs once: processor check (SSE, else a message box
// and exit 0), flush-to-zero and denormals-are-zero on the calling thread, the process-wide
// message-output emitter, and the "Snapshots" folder under the data folder.
void initVoiceProcess();
extern std::atomic<bool> isWindows7OrLater;
extern std::atomic<bool> isVistaSp1OrLater;
inline std::atomic<bool>& windows7OrLater = isWindows7OrLater;
inline std::atomic<bool>& vistaSp1OrLater = isVistaSp1OrLater;
// The speex libraries' process set-up, run once by initVoiceProcess; the system's libraries
// need none, each of their states sets itself up.
void zuzodu_speex_init();

// The trust status of a server certificate (DER) against the system's trust store for server
// authentication: 0 trusted, another value untrusted, 0xFFFFFFFF when the bytes are not one
// whole certificate or no chain could be built.
uint32_t verifyServerCertificateWithSystem(const QByteArray& der);

} // namespace zuzodu
