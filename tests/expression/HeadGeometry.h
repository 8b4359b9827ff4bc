#pragma once
// Geometry of the built-in head as the tests see it: positions in head units, boundary loops,
// landmarks found from the mesh itself.

#include <array>
#include <vector>

namespace headtest {

struct P3 {
    double x = 0, y = 0, z = 0;
};

// Head-unit position of vertex k (16 X - 0.5, 16 Y - 1.4, 16 Z).
P3 Position(int k);

// Closed loops of boundary edges, each as vertex numbers in order.
std::vector<std::vector<int>> BoundaryLoops();

// Signed area of a loop projected on the x-y plane, with positions given per vertex number.
double LoopAreaXY(const std::vector<int>& loop, const std::vector<P3>& positions);

// Even-odd test of a point against a loop projected on x-y.
bool InsideXY(double x, double y, const std::vector<int>& loop, const std::vector<P3>& positions);

std::vector<P3> RestPositions();

struct Landmarks {
    double midX;        // the head's mirror plane
    P3 noseTip;         // the most forward vertex
    P3 eye[2];          // centres of the eye openings: [0] right (-x), [1] left (+x)
    std::vector<int> eyeLoop[2];
    std::vector<int> neckLoop;
    double chinY;       // lowest y
};
const Landmarks& Find();

}  // namespace headtest
