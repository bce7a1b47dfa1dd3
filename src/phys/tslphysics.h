#pragma once
// Skeletal physics: bone bodies that stand in for the bones of an animated skeletal model
// (tslPhysicsBone), bones without a body that follow their parent (tslStaticBone), and the model
// that joints the bodies, runs one collision query for all of them each step, decides when they
// rest or expire, writes their poses back into the skeleton, draws them and leaves a corpse
// (tslPhysicsModel, base of the ragdoll and the dropped weapon). Main thread only.
//
// Matrices are row-vector 4 x 4 (translation in elements 12 to 14); "A then B" is A x B. Bone
// matrices are single precision in the model's frame; the model transform places that frame in
// the physics frame (absolute, world origin not subtracted).
#include "phys/physbody.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <ode/common.h>
#include <ode/mass.h>

struct OBJECT;
struct Corpse;
struct tslModel;
class tslPhysicsModel;

// A timed ramp of one float parameter, timed from the body's activation.
struct ParamRamp {
    float* target = nullptr;
    float start = 0, end = 0;
    int32_t duration = 0; // ms; 0 leaves the parameter alone
};

class tslPhysicsBody : public physicsBodyBase {
public:
    uint32_t contactCategories = 0; // since the last activation
    uint32_t stepCategories = 0;    // this step
    std::vector<dxGeom*> geoms;
    dxJointGroup* contactGroup = nullptr;
    std::map<float*, ParamRamp> ramps;
    char boneName[256] = {};
    tslPhysicsModel* owner = nullptr;
    class tslPhysicsBone* parentBody = nullptr;
    int32_t boneIndex = -1;
    dxJoint* joint = nullptr;
    dMass mass{};
    float length = 0, radius = 0;
    int32_t offsetAxis = 0; // 0 none, 1 x, 2 y, 3 z
    double offsetAngle = 0;
    int32_t kind = 0;       // 0 centre, 1 axial
    double offsetDistance = 0;

    virtual bool acceptContact(dContact& contact, uint32_t otherCategories);
    virtual void adjustSurface(dContact& contact, uint32_t otherCategories);
};

class tslPhysicsBone : public tslPhysicsBody {
public:
    tslPhysicsBone(tslPhysicsModel* owner, const char* boneName, int kind, double mass, double length, double radius,
                   double offsetAngle, int offsetAxis);
    ~tslPhysicsBone() override;

    void preStep() override;  // the contact pass
    void postStep() override; // ramps and sleep thresholds
    void setDisabled(bool disabled) override;
    bool acceptContact(dContact& contact, uint32_t otherCategories) override;
    void adjustSurface(dContact& contact, uint32_t otherCategories) override;
    // The body touched water (categories c) at a point of the physics frame: the first touch
    // says where and splashes, the owner hears of each.
    void meetWater(const double at[3], uint32_t c);

    // Body pose into the bone's entry of the model's world pose; false (bone unchanged) on NaN.
    virtual bool writeBonePose(tslModel* model);
    // Body to the bone's current pose (model null: the owner's pose model).
    virtual bool placeAtBone(tslModel* model);
    virtual void prepare();
    virtual void activate();
    virtual void rampFriction(float start, float end, int32_t ms);
    virtual void rampMotorForce(float start, float end, int32_t ms);
    virtual void setSleepRampTime(int32_t ms) { sleepRampTime = ms; }
    virtual void toBodyFrame(double m[16]);
    virtual void toBoneFrame(double m[16]);
    virtual void applyOffset(double m[16], const double offset[3], double angle, int axis);
    // A world point into the model's frame, then the fixed quarter turn about z.
    virtual void worldPointToModel(double point[3]);
    virtual void bodyMatrixInModel(double out[16]);

    void setParamScales(float motorScale, float frictionScale);
    void setJoint(dxJoint* j) { joint = j; }
    dxGeom* addGeom(dxGeom* geom, uint32_t category, uint32_t collide);
    void enableBoneCollisions();
    // fmax, fudge, cfm, stop ERP, stop CFM: a negative value leaves that parameter alone.
    dxJoint* setJointParams(int axis, double fudge, double fmax, double cfm, double stopErp, double stopCfm);
    // The ramp's value now; false when it wrote nothing.
    bool advanceRamp(float* parameter);
    bool hasGeoms() const { return !geoms.empty(); }
    bool isDisabledFlag() const { return disabled != 0; }

    float parentRelative[16];
    float restMatrix[16];
    float friction = 4000.0f;
    float motorForce = 0.0f;
    float frictionScale = 1.0f, motorForceScale = 1.0f;
    int32_t sleepRampTime = 30000;
    unsigned sleepSamples = 1; // steps whose mean speed decides a sleep
    int32_t activationTime = 0;

protected:
    void setRamp(float* parameter, float start, float end, int32_t ms);
};

class tslCenterBone : public tslPhysicsBone {
public:
    tslCenterBone(tslPhysicsModel* owner, const char* name, double mass, double length, double radius)
        : tslPhysicsBone(owner, name, 0, mass, length, radius, 0, 0)
    {
    }
};

class tslAxialBone : public tslPhysicsBone {
public:
    static constexpr double kTurn = 1.5707963705062866; // a quarter turn in single precision
    tslAxialBone(tslPhysicsModel* owner, const char* name, double mass, double length, double radius)
        : tslPhysicsBone(owner, name, 1, mass, length, radius, kTurn, 2)
    {
    }
    void prepare() override;
    void toBoneFrame(double m[16]) override;
};

// A bone without a body: follows its parent bone rigidly.
class tslStaticBone {
public:
    tslStaticBone(tslPhysicsModel* owner, const char* boneName);
    virtual ~tslStaticBone() = default;
    void captureRelative();
    void followParent(tslModel* model);

    char boneName[256] = {};
    tslPhysicsModel* owner = nullptr;
    int32_t parentIndex = -1;
    int32_t boneIndex = -1;
    float relative[16];
    float restMatrix[16];
    int32_t captureTime = 0;
};

// ODE joint type numbers that createJoint builds.
enum : int32_t {
    TSL_JOINT_BALL = 1,
    TSL_JOINT_HINGE = 2,
    TSL_JOINT_SLIDER = 3,
    TSL_JOINT_UNIVERSAL = 5,
    TSL_JOINT_HINGE2 = 6,
    TSL_JOINT_FIXED = 7,
    TSL_JOINT_AMOTOR = 9,
};

class tslPhysicsModel : public physicsModel {
public:
    explicit tslPhysicsModel(int32_t lifetime);
    ~tslPhysicsModel() override;

    void preStep() override;
    void postStep() override;
    bool onContact(int32_t categories, physicsObject* body) override;
    void deactivate() override;
    // Logs where the bodies came to lie (their lowest point, and the top of the highest) and the
    // ground's height there; `how` says why the model stopped.
    void logRest(const char* what, const char* how = "at rest");
    // The lowest point of the capsules and the height of their top, in world coordinates; false
    // with no capsule.
    bool capsuleExtent(double low[3], double* top);
    // Why the model stopped, as logRest tells it.
    const char* restHow()
    {
        return groundLeft ? "stopped, its ground unloaded" : expired() || isExpired() ? "timed out" : "at rest";
    }

    virtual void init(int32_t lifetime);
    virtual bool loadModel(const char* path);
    virtual void prepare();
    virtual void setPhysicsModel(tslModel* model);
    virtual void createWorldObject(OBJECT* templ);
    virtual void poseBodiesFromAnimation(tslModel* model);
    virtual void follow();
    virtual void link(tslPhysicsModel* partner);
    virtual void adoptPartner(tslPhysicsModel* model);
    virtual void unlink();
    virtual void dropPartner(tslPhysicsModel* model);
    virtual void adjustExpiry(int* state) { (void)state; }
    virtual int checkExpiry(); // 0 alive, 1 expired, 2 remove
    virtual void render();
    bool boneMatrixByIndex(int index, float out[16]);
    bool boneMatrixByName(const char* name, float out[16]);
    bool boneWorldMatrix(const char* name, double out[16]);
    const double* bonePosition(const char* name);
    bool addBonePosition(const char* name, double point[3], const double* offset);

    void collideOwnBodies();
    void syncBonesFromBodies();
    void placeBodiesAtBones(tslModel* model);
    bool isExpired();
    void expireNow();
    void setSimulated(bool on, int32_t lifetime);
    tslPhysicsBone* findBody(int boneIndex);
    tslPhysicsBone* findBodyByName(const char* name);
    tslStaticBone* findStaticBone(const char* name);
    double boneDistance(const char* a, const char* b);
    tslModel* poseModel() { return animatedModel ? animatedModel : physicsModelInstance; }
    uint32_t contactCategoryUnion();
    void registerBody(tslPhysicsBone* body);
    tslPhysicsBone* addCenterBone(const char* name, double mass, double length, double radius);
    tslPhysicsBone* addAxialBone(const char* name, double mass, double length, double radius);
    tslStaticBone* addStaticBone(const char* name);
    tslPhysicsBone* addBone(const char* name, double mass, double length, double radius, double offsetAngle,
                            int offsetAxis, int kind);
    // Angles in whole degrees; axes in the bone's frame. Null for an unknown kind.
    dxJoint* createJoint(tslPhysicsBone* body, tslPhysicsBone* parent, int kind, const float* axis1, float low1,
                         float high1, const float* axis2, float low2, float high2, const float* axis3, float low3,
                         float high3);
    Corpse* makeCorpse(const char* boneName, int decal, int32_t lifetime, int material);
    dSpaceID querySpace() const { return query ? query->space() : nullptr; }

    tslModel* animatedModel = nullptr;
    tslModel* physicsModelInstance = nullptr; // the instance drawn
    std::vector<tslPhysicsBone*> bodies;
    std::vector<dxJoint*> joints;
    std::vector<tslStaticBone*> staticBones;
    int32_t material = -1;
    int32_t startTime = 0;
    int32_t lastContactTime = 0;
    int32_t expiry = 0;
    int32_t activeBodyCount = -1;
    int32_t lastActiveBodyCount = 0;
    uint32_t everCategories = 0;
    uint32_t stepCategories = 0;
    double modelTransform[16];
    double carriedVelocity[3] = {0, 0, 0};
    double lastMainPosition[3] = {0, 0, 0};
    std::vector<colliderContact> contacts;
    // This step's contacts between the model's own bodies; geom1 is the one of an enabled body.
    std::vector<colliderContact> ownContacts;
    colliderQuery* query = nullptr;
    OBJECT* worldObject = nullptr;
    tslPhysicsBone* mainBody = nullptr;
    float objectMatrix[16];
    tslPhysicsModel* partner = nullptr;
    std::string attachmentPath;
    int32_t dampUntil = 0; // this model's damping timer (every model is damped every 20 ms)
    bool groundLeft = false; // stopped because the cells under it unloaded
};

// Stops every moving skeletal physics model over a world rectangle whose ground is leaving the
// physics world: with nothing under them they would fall for ever. Returns how many stopped.
int tslPhysicsStopOver(double x0, double y0, double x1, double y1);

// Selection callbacks for physCollectObjects: ragdolls or dropped weapons / dropped weapons.
bool isRagdollOrDropped(physicsObject* object, void* user);
bool isDropped(physicsObject* object, void* user);

// The material slot a ragdoll or weapon draws with: "interior" inside a building, else "forest1".
int tslPhysicsMaterial(bool interior);
// The frame clock the skeletal physics reads (ms).
int32_t tslPhysicsClock();
// Sounds the skeletal physics played (name and position), newest last; for diagnostics.
struct tslPhysicsSoundRecord {
    std::string name;
    double position[3];
    int id;
};
const std::vector<tslPhysicsSoundRecord>& tslPhysicsSounds();
void tslPhysicsClearSounds();
int tslPhysicsPlaySound(const char* name, float minDistance, float maxDistance, const double position[3]);
// Starts a one-shot effect at a world point (a splash, dust): the effects place it in render space.
void tslPhysicsEffectAt(const char* name, const double position[3]);
