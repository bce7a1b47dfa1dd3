#pragma once
// The game-server client object: its records, its three host states and the one virtual
// operation per request, per received message and per connection event, in a fixed order.
// Main thread only, but for GetListenerPosition (any thread).
#include "app/clientneterror.h"
#include "ivc/src/client/ivc_api.h"
#include "net/missionrec.h"
#include "net/mstatus.h"
#include "net/spawnrec.h"
#include "net/chat.h"
#include "net/lobbynotice.h"
#include "ui/squad.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>


// Records of the messages whose receivers come with their message classes.
struct PersonaList;
struct PersonaSelect;
struct BrigadeSelection;
struct PlayerMetaDataCollection;
struct BrigadeSummaryCollection;
struct MissionDetail;
struct MissionListRecord;
struct MissionPostReply;
struct MissionUpdateAction;
struct MissionRoomList;
struct MissionResults;
struct MissionLaunchUpdate;
struct MissionMember;
struct MissionInvite;
struct ClientWeaponList;
struct FEPostAccept;
struct FEPostDeny;
struct FESpawnNotify;
struct FEPostListResponse;
struct FEJoinPermRequest;
struct FEJoinAccept;
struct FEObjectRecord;
struct FETwoValues;
struct GameTimeUpdate;
struct WorldUpdateHeader;
struct Motd;
struct ChatLine;
struct ChannelTune;
struct ChannelClear;
struct ChatEvent;
struct CaptureNotice;
namespace Chat {
struct Who;
}
struct IgnoreSet;
struct SquadMsg;
struct SquadReply;
struct Recruiter;
struct Waypoint;
struct WaypointControlMsg;
struct SwingMeter;
struct FEBalanceStates;
struct OpinionPoll;
namespace Strat {
class EventPacket;
}
struct VehicleState;
struct VehicleHitMessage;
struct VehicleReply;
struct UnitOfficer;
struct HCCommandNotice;
struct HCUnitLocation;
struct HCUnitCountryChange;
namespace Instance {
struct KeyedReply;
class Listing;
}
struct PermissionRecord;
struct CaptureState;
struct MissionStatus;
struct StoUpdate;
struct ACTION_OBJECT;

// The chat host record of SERVER_INFO (205/212).
struct ChatServerInfo {
    uint32_t loginWord = 0;
    uint32_t address = 0; // host order
    uint16_t port = 0;
};

namespace Trel {
class Message;
class MessageHandler;
} // namespace Trel

namespace vy7 {

class Client;
class HostState;

enum HostKind : int { HOST_MAP = 0, HOST_CHAT = 1, HOST_CELL = 2 };

// Reply status words: 0..17 requests, 18 + host kind the host connection pending words.
constexpr int kReplyWords = 21;
constexpr int kReplyHostPending = 18;

struct ClientGameData {
    OpinionPoll poll; // the last opinion poll offered
    std::shared_ptr<ivc::api::Client> voiceclient;
    // The account (persona list), the selected persona and brigade.
    PersonaList account;
    PersonaSelect persona;
    BrigadeSelection brigade;
    // Player metadata (only id and name of each entry are kept) and the maps built from it.
    PlayerMetaDataCollection playermeta{PlayerMetaDataCollection::NoEntries{}};
    std::map<uint64_t, uint32_t> playerids;
    std::map<uint32_t, uint64_t> playernames;
    BrigadeSummaryCollection brigades{BrigadeSummaryCollection::NoEntries{}};
    MissionDetail selectedmission;
    BrigadeSelection queriedbrigade;
    std::vector<MissionDetail> missions;
    std::vector<MissionMember> missionmembers;
    MissionDetail lookupmission;
    uint64_t lookupmissionid = 0; // 0: no lookup pending
    MissionInvite missioninvite;
    Recruiter recruiter; // one recruiter shown alone
    // The last accepted instance reply (its key is the current instance) and listing.
    Instance::KeyedReply instance;
    const Instance::Listing* instances = nullptr;
    // Instance category, country, branch, brigade id, mission id.
    struct {
        uint32_t category = 1;
        uint32_t country = uint32_t(-1);
        uint32_t branch = uint32_t(-1);
        uint32_t brigade = uint32_t(-1);
        uint32_t mission = uint32_t(-1);
    } savedselection;
    struct {
        uint64_t mask = 0;
        uint64_t second = 0;
    } permissions;
    uint8_t rankcaps[4] = {}; // army, air force, navy, squad
    const Chat::MissionStatus* missionstatus = nullptr;
    uint8_t killedbyai = 0;
    uint8_t voicerefresh = 0;
    // Login values: player id, login word, client version; then the cell host.
    uint32_t playerId = 0;
    uint32_t loginWord = 0;
    uint32_t clientVersion = 0;
    uint32_t cellAddress = 0;
    uint16_t cellPort = 0;
    HostState* hosts[3] = {};
    // The spawn road: the post reserved, the last spawn notification, the crew lists, the
    // crew post joined, the room of the mission and the despawn timer of the world updates.
    NurlObjectId reservedweapon;
    FESpawnNotify spawnnotify;
    std::vector<FEPostListResponse::Entry> crews;
    std::vector<FEJoinPermRequest> crewrequests;
    std::vector<MissionRoomList::Entry> missionroom;
    uint64_t crewvehicle = 0;
    int32_t despawntimer = 0;
    uint8_t despawntimerenabled = 0;
};

struct ClientStateData {
    uint32_t instanceNumber = 0;
    ClientWeaponList weaponlist;
    MissionPostReply missionpostreply;
    MissionUpdateAction missionupdate; // targetChange stored as 0
    MissionResults missionresults;
    struct {
        uint32_t loginWord = 0;
        uint32_t address = 0;
        uint32_t port = 0;
        uint8_t known = 0;
    } chatserver;
    uint8_t canpostmission = 0;
    uint32_t missionlistupdate = 0;
    uint8_t wantchat = 0;
    uint8_t ishc = 0;
    uint8_t chatflagmode = 0;
    struct {
        uint32_t address = 0;
        uint16_t port = 0;
    } hostaddress;
    int32_t sidebalance = 0;
    int32_t sidedelay = 0;
    uint8_t spawndelay = 0;
    int32_t replystatus[kReplyWords] = {};
    uint32_t missionresultstime = 0; // seconds
    uint32_t personalisttime = 0;    // seconds
    // Side over-populated for spawning, a value nothing reads, side over-populated by logins.
    int32_t balancestates[3] = {};

    // Chat host records: message of the day, ignore list, squad, invitation, recruiters.
    Motd motd;
    IgnoreSet ignores;
    ClientSquad squad;
    struct {
        uint32_t time = 0; // seconds
        SquadRecord squad;
        uint8_t kind = 0;
        uint64_t inviter = 0;
        uint8_t rank = 0;
    } squadinvite;
    uint8_t recruitersupdated = 0;
    std::vector<Recruiter> recruiters;
    // Waypoints in arrival order, unique by non-zero id; the selected one's id (0 none).
    std::vector<Waypoint> waypoints;
    uint64_t selectedwaypoint = 0;
    // Command: officers by unit, notices whose result is not 0, the capture state.
    std::map<uint16_t, UnitOfficer> unitofficers;
    std::vector<HCCommandNotice> brigadenotices;
    struct {
        uint32_t stage = 0, value = 0;
        int16_t rate = 0;
        uint8_t flag = 0, valid = 0;
    } capturestate;
};

struct VoiceDevice {
    uint32_t id = 0;
    uint32_t kind = 0;
    std::string name, uid;
};

class Client : public ivc::api::Client::CallbackInterface {
public:
    Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // The owner of transport endpoint t, or null.
    static Client* FromNurlIndex(int t);

    // --- voice callbacks (slots 0..6) ---
    // Slots 0 and 4 come on the voice client's controller thread: what they store is read
    // under voicelock.
    void OnChannelList(std::vector<ivc::api::ChannelInfo>& list) override;
    void OnVoiceText(std::string text) override;
    void OnVoiceEvent() override;
    void OnVoiceTextList(std::string text, std::vector<std::string> list) override;
    void OnBanStatus(ivc::api::BanStatus& status) override;
    void Service() override;
    bool GetListenerPosition(double position[3], double facing[3]) override;
    ~Client() override;

    virtual void DoVehicleJoin();
    virtual void Spare9();
    virtual void LeaveWorld();
    // Requests: the transport's send result (negative when nothing was sent) unless told
    // otherwise. The local changes of a request are made even when the send fails.
    virtual int RequestPersonaList();
    virtual int RequestWeaponList(const NurlTaggedId& place, uint8_t flagA, uint8_t flagB);
    virtual int ReserveWeapon(const NurlTaggedId& place, uint32_t vehicleType, uint8_t flag);
    // Returns 0. With join set the mission data is reset first.
    virtual int RequestMissionDetail(uint32_t missionId, bool join);
    // A detail request whose reply goes to lookupmission only; returns 0.
    virtual int LookupMissionDetail(uint32_t missionId);
    // FE_CLIENT_SPAWN on the map connection with the post, the flag and the loadout number.
    virtual int RequestClientSpawn(const NurlObjectId& post, uint8_t flag, uint8_t loadout);
    virtual int SelectPersona(const PersonaSummary& persona);
    virtual int SelectBrigade(uint32_t brigadeId);
    virtual int RequestBrigadeDetail(uint32_t brigadeId);
    virtual int RequestMissionList();
    virtual int RequestQuickMissionList();
    virtual int RequestPlayerMetaData();
    virtual int RequestBrigadeSummaries();
    virtual int PostMission(MissionPostRequest& post);
    virtual int UpdateMission(MissionPostReply& update);
    virtual int CancelWeaponReservation();
    virtual int RequestCrews(uint8_t flag);
    virtual int RequestCommanders(const NurlTaggedId& place);
    virtual int JoinCrew(const NurlObjectId& post, const uint64_t& crewKey);
    virtual int AcceptCrew(uint32_t requestId);
    // Leaves the mission (its id sent when withId is set, else 0); clears the reserved
    // weapon, the waypoints and the current flag of the selected mission.
    virtual int ExitMission(bool withId);
    virtual int RequestMotd(uint32_t value);
    // Returns 0 whatever the send result.
    virtual int RequestVehicle(const NurlObjectId& post);
    // position: x, y, z, or null for none.
    virtual int SpawnAt(uint32_t vehicleType, const double* position);
    virtual int RequestRecruiters(uint32_t value);
    virtual void ClearReservedWeapon();
    virtual void SetChatFlagMode(bool on);
    // PLAYER_EXIT on the cell host while it is connected; always forgets the crew post.
    virtual int SendPlayerExit(uint32_t reason, const uint64_t& data);
    virtual void SetHC(bool on);
    virtual void SetKilledByAI(bool on);
    virtual bool WasKilledByAI();
    virtual bool TakeVoiceRefresh();
    virtual bool IsHC();
    virtual bool IsOIC();
    virtual int GetOICUnit();
    virtual int SetWaypoint(const Waypoint& waypoint);
    virtual int SendWaypointControl(uint64_t id);
    virtual void SelectWaypoint(uint64_t id);
    virtual uint64_t GetSelectedWaypointId();
    virtual const Waypoint* GetSelectedWaypoint();
    virtual bool IsMissionLeader();
    virtual void SetHostAddress(uint32_t address, uint16_t port);
    virtual void ProcessMapAssigned(uint32_t on, uint32_t address, uint32_t port);
    virtual void ProcessCellAssigned(uint32_t on, uint32_t address, uint32_t port);
    virtual void ProcessClientWeaponList(ACTION_OBJECT* a);
    virtual void ProcessPostAccept(const FEPostAccept& r);
    virtual void ProcessPostDeny(const FEPostDeny& r);
    virtual void ProcessPersonaList(const PersonaList& r);
    virtual void ProcessSpawnNotify(const FESpawnNotify& r);
    virtual void ProcessMissionDetail(const MissionDetail& r);
    virtual void ProcessPersonaSelect(const PersonaSelect& r);
    virtual void ProcessBrigadeSelection(const BrigadeSelection& r);
    virtual void ProcessChatServerInfo(const ChatServerInfo& r);
    virtual void ProcessMissionList(const MissionListRecord& r);
    virtual void ProcessPlayerMetaData(const PlayerMetaDataCollection& r);
    virtual void ProcessBrigadeSummaries(const BrigadeSummaryCollection& r);
    virtual void ProcessMissionPostReply(const MissionPostReply& r);
    virtual void ProcessMissionUpdateAction(const MissionUpdateAction& r);
    virtual void ProcessMissionRoomList(const MissionRoomList& r);
    virtual void ProcessCrewList(const FEPostListResponse& r);
    virtual void ProcessCrewRequest(const FEJoinPermRequest& r);
    virtual void ProcessCrewJoinAccept(const FEJoinAccept& r);
    virtual void ProcessCrewJoinDeny(uint32_t value);
    virtual void ProcessCrewPostExpired(const FEObjectRecord& r);
    virtual void ProcessCrewBailed(const FETwoValues& r);
    virtual void ProcessPlayerExit(uint32_t code);
    virtual void ProcessGameTimeUpdate(const GameTimeUpdate& r);
    virtual void ProcessWorldUpdate(const WorldUpdateHeader& r);
    virtual void ProcessMissionLaunchUpdate(const MissionLaunchUpdate& r);
    virtual void ProcessMissionResults(const MissionResults& r);
    virtual void ProcessMotd(const Motd& r);
    virtual void ProcessChatLine(const ChatLine& r);
    virtual void ProcessChannelTuned(const ChannelTune& r);
    virtual void ProcessChannelCleared(const ChannelClear& r);
    virtual void ProcessChatEvent(const ChatEvent& r);
    virtual void ProcessCaptureNotice(const CaptureNotice& r);
    virtual void ProcessMissionListUpdate(uint32_t key);
    virtual void ProcessChatWhoEmpty(uint32_t key);
    virtual void ProcessChatWho(uint32_t key, const Chat::Who& r);
    virtual void ProcessChatIgnores(const IgnoreSet& r);
    virtual void ProcessSquad(const SquadMsg& r);
    virtual void ClearRecruiters(uint32_t flag);
    virtual void ProcessRecruiter(const Recruiter& r, bool first);
    virtual void ProcessSquadControl(const SquadReply& r);
    virtual void ProcessSquadInvite(const SquadMsg& r);
    virtual void ProcessWaypoint(const Waypoint& r, uint32_t kind);
    virtual void ProcessWaypointControl(const WaypointControlMsg& r, uint32_t value, uint32_t key);
    virtual void ProcessMissionMember(const MissionMember& r);
    virtual void ProcessSwingMeter(const SwingMeter& r);
    virtual void ProcessBalanceStates(const FEBalanceStates& r);
    virtual void ProcessOpinionPoll(const OpinionPoll& r);
    virtual void Spare102();
    virtual void ProcessStratOwnership(const Strat::EventPacket& r);
    virtual void ProcessVehicleState(const VehicleState& r);
    virtual void ProcessVehicleRemoval(uint64_t key);
    virtual void ProcessVehicleHit(const VehicleHitMessage& r);
    virtual void ProcessVehicleReply(const VehicleReply& r);
    virtual UnitOfficer* ProcessUnitOfficer(const UnitOfficer& r);
    virtual void ProcessCommandNotice(const HCCommandNotice& r);
    virtual void ProcessMissionInvite(const MissionInvite& r);
    virtual void ProcessHCUnitLocation(const HCUnitLocation& r);
    virtual void ProcessUnitCountryChange(const HCUnitCountryChange& r);
    virtual void ProcessInstanceReply(const Instance::KeyedReply& r);
    virtual void ProcessInstanceList(const Instance::Listing* listing);
    virtual void ProcessTutorialStatus(const std::string& name, uint64_t mask);
    virtual void SetPermissions(const PermissionRecord& r);
    virtual void ProcessCaptureState(const CaptureState& r);
    virtual void ProcessMissionStatus(const Chat::MissionStatus& r);
    virtual void Spare119();
    // Reads one server-tracked object record of the type code: false stops the message.
    virtual bool ProcessStoUpdate(uint32_t kind, ACTION_OBJECT* stream);
    virtual void OnReconnected();
    virtual void SpawnComplete();
    virtual void OnRedirect();
    virtual bool HasChatServer();
    virtual bool ConnectChat(bool wait);
    virtual void OnConnectionLost();
    virtual void OnConnectionError(HostState* state, uint32_t flags);
    virtual void OnKickBan();
    virtual void ShowLoadingText(const char* key);
    // The select-and-wait chains: each waits up to 10 s per reply on the transport clock.
    virtual bool SelectInstance(uint32_t category, uint64_t id, bool save, bool force);
    virtual bool SelectPersonaAndWait(const PersonaSummary& summary, bool save, bool force);
    virtual bool SelectBrigadeAndWait(uint32_t brigadeId, bool save, bool force);
    // True also when nothing could be restored (no default instance, nothing saved).
    virtual bool RestoreSelection(bool force);
    virtual uint64_t GetPlayerName(uint32_t playerId);
    virtual uint32_t GetPlayerId(uint64_t name);
    virtual bool IsVoiceBlocked();

    // --- not virtual ---
    // The login of the start-up: the map connection index; throws ClientNetError.
    static int Login(uint32_t address, uint32_t playerId, uint32_t loginWord, uint32_t version, uint16_t port);
    int Connect(uint32_t address, uint16_t port, bool wantChat);
    // Waits for reply word index (0..20) for seconds: the word once it is no longer 1, -1 on
    // time-out, -22 (nothing written) for an index outside the words. After a wait that ran out
    // unanswered, the next waits for the same host connection within kNoBlockAfterUnansweredMs
    // return -1 at once, so a host that never answers holds the client for one wait, not one
    // per request; a late answer to the pending word ends that at once.
    static constexpr uint64_t kNoBlockAfterUnansweredMs = 60000;
    int WaitForReply(int index, uint32_t seconds);
    // The host kind whose connection answers reply word index.
    static int ReplyHost(int index);
    void SetReplyPending(int index);
    // Clears bit 3 (is crew) of the room entries of every crew request, then forgets them.
    void ClearCrewRequestFlags();
    void ClearReplyStatus(int index);
    HostState* GetCellHostState() { return _classdata.hosts[HOST_CELL]; }
    HostState* GetHostState(int kind) { return kind >= 0 && kind < 3 ? _classdata.hosts[kind] : nullptr; }
    void Quit();
    void CreateVoiceClient();
    std::shared_ptr<ivc::api::Client> GetData() { return _classdata.voiceclient; }
    int RegisterVoice();
    void ReleaseVoiceTransmit();
    std::string GetVoiceChannelName()
    {
        std::lock_guard<std::mutex> hold(voicelock);
        return voicechannelname;
    }
    VoiceDevice* GetVoiceDevices() { return voicedevices; }
    uint64_t GetChannelListVersion()
    {
        std::lock_guard<std::mutex> hold(voicelock);
        return channellistversion;
    }
    // The persona summary of a country and branch (-1 for either: the selected persona's
    // value), or null.
    PersonaSummary* FindPersonaSummary(int country, int branch);
    // Bits 0..4: instance category, country, branch, brigade id, mission id; -1 all five.
    void SaveSelection(int flags);
    void ResetMissionData();

    // --- accessors: references into the records, valid while the client lives (list
    // references until the list changes) ---
    PersonaList& GetAccount() { return _classdata.account; }
    // The instance of the last successful selection (0 before one).
    uint64_t CurrentInstanceId() const { return m_instanceId; }
    ActiveMission& GetActiveMission() { return _classdata.account.activeMission; }
    PersonaSelect& GetPersona() { return _classdata.persona; }
    BrigadeSelection& GetBrigade() { return _classdata.brigade; }
    BrigadeSelection& GetQueriedBrigade() { return _classdata.queriedbrigade; }
    BrigadeSummaryCollection& GetBrigadeSummaries() { return _classdata.brigades; }
    std::vector<MissionDetail>& GetMissions() { return _classdata.missions; }
    MissionDetail& GetCurrentMission() { return _classdata.selectedmission; }
    MissionDetail& GetLookupMission() { return _classdata.lookupmission; }
    // Sorted by rank, ascending, when sort is set.
    std::vector<MissionRoomList::Entry>& GetMissionRoom(bool sort);
    std::vector<FEPostListResponse::Entry>& GetCrewList() { return _classdata.crews; }
    std::vector<FEJoinPermRequest>& GetCrewRequests() { return _classdata.crewrequests; }
    std::vector<MissionMember>& GetMissionMembers() { return _classdata.missionmembers; }
    std::vector<Waypoint>& GetWaypoints() { return _statedata.waypoints; }
    std::vector<HCCommandNotice>& GetBrigadeNotices() { return _statedata.brigadenotices; }
    MissionInvite& GetMissionInvite() { return _classdata.missioninvite; }
    ClientSquad& GetSquad() { return _statedata.squad; }
    decltype(ClientStateData::squadinvite)& GetSquadInvite() { return _statedata.squadinvite; }
    void ClearSquadInvite() { _statedata.squadinvite.time = 0; }
    Motd& GetMotd() { return _statedata.motd; }
    const OpinionPoll& GetPoll() { return _classdata.poll; }
    decltype(ClientStateData::capturestate)& GetCaptureState() { return _statedata.capturestate; }
    // The recruiter list of the player's side, whether it was replaced, and one shown alone.
    struct RecruiterView {
        uint8_t& updated;
        Recruiter& recruiter;
        std::vector<Recruiter>& recruiters;
    };
    RecruiterView GetRecruiters() { return {_statedata.recruitersupdated, _classdata.recruiter, _statedata.recruiters}; }
    void SetRecruiter(const Recruiter& r) { _classdata.recruiter = r; }
    const Instance::Key& GetInstance() { return _classdata.instance.key; }
    const Instance::Listing* GetInstanceList() { return _classdata.instances; }
    FESpawnNotify& GetSpawnNotify() { return _classdata.spawnnotify; }
    uint64_t& GetCrewVehicle() { return _classdata.crewvehicle; }
    const Chat::MissionStatus* GetMissionStatus() { return _classdata.missionstatus; }
    uint32_t& GetPlayerIdRef() { return _classdata.playerId; }
    ClientWeaponList& GetClientWeaponList() { return _statedata.weaponlist; }
    NurlObjectId& GetReservedWeapon() { return _classdata.reservedweapon; }
    MissionPostReply& GetMissionPostReply() { return _statedata.missionpostreply; }
    MissionResults& GetMissionResults() { return _statedata.missionresults; }
    bool CanPostMission() { return _statedata.canpostmission != 0; }
    uint32_t GetMissionListUpdate() { return _statedata.missionlistupdate; }
    int32_t GetSideBalance() { return _statedata.sidebalance; }
    int32_t GetSideDelay() { return _statedata.sidedelay; }
    uint8_t GetSpawnDelay() { return _statedata.spawndelay; }
    // 0 while a crew post is held.
    int32_t GetDespawnTimer() { return _classdata.crewvehicle ? 0 : _classdata.despawntimer; }
    void EnableDespawnTimer(bool on);
    // The officer record of a unit, or null; nothing is added for an unknown unit.
    const UnitOfficer* GetUnitOfficer(int unitId);
    bool HasPermission(uint64_t mask) { return (_classdata.permissions.mask & mask) != 0; }
    // Branches 1..3: that branch's rank limit; any other value: the grade table's size.
    int GetRankCap(int branch);
    uint8_t GetSquadRankCap() { return _classdata.rankcaps[3]; }
    bool HasWaypointType10();
    // Set when an automatic gun's round hits the own vehicle (kept for the host's use).
    void SetVehicleFlag(int flag) { m_vehicleFlag = flag; }
    int GetVehicleFlag() const { return m_vehicleFlag; }

    ClientStateData _statedata;
    ClientGameData _classdata;
    VoiceDevice voicedevices[2];
    std::vector<std::string> voicechanneltypes;
    std::mutex voicelock;
    std::string voicechannelname;
    uint64_t channellistversion = 0;

private:
    // The last successful instance selection.
    bool m_instanceSelected = false;
    uint32_t m_instanceCategory = 0;
    uint64_t m_instanceId = 0;
    int m_vehicleFlag = 0;
    // Per host kind, the connection whose last wait ran out unanswered: its next waits until
    // `until` (transport clock) do not block, unless the word it left pending was answered late.
    struct UnansweredWait {
        bool set = false;
        int32_t connection = -1;
        int slot = 0;
        uint64_t until = 0;
    };
    UnansweredWait m_unanswered[3];
};

} // namespace vy7

// The single game client.
class jsClient;

class GameClient : public vy7::Client {
public:
    // The first call makes it; never fails.
    static GameClient* instance();
    // The client when one exists, else null (never makes one).
    static GameClient* existing();
    static void destroyInstance();
    // The frame's client step (DoVehicleJoin), kept for the frame loop.
    void tick() { DoVehicleJoin(); }

    // Main thread: after each channel list the voice client delivered, the transmit type again.
    void ApplyVoiceChannelList();
    void ShowLoadingText(const char* key) override;
    void OnConnectionError(vy7::HostState* state, uint32_t flags) override;
    // Tells the player (chat line and the interface's "neterror") that a host's connection is
    // gone with its last error; the exit action only when actNow.
    void ReportConnectionLost(vy7::HostState* state, bool actNow);
    void OnReconnected() override;
    void ProcessChatLine(const ChatLine& r) override;
    void ProcessChannelTuned(const ChannelTune& r) override;
    void ProcessChannelCleared(const ChannelClear& r) override;
    void ProcessChatEvent(const ChatEvent& r) override;
    void ProcessCaptureNotice(const CaptureNotice& r) override;
    void ProcessChatWhoEmpty(uint32_t key) override;
    void ProcessChatWho(uint32_t key, const Chat::Who& r) override;
    void ProcessSquadControl(const SquadReply& r) override;
    void ProcessSquadInvite(const SquadMsg& r) override;
    void ProcessWaypoint(const Waypoint& r, uint32_t kind) override;
    void ProcessWaypointControl(const WaypointControlMsg& r, uint32_t value, uint32_t key) override;
    void ProcessStratOwnership(const Strat::EventPacket& r) override;
    void ProcessCommandNotice(const HCCommandNotice& r) override;
    void ProcessHCUnitLocation(const HCUnitLocation& r) override;
    void ProcessUnitCountryChange(const HCUnitCountryChange& r) override;
    // Others' vehicles and the host's hits: to the vehicle code (src/net/vehnet.cpp).
    void ProcessVehicleState(const VehicleState& r) override;
    void ProcessVehicleRemoval(uint64_t key) override;
    void ProcessVehicleHit(const VehicleHitMessage& r) override;
    bool IsVoiceBlocked() override { return voiceblocked != 0; }

    // Lobby and mission replies: the Client form, then the interface's script events.
    void ProcessClientWeaponList(ACTION_OBJECT* a) override;
    void ProcessPersonaList(const PersonaList& r) override;
    void ProcessMissionDetail(const MissionDetail& r) override;
    void ProcessMissionList(const MissionListRecord& r) override;
    void ProcessMissionPostReply(const MissionPostReply& r) override;
    void ProcessMissionUpdateAction(const MissionUpdateAction& r) override;
    void ProcessMissionRoomList(const MissionRoomList& r) override;
    void ProcessMissionStatus(const Chat::MissionStatus& r) override;
    void ProcessMissionLaunchUpdate(const MissionLaunchUpdate& r) override;
    void ProcessMissionResults(const MissionResults& r) override;
    void ProcessMissionInvite(const MissionInvite& r) override;
    void ProcessInstanceReply(const Instance::KeyedReply& r) override;
    void ProcessInstanceList(const Instance::Listing* listing) override;
    bool SelectPersonaAndWait(const PersonaSummary& summary, bool save, bool force) override;
    bool SelectBrigadeAndWait(uint32_t brigadeId, bool save, bool force) override;
    // A chat line of a kind on the chat host (0x40 added in flag mode).
    int SendChat(int kind, const char* text);

    // Map layers that learn of ownership changes ("CPup" messages); never removed.
    void AddStratListener(Trel::MessageHandler* handler) { stratlisteners.insert(handler); }
    // A layer that is destroyed must leave first: the set holds raw handlers.
    void RemoveStratListener(Trel::MessageHandler* handler) { stratlisteners.erase(handler); }
    // Posts a copy of the message to every listener through its message loop.
    void PostStratEvent(const Trel::Message& message);
    // The orders line of the current mission.
    void SetCurrentOrders(const std::string& orders);
    std::string currentorders;
    void LeaveWorld() override;

    // The spawn road: the Client form first, then the spawn state and the interface events.
    void DoVehicleJoin() override;
    int RequestClientSpawn(const NurlObjectId& post, uint8_t flag, uint8_t loadout) override;
    int SpawnAt(uint32_t vehicleType, const double* position) override;
    int SendPlayerExit(uint32_t reason, const uint64_t& data) override;
    void ProcessMapAssigned(uint32_t on, uint32_t address, uint32_t port) override;
    void ProcessCellAssigned(uint32_t on, uint32_t address, uint32_t port) override;
    void ProcessPostAccept(const FEPostAccept& r) override;
    void ProcessPostDeny(const FEPostDeny& r) override;
    void ProcessSpawnNotify(const FESpawnNotify& r) override;
    void ProcessCrewList(const FEPostListResponse& r) override;
    void ProcessCrewRequest(const FEJoinPermRequest& r) override;
    void ProcessCrewJoinAccept(const FEJoinAccept& r) override;
    void ProcessCrewJoinDeny(uint32_t value) override;
    void ProcessCrewPostExpired(const FEObjectRecord& r) override;
    void ProcessCrewBailed(const FETwoValues& r) override;
    void ProcessPlayerExit(uint32_t code) override;
    void ProcessGameTimeUpdate(const GameTimeUpdate& r) override;
    void ProcessWorldUpdate(const WorldUpdateHeader& r) override;
    void ProcessVehicleReply(const VehicleReply& r) override;
    bool ProcessStoUpdate(uint32_t kind, ACTION_OBJECT* stream) override;
    void SpawnComplete() override;
    void setOptionalLoadout(uint8_t loadout) { optionalLoadout = loadout; }
    uint8_t getOptionalLoadout() const { return optionalLoadout; }

    // The interface's script object "client", stored by interface start-up; null before.
    jsClient* scriptclient = nullptr;
    uint64_t appliedChannelListVersion = 0;
    int32_t spawnstate = 0;
    uint8_t optionalLoadout = 0;
    uint8_t voiceblocked = 0;

private:
    // A scenario's kill line: "OnKill" in the hud view with the victim's side value.
    void RunKillLine(const std::string& line);

public:
    std::set<Trel::MessageHandler*> stratlisteners;
};

// Transport index of the current connection of each host, -1 when none (null: none).
int clientMapConnection(const vy7::Client* client);
int clientChatConnection(const vy7::Client* client);
int clientCellConnection(const vy7::Client* client);
// Stores the login values once per network start: -1 before the start, 0 otherwise.
int clientSetLoginValues(uint32_t playerId, uint32_t loginWord, uint32_t version);
bool clientIsLoggedIn();

// True when the single client's cell host state is connected. Main thread (the frame loop
// keeps the answer in the position snapshot that the voice thread reads).
bool clientCellHostConnected();
