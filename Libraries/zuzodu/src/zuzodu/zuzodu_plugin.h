#pragma once
// Positional-audio plugins: a table of functions that links to a position source and reports
// where the speaker stands (avatar) and where the listener hears from (camera), and the manager
// that links at most one of them, hands the vectors to the audio threads and tells the voice
// server the linked plugin's context. Here the one plugin is built in: it reads the game's
// position through the façade's position source.
//
// Threads: the manager lives on the thread that made it (its 500 ms tick runs from that
// thread's Qt pump); fetch and copyPositionalData also run on the audio threads. Locks:
// listLock before dataLock. fetch, once per voice packet and mix period, takes dataLock alone:
// whoever changes linkedEntry or deletes entries holds dataLock for it as well as listLock.
// copyPositionalData takes no lock: fetch publishes each result as a numbered snapshot that a
// reader retries while it changes (dataLock only when a writer stays in the middle of one).
#include <QObject>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

class QTimer;

namespace zuzodu {

class ServerLink;

struct PositionalPlugin {
    uint32_t magic;
    const char16_t* description;
    const char16_t* shortName;
    void (*about)(void* parent);
    void (*config)(void* parent);
    int (*tryLock)();
    void (*unlock)();
    std::u16string (*longDescription)();
    int (*fetch)(float avatarPosition[3], float avatarFront[3], float avatarTop[3], float cameraPosition[3],
        float cameraFront[3], float cameraTop[3], std::string& context, std::u16string& identity);
};

constexpr uint32_t kPositionalPluginMagic = 0xf4573570;

struct PluginEntry {
    bool linked = false;
    PositionalPlugin* table = nullptr;
};

class Plugins : public QObject {
    Q_OBJECT
public:
    explicit Plugins(QObject* parent = nullptr);
    ~Plugins() override;

    // Makes the table the only plugin (a linked one is unlocked first).
    void installBuiltin(PositionalPlugin* table);
    // The six vectors wanted (null: not wanted): true when the camera position was asked for and
    // is not (0, 0, 0); a NaN component counts as zero.
    bool copyPositionalData(float* cameraPosition, float* cameraFront, float* cameraTop, float* avatarPosition,
        float* avatarFront, float* avatarTop);
    // The index of the entry tried last (tests).
    int tryIndexNow();
    bool isLinked() const { return linkedEntry_.load() != nullptr; }

public slots:
    // Refreshes the vectors from the linked plugin; true when they are valid. A failing plugin is
    // unlinked here, whoever calls.
    bool fetch();
    void on_Timer_timeout();

public:
    // Returns once every manager's fetch that was in progress has ended (a position source's
    // unregistration).
    static void waitForFetchesInProgress();

private:
    void clearPlugins();
    // Under dataLock: the vectors to the readers' snapshot.
    void publishLocked();
    void copyLocked(float* const to[6]);

    std::vector<std::unique_ptr<PluginEntry>> entries_;
    std::atomic<PluginEntry*> linkedEntry_{nullptr};
    PluginEntry* lostEntry_ = nullptr;
    int tryIndex_ = 0;
    std::string context_;
    std::string contextSent_;
    std::u16string identity_;
    std::u16string identitySent_;
    // The link the sent copies went to: another link has heard nothing yet.
    std::weak_ptr<ServerLink> sentLink_;
    // Avatar position, front, top, camera position, front, top; under dataLock.
    float vectors_[6][3] = {};
    // Their copy for copyPositionalData: odd while fetch writes it.
    std::atomic<unsigned> snapshotSeq_{0};
    std::atomic<float> snapshot_[6][3] = {};
    uint32_t published_[6][3] = {}; // snapshot_'s bits, under dataLock
    std::shared_mutex listLock_;
    std::mutex dataLock_;
    QTimer* timer_ = nullptr;
};

} // namespace zuzodu

namespace zuzodu::api {

// The built-in plugin: its record (description "Morv Zireza", short name "vy7ol"), whose four
// operations the façade's create sets, and the operations. Fetch reads the position source under
// its lock; without a source, or with a position that is not finite, it answers 0.
PositionalPlugin* builtinPluginRecord();
int builtinPluginFetch(float avatarPosition[3], float avatarFront[3], float avatarTop[3], float cameraPosition[3],
    float cameraFront[3], float cameraTop[3], std::string& context, std::u16string& identity);
int builtinPluginTryLock();
void builtinPluginUnlock();
std::u16string builtinPluginDescription();

} // namespace zuzodu::api
