#pragma once
// Positional-audio plugins: a table of functions that links to a position source and reports
// where the speaker stands (avatar) and where the listener hears from (camera), and the manager
// that links at most one of them, hands the vectors to the audio threads and tells the voice
// server the linked plugin's context. Here the one plugin is built in: it reads the game's
// position through the façade's position source.
//
// Threads: the manager lives on the thread that made it (its 500 ms tick runs from that
// thread's Qt pump); fetch and copyPositionalData also run on the audio threads. Locks:
// listLock before dataLock; copyPositionalData takes dataLock alone.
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

private:
    void clearPlugins();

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
    float avatarPosition_[3] = {}, avatarFront_[3] = {}, avatarTop_[3] = {};
    float cameraPosition_[3] = {}, cameraFront_[3] = {}, cameraTop_[3] = {};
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
