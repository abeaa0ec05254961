// Our physics world against Bullet on the same scenes, one thread, the same
// fixed step (1/60 s) and the same gravity, in one process. Both worlds of a
// scene are stepped in turn, each step of ours followed by the same step of
// Bullet, so that load on a shared machine falls on both alike. Last, one line
// per scene:
//   physics: scene=<name> bodies=<n> ours_ms=<median> bullet_ms=<median> ratio=<ours/bullet>
// with the median milliseconds per step of each (our step includes taking the
// collision and move reports, as the physics process does after every step).
//
// What is measured:
// - pyramid (1,240 unit boxes in square layers of 15 x 15 down to 1 x 1 on a
//   static slab): the steps in which every box is awake in both worlds, i.e.
//   the settling of the stack from its first step until either world puts a
//   box to sleep (ours sleeps a box after 1.4 s at rest, Bullet an island
//   after 2 s). A stack left alone falls asleep in both engines and a sleeping
//   world costs next to nothing, so a median over a long run would compare
//   two idle worlds; the window compares the same bodies and the same
//   contacts doing the same work on both sides.
// - field (5,000 static unit blocks: a floor with walls, and 300 unit blocks
//   falling from 5 to 15 units onto it): every step of 5 s, falling, impacts,
//   settling and sleeping as each engine does them, as in a level.
// - volley (a level like Terraces: a ground slab with walls round it, a
//   ring wall, two terraced bases and a ridge of static unit blocks, about
//   3,700 in all, and 100 loose unit blocks lying in piles and alone on the
//   field): unit blocks thrown at the piles as the bots of an 8-a-team match
//   throw, five a second, at the game's throw speed and arc, with the spin
//   of the throw's push on the block's back edge; one throw in four misses
//   and lands on the open ground beside a pile, where it slides. The piles
//   settle first (2.5 s, not measured, so that both engines start from
//   resting piles), then every step of 10 s of throwing is measured.
// Each scene is run for several rounds (fresh worlds each time) and the median
// is taken over the measured steps of all rounds.
//
//   bench_physics_vs_bullet                full scenes (the figures we quote)
//   bench_physics_vs_bullet --tiny         small scenes, few steps (CI proves it runs)
//   bench_physics_vs_bullet --scene NAME   one scene only
//   --rounds N      rounds per scene (default 3, tiny 1)
//   --steps N       at most N steps per round (profiling)
//   --ours-only / --bullet-only           step one engine only (profiling,
//                                          instruction counts), e.g.
//     valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*Ours::Step*'
//       bench_physics_vs_bullet --scene pyramid --ours-only --rounds 1 --steps 20
//   --trace         per-step times and awake counts on stderr
//   --checksum      a hash of our bodies' states after the run and of every
//                   step's collision and move reports (speed work must not
//                   change it)
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "physics/PhysWorld.h"

namespace {

using Clock = std::chrono::steady_clock;

struct BoxSpec {
    float x, y, z;
    float hx, hy, hz;
    bool dynamic;
};

// A unit block thrown at the start of a step: where it leaves the hand, its
// turn about the vertical (the thrower's facing), and its velocities.
struct ThrowSpec {
    int step;
    float x, y, z;
    float yaw;                  // radians about +y
    float vx, vy, vz;           // linear velocity
    float lx, ly, lz;           // angular momentum (the push's turn)
};

struct Scene {
    std::string name;
    std::vector<BoxSpec> boxes;
    int steps = 0;             // at most this many steps per round
    bool awakeWindow = false;  // measure only while every dynamic body is awake in both
    int warmup = 0;            // steps run before the measured ones (not measured)
    std::vector<ThrowSpec> throws;  // by step (counted from the first warm-up step)
};

const float kStep = 1.0f / 60.0f;
// Block-like materials, the same on both sides as far as the engines allow.
const float kDensity = 800.0f;
const float kFriction = 0.5f;
const float kRestitution = 0.2f;

Physics::PhysMaterial BlockMaterial() {
    Physics::PhysMaterial m = Physics::PhysMaterial::Test();
    m.density = kDensity;
    m.staticFriction = 0.6f;
    m.kineticFriction = 0.4f;
    m.coRestitution = kRestitution;
    return m;
}

Physics::PhysMaterial GroundMaterial() {
    Physics::PhysMaterial m = BlockMaterial();
    m.density = 0.0f;
    return m;
}

// Square layers of unit boxes from n x n at the bottom up to 1 x 1, each layer
// resting on the cracks of the one below, on a static ground slab.
Scene Pyramid(int base, int steps) {
    Scene s;
    s.name = "pyramid";
    s.steps = steps;
    s.awakeWindow = true;
    s.boxes.push_back({0, -0.5f, 0, base + 10.0f, 0.5f, base + 10.0f, false});
    for (int layer = 0; layer < base; ++layer) {
        const int n = base - layer;
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < n; ++k)
                s.boxes.push_back({i - (n - 1) * 0.5f, 0.5f + layer, k - (n - 1) * 0.5f, 0.5f, 0.5f, 0.5f, true});
    }
    return s;
}

// A level-like field: a floor of static unit blocks with static walls and
// pillars on it, and dynamic blocks falling onto it from different heights.
Scene Field(int statics, int dynamics, int steps) {
    Scene s;
    s.name = "field";
    s.steps = steps;
    const int side = 1;
    int w = 1;
    while (w * w < statics * 3 / 4) ++w;  // three quarters floor, the rest walls
    for (int i = 0; i < w && static_cast<int>(s.boxes.size()) < statics; ++i)
        for (int k = 0; k < w && static_cast<int>(s.boxes.size()) < statics; ++k)
            s.boxes.push_back({i - w * 0.5f, 0.5f, k - w * 0.5f, 0.5f, 0.5f, 0.5f, false});
    // Walls of unit blocks every 8 rows, three high.
    for (int level = 1; static_cast<int>(s.boxes.size()) < statics; ++level)
        for (int row = 4; row < w && static_cast<int>(s.boxes.size()) < statics; row += 8)
            for (int i = 0; i < w && static_cast<int>(s.boxes.size()) < statics; ++i)
                s.boxes.push_back({i - w * 0.5f, 0.5f + side * (1 + (level - 1) % 3), row - w * 0.5f + (level - 1) / 3 * 2,
                                   0.5f, 0.5f, 0.5f, false});
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < dynamics; ++i) {
        const float x = (next() - 0.5f) * (w - 4);
        const float z = (next() - 0.5f) * (w - 4);
        const float y = 5.0f + next() * 10.0f;
        s.boxes.push_back({x, y, z, 0.5f, 0.5f, 0.5f, true});
    }
    return s;
}

// The game's throw of a unit block (half extents 0.5, the bench's density):
// the block leaves the hand 2.5 above the thrower's feet at the throw speed
// along the aim, and the throw's push on the block's lower back edge adds to
// its speed and spins it. The bots aim at the target raised by the fall over
// the flight, and the throw's upward tilt is taken off the aim beforehand, so
// the block leaves along the line from the hand to that raised point.
constexpr float kThrowSpeed = 55.0f;     // Config.ini ThrowSpeed
constexpr float kThrowImpulse = 150.0f;  // Config.ini ThrowImpulse
constexpr float kHandHeight = 2.5f;      // above the thrower's feet
constexpr float kGravity = 10.0f;

ThrowSpec Throw(int step, float fromX, float fromY, float fromZ, float toX, float toY, float toZ) {
    const float hx = fromX, hy = fromY + kHandHeight, hz = fromZ;
    float lx = toX - hx, ly = toY - hy, lz = toZ - hz;
    const float flight = std::sqrt(lx * lx + ly * ly + lz * lz) / kThrowSpeed;
    ly += 0.5f * kGravity * flight * flight;
    const float len = std::sqrt(lx * lx + ly * ly + lz * lz);
    const float dx = lx / len, dy = ly / len, dz = lz / len;
    // The block faces the throw: its local z along the aim's horizontal part.
    const float across = std::sqrt(dx * dx + dz * dz);
    const float fx = across > 1e-6f ? dx / across : 0.0f, fz = across > 1e-6f ? dz / across : 1.0f;
    ThrowSpec t;
    t.step = step;
    t.x = hx;
    t.y = hy;
    t.z = hz;
    t.yaw = std::atan2(fx, fz);
    // The push: throwImpulse x 5 x |extents|^2 along the aim, at the block's
    // lower back edge (centre - 0.5 forward - 0.5 up).
    const float mass = kDensity;  // a unit block
    const float push = kThrowImpulse * 5.0f * 0.75f;
    const float jx = dx * push, jy = dy * push, jz = dz * push;
    const float rx = -0.5f * fx, ry = -0.5f, rz = -0.5f * fz;
    t.vx = dx * kThrowSpeed + jx / mass;
    t.vy = dy * kThrowSpeed + jy / mass;
    t.vz = dz * kThrowSpeed + jz / mass;
    t.lx = ry * jz - rz * jy;
    t.ly = rz * jx - rx * jz;
    t.lz = rx * jy - ry * jx;
    return t;
}

// A level like Terraces, scaled by `size` (1: the full level, 120 x 44
// blocks inside a ground of half size 61): the ground slab (its top at 0)
// with four walls round it, a ring wall of static unit blocks four high, a
// terraced base at each end, a ridge nine high across the middle with a gap,
// and a few pillars; loose blocks in piles on the field and alone; and a
// stream of throws at the piles, `perSecond` a second, for `throwSteps`
// steps after `warmup` steps of settling.
Scene Volley(float size, int warmup, int throwSteps, float perSecond) {
    Scene s;
    s.name = "volley";
    s.warmup = warmup;
    s.steps = warmup + throwSteps;
    const int halfW = static_cast<int>(60 * size), halfD = static_cast<int>(22 * size);
    const float ground = halfW + 1.0f;
    s.boxes.push_back({0, -3.05f, 0, ground, 3.05f, ground, false});
    // Walls round the ground, from below its underside to well above.
    s.boxes.push_back({ground + 5, 20, 0, 5, 30, ground + 10, false});
    s.boxes.push_back({-ground - 5, 20, 0, 5, 30, ground + 10, false});
    s.boxes.push_back({0, 20, ground + 5, ground, 30, 5, false});
    s.boxes.push_back({0, 20, -ground - 5, ground, 30, 5, false});
    auto column = [&s](int x, int z, int height) {
        for (int h = 0; h < height; ++h) s.boxes.push_back({x + 0.5f, 0.5f + h, z + 0.5f, 0.5f, 0.5f, 0.5f, false});
    };
    // The ring wall.
    for (int x = -halfW; x < halfW; ++x) {
        column(x, -halfD, 4);
        column(x, halfD - 1, 4);
    }
    for (int z = -halfD + 1; z < halfD - 1; ++z) {
        column(-halfW, z, 4);
        column(halfW - 1, z, 4);
    }
    // The bases: a plateau one high, a terrace two high before it, steps.
    const int baseDepth = static_cast<int>(28 * size);
    for (int side = -1; side <= 1; side += 2) {
        for (int i = 3; i < 3 + baseDepth; ++i) {
            const int x = side < 0 ? -halfW + i : halfW - 1 - i;
            for (int z = halfD / 3; z < halfD - 3; ++z) column(x, z, 1);
            if (i < baseDepth - 4)
                for (int z = halfD / 6; z < halfD / 3; ++z) column(x, z, 2);
            if (i < 6)
                for (int z = -halfD / 3; z < halfD / 6; ++z) column(x, z, 3);
        }
    }
    // The ridge, with a gap in the north.
    for (int x = -2; x < 2; ++x)
        for (int z = -halfD + 2; z < halfD - 2; ++z)
            if (z < halfD / 2 || z > halfD / 2 + 4) column(x, z, 9);
    // Pillars two by two, two high, on the field.
    const int pillars[][2] = {{-14, -4}, {-24, 4}, {-8, 10}, {12, -4}, {22, 4}, {8, 10}};
    for (const auto& p : pillars) {
        const int px = static_cast<int>(p[0] * size), pz = static_cast<int>(p[1] * size);
        for (int dx = 0; dx < 2; ++dx)
            for (int dz = 0; dz < 2; ++dz) column(px + dx, pz + dz, 2);
    }
    // Piles of loose blocks (three layers, 9 + 4 + 1) and single ones.
    const float piles[][2] = {{-20, -8}, {-12, 5}, {-7, -14}, {12, 7}, {20, -6}, {9, -13}};
    const int pileCount = size < 1.0f ? 2 : 6;
    for (int p = 0; p < pileCount; ++p) {
        const float cx = piles[p][0] * size, cz = piles[p][1] * size;
        for (int layer = 0; layer < 3; ++layer) {
            const int n = 3 - layer;
            for (int i = 0; i < n; ++i)
                for (int k = 0; k < n; ++k)
                    s.boxes.push_back(
                        {cx + i - (n - 1) * 0.5f, 0.5f + layer, cz + k - (n - 1) * 0.5f, 0.5f, 0.5f, 0.5f, true});
        }
    }
    // Whether a unit block at (x, y, z) would overlap a box of the scene
    // other than the ground (with a margin).
    auto clear = [&s](float x, float y, float z, float margin) {
        for (size_t i = 1; i < s.boxes.size(); ++i) {
            const BoxSpec& b = s.boxes[i];
            if (std::fabs(x - b.x) < 0.5f + b.hx + margin && std::fabs(y - b.y) < 0.5f + b.hy + margin &&
                std::fabs(z - b.z) < 0.5f + b.hz + margin)
                return false;
        }
        return true;
    };
    uint32_t seed = 20261212;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / 16777216.0f;
    };
    const int singles = size < 1.0f ? 4 : 16;
    for (int i = 0; i < singles;) {
        float x = (next() - 0.5f) * 2.0f * (halfW - 36 * size);
        x += x < 0 ? -3.0f : 3.0f;
        const float z = (next() - 0.5f) * 2.0f * (halfD - 4);
        if (!clear(x, 0.5f, z, 0.05f)) continue;
        s.boxes.push_back({x, 0.5f, z, 0.5f, 0.5f, 0.5f, true});
        ++i;
    }
    // The throws: each from a thrower 8 to 20 units from a pile on its side
    // of the ridge, at the pile's top with the bots' spread; one in four
    // at the open ground two to six units beside the pile.
    const int every = std::max(1, static_cast<int>(std::lround(60.0f / perSecond)));
    int n = 0;
    for (int step = warmup; step < s.steps; step += every, ++n) {
        const int p = static_cast<int>(next() * pileCount) % pileCount;
        const float cx = piles[p][0] * size, cz = piles[p][1] * size;
        float fx = 0, fz = 0;
        for (int tries = 0; tries < 20; ++tries) {
            const float angle = next() * 6.2831853f;
            const float range = (8.0f + next() * 12.0f) * std::max(size, 0.5f);
            fx = cx + range * std::cos(angle);
            fz = cz + range * std::sin(angle);
            const bool sameSide = (fx < 0) == (cx < 0) && std::fabs(fx) > 3.0f;
            if (sameSide && std::fabs(fx) < halfW - 2 && std::fabs(fz) < halfD - 2 &&
                clear(fx, kHandHeight, fz, 0.5f))
                break;
        }
        float tx, ty, tz;
        if (n % 4 == 3) {
            const float angle = next() * 6.2831853f;
            const float off = 2.0f + next() * 4.0f;
            tx = cx + off * std::cos(angle);
            tz = cz + off * std::sin(angle);
            ty = 0.5f;
        } else {
            tx = cx + (next() - 0.5f) * 1.5f;
            tz = cz + (next() - 0.5f) * 1.5f;
            ty = 2.5f + (next() - 0.5f) * 1.5f;
        }
        s.throws.push_back(Throw(step, fx, 0.0f, fz, tx, ty, tz));
    }
    return s;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Mean(const std::vector<double>& v) {
    double sum = 0.0;
    for (double x : v) sum += x;
    return v.empty() ? 0.0 : sum / v.size();
}

double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// ---- ours -----------------------------------------------------------------
class Ours {
public:
    explicit Ours(const Scene& scene) {
        uint16_t id = 0;
        for (const BoxSpec& b : scene.boxes) {
            Physics::PhysBodyPtr body = Physics::CreateBody({b.x, b.y, b.z}, {b.hx, b.hy, b.hz},
                                                            b.dynamic ? "TEST" : "TEST_STATIC");
            body->ApplyMaterial(b.dynamic ? BlockMaterial() : GroundMaterial());
            body->SetActorId(id++);
            m_world.AddBody(body);
            m_bodies.push_back(body);
        }
    }
    // A thrown unit block, as the game's throw leaves it.
    void AddThrown(const ThrowSpec& t) {
        const float h = 0.5f * t.yaw;
        Physics::PhysBodyPtr body = Physics::CreateBody({t.x, t.y, t.z}, {0.5f, 0.5f, 0.5f}, "TEST",
                                                        Geometry::Quaternion(std::cos(h), 0.0f, std::sin(h), 0.0f));
        body->ApplyMaterial(BlockMaterial());
        body->SetActorId(static_cast<uint16_t>(m_bodies.size()));
        body->SetVelocity({t.vx, t.vy, t.vz});
        body->ApplyImpulse(Geometry::Vector3(), {t.lx, t.ly, t.lz});
        m_world.AddBody(body);
        m_bodies.push_back(body);
    }
    // One step with the reports the physics process collects after each.
    // Not inlined, so that callgrind can count this function alone.
    __attribute__((noinline)) void Step() {
        m_world.Step(kStep);
        const std::vector<Physics::PhysContact> reports = m_world.TakeCollisionReports();
        m_world.CollectMoveReports(m_moves);
        if (m_hashReports) HashReports(reports);
    }
    // Folds every step's reports into the checksum (outside the figures).
    void SetHashReports(bool on) { m_hashReports = on; }
    int AwakeDynamic() const {
        int n = 0;
        for (const auto& b : m_bodies)
            if (!b->IsStatic() && !b->IsAsleep()) ++n;
        return n;
    }
    // FNV-1a over the bits of every body's position, orientation and
    // velocities: a change of speed work must leave it unchanged.
    static void Add(uint64_t& h, const float* f, int n) {
        for (int i = 0; i < n; ++i) {
            uint32_t bits;
            std::memcpy(&bits, &f[i], sizeof bits);
            for (int k = 0; k < 4; ++k) {
                h ^= (bits >> (8 * k)) & 0xFFu;
                h *= 1099511628211ull;
            }
        }
    }
    void HashReports(const std::vector<Physics::PhysContact>& reports) {
        for (const Physics::PhysContact& r : reports) {
            const float v[11] = {static_cast<float>(r.resting), r.normalSpeed, r.point.x, r.point.y, r.point.z,
                                 r.normal.x, r.normal.y, r.normal.z, static_cast<float>(r.idA) + r.massA,
                                 static_cast<float>(r.idB), r.massB};
            Add(m_reportHash, v, 11);
        }
        for (const Physics::MoveReport& m : m_moves) {
            const float v[11] = {static_cast<float>(m.actorId), m.position.x, m.position.y, m.position.z,
                                 m.velocity.x, m.velocity.y, m.velocity.z, m.orientation.w, m.orientation.x,
                                 m.orientation.y, m.orientation.z};
            Add(m_reportHash, v, 11);
        }
    }
    uint64_t Checksum() const {
        uint64_t h = m_reportHash;
        auto add = [&h](const float* f, int n) { Add(h, f, n); };
        for (const auto& b : m_bodies) {
            const Physics::RigidState& s = b->state;
            const float v[16] = {s.position.x, s.position.y, s.position.z, s.orientation.w, s.orientation.x,
                                 s.orientation.y, s.orientation.z, s.velocity.x, s.velocity.y, s.velocity.z,
                                 s.angularVelocity.x, s.angularVelocity.y, s.angularVelocity.z,
                                 b->IsAsleep() ? 1.0f : 0.0f, 0.0f, 0.0f};
            add(v, 14);
        }
        return h;
    }

private:
    Physics::PhysWorld m_world;
    std::vector<Physics::PhysBodyPtr> m_bodies;
    std::vector<Physics::MoveReport> m_moves;
    bool m_hashReports = false;
    uint64_t m_reportHash = 1469598103934665603ull;
};

// ---- Bullet ---------------------------------------------------------------
class Bullet {
public:
    explicit Bullet(const Scene& scene)
        : m_dispatcher(&m_config), m_world(&m_dispatcher, &m_broadphase, &m_solver, &m_config) {
        m_world.setGravity(btVector3(0, -10, 0));
        btBoxShape* unit = new btBoxShape(btVector3(0.5f, 0.5f, 0.5f));
        m_shapes.emplace_back(unit);
        m_unit = unit;
        for (const BoxSpec& b : scene.boxes) {
            btCollisionShape* shape = unit;
            if (b.hx != 0.5f || b.hy != 0.5f || b.hz != 0.5f) {
                shape = new btBoxShape(btVector3(b.hx, b.hy, b.hz));
                m_shapes.emplace_back(shape);
            }
            const btScalar mass = b.dynamic ? kDensity * 8.0f * b.hx * b.hy * b.hz : 0.0f;
            btVector3 inertia(0, 0, 0);
            if (mass > 0) shape->calculateLocalInertia(mass, inertia);
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(b.x, b.y, b.z));
            m_states.emplace_back(new btDefaultMotionState(t));
            btRigidBody::btRigidBodyConstructionInfo info(mass, m_states.back().get(), shape, inertia);
            info.m_restitution = kRestitution;
            info.m_friction = kFriction;
            m_bodies.emplace_back(new btRigidBody(info));
            m_world.addRigidBody(m_bodies.back().get());
        }
    }
    ~Bullet() {
        for (auto& b : m_bodies) m_world.removeRigidBody(b.get());
    }
    // The same thrown block: the same start, velocity and spin (a unit
    // block's inertia is the same about every axis, so the spin is the
    // angular momentum over it).
    void AddThrown(const ThrowSpec& t) {
        const btScalar mass = kDensity;
        btVector3 inertia(0, 0, 0);
        m_unit->calculateLocalInertia(mass, inertia);
        btTransform tr;
        tr.setIdentity();
        tr.setOrigin(btVector3(t.x, t.y, t.z));
        tr.setRotation(btQuaternion(btVector3(0, 1, 0), t.yaw));
        m_states.emplace_back(new btDefaultMotionState(tr));
        btRigidBody::btRigidBodyConstructionInfo info(mass, m_states.back().get(), m_unit, inertia);
        info.m_restitution = kRestitution;
        info.m_friction = kFriction;
        m_bodies.emplace_back(new btRigidBody(info));
        btRigidBody* body = m_bodies.back().get();
        body->setLinearVelocity(btVector3(t.vx, t.vy, t.vz));
        body->setAngularVelocity(btVector3(t.lx / inertia.x(), t.ly / inertia.y(), t.lz / inertia.z()));
        m_world.addRigidBody(body);
    }
    // Exactly one step of kStep; not inlined, so that callgrind can count it.
    __attribute__((noinline)) void Step() { m_world.stepSimulation(kStep, 0); }
    int AwakeDynamic() const {
        int n = 0;
        for (const auto& b : m_bodies)
            if (b->getInvMass() > 0 && b->isActive()) ++n;
        return n;
    }

private:
    btDefaultCollisionConfiguration m_config;
    btCollisionDispatcher m_dispatcher;
    btDbvtBroadphase m_broadphase;
    btSequentialImpulseConstraintSolver m_solver;
    btDiscreteDynamicsWorld m_world;
    std::vector<std::unique_ptr<btCollisionShape>> m_shapes;
    btBoxShape* m_unit = nullptr;
    std::vector<std::unique_ptr<btDefaultMotionState>> m_states;
    std::vector<std::unique_ptr<btRigidBody>> m_bodies;
};

// ---- one scene --------------------------------------------------------------
struct Options {
    bool runOurs = true;
    bool runBullet = true;
    bool trace = false;
    bool checksum = false;
    int rounds = 1;
    int maxSteps = 0;  // 0: the scene's own count
};

struct SideTimes {
    std::vector<double> ms;  // every measured step of every round
    int awakeAtEnd = 0;      // dynamic bodies awake after the last round
    uint64_t checksum = 0;   // ours: state after the last round
};

struct SceneResult {
    SideTimes ours, bullet;
};

// Steps both worlds in turn, each step of ours followed by the same step of
// Bullet, so that load on the machine falls on both alike.
SceneResult RunScene(const Scene& scene, const Options& opt) {
    SceneResult r;
    int dynamic = 0;
    for (const BoxSpec& b : scene.boxes) dynamic += b.dynamic ? 1 : 0;
    for (int round = 0; round < opt.rounds; ++round) {
        std::unique_ptr<Ours> ours(opt.runOurs ? new Ours(scene) : nullptr);
        if (ours) ours->SetHashReports(opt.checksum);
        std::unique_ptr<Bullet> bullet(opt.runBullet ? new Bullet(scene) : nullptr);
        const int steps = opt.maxSteps > 0 ? std::min(opt.maxSteps, scene.steps) : scene.steps;
        size_t nextThrow = 0;
        for (int i = 0; i < steps; ++i) {
            // Throws join both worlds before the step, outside the timing.
            for (; nextThrow < scene.throws.size() && scene.throws[nextThrow].step <= i; ++nextThrow) {
                if (ours) ours->AddThrown(scene.throws[nextThrow]);
                if (bullet) bullet->AddThrown(scene.throws[nextThrow]);
            }
            const bool measured = i >= scene.warmup;
            // Awake-window scenes end once either world put a body to sleep.
            if (scene.awakeWindow && ((ours && ours->AwakeDynamic() != dynamic) ||
                                      (bullet && bullet->AwakeDynamic() != dynamic)))
                break;
            double tOurs = 0.0, tBullet = 0.0;
            if (ours) {
                const auto t0 = Clock::now();
                ours->Step();
                tOurs = Ms(t0, Clock::now());
                if (measured) r.ours.ms.push_back(tOurs);
            }
            if (bullet) {
                const auto t0 = Clock::now();
                bullet->Step();
                tBullet = Ms(t0, Clock::now());
                if (measured) r.bullet.ms.push_back(tBullet);
            }
            if (opt.trace)
                std::fprintf(stderr, "trace %s round %d step %d: ours %.3f ms awake %d, bullet %.3f ms awake %d\n",
                             scene.name.c_str(), round, i, tOurs, ours ? ours->AwakeDynamic() : 0, tBullet,
                             bullet ? bullet->AwakeDynamic() : 0);
        }
        r.ours.awakeAtEnd = ours ? ours->AwakeDynamic() : 0;
        r.ours.checksum = ours ? ours->Checksum() : 0;
        r.bullet.awakeAtEnd = bullet ? bullet->AwakeDynamic() : 0;
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    bool tiny = false;
    const char* only = nullptr;
    Options opt;
    int rounds = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--tiny") {
            tiny = true;
        } else if (a == "--scene" && i + 1 < argc) {
            only = argv[++i];
        } else if (a == "--rounds" && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else if (a == "--steps" && i + 1 < argc) {
            opt.maxSteps = std::atoi(argv[++i]);
        } else if (a == "--ours-only") {
            opt.runBullet = false;
        } else if (a == "--bullet-only") {
            opt.runOurs = false;
        } else if (a == "--checksum") {
            opt.checksum = true;
        } else if (a == "--trace") {
            opt.trace = true;
        } else {
            std::fprintf(stderr, "usage: %s [--tiny] [--scene NAME] [--rounds N] [--steps N] [--ours-only|--bullet-only] [--trace] [--checksum]\n",
                         argv[0]);
            return 2;
        }
    }
    opt.rounds = rounds > 0 ? rounds : tiny ? 1 : 3;
    std::vector<Scene> scenes;
    if (tiny) {
        scenes.push_back(Pyramid(4, 20));
        scenes.push_back(Field(200, 20, 20));
        scenes.push_back(Volley(0.5f, 10, 30, 10.0f));
    } else {
        scenes.push_back(Pyramid(15, 300));
        scenes.push_back(Field(5000, 300, 300));
        scenes.push_back(Volley(1.0f, 150, 600, 5.0f));
    }
    std::vector<std::string> lines;
    for (const Scene& s : scenes) {
        if (only && s.name != only) continue;
        const SceneResult r = RunScene(s, opt);
        const size_t steps = std::max(r.ours.ms.size(), r.bullet.ms.size());
        std::printf("physics: scene %s: %zu bodies, %zu measured steps in %d rounds%s; mean ms per step: ours %.3f, "
                    "bullet %.3f; dynamic bodies awake at the end: ours %d, bullet %d\n",
                    s.name.c_str(), s.boxes.size() + s.throws.size(), steps, opt.rounds,
                    s.awakeWindow ? " (while every box is awake in both)" : "", Mean(r.ours.ms), Mean(r.bullet.ms),
                    r.ours.awakeAtEnd, r.bullet.awakeAtEnd);
        if (opt.checksum && opt.runOurs)
            std::printf("physics: scene %s: state checksum of ours %016llx\n", s.name.c_str(),
                        static_cast<unsigned long long>(r.ours.checksum));
        const double ours = Median(r.ours.ms);
        const double bullet = Median(r.bullet.ms);
        char line[256];
        std::snprintf(line, sizeof line, "physics: scene=%s bodies=%zu ours_ms=%.4f bullet_ms=%.4f ratio=%.3f",
                      s.name.c_str(), s.boxes.size() + s.throws.size(), ours, bullet, bullet > 0 ? ours / bullet : 0.0);
        lines.push_back(line);
    }
    if (only && lines.empty()) {
        std::fprintf(stderr, "no scene named %s\n", only);
        return 2;
    }
    std::fflush(stdout);
    for (const std::string& l : lines) std::puts(l.c_str());
    return 0;
}
