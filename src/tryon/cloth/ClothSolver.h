#pragma once
// Drapes a garment over a body: extended position-based dynamics (XPBD) with small substeps.
//
// Per substep: gravity and damping predict each vertex; stretch constraints on every edge and
// bending constraints across every pair of neighbouring triangles are projected in a fixed order,
// sweeping forwards and backwards in turn (Gauss-Seidel, so results repeat exactly), with
// collisions after each pass; a strain limit then keeps every edge within 1 +- strainLimit of its
// rest length; a last collision pass keeps each vertex `thickness` outside the body's signed
// distance field, with Coulomb friction on the sliding part of the move bounded by how far the
// body pushed the vertex in the substep. The pushes add no speed away from the body. Only
// vertices that can reach the body within a frame are tested against it. Before the first step
// every vertex inside the body (or closer than `thickness`) is pushed out along the exact
// closest-point normal, and again after the last step. Frames are 1/30 s; the solve ends when
// the RMS speed of the vertices' moves over a frame stays below `settle` for 0.2 s, after
// `duration` simulated seconds, at the wall-clock `timeLimit`, or when cancelled.
//
// Meshes come in the caller's units; `unitsPerMetre` converts them to the package's SI units.
// Results come back in the caller's units, vertex for vertex.

#include "platform/Mesh.h"
#include "tryon/cloth/ClothPackage.h"
#include "tryon/cloth/SignedDistanceField.h"

#include <array>
#include <atomic>
#include <functional>
#include <vector>

namespace mirra::cloth {

struct SolveReport {
    enum class End { Settled, Duration, TimeLimit, Cancelled };
    End end = End::Duration;
    double simulatedSeconds = 0;
    int frames = 0;
    double rmsSpeed = 0;    // m/s over the last frame (mass-weighted root mean square)
    int pushedOut = 0;      // vertices moved out of the body before the first step
    int finalPushOut = 0;   // vertices the exact surface moved out after the last step
};

class ClothSolver {
public:
    static constexpr double kFrame = 1.0 / 30.0;

    ClothSolver(const ClothPackage& settings, double unitsPerMetre);

    // The body to collide with; builds its distance field (the one part that runs on several
    // threads; the result does not depend on their number).
    void setBody(const std::vector<Vec3>& positions, const std::vector<std::array<int, 3>>& triangles,
                 const SdfOptions& options = {});
    // The garment as its model has it; its edges are at rest length there.
    void setGarment(const std::vector<Vec3>& positions, const std::vector<std::array<int, 3>>& triangles);

    // Runs the solve. `progress` gets 0..100 whenever the value changes; `cancel` is polled
    // every substep.
    SolveReport solve(const std::function<void(int)>& progress = {}, const std::atomic_bool* cancel = nullptr);

    std::vector<Vec3> positions() const;  // in the caller's units
    const SignedDistanceField& field() const { return sdf_; }  // in metres
    double unitsPerMetre() const { return scale_; }

private:
    struct Pair {
        int a, b;
        double rest;
    };
    void pushOut(int& moved);
    void substep(double dt);
    void collide(double keep, bool friction);
    void findNear(double frame);
    static void project(std::vector<osg::Vec3d>& x, const std::vector<double>& w, const std::vector<Pair>& pairs,
                        std::vector<double>& lambda, double alphaTilde, bool backwards);

    ClothPackage s_;
    double scale_;
    SignedDistanceField sdf_;
    std::vector<osg::Vec3d> x_, prev_, v_;
    std::vector<uint32_t> near_;  // vertices that may touch the body in this substep
    std::vector<double> pushed_;  // how far the body pushed each vertex in this substep
    std::vector<osg::Vec3d> contact_;  // the direction of the last push
    std::vector<double> w_;  // inverse masses; 0 keeps a vertex where it is
    std::vector<Pair> edges_, bends_;
    std::vector<double> lambdaEdges_, lambdaBends_;  // XPBD multipliers of the current substep
};

}  // namespace mirra::cloth
