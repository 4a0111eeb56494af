#include "GestureModel.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <stdexcept>

namespace quillon::gestures {

namespace {

constexpr double kGravity = 9.81;
constexpr double kPi = std::numbers::pi;
constexpr double kDegree = kPi / 180.0;
// The accelerometer's range: beyond about 3.6 g it saturates.
constexpr double kSaturationG = 3.6;
constexpr double kZeroG = 128.0;
constexpr double kCountsPerG = 26.0;
// Step of the central difference that turns positions into accelerations.
constexpr double kStep = 0.002;

struct Vec {
    double x = 0; // right
    double y = 0; // forward
    double z = 0; // up
};

Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator*(double k, Vec a) {
    return {k * a.x, k * a.y, k * a.z};
}

// Rotation about the right axis (nose up for a positive angle).
Vec pitchBy(Vec v, double a) {
    return {v.x, std::cos(a) * v.y - std::sin(a) * v.z, std::sin(a) * v.y + std::cos(a) * v.z};
}
// Rotation about the forward axis (the right side goes down for a positive angle).
Vec rollBy(Vec v, double a) {
    return {std::cos(a) * v.x + std::sin(a) * v.z, v.y, -std::sin(a) * v.x + std::cos(a) * v.z};
}
// Rotation about the up axis (turning left for a positive angle).
Vec yawBy(Vec v, double a) {
    return {std::cos(a) * v.x - std::sin(a) * v.y, std::sin(a) * v.x + std::cos(a) * v.y, v.z};
}

// Portable draws: the library's distributions differ between standard libraries, and the traces of
// the held-out test must be the same wherever it runs.
class Draw {
public:
    explicit Draw(uint64_t seed) : engine_(seed) {}
    double uniform() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
    double uniform(double low, double high) { return low + (high - low) * uniform(); }
    double normal(double sigma) {
        const double u = 1.0 - uniform();
        return sigma * std::sqrt(-2.0 * std::log(u)) * std::cos(2 * kPi * uniform());
    }
    double logNormal(double sigma) { return std::exp(normal(sigma)); }

private:
    std::mt19937_64 engine_;
};

// The share of a minimum-jerk movement done at time t: 0 before start, 1 after start + duration.
double minJerk(double t, double start, double duration) {
    const double tau = std::clamp((t - start) / duration, 0.0, 1.0);
    return tau * tau * tau * (10 - 15 * tau + 6 * tau * tau);
}

// Where the hand is and how the remote is turned, relative to the start, over the motion's time.
struct Motion {
    double duration = 0;
    std::function<Vec(double)> position;
    std::function<double(double)> pitch = [](double) {
        return 0.0;
    };
    std::function<double(double)> roll = [](double) {
        return 0.0;
    };
};

// Out and back, or there and stay: the hand's usual strokes.
Motion stroke(Vec direction, double distance, double seconds, double returnSeconds, double holdSeconds) {
    Motion m;
    const bool back = returnSeconds > 0;
    m.duration = seconds + (back ? holdSeconds + returnSeconds : 0);
    m.position = [=](double t) {
        const double out =
            minJerk(t, 0, seconds) - (back ? minJerk(t, seconds + holdSeconds, returnSeconds) : 0);
        return (distance * out) * direction;
    };
    return m;
}

// size scales distances and angles, tempo divides durations.
Motion nominalMotion(const std::string& gesture, double size, double tempo) {
    const Vec right{1, 0, 0};
    const Vec forward{0, 1, 0};
    const Vec up{0, 0, 1};
    if (gesture == "punch-forward") {
        const double out = 0.25 / tempo;
        const double hold = 0.08 / tempo;
        const double back = 0.40 / tempo;
        Motion m = stroke(forward, 0.30 * size, out, back, hold);
        m.pitch = [=](double t) {
            return -8 * kDegree * size * (minJerk(t, 0, out) - minJerk(t, out + hold, back));
        };
        return m;
    }
    if (gesture == "swipe-left" || gesture == "swipe-right") {
        const double side = gesture == "swipe-left" ? -1.0 : 1.0;
        const double t1 = 0.35 / tempo;
        Motion m = stroke(side * right, 0.45 * size, t1, 0, 0);
        const auto across = m.position;
        // The hand rises a little in the middle of a sweep and the wrist turns with it.
        m.position = [=](double t) {
            return across(t) + (0.05 * size * (minJerk(t, 0, t1 / 2) - minJerk(t, t1 / 2, t1 / 2))) * up;
        };
        m.roll = [=](double t) {
            return side * 10 * kDegree * size * (minJerk(t, 0, t1 / 2) - minJerk(t, t1 / 2, t1 / 2));
        };
        return m;
    }
    if (gesture == "circle") {
        Motion m;
        m.duration = 0.9 / tempo;
        const double radius = 0.15 * size;
        // Clockwise as the user sees it, from the top of the circle.
        m.position = [=](double t) {
            const double angle = kPi / 2 - 2 * kPi * minJerk(t, 0, m.duration);
            return Vec{radius * std::cos(angle), 0, radius * std::sin(angle) - radius};
        };
        return m;
    }
    if (gesture == "shake") {
        Motion m;
        const double frequency = 4.5 * tempo;
        const double cycles = 3;
        m.duration = cycles / frequency;
        const double amplitude = 0.035 * size;
        m.position = [=](double t) {
            if (t <= 0 || t >= m.duration) {
                return Vec{};
            }
            const double envelope = std::pow(std::sin(kPi * t / m.duration), 2);
            return (amplitude * envelope * std::sin(2 * kPi * frequency * t)) * right;
        };
        return m;
    }
    if (gesture == "lift") {
        const double seconds = 0.40 / tempo;
        Motion m = stroke(up, 0.35 * size, seconds, 0, 0);
        m.pitch = [=](double t) {
            return 10 * kDegree * size * minJerk(t, 0, seconds);
        };
        return m;
    }
    if (gesture == "tilt-right") {
        const double over = 0.35 / tempo;
        const double hold = 0.25 / tempo;
        const double back = 0.35 / tempo;
        Motion m;
        m.duration = over + hold + back;
        m.position = [](double) {
            return Vec{};
        };
        m.roll = [=](double t) {
            return 70 * kDegree * size * (minJerk(t, 0, over) - minJerk(t, over + hold, back));
        };
        return m;
    }
    throw std::invalid_argument("unknown gesture: " + gesture);
}

} // namespace

TPerformerSpread TPerformerSpread::scaled(double factor) const {
    TPerformerSpread s = *this;
    for (double* value : {&s.speed, &s.size, &s.tiltDegrees, &s.headingDegrees, &s.tremor, &s.sensorNoise,
                          &s.zeroOffset, &s.gain}) {
        *value *= factor;
    }
    return s;
}

const std::vector<std::string>& gestureNames() {
    static const std::vector<std::string> names{"circle",     "lift",        "punch-forward", "shake",
                                                "swipe-left", "swipe-right", "tilt-right"};
    return names;
}

uint64_t gestureSeed(const std::string& robot, const std::string& gesture, int n) {
    // FNV-1a: the same seed on every platform.
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : robot + "/" + gesture + "/" + std::to_string(n)) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    }
    return hash;
}

std::vector<TWiiDataSample> performGesture(const std::string& gesture, uint64_t seed,
                                           const TPerformerSpread& spread) {
    Draw draw(seed);
    const double tempo = draw.logNormal(spread.speed);
    const double size = draw.logNormal(spread.size);
    const Motion motion = nominalMotion(gesture, size, tempo);
    const double pitch0 = draw.normal(spread.tiltDegrees * kDegree);
    const double roll0 = draw.normal(spread.tiltDegrees * kDegree);
    const double heading = draw.normal(spread.headingDegrees * kDegree);
    const double elevation = draw.normal(spread.headingDegrees / 2 * kDegree);
    const double restBefore = draw.uniform(0.25, 0.45);
    const double restAfter = draw.uniform(0.25, 0.45);

    struct Wave {
        double amplitude, frequency, phase;
    };
    std::vector<std::array<Wave, 3>> tremor(3);
    for (auto& axis : tremor) {
        for (Wave& wave : axis) {
            wave = {spread.tremor / std::sqrt(3.0) * std::abs(draw.normal(1.0)), draw.uniform(4, 10),
                    draw.uniform(0, 2 * kPi)};
        }
    }
    std::array<double, 3> zero{};
    std::array<double, 3> gain{};
    for (size_t i = 0; i < 3; ++i) {
        zero[i] = kZeroG + draw.normal(spread.zeroOffset);
        gain[i] = kCountsPerG + draw.normal(spread.gain);
    }

    // The hand's path in the room: the intended one turned by how the performer strays.
    const auto where = [&](double t) {
        return yawBy(pitchBy(motion.position(t - restBefore), elevation), heading);
    };
    const double total = restBefore + motion.duration + restAfter;
    std::vector<TWiiDataSample> samples;
    int previousMs = -1;
    for (double t = 0; t <= total; t += std::clamp(0.010 + draw.normal(0.0015), 0.006, 0.016)) {
        Vec accel = (1.0 / (kStep * kStep)) * (where(t + kStep) - 2.0 * where(t) + where(t - kStep));
        double* parts[3] = {&accel.x, &accel.y, &accel.z};
        for (size_t axis = 0; axis < 3; ++axis) {
            for (const Wave& wave : tremor[axis]) {
                *parts[axis] += wave.amplitude * std::sin(2 * kPi * wave.frequency * t + wave.phase);
            }
        }
        // What the sensor feels: the hand's acceleration plus the floor pushing up, in the remote's
        // own axes.
        const Vec felt = accel + Vec{0, 0, kGravity};
        const double inMotion = t - restBefore;
        const Vec body =
            rollBy(pitchBy(felt, -(pitch0 + motion.pitch(inMotion))), -(roll0 + motion.roll(inMotion)));
        // The remote's X points left, Y forward, Z up.
        const double g[3] = {-body.x / kGravity, body.y / kGravity, body.z / kGravity};
        int counts[3];
        for (size_t axis = 0; axis < 3; ++axis) {
            const double reading = zero[axis] +
                                   gain[axis] * std::clamp(g[axis], -kSaturationG, kSaturationG) +
                                   draw.normal(spread.sensorNoise);
            counts[axis] = static_cast<int>(std::clamp(std::lround(reading), 0L, 255L));
        }
        const int ms = std::max(previousMs + 1, static_cast<int>(std::lround(t * 1000)));
        previousMs = ms;
        TWiiDataSample sample;
        sample.time = ms / 86'400'000.0;
        sample.wiiMoteX = counts[0];
        sample.wiiMoteY = counts[1];
        sample.wiiMoteZ = counts[2];
        samples.push_back(sample);
    }
    return samples;
}

} // namespace quillon::gestures
