#pragma once
// The solver package (".zpac"): an INI file naming the garment model and the fabric and solver
// settings. Every key has a default; a value that is present but not a number in its range is an
// error naming the file and the key.
//
// Lengths in the meshes ("A\body.obj", the garment model, the result) are body-mesh units: the
// stored coordinates of the body mesh `preview_mesh`, z up from the soles, -y to the person's
// front, x to the person's left; MeshUnitsPerMetre() of them make a metre. Everything in the
// package is in SI units or as stated per key.

#include <QString>

namespace mirra::cloth {

// Body-mesh units per metre (the body frame's centimetres scaled to the mesh: 0.322 / 0.03 per cm).
double MeshUnitsPerMetre();

struct ClothPackage {
    // [garment]
    QString model;              // garment model (".mz" or ".obj"), relative to the program folder or absolute
    // [fabric]
    double stretch = 400.0;     // in-plane stiffness of each edge, N/m
    double bend = 0.02;         // stiffness of the spring across each pair of neighbouring triangles, N/m
    double density = 0.15;      // areal mass, kg/m^2
    double thickness = 3.0;     // distance kept between cloth and body, mm
    double friction = 0.5;      // Coulomb friction coefficient against the body, 0..2
    double strainLimit = 0.03;  // largest relative stretch or compression of an edge, 0..0.5
    double damping = 3.0;       // velocity damping, 1/s
    // [solve]
    double gravity = 9.81;      // m/s^2, along -z of the mesh frame
    int substeps = 30;          // per frame of 1/30 s, 1..200
    int iterations = 1;         // constraint passes per substep, 1..50
    double timeLimit = 60.0;    // wall-clock seconds before the solver stops and writes what it has
    double duration = 3.0;      // simulated seconds at most, 0.1..60
    double settle = 0.01;       // m/s: the solve ends once the RMS speed stays below this for 0.2 s
};

// Reads `path` into `out`. On failure (missing file, bad value, no model) returns false with a
// message naming the file and, for a bad value, the section and key.
bool ReadClothPackage(const QString& path, ClothPackage& out, QString* why);

// The INI text of a package (all keys, in the order above).
QString ClothPackageText(const ClothPackage& p);

}  // namespace mirra::cloth
